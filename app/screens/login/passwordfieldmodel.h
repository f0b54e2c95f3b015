#pragma once

#include "screens/login/passwordgenerator.h"
#include "screens/login/passwordstrength.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// One password field: the typed value, whether it shows in clear, its rating and
// the length of a suggested password. The forms use it for new passwords and
// their confirmations alike.
class PasswordFieldModel final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Held by a form")
    Q_DISABLE_COPY_MOVE(PasswordFieldModel)

    Q_PROPERTY(QString value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(bool revealed READ revealed NOTIFY revealedChanged)
    Q_PROPERTY(double strength READ strength NOTIFY valueChanged)
    Q_PROPERTY(QString strengthLabel READ strengthLabel NOTIFY valueChanged)
    // "weak", "medium", "strong" or "" (grey).
    Q_PROPERTY(QString strengthTone READ strengthTone NOTIFY valueChanged)
    Q_PROPERTY(QStringList tips READ tips NOTIFY valueChanged)
    Q_PROPERTY(int length READ length WRITE setLength NOTIFY lengthChanged)
    Q_PROPERTY(QString lengthText READ lengthText NOTIFY lengthChanged)
    Q_PROPERTY(int minLength READ minLength CONSTANT)
    Q_PROPERTY(int maxLength READ maxLength CONSTANT)

public:
    static constexpr int defaultLength = 16;

    explicit PasswordFieldModel(PasswordGenerator &generator, QObject *parent = nullptr);

    [[nodiscard]] QString value() const { return m_value; }
    [[nodiscard]] bool revealed() const { return m_revealed; }
    [[nodiscard]] double strength() const { return m_strength.fraction(); }
    [[nodiscard]] QString strengthLabel() const { return m_strength.label(); }
    [[nodiscard]] QString strengthTone() const { return m_strength.toneName(); }
    [[nodiscard]] QStringList tips() const { return m_strength.tips(); }
    [[nodiscard]] int length() const { return m_length; }
    [[nodiscard]] QString lengthText() const;
    [[nodiscard]] static int minLength() { return PasswordGenerator::minLength; }
    [[nodiscard]] static int maxLength() { return PasswordGenerator::maxLength; }

    // Rates the value on every change.
    void setValue(const QString &text);
    // Clamped to minLength()..maxLength().
    void setLength(int length);

    Q_INVOKABLE void toggleRevealed();
    // Fills the field with a new password of length() characters.
    Q_INVOKABLE void suggest();

Q_SIGNALS:
    void valueChanged();
    void revealedChanged();
    void lengthChanged();
    void suggested(const QString &password);

private:
    PasswordGenerator &m_generator;
    QString m_value;
    PasswordStrength m_strength;
    bool m_revealed = false;
    int m_length = defaultLength;
};

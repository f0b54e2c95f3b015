#pragma once

#include <QObject>
#include <QString>

// The "Confirm Primary Device" dialog's state: its texts, the show/hide choice of
// the field and the line under it. The view closes with the typed text once
// submit() accepts it; an empty field shows "Password is required." and stays.
class AccountPasswordForm final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AccountPasswordForm)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(QString fieldLabel READ fieldLabel CONSTANT)
    Q_PROPERTY(QString showText READ showText CONSTANT)
    Q_PROPERTY(QString hideText READ hideText CONSTANT)
    Q_PROPERTY(QString cancelText READ cancelText CONSTANT)
    Q_PROPERTY(QString acceptText READ acceptText CONSTANT)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY passwordErrorChanged)
    Q_PROPERTY(bool revealed READ revealed NOTIFY revealedChanged)

public:
    explicit AccountPasswordForm(QString deviceLabel, QObject *parent = nullptr);

    [[nodiscard]] static QString title() { return QStringLiteral("Confirm Primary Device"); }
    [[nodiscard]] QString text() const;
    [[nodiscard]] static QString fieldLabel() { return QStringLiteral("Account password"); }
    [[nodiscard]] static QString showText() { return QStringLiteral("Show password"); }
    [[nodiscard]] static QString hideText() { return QStringLiteral("Hide password"); }
    [[nodiscard]] static QString cancelText() { return QStringLiteral("Cancel"); }
    [[nodiscard]] static QString acceptText() { return QStringLiteral("Confirm"); }
    [[nodiscard]] QString passwordError() const { return m_passwordError; }
    [[nodiscard]] bool revealed() const { return m_revealed; }

    // True for a non-empty password (taken as typed); otherwise the error line shows.
    Q_INVOKABLE bool submit(const QString &password);
    Q_INVOKABLE void toggleRevealed();

Q_SIGNALS:
    void passwordErrorChanged();
    void revealedChanged();

private:
    QString m_deviceLabel;
    QString m_passwordError;
    bool m_revealed = false;
};

#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class Clipboard;
class Messenger;
class SecretAccess;

// What the page draws of the secret - the QR code, the Base32 text, the advanced
// (stored) value - and their copy actions; each is masked, blurred or empty until
// the access reveals it.
class SetupSecret final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Held by the show-QR controller")
    Q_DISABLE_COPY_MOVE(SetupSecret)

    Q_PROPERTY(QString qrSource READ qrSource NOTIFY revealedChanged)
    Q_PROPERTY(QString formattedSecret READ formattedSecret NOTIFY revealedChanged)
    Q_PROPERTY(QString maskedSecret READ maskedSecret CONSTANT)
    Q_PROPERTY(bool canCopySecret READ canCopySecret NOTIFY revealedChanged)
    Q_PROPERTY(bool hasAdvancedSecret READ hasAdvancedSecret CONSTANT)
    Q_PROPERTY(QString advancedSecret READ advancedSecret NOTIFY advancedShownChanged)

public:
    // `access` outlives this part; `uri` is the setup link the QR code carries.
    SetupSecret(const SecretAccess &access, Clipboard &clipboard, Messenger &messenger, QString base32Secret,
                QString storedSecret, QString uri, QObject *parent = nullptr);

    [[nodiscard]] QString qrSource() const;
    // Empty until revealed, so nothing drawn can show the secret early.
    [[nodiscard]] QString formattedSecret() const;
    [[nodiscard]] QString maskedSecret() const { return _maskedSecret(m_base32Secret); }
    [[nodiscard]] bool canCopySecret() const;
    [[nodiscard]] bool hasAdvancedSecret() const { return _hasAdvancedSecret(); }
    // Empty unless revealed and shown.
    [[nodiscard]] QString advancedSecret() const;

    // The setup URI the QR code carries.
    [[nodiscard]] QString otpauthUri() const { return m_uri; }
    [[nodiscard]] QString _base32Secret() const { return m_base32Secret; }
    [[nodiscard]] QString _advancedSecret() const { return m_advancedSecret; }
    [[nodiscard]] bool _hasAdvancedSecret() const;
    [[nodiscard]] static QString _maskedSecret(const QString &secret);
    [[nodiscard]] static QString _formatSecret(const QString &text);

    Q_INVOKABLE void copySecret();
    Q_INVOKABLE void copyAdvancedSecret();

Q_SIGNALS:
    void revealedChanged();
    void advancedShownChanged();

private:
    const SecretAccess &m_access;
    Clipboard &m_clipboard;
    Messenger &m_messenger;
    QString m_base32Secret;
    QString m_advancedSecret;
    QString m_uri;
};

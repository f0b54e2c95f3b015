#pragma once

#include "platform/uicontext.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class OTPService;

// The show-QR page: the live code of one account and, once the user is verified,
// its setup QR code and Base32 secret.
class ShowQrController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the home screen with the account's secret")
    Q_DISABLE_COPY_MOVE(ShowQrController)

    Q_PROPERTY(QString service READ service CONSTANT)
    Q_PROPERTY(QString logoIssuer READ logoIssuer CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)

    Q_PROPERTY(QString codeText READ codeText NOTIFY codeChanged)
    Q_PROPERTY(bool codeHidden READ codeHidden NOTIFY codeChanged)
    Q_PROPERTY(QString codeToggleTooltip READ codeToggleTooltip NOTIFY codeChanged)
    Q_PROPERTY(int secondsRemaining READ secondsRemaining NOTIFY codeChanged)
    Q_PROPERTY(QString secondsText READ secondsText NOTIFY codeChanged)
    Q_PROPERTY(bool codeUrgent READ codeUrgent NOTIFY codeChanged)

    Q_PROPERTY(bool revealed READ revealed NOTIFY revealedChanged)
    Q_PROPERTY(bool revealing READ revealing NOTIFY revealingChanged)
    Q_PROPERTY(QString qrSource READ qrSource NOTIFY revealedChanged)
    Q_PROPERTY(QString secretToggleTooltip READ secretToggleTooltip NOTIFY revealedChanged)
    Q_PROPERTY(QString formattedSecret READ formattedSecret NOTIFY revealedChanged)
    Q_PROPERTY(QString maskedSecret READ maskedSecret CONSTANT)
    Q_PROPERTY(bool canCopySecret READ canCopySecret NOTIFY revealedChanged)

    Q_PROPERTY(bool hasAdvancedSecret READ hasAdvancedSecret CONSTANT)
    Q_PROPERTY(bool advancedShown READ advancedShown NOTIFY advancedShownChanged)
    Q_PROPERTY(QString advancedButtonText READ advancedButtonText NOTIFY advancedShownChanged)
    Q_PROPERTY(QString advancedSecret READ advancedSecret NOTIFY advancedShownChanged)

public:
    // Answers whether the user may see the QR code and the secret.
    using Authenticator = std::function<QCoro::Task<bool>()>;

    ShowQrController(const UiContext &ctx, OTPService &otp, QString base32Secret, QString storedSecret,
                     QString service, std::optional<QString> issuer, std::optional<QString> accountLabel,
                     QObject *parent = nullptr);
    ~ShowQrController() override;

    void setAuthenticator(Authenticator authenticator);

    [[nodiscard]] QString service() const { return m_service; }
    [[nodiscard]] QString logoIssuer() const { return m_issuer.value_or(QString()); }
    [[nodiscard]] QString subtitle() const;

    [[nodiscard]] QString codeText() const;
    [[nodiscard]] bool codeHidden() const { return m_codeHidden; }
    [[nodiscard]] QString codeToggleTooltip() const;
    [[nodiscard]] int secondsRemaining() const { return m_secondsRemaining; }
    [[nodiscard]] QString secondsText() const;
    [[nodiscard]] bool codeUrgent() const { return m_secondsRemaining < 6; }

    [[nodiscard]] bool revealed() const { return m_revealed; }
    [[nodiscard]] bool revealing() const { return m_revealing; }
    [[nodiscard]] QString qrSource() const;
    [[nodiscard]] QString secretToggleTooltip() const;
    // Empty until revealed, so nothing drawn can show the secret early.
    [[nodiscard]] QString formattedSecret() const;
    [[nodiscard]] QString maskedSecret() const { return _maskedSecret(m_base32Secret); }
    [[nodiscard]] bool canCopySecret() const { return m_revealed; }

    [[nodiscard]] bool hasAdvancedSecret() const { return _hasAdvancedSecret(); }
    [[nodiscard]] bool advancedShown() const { return m_advancedShown; }
    [[nodiscard]] QString advancedButtonText() const;
    // Empty unless revealed and shown.
    [[nodiscard]] QString advancedSecret() const;

    // The derived values.
    [[nodiscard]] QString _base32Secret() const { return m_base32Secret; }
    [[nodiscard]] QString _advancedSecret() const { return m_advancedSecret; }
    [[nodiscard]] bool _hasAdvancedSecret() const;
    [[nodiscard]] QString issuerText() const;
    [[nodiscard]] QString labelText() const;
    // The setup URI the QR code carries.
    [[nodiscard]] QString otpauthUri() const;
    [[nodiscard]] QString currentCode() const { return m_code; }

    [[nodiscard]] static QString _maskedSecret(const QString &secret);
    [[nodiscard]] static QString _formatSecret(const QString &text);
    // encodeURIComponent: all but letters, digits and - _ . ! ~ * ' ( ) as %XX.
    [[nodiscard]] static QString encodeUriComponent(const QString &text);
    // Form encoding: letters, digits and - . _ ~ stay, space is "+", the rest %XX.
    [[nodiscard]] static QString encodeQueryComponent(const QString &text);

    // Reads the current code and the seconds left; the timer calls it every second.
    void refreshCode();

    Q_INVOKABLE void reveal();
    Q_INVOKABLE void hideSensitive();
    Q_INVOKABLE void toggleAdvanced();
    Q_INVOKABLE void toggleCodeHidden();
    Q_INVOKABLE void copyOtp();
    Q_INVOKABLE void copySecret();
    Q_INVOKABLE void copyAdvancedSecret();
    Q_INVOKABLE void showHelp();
    Q_INVOKABLE void close();

    // The flows behind reveal() and toggleAdvanced(); public so tests can await them.
    QCoro::Task<bool> _revealSensitiveInfo();
    QCoro::Task<> _toggleAdvancedSecret();

Q_SIGNALS:
    void codeChanged();
    void revealedChanged();
    void revealingChanged();
    void advancedShownChanged();

private:
    void setRevealed(bool revealed);
    void setAdvancedShown(bool shown);
    void showMessage(const QString &text);

    UiContext m_ctx;
    OTPService &m_otp;
    QString m_base32Secret;
    QString m_advancedSecret;
    QString m_service;
    std::optional<QString> m_issuer;
    std::optional<QString> m_accountLabel;
    Authenticator m_authenticate;

    bool m_revealed = false;
    bool m_revealing = false;
    bool m_advancedShown = false;
    bool m_codeHidden = false;
    QString m_code = QStringLiteral("------");
    int m_secondsRemaining = 30;
    QTimer m_ticker;
};

#pragma once

#include "models/otpparameters.h"
#include "platform/uicontext.h"
#include "screens/showqr/secretaccess.h"
#include "screens/showqr/setuplink.h"
#include "screens/showqr/setupsecret.h"
#include "screens/showqr/showqrcode.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

class OTPService;

// The show-QR page: the live code of one account and, once the user is verified,
// its setup QR code and Base32 secret. Its parts hold the code badge, the reveal
// state and what is drawn of the secret.
class ShowQrController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the home screen with the account's secret")
    Q_DISABLE_COPY_MOVE(ShowQrController)

    Q_PROPERTY(QString service READ service CONSTANT)
    Q_PROPERTY(QString logoIssuer READ logoIssuer CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    Q_PROPERTY(ShowQrCode *code READ code CONSTANT)
    Q_PROPERTY(SecretAccess *access READ access CONSTANT)
    Q_PROPERTY(SetupSecret *secret READ secret CONSTANT)

public:
    ShowQrController(const UiContext &ctx, OTPService &otp, QString base32Secret, QString storedSecret,
                     QString service, std::optional<QString> issuer, std::optional<QString> accountLabel,
                     OtpParameters parameters = {}, QObject *parent = nullptr);
    ~ShowQrController() override;

    [[nodiscard]] QString service() const { return m_link.service; }
    [[nodiscard]] QString logoIssuer() const { return m_link.issuer.value_or(QString()); }
    [[nodiscard]] QString subtitle() const { return m_link.subtitle(); }
    [[nodiscard]] ShowQrCode *code() { return &m_code; }
    [[nodiscard]] SecretAccess *access() { return &m_access; }
    [[nodiscard]] SetupSecret *secret() { return &m_secret; }

    Q_INVOKABLE void showHelp();
    Q_INVOKABLE void close();

private:
    UiContext m_ctx;
    SetupLink m_link;
    ShowQrCode m_code;
    SecretAccess m_access;
    SetupSecret m_secret;
};

/*
 * Builds the show-QR page's parts around one setup link and closes the page. The secret is
 * filtered once into m_link; the code badge and the secret part are then built from it, so m_link
 * must stay declared before both, and m_access before m_secret.
 */
#include "screens/showqr/showqrcontroller.h"

#include "models/base32secret.h"
#include "platform/dialoghost.h"
#include "platform/navigator.h"
#include "screens/showqr/secrethelprequest.h"

ShowQrController::ShowQrController(const UiContext &ctx, OTPService &otp, QString base32Secret,
                                   QString storedSecret, QString service, std::optional<QString> issuer,
                                   std::optional<QString> accountLabel, OtpParameters parameters, QObject *parent)
    : QObject(parent)
    , m_ctx(ctx)
    , m_link{Base32Secret::alphabetOnly(base32Secret), std::move(service), std::move(issuer),
             std::move(accountLabel), parameters}
    , m_code(otp, ctx.clipboard, ctx.messenger, m_link.secret, parameters, this)
    , m_access(ctx.lock, ctx.messenger, this)
    , m_secret(m_access, ctx.clipboard, ctx.messenger, m_link.secret, std::move(storedSecret), m_link.uri(), this)
{
}

// The parts are members: each leaves this object's children as it is destroyed.
ShowQrController::~ShowQrController() = default;

void ShowQrController::showHelp()
{
    QCoro::connect(m_ctx.dialogs.show(SecretHelpRequest{}), this, [](const QVariant &) {});
}

void ShowQrController::close()
{
    // The ticker stops before the page is popped, so no refresh runs while the page goes away.
    m_code.stop();
    m_ctx.navigator.pop();
}

/*
 * Builds the home screen's page controllers, a new one on every call, from the stored UI context
 * and service references, and keeps no pointer to what it returns.
 */
#include "main/contexthomepages.h"

#include "models/otpaccount.h"
#include "screens/addaccount/addaccountcontroller.h"
#include "screens/login/logincontroller.h"
#include "screens/showqr/showqrcontroller.h"

QObject *ContextHomePages::login(bool returnToCaller)
{
    return new LoginController(m_ctx, m_services.auth, m_services.secureStorage, m_services.random, returnToCaller);
}

QObject *ContextHomePages::addAccount()
{
    return new AddAccountController(m_ctx, m_services.accounts, false);
}

QObject *ContextHomePages::showQr(QString base32Secret, const OTPAccount &account)
{
    // The caller's base32 text travels beside the account's own stored secret, since the
    // controller takes both.
    return new ShowQrController(m_ctx, m_services.otp, std::move(base32Secret), account.secret, account.service,
                                account.issuer, account.accountLabel);
}

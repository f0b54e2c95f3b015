#include "main/contexthomepages.h"

#include "models/otpaccount.h"
#include "screens/addaccount/addaccountcontroller.h"
#include "screens/login/logincontroller.h"
#include "screens/showqr/showqrcontroller.h"

QObject *ContextHomePages::login(bool returnToCaller)
{
    return new LoginController(m_ctx, m_ctx.sync, returnToCaller);
}

QObject *ContextHomePages::addAccount()
{
    return new AddAccountController(m_ctx, false);
}

QObject *ContextHomePages::showQr(QString base32Secret, const OTPAccount &account)
{
    return new ShowQrController(m_ctx, std::move(base32Secret), account.secret, account.service, account.issuer,
                                account.accountLabel);
}

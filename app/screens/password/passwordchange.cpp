#include "screens/password/passwordchange.h"

namespace PasswordChange {

QCoro::Task<bool> run(const UiContext &ctx, AuthClient &auth, RandomSource &random, QString userName)
{
    Q_UNUSED(ctx);
    Q_UNUSED(auth);
    Q_UNUSED(random);
    Q_UNUSED(userName);
    co_return false;
}

} // namespace PasswordChange

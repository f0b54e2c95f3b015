#pragma once

#include "platform/uicontext.h"

#include <QCoro/QCoroTask>
#include <QString>

class AuthClient;
class RandomSource;

// The password change dialog of the signed-in account: proves the current password,
// which e-mails a code, then changes it with the code and re-seals the cloud copy.
namespace PasswordChange {

// Opens the dialog and runs it to its end; true when the password was changed.
// `userName` is the stored "current_user", empty when there is none.
[[nodiscard]] QCoro::Task<bool> run(const UiContext &ctx, AuthClient &auth, RandomSource &random, QString userName);

} // namespace PasswordChange

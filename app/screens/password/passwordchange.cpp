#include "screens/password/passwordchange.h"

#include "platform/dialoghost.h"
#include "screens/login/passwordgenerator.h"
#include "screens/password/passwordchangeform.h"

namespace PasswordChange {

QCoro::Task<bool> run(const UiContext &ctx, AuthClient &auth, RandomSource &random, QString userName)
{
    PasswordGenerator generator(random);
    PasswordChangeForm form(ctx.messenger, auth, generator, std::move(userName));
    // Cancel or Escape answer nothing; the form's own close comes after a change
    // was tried. A step still running when the dialog closes stops with the form.
    (void)co_await ctx.dialogs.showForm(Ui::DialogKind::ChangePassword, &form);
    co_return form.changed();
}

} // namespace PasswordChange

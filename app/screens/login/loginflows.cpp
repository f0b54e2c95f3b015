// The login screen's exchanges with the account service. Each flow checks its form,
// switches loading on around the call, and touches nothing once the page is gone.
#include "screens/login/logincontroller.h"

#include "providers/authprovider.h"
#include "account/authclient.h"

#include <QPointer>

// Signing in here only requests the code; the session is opened later by _verify2FA, which reads
// the same password field again. Registration never signs the user in and ends on the login form.
QCoro::Task<> LoginController::_submitLogin()
{
    // Loading is switched on before the first await, so a second click during a request returns
    // here instead of starting another one.
    if (m_loading)
        co_return;
    // Read once, before any await: the page can change while the request runs, and the flow must
    // finish on the path it began.
    const bool registering = m_page == Page::Registration;
    const QString password = m_signIn.password()->value();
    const std::optional<QString> problem = registering
        ? LoginChecks::registration(m_signIn.username(), m_signIn.email(), password, m_signIn.confirm()->value())
        : LoginChecks::signIn(m_signIn.username(), password);
    if (problem) {
        showError(*problem);
        co_return;
    }

    // The coroutine can outlive the page. The pointer turns null when the page is destroyed, and
    // the values used by the calls are copied into locals so that they live in the coroutine's own
    // frame.
    QPointer<LoginController> self(this);
    AuthClient &sync = m_auth;
    const QString username = m_signIn.username().trimmed();

    if (!registering) {
        setLoading(true);
        const bool sent = co_await sync.send2FACode(username, password);
        if (!self)
            co_return;
        setLoading(false);
        if (!sent) {
            showError(serviceErrorOr(QStringLiteral(
                "Unable to send the verification code. Check your username, password, or internet connection.")));
            co_return;
        }
        // Set only after a successful send. _resend2FACode refuses to work without it, and
        // _verify2FA prefers it to the text in the username field.
        m_pendingUsername = username;
        // Starts the 60 second pause, during which _resend2FACode returns without doing anything.
        m_codeEntry.countdown().start();
        setPage(Page::CodeEntry);
        showSuccess(QStringLiteral("2FA code sent to your email!"));
        co_return;
    }

    setLoading(true);
    const QString email = m_signIn.email().trimmed();
    const bool registered = co_await sync.registerUser(username, email, password);
    if (!self)
        co_return;
    if (!registered) {
        // Loading is switched off separately on each path: on success it stays on through the
        // logout below, so no other flow can start between the two calls.
        setLoading(false);
        showError(QStringLiteral("Registration failed - Username may already exist"));
        co_return;
    }
    // The service opened a session for the new account on this device, but the
    // second factor has not been passed yet: the user signs in next like everyone
    // else, and that sign-in opens this device's session. The first one is ended
    // here, or the device would be listed twice on the account.
    co_await sync.logout(true);
    if (!self)
        co_return;
    setLoading(false);
    showSuccess(QStringLiteral("Registration successful! Please login."));
    if (m_page == Page::Registration)   // not when the user moved on meanwhile
        setPage(Page::Login);
    m_signIn.clearPasswords();
}

QCoro::Task<> LoginController::_verify2FA()
{
    if (m_loading)
        co_return;
    // The name the code was requested for wins over a later edit of the field. The field is used
    // only when no code has been requested.
    const QString username = m_pendingUsername.value_or(m_signIn.username()).trimmed();
    const QString code = m_codeEntry.code().trimmed();
    const CodeInput kind = m_codeEntry.input();
    if (const auto problem = kind.check(code)) {
        showError(*problem);
        co_return;
    }

    QPointer<LoginController> self(this);
    AuthClient &sync = m_auth;
    const QString password = m_signIn.password()->value();
    setLoading(true);
    // The recovery route also sends the password, while the e-mailed code is checked with the
    // username alone.
    const bool verified = kind.recovery() ? co_await sync.verifyLoginWithRecoveryCode(username, password, code)
                                          : co_await sync.verify2FACode(username, code);
    if (!self)
        co_return;
    if (!verified) {
        setLoading(false);
        showError(serviceErrorOr(QStringLiteral("Invalid verification code")));
        co_return;
    }

    // Verifying does not finish the sign-in; this second call must succeed too. Loading stays on
    // across both calls.
    const bool signedIn = co_await sync.login(username, password);
    if (!self)
        co_return;
    setLoading(false);
    if (!signedIn) {
        showError(serviceErrorOr(QStringLiteral("Login failed")));
        co_return;
    }
    // Kept last because it can destroy this object; no member may be used after it.
    completeAuthenticatedSession();
}

QCoro::Task<> LoginController::_resend2FACode()
{
    // With 25 seconds left, for example, the request is dropped silently; at 0 it goes through.
    if (m_loading || m_codeEntry.resendCountdown() > 0)
        co_return;
    if (!m_pendingUsername) {
        showError(QStringLiteral("Session expired. Please login again."));
        co_return;
    }

    QPointer<LoginController> self(this);
    AuthClient &sync = m_auth;
    const QString username = *m_pendingUsername;
    const QString password = m_signIn.password()->value();
    setLoading(true);
    const bool sent = co_await sync.send2FACode(username, password);
    if (!self)
        co_return;
    setLoading(false);
    if (!sent) {
        showError(QStringLiteral("Failed to send code. Please try again."));
        co_return;
    }
    // The pause restarts only after a successful send, so a failed attempt can be repeated right
    // away.
    m_codeEntry.countdown().start();
    showSuccess(QStringLiteral("New 2FA code sent to your email!"));
}

QCoro::Task<> LoginController::_sendResetCode()
{
    if (m_loading)
        co_return;
    const QString email = m_reset.email();
    if (email.isEmpty()) {
        showError(QStringLiteral("Please enter your email address"));
        co_return;
    }

    QPointer<LoginController> self(this);
    AuthClient &sync = m_auth;
    setLoading(true);
    const bool sent = co_await sync.sendPasswordResetCode(email);
    if (!self)
        co_return;
    setLoading(false);
    if (!sent) {
        showError(QStringLiteral("No account found with this email address"));
        co_return;
    }
    // The pause starts only with a resend: the first code came from this page.
    m_resetEmail = email;
    // The code form is set to the e-mailed kind before the page shows, in case an earlier visit
    // left it on recovery codes.
    m_reset.code()->setUseRecoveryCode(false);
    setPage(Page::ResetPassword);
    showSuccess(QStringLiteral("Reset code sent to your email!"));
}

QCoro::Task<> LoginController::_checkRecoveryEmail()
{
    if (m_loading)
        co_return;
    // Trimming comes first, so an address of spaces alone is caught by the empty check.
    const QString email = m_reset.email().trimmed();
    if (email.isEmpty()) {
        showError(QStringLiteral("Please enter your email address"));
        co_return;
    }

    QPointer<LoginController> self(this);
    AuthClient &sync = m_auth;
    setLoading(true);
    const bool exists = co_await sync.checkRecoveryEmailExists(email);
    if (!self)
        co_return;
    setLoading(false);
    if (!exists) {
        showError(serviceErrorOr(QStringLiteral("No account found with this email address")));
        co_return;
    }
    // No code is sent on this route. The address is remembered because _resetPassword submits it
    // together with the recovery code.
    m_resetEmail = email;
    m_reset.code()->setCode({});
    m_reset.code()->setUseRecoveryCode(true);
    setPage(Page::ResetPassword);
}

QCoro::Task<> LoginController::_resetPassword()
{
    if (m_loading)
        co_return;
    // This copy is read again after the await to choose the ending, so switching the form's code
    // kind during the request cannot change which outcome is reported.
    const CodeInput kind = m_reset.code()->input();
    const QString code = m_reset.code()->code();
    const QString newPassword = m_reset.password()->value();
    if (const auto problem = LoginChecks::reset(kind, code, newPassword, m_reset.confirm()->value())) {
        showError(*problem);
        co_return;
    }

    QPointer<LoginController> self(this);
    AuthClient &sync = m_auth;
    // Both flows that open the reset page set m_resetEmail first, so the empty fallback applies
    // only if this runs without either of them.
    const QString email = m_resetEmail.value_or(QString());
    setLoading(true);
    const bool changed = kind.recovery()
        ? co_await sync.resetPasswordWithRecoveryCode(email, code, newPassword)
        : co_await sync.resetPassword(email, code, newPassword);
    if (!self)
        co_return;
    setLoading(false);
    if (!changed) {
        showError(serviceErrorOr(QStringLiteral("Invalid verification code")));
        co_return;
    }
    if (kind.recovery()) {
        // Shown before the session is completed, since that call may close the page and leave no
        // object to show it from.
        showSuccess(
            QStringLiteral("Recovery code accepted. Your password was changed and you are now signed in."));
        completeAuthenticatedSession();
        co_return;
    }
    showSuccess(QStringLiteral("Password reset successfully! Please login with your new password."));
    // An e-mailed code changes the password without signing in, so this route returns to the login
    // form with the code and both new passwords emptied.
    leaveReset();
}

QCoro::Task<> LoginController::_resendResetCode()
{
    if (m_loading || m_reset.code()->resendCountdown() > 0)
        co_return;
    const QString email = m_resetEmail && !m_resetEmail->isEmpty() ? *m_resetEmail : m_reset.email();
    if (email.isEmpty()) {
        showError(QStringLiteral("No email address found. Please go back and enter your email again."));
        co_return;
    }

    QPointer<LoginController> self(this);
    AuthClient &sync = m_auth;
    setLoading(true);
    const bool sent = co_await sync.sendPasswordResetCode(email);
    if (!self)
        co_return;
    setLoading(false);
    if (!sent) {
        showError(QStringLiteral("Failed to send code. Please try again."));
        co_return;
    }
    // This is where the reset pause first begins, so one resend is possible as soon as the page
    // opens and the next only after 60 seconds.
    m_reset.code()->countdown().start();
    showSuccess(QStringLiteral("New reset code sent to your email!"));
}

QCoro::Task<> LoginController::_continueOffline()
{
    if (m_loading)
        co_return;
    QPointer<LoginController> self(this);
    // Nothing is read back from the logout, so going offline does not depend on its outcome.
    co_await m_auth.logout(false);
    if (!self)
        co_return;
    // The root may rebuild the screens on this change and close this page with them.
    m_ui.auth.continueOffline();
    if (!self)
        co_return;
    // An empty result lets the opener tell this apart from a finished sign-in, which returns true.
    leave(QVariant());
}

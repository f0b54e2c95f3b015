// The login screen's exchanges with the account service. Each flow checks its form,
// switches loading on around the call, and touches nothing once the page is gone.
#include "screens/login/logincontroller.h"

#include "providers/authprovider.h"
#include "account/authclient.h"

#include <QPointer>

QCoro::Task<> LoginController::_submitLogin()
{
    if (m_loading)
        co_return;
    const std::optional<QString> problem = m_isLogin
        ? LoginChecks::signIn(m_username, m_password)
        : LoginChecks::registration(m_username, m_email, m_password, m_confirmPassword);
    if (problem) {
        showError(*problem);
        co_return;
    }

    QPointer<LoginController> self(this);
    AuthClient &sync = m_auth;
    const QString username = m_username.trimmed();
    const QString password = m_password;

    if (m_isLogin) {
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
        m_pendingUsername = username;
        m_resendCountdown.start();
        setPageFlags(m_isLogin, true, m_showForgotPassword, m_showResetPassword);
        showSuccess(QStringLiteral("2FA code sent to your email!"));
        co_return;
    }

    setLoading(true);
    const bool registered = co_await sync.registerUser(username, m_email.trimmed(), password);
    if (!self)
        co_return;
    setLoading(false);
    if (!registered) {
        showError(QStringLiteral("Registration failed - Username may already exist"));
        co_return;
    }
    // The service signed the new account in, but the second factor has not been
    // passed yet: the user signs in next like everyone else.
    showSuccess(QStringLiteral("Registration successful! Please login."));
    setPageFlags(true, m_show2FA, m_showForgotPassword, m_showResetPassword);
    setPassword({});
    setConfirmPassword({});
}

QCoro::Task<> LoginController::_verify2FA()
{
    if (m_loading)
        co_return;
    const QString username = m_pendingUsername.value_or(m_username).trimmed();
    const QString code = m_code.trimmed();
    const CodeInput kind = codeInput();
    if (const auto problem = kind.check(code)) {
        showError(*problem);
        co_return;
    }

    QPointer<LoginController> self(this);
    AuthClient &sync = m_auth;
    const QString password = m_password;
    setLoading(true);
    const bool verified = kind.recovery() ? co_await sync.verifyLoginWithRecoveryCode(username, password, code)
                                          : co_await sync.verify2FACode(username, code);
    if (!self)
        co_return;
    if (!verified) {
        setLoading(false);
        showError(serviceErrorOr(QStringLiteral("Invalid verification code")));
        co_return;
    }

    const bool signedIn = co_await sync.login(username, password);
    if (!self)
        co_return;
    setLoading(false);
    if (!signedIn) {
        showError(serviceErrorOr(QStringLiteral("Login failed")));
        co_return;
    }
    completeAuthenticatedSession();
}

QCoro::Task<> LoginController::_resend2FACode()
{
    if (m_loading || m_resendCountdown.remaining() > 0)
        co_return;
    if (!m_pendingUsername) {
        showError(QStringLiteral("Session expired. Please login again."));
        co_return;
    }

    QPointer<LoginController> self(this);
    AuthClient &sync = m_auth;
    setLoading(true);
    const bool sent = co_await sync.send2FACode(*m_pendingUsername, m_password);
    if (!self)
        co_return;
    setLoading(false);
    if (!sent) {
        showError(QStringLiteral("Failed to send code. Please try again."));
        co_return;
    }
    m_resendCountdown.start();
    showSuccess(QStringLiteral("New 2FA code sent to your email!"));
}

QCoro::Task<> LoginController::_sendResetCode()
{
    if (m_loading)
        co_return;
    if (m_resetEmailField.isEmpty()) {
        showError(QStringLiteral("Please enter your email address"));
        co_return;
    }

    QPointer<LoginController> self(this);
    AuthClient &sync = m_auth;
    const QString email = m_resetEmailField;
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
    setUseResetRecoveryCode(false);
    setPageFlags(m_isLogin, m_show2FA, m_showForgotPassword, true);
    showSuccess(QStringLiteral("Reset code sent to your email!"));
}

QCoro::Task<> LoginController::_checkRecoveryEmail()
{
    if (m_loading)
        co_return;
    const QString email = m_resetEmailField.trimmed();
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
    m_resetEmail = email;
    setResetCode({});
    setUseResetRecoveryCode(true);
    setPageFlags(m_isLogin, m_show2FA, m_showForgotPassword, true);
}

QCoro::Task<> LoginController::_resetPassword()
{
    if (m_loading)
        co_return;
    const CodeInput kind = resetCodeInput();
    if (const auto problem = LoginChecks::reset(kind, m_resetCode, m_newPassword, m_confirmNewPassword)) {
        showError(*problem);
        co_return;
    }

    QPointer<LoginController> self(this);
    AuthClient &sync = m_auth;
    const QString email = m_resetEmail.value_or(QString());
    setLoading(true);
    const bool changed = kind.recovery()
        ? co_await sync.resetPasswordWithRecoveryCode(email, m_resetCode, m_newPassword)
        : co_await sync.resetPassword(email, m_resetCode, m_newPassword);
    if (!self)
        co_return;
    setLoading(false);
    if (!changed) {
        showError(serviceErrorOr(QStringLiteral("Invalid verification code")));
        co_return;
    }
    if (kind.recovery()) {
        showSuccess(
            QStringLiteral("Recovery code accepted. Your password was changed and you are now signed in."));
        completeAuthenticatedSession();
        co_return;
    }
    showSuccess(QStringLiteral("Password reset successfully! Please login with your new password."));
    leaveReset();
}

QCoro::Task<> LoginController::_resendResetCode()
{
    if (m_loading || m_resetResendCountdown.remaining() > 0)
        co_return;
    const QString email = m_resetEmail && !m_resetEmail->isEmpty() ? *m_resetEmail : m_resetEmailField;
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
    m_resetResendCountdown.start();
    showSuccess(QStringLiteral("New reset code sent to your email!"));
}

QCoro::Task<> LoginController::_continueOffline()
{
    if (m_loading)
        co_return;
    QPointer<LoginController> self(this);
    co_await m_auth.logout(false);
    if (!self)
        co_return;
    // The root may rebuild the screens on this change and close this page with them.
    m_ui.auth.continueOffline();
    if (!self)
        co_return;
    leave(QVariant());
}

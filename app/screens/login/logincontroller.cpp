#include "screens/login/logincontroller.h"

#include "platform/messenger.h"
#include "platform/navigator.h"
#include "providers/authprovider.h"
#include "services/securestorageservice.h"
#include "storage/preferencekeys.h"
#include "account/authclient.h"

#include <QPointer>
#include <algorithm>

namespace {

// Sets `field` and reports it; false when nothing changed.
template<typename T>
bool assign(T &field, const T &value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

LoginController::LoginController(const UiContext &ui, AuthClient &auth, SecureStorageService &secureStorage,
                                 RandomSource &random, bool returnToCaller, QObject *parent)
    : QObject(parent)
    , m_ui(ui)
    , m_auth(auth)
    , m_secureStorage(secureStorage)
    , m_returnToCaller(returnToCaller)
    , m_generator(random)
{
    connect(&m_resendCountdown, &ResendCountdown::changed, this, &LoginController::resendChanged);
    connect(&m_resetResendCountdown, &ResendCountdown::changed, this, &LoginController::resetResendChanged);
    connect(this, &LoginController::loadingChanged, this, &LoginController::resendChanged);
    connect(this, &LoginController::loadingChanged, this, &LoginController::resetResendChanged);
}

// The countdowns are members: closing the page stops both timers with it.
LoginController::~LoginController() = default;

// ---- What the views draw ----

LoginController::Page LoginController::page() const
{
    if (m_show2FA)
        return Page::CodeEntry;
    if (m_showResetPassword)
        return Page::ResetPassword;
    if (m_showForgotPassword)
        return Page::ForgotPassword;
    return m_isLogin ? Page::Login : Page::Registration;
}

QString LoginController::heading() const
{
    switch (page()) {
    case Page::CodeEntry:
        return QStringLiteral("Enter 2FA Code");
    case Page::ResetPassword:
        return QStringLiteral("Reset Password");
    case Page::ForgotPassword:
        return QStringLiteral("Forgot Password");
    case Page::Login:
        return QStringLiteral("Welcome to Corvantix");
    case Page::Registration:
        break;
    }
    return QStringLiteral("Create Corvantix Account");
}

QVariantMap LoginController::texts() const
{
    return {
        {QStringLiteral("username"), QStringLiteral("Username")},
        {QStringLiteral("email"), QStringLiteral("Email")},
        {QStringLiteral("password"), QStringLiteral("Password")},
        {QStringLiteral("confirmPassword"), QStringLiteral("Confirm Password")},
        {QStringLiteral("tipsHeading"), QStringLiteral("💡 Tips to improve:")},
        {QStringLiteral("suggestPassword"), QStringLiteral("Suggest strong password")},
        {QStringLiteral("offlineNote"),
         QStringLiteral("You can use Corvantix offline. Sign in only when you want automatic cross-platform sync.")},
        {QStringLiteral("continueOffline"), QStringLiteral("Continue offline")},
        {QStringLiteral("forgotPassword"), QStringLiteral("Forgot Password?")},
        {QStringLiteral("backFromCodeEntry"), QStringLiteral("Back to login")},
        {QStringLiteral("backToLogin"), QStringLiteral("Back to Login")},
        {QStringLiteral("forgotIntro"), QStringLiteral("Enter your email address to reset your password")},
        {QStringLiteral("forgotRecoveryNote"),
         QStringLiteral("No email access right now? You can use a recovery code on the next step.")},
        {QStringLiteral("emailAddress"), QStringLiteral("Email Address")},
        {QStringLiteral("sendResetCode"), QStringLiteral("Send Reset Code")},
        {QStringLiteral("useRecoveryCodeInstead"), QStringLiteral("Use Recovery Code Instead")},
        {QStringLiteral("newPassword"), QStringLiteral("New Password")},
        {QStringLiteral("confirmNewPassword"), QStringLiteral("Confirm New Password")},
        {QStringLiteral("showPassword"), QStringLiteral("Show password")},
        {QStringLiteral("hidePassword"), QStringLiteral("Hide password")},
    };
}

QString LoginController::mainButtonText() const
{
    return m_isLogin ? QStringLiteral("Login") : QStringLiteral("Register");
}

QString LoginController::modeLinkText() const
{
    return m_isLogin ? QStringLiteral("No account? Register") : QStringLiteral("Back to Login");
}

QString LoginController::passwordLengthText() const
{
    return lengthLabel(m_passwordLength);
}

QString LoginController::resetPasswordLengthText() const
{
    return lengthLabel(m_resetPasswordLength);
}

QString LoginController::lengthLabel(int length)
{
    return QStringLiteral("Length: ") + QString::number(length);
}

QString LoginController::codePrompt() const
{
    return m_useRecoveryCode ? QStringLiteral("Use one of your recovery codes if you cannot access email right now")
                             : QStringLiteral("A verification code has been sent to your email");
}

QString LoginController::verifyText() const
{
    return m_useRecoveryCode ? QStringLiteral("Verify Recovery Code") : QStringLiteral("Verify");
}

QString LoginController::resetCodePrompt() const
{
    return m_useResetRecoveryCode ? QStringLiteral("Use one of your 10-character recovery codes to reset your password")
                                  : QStringLiteral("A verification code has been sent to your email");
}

QString LoginController::resetButtonText() const
{
    return m_useResetRecoveryCode ? QStringLiteral("Reset with Recovery Code") : QStringLiteral("Reset Password");
}

QString LoginController::resendLabel(const ResendCountdown &countdown)
{
    if (countdown.remaining() > 0)
        return QStringLiteral("Resend code (") + QString::number(countdown.remaining()) + QStringLiteral("s)");
    return QStringLiteral("Resend code");
}

// ---- Fields ----

void LoginController::setUsername(const QString &text)
{
    if (assign(m_username, text))
        Q_EMIT usernameChanged();
}

void LoginController::setEmail(const QString &text)
{
    if (assign(m_email, text))
        Q_EMIT emailChanged();
}

void LoginController::setPassword(const QString &text)
{
    if (!assign(m_password, text))
        return;
    m_strength = PasswordStrength::rate(m_password);
    Q_EMIT passwordChanged();
    Q_EMIT passwordStrengthChanged();
}

void LoginController::setConfirmPassword(const QString &text)
{
    if (assign(m_confirmPassword, text))
        Q_EMIT confirmPasswordChanged();
}

void LoginController::setPasswordLength(int length)
{
    if (assign(m_passwordLength, std::clamp(length, minPasswordLength(), maxPasswordLength())))
        Q_EMIT passwordLengthChanged();
}

void LoginController::setCode(const QString &text)
{
    if (assign(m_code, codeInput().filter(text)))
        Q_EMIT codeChanged();
}

void LoginController::setResetEmailField(const QString &text)
{
    if (assign(m_resetEmailField, text))
        Q_EMIT resetEmailFieldChanged();
}

void LoginController::setResetCode(const QString &text)
{
    if (assign(m_resetCode, resetCodeInput().filter(text)))
        Q_EMIT resetCodeChanged();
}

void LoginController::setNewPassword(const QString &text)
{
    if (!assign(m_newPassword, text))
        return;
    m_resetStrength = PasswordStrength::rate(m_newPassword);
    Q_EMIT newPasswordChanged();
    Q_EMIT resetPasswordStrengthChanged();
}

void LoginController::setConfirmNewPassword(const QString &text)
{
    if (assign(m_confirmNewPassword, text))
        Q_EMIT confirmNewPasswordChanged();
}

void LoginController::setResetPasswordLength(int length)
{
    if (assign(m_resetPasswordLength, std::clamp(length, minPasswordLength(), maxPasswordLength())))
        Q_EMIT resetPasswordLengthChanged();
}

// ---- State changes ----

void LoginController::setPageFlags(bool isLogin, bool show2FA, bool showForgot, bool showReset)
{
    const Page before = page();
    const bool wasLogin = m_isLogin;
    m_isLogin = isLogin;
    m_show2FA = show2FA;
    m_showForgotPassword = showForgot;
    m_showResetPassword = showReset;
    if (page() != before || m_isLogin != wasLogin)
        Q_EMIT pageChanged();
    if (m_isLogin != wasLogin)
        Q_EMIT passwordStrengthChanged();   // the bar shows on the registration form only
}

void LoginController::setUseRecoveryCode(bool on)
{
    if (assign(m_useRecoveryCode, on))
        Q_EMIT codeKindChanged();
}

void LoginController::setUseResetRecoveryCode(bool on)
{
    if (assign(m_useResetRecoveryCode, on))
        Q_EMIT resetCodeKindChanged();
}

void LoginController::setLoading(bool on)
{
    if (assign(m_loading, on))
        Q_EMIT loadingChanged();
}

void LoginController::leaveReset()
{
    setPageFlags(m_isLogin, m_show2FA, false, false);
    setUseResetRecoveryCode(false);
    setResetCode({});
    setNewPassword({});
    setConfirmNewPassword({});
}

void LoginController::showSuccess(const QString &text)
{
    m_ui.messenger.show(Message::success(text));
}

void LoginController::showError(const QString &text)
{
    m_ui.messenger.show(Message::error(text));
}

QString LoginController::serviceErrorOr(const QString &fallback) const
{
    const auto &error = m_auth.lastError();
    return error && !error->isEmpty() ? *error : fallback;
}

// ---- Page moves ----

void LoginController::toggleMode()
{
    setPageFlags(!m_isLogin, m_show2FA, m_showForgotPassword, m_showResetPassword);
    setPassword({});
    setConfirmPassword({});
}

void LoginController::openForgotPassword()
{
    setPageFlags(m_isLogin, m_show2FA, true, m_showResetPassword);
}

void LoginController::toggleRecoveryCode()
{
    // Clear first: the field's rule changes with the kind.
    setCode({});
    setUseRecoveryCode(!m_useRecoveryCode);
}

void LoginController::backFromCodeEntry()
{
    setPageFlags(m_isLogin, false, m_showForgotPassword, m_showResetPassword);
    setUseRecoveryCode(false);
    setCode({});
}

void LoginController::backFromForgotPassword()
{
    setPageFlags(m_isLogin, m_show2FA, false, m_showResetPassword);
    setResetEmailField({});
}

void LoginController::toggleResetRecoveryCode()
{
    setResetCode({});
    setUseResetRecoveryCode(!m_useResetRecoveryCode);
}

void LoginController::backFromReset()
{
    leaveReset();
    m_resetResendCountdown.stop();
}

void LoginController::suggestPassword()
{
    const QString suggestion = m_generator.generate(m_passwordLength);
    setPassword(suggestion);
    setConfirmPassword(suggestion);
    showSuccess(QStringLiteral("Strong password generated! (%1 characters)").arg(suggestion.size()));
}

void LoginController::suggestResetPassword()
{
    const QString suggestion = m_generator.generate(m_resetPasswordLength);
    setNewPassword(suggestion);
    setConfirmNewPassword(suggestion);
    showSuccess(QStringLiteral("Strong password generated! (%1 characters)").arg(suggestion.size()));
}

void LoginController::togglePasswordVisible()
{
    m_passwordVisible = !m_passwordVisible;
    Q_EMIT visibilityChanged();
}

void LoginController::toggleConfirmPasswordVisible()
{
    m_confirmPasswordVisible = !m_confirmPasswordVisible;
    Q_EMIT visibilityChanged();
}

void LoginController::toggleNewPasswordVisible()
{
    m_newPasswordVisible = !m_newPasswordVisible;
    Q_EMIT visibilityChanged();
}

void LoginController::toggleConfirmNewPasswordVisible()
{
    m_confirmNewPasswordVisible = !m_confirmNewPasswordVisible;
    Q_EMIT visibilityChanged();
}

// ---- Intents that talk to the service: started here, run in loginflows.cpp ----

void LoginController::submit()
{
    QCoro::connect(_submitLogin(), this, [] {});
}

void LoginController::continueOffline()
{
    QCoro::connect(_continueOffline(), this, [] {});
}

void LoginController::verify()
{
    QCoro::connect(_verify2FA(), this, [] {});
}

void LoginController::resendCode()
{
    QCoro::connect(_resend2FACode(), this, [] {});
}

void LoginController::sendResetCode()
{
    QCoro::connect(_sendResetCode(), this, [] {});
}

void LoginController::useRecoveryCodeForReset()
{
    QCoro::connect(_checkRecoveryEmail(), this, [] {});
}

void LoginController::resetPassword()
{
    QCoro::connect(_resetPassword(), this, [] {});
}

void LoginController::resendResetCode()
{
    QCoro::connect(_resendResetCode(), this, [] {});
}

// ---- Leaving ----

void LoginController::completeAuthenticatedSession()
{
    QPointer<LoginController> self(this);
    SecureStorageService &store = m_secureStorage;
    const QString username = store.read(PreferenceKeys::currentUser.key()).value_or(QString());
    const QString email = store.read(PreferenceKeys::userEmail.key()).value_or(QString());
    const QString userId = store.read(PreferenceKeys::userId.key()).value_or(QString());
    // The root may rebuild the screens on this change and close this page with them.
    m_ui.auth.setUserData(username, email, userId);
    if (!self)
        return;
    leave(true);
}

void LoginController::leave(const QVariant &result)
{
    // The login page itself is on the stack; the opener is the page beneath it.
    if (m_returnToCaller && m_ui.navigator.depth() > 0)
        m_ui.navigator.pop(result);
    else
        m_ui.navigator.popToRoot();
}

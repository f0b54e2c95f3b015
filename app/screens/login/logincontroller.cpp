/*
 * Drives the login screen: a page enum selects one of five views, and the sign-in, code and reset
 * forms hold what the user types. View intents either move between pages directly or start a
 * coroutine that talks to the account service and then moves the page itself. Page and loading
 * changes go through setPage and setLoading, which keep the forms in step before signalling the
 * views. A finished sign-in copies the stored identity into the sign-in state and then leaves, in
 * that order, because the first step can already destroy this object.
 */
#include "screens/login/logincontroller.h"

#include "platform/clipboard.h"
#include "platform/messenger.h"
#include "platform/navigator.h"
#include "providers/authprovider.h"
#include "services/securestorageservice.h"
#include "storage/preferencekeys.h"
#include "account/authclient.h"

#include <QPointer>

// Both forms receive a reference to m_generator, so it must stay declared ahead of them in the
// header: members are built in declaration order, not in the order of this list.
LoginController::LoginController(const UiContext &ui, AuthClient &auth, SecureStorageService &secureStorage,
                                 RandomSource &random, bool returnToCaller, QObject *parent)
    : QObject(parent)
    , m_ui(ui)
    , m_auth(auth)
    , m_secureStorage(secureStorage)
    , m_returnToCaller(returnToCaller)
    , m_generator(random)
    , m_signIn(m_generator)
    , m_codeEntry({QStringLiteral("Use one of your recovery codes if you cannot access email right now"),
                   QStringLiteral("Verify"), QStringLiteral("Verify Recovery Code")})
    , m_reset(m_generator)
{
    // The suggestion stays hidden in its fields, so it goes to the clipboard for the
    // user to keep; that clipboard marks it secret and takes it off again like a code.
    const auto announce = [this](const QString &suggestion) {
        m_ui.clipboard.setText(suggestion);
        showSuccess(QStringLiteral("Strong password generated! (%1 characters) Copied to clipboard.")
                        .arg(suggestion.size()));
    };
    // Only the two main password fields are connected, not their confirmations. The signal carries
    // the password itself, so the lambda needs no access to the field that sent it.
    connect(m_signIn.password(), &PasswordFieldModel::suggested, this, announce);
    connect(m_reset.password(), &PasswordFieldModel::suggested, this, announce);
}

// The countdowns live in the forms, members here: closing the page stops both timers.
LoginController::~LoginController() = default;

// ---- What the views draw ----

QString LoginController::heading() const
{
    // There is no default case, so a compiler can warn when a page is added without a heading.
    // Registration breaks out to the final return, which also gives the function a value on every
    // path.
    switch (m_page) {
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
    // The views look labels up by these keys. Renaming one here without the QML leaves that label
    // undefined at run time, with no compile error.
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

// ---- State changes ----

void LoginController::setPage(Page page)
{
    // Setting the current page again does nothing, so pageChanged means a real move.
    if (m_page == page)
        return;
    m_page = page;
    // The sign-in form is switched before the signal, so a view that reacts to pageChanged already
    // sees matching state. Every page other than Registration turns registering off.
    m_signIn.setRegistering(page == Page::Registration);
    Q_EMIT pageChanged();
}

void LoginController::setLoading(bool on)
{
    if (m_loading == on)
        return;
    m_loading = on;
    // Both code forms follow the one loading flag, whichever page shows, so a flow need not know
    // which of them is visible.
    m_codeEntry.setBusy(on);
    m_reset.code()->setBusy(on);
    Q_EMIT loadingChanged();
}

void LoginController::leaveReset()
{
    // The typed e-mail address and m_resetEmail are not cleared here. The running resend pause is
    // not touched either, which is why back() stops it separately.
    setPage(Page::Login);
    m_reset.clearCodeAndPasswords();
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
    // An error that is present but empty counts as none, so the user never gets a blank message.
    return error && !error->isEmpty() ? *error : fallback;
}

// ---- Page moves ----

void LoginController::toggleMode()
{
    if (m_page == Page::Login)
        setPage(Page::Registration);
    else if (m_page == Page::Registration)
        setPage(Page::Login);
    // Username and e-mail are left alone, so they carry over between the two forms.
    m_signIn.clearPasswords();
}

void LoginController::openForgotPassword()
{
    if (m_page == Page::Login || m_page == Page::Registration)
        setPage(Page::ForgotPassword);
}

void LoginController::back()
{
    // Each case drops what was typed on the page being left. The sign-in password stays when
    // leaving code entry.
    switch (m_page) {
    case Page::CodeEntry:
        setPage(Page::Login);
        m_codeEntry.setUseRecoveryCode(false);
        m_codeEntry.setCode({});
        break;
    case Page::ForgotPassword:
        setPage(Page::Login);
        m_reset.setEmail({});
        break;
    case Page::ResetPassword:
        leaveReset();
        // With 40 seconds left, for example, the pause drops to 0, so the next visit to the reset
        // page can resend at once.
        m_reset.code()->countdown().stop();
        break;
    // Escape on the first forms: registration goes back to the login form, and the
    // login form leaves for the page that opened it (the user stays as they were).
    case Page::Registration:
        // While a request runs, toggling would change the page and wipe the passwords under it, so
        // Escape is ignored.
        if (!m_loading)
            toggleMode();
        break;
    case Page::Login:
        if (!m_loading)
            leave(QVariant());
        break;
    }
}

// ---- Intents that talk to the service: started here, run in loginflows.cpp ----

void LoginController::submit()
{
    // The flow runs at once up to its first real suspension. Passing this as context ties only the
    // empty callback to the page; the coroutine itself goes on after the page is destroyed, hence
    // the QPointer checks inside the flows.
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
    // A key that is not stored becomes an empty string, and the sign-in state still gets all three
    // values.
    const QString username = store.read(PreferenceKeys::currentUser.key()).value_or(QString());
    const QString email = store.read(PreferenceKeys::userEmail.key()).value_or(QString());
    const QString userId = store.read(PreferenceKeys::userId.key()).value_or(QString());
    // The root may rebuild the screens on this change and close this page with them.
    m_ui.auth.setUserData(username, email, userId);
    if (!self)
        return;
    leave(true);
}

// The result reaches the opener only through pop. With returnToCaller false, or an empty stack, it
// is dropped and the stack unwinds to the root.
void LoginController::leave(const QVariant &result)
{
    // The login page itself is on the stack; the opener is the page beneath it.
    if (m_returnToCaller && m_ui.navigator.depth() > 0)
        m_ui.navigator.pop(result);
    else
        m_ui.navigator.popToRoot();
}

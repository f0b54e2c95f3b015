#pragma once

#include "platform/uicontext.h"
#include "screens/login/codeentryform.h"
#include "screens/login/passwordgenerator.h"
#include "screens/login/resetform.h"
#include "screens/login/signinform.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>

class AuthClient;
class RandomSource;
class SecureStorageService;

// The login screen: which of its five pages shows, the forms behind them, and the
// sign-in, registration and reset exchanges with the account service.
// Not final: Qt 6.4's QML registration derives from every registered type.
class LoginController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the screen that opens the login page")
    Q_DISABLE_COPY_MOVE(LoginController)

    Q_PROPERTY(Page page READ page NOTIFY pageChanged)
    Q_PROPERTY(QString heading READ heading NOTIFY pageChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // Fixed labels of every page, by name ("username", "continueOffline", ...).
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)
    Q_PROPERTY(SignInForm *signIn READ signIn CONSTANT)
    Q_PROPERTY(CodeEntryForm *codeEntry READ codeEntry CONSTANT)
    Q_PROPERTY(ResetForm *reset READ reset CONSTANT)

public:
    enum class Page { Login, Registration, CodeEntry, ForgotPassword, ResetPassword };
    Q_ENUM(Page)

    // `returnToCaller`: a finished sign-in goes back to the opener with true (and
    // "Continue offline" without a result); otherwise both leave only the home
    // screen on the stack.
    LoginController(const UiContext &ui, AuthClient &auth, SecureStorageService &secureStorage, RandomSource &random,
                    bool returnToCaller, QObject *parent = nullptr);
    ~LoginController() override;

    [[nodiscard]] Page page() const { return m_page; }
    [[nodiscard]] QString heading() const;
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool returnToCaller() const { return m_returnToCaller; }
    [[nodiscard]] QVariantMap texts() const;
    [[nodiscard]] SignInForm *signIn() { return &m_signIn; }
    [[nodiscard]] CodeEntryForm *codeEntry() { return &m_codeEntry; }
    [[nodiscard]] ResetForm *reset() { return &m_reset; }

    // ---- Intents of the views ----
    // Login and registration.
    Q_INVOKABLE void submit();
    Q_INVOKABLE void toggleMode();
    Q_INVOKABLE void continueOffline();
    Q_INVOKABLE void openForgotPassword();
    // Code entry.
    Q_INVOKABLE void verify();
    Q_INVOKABLE void resendCode();
    // Forgot password.
    Q_INVOKABLE void sendResetCode();
    Q_INVOKABLE void useRecoveryCodeForReset();
    // Reset.
    Q_INVOKABLE void resetPassword();
    Q_INVOKABLE void resendResetCode();
    // The "Back" link of the code, forgot and reset pages: to the login form.
    Q_INVOKABLE void back();

    // ---- The flows behind the intents (loginflows.cpp); tests await them ----
    // Sign-in's first step or registration, by the form shown.
    QCoro::Task<> _submitLogin();
    QCoro::Task<> _verify2FA();
    QCoro::Task<> _resend2FACode();
    QCoro::Task<> _sendResetCode();
    QCoro::Task<> _checkRecoveryEmail();
    QCoro::Task<> _resetPassword();
    QCoro::Task<> _resendResetCode();
    QCoro::Task<> _continueOffline();

Q_SIGNALS:
    void pageChanged();
    void loadingChanged();

private:
    void setPage(Page page);
    void setLoading(bool on);
    // Leaves the reset and forgot pages for the login form.
    void leaveReset();

    void showSuccess(const QString &text);
    void showError(const QString &text);
    // The service's last error, or `fallback` when it has none.
    [[nodiscard]] QString serviceErrorOr(const QString &fallback) const;
    // Signed in: hands the stored identity to the sign-in state and leaves the page.
    void completeAuthenticatedSession();
    // Leaves the page: back to the opener with `result`, or to the home screen alone.
    void leave(const QVariant &result);

    UiContext m_ui;
    AuthClient &m_auth;
    SecureStorageService &m_secureStorage;
    bool m_returnToCaller;
    PasswordGenerator m_generator;
    SignInForm m_signIn;
    CodeEntryForm m_codeEntry;
    ResetForm m_reset;

    Page m_page = Page::Login;
    bool m_loading = false;
    // Who asked for the sign-in code, and where the reset code went.
    std::optional<QString> m_pendingUsername;
    std::optional<QString> m_resetEmail;
};

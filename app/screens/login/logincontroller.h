#pragma once

#include "platform/uicontext.h"
#include "screens/login/loginchecks.h"
#include "screens/login/passwordgenerator.h"
#include "screens/login/passwordstrength.h"
#include "screens/login/resendcountdown.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>

class AuthClient;
class RandomSource;
class SecureStorageService;

// The login screen: which of its five pages shows, the typed fields and their
// checks, password ratings and suggestions, the resend pauses, and the sign-in,
// registration and reset exchanges with the account service.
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

    // Login and registration.
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY usernameChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString confirmPassword READ confirmPassword WRITE setConfirmPassword NOTIFY confirmPasswordChanged)
    Q_PROPERTY(bool passwordVisible READ passwordVisible NOTIFY visibilityChanged)
    Q_PROPERTY(bool confirmPasswordVisible READ confirmPasswordVisible NOTIFY visibilityChanged)
    Q_PROPERTY(QString mainButtonText READ mainButtonText NOTIFY pageChanged)
    Q_PROPERTY(QString modeLinkText READ modeLinkText NOTIFY pageChanged)
    Q_PROPERTY(bool showPasswordStrength READ showPasswordStrength NOTIFY passwordStrengthChanged)
    Q_PROPERTY(double passwordStrength READ passwordStrength NOTIFY passwordStrengthChanged)
    Q_PROPERTY(QString passwordStrengthLabel READ passwordStrengthLabel NOTIFY passwordStrengthChanged)
    // "weak", "medium", "strong" or "" (grey).
    Q_PROPERTY(QString passwordStrengthTone READ passwordStrengthTone NOTIFY passwordStrengthChanged)
    Q_PROPERTY(QStringList passwordTips READ passwordTips NOTIFY passwordStrengthChanged)
    Q_PROPERTY(int passwordLength READ passwordLength WRITE setPasswordLength NOTIFY passwordLengthChanged)
    Q_PROPERTY(QString passwordLengthText READ passwordLengthText NOTIFY passwordLengthChanged)
    Q_PROPERTY(int minPasswordLength READ minPasswordLength CONSTANT)
    Q_PROPERTY(int maxPasswordLength READ maxPasswordLength CONSTANT)

    // Code entry.
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
    Q_PROPERTY(bool useRecoveryCode READ useRecoveryCode NOTIFY codeKindChanged)
    Q_PROPERTY(QString codePrompt READ codePrompt NOTIFY codeKindChanged)
    Q_PROPERTY(QString codeLabel READ codeLabel NOTIFY codeKindChanged)
    Q_PROPERTY(QString codePattern READ codePattern NOTIFY codeKindChanged)
    Q_PROPERTY(int codeMaxLength READ codeMaxLength NOTIFY codeKindChanged)
    Q_PROPERTY(QString codeSwitchText READ codeSwitchText NOTIFY codeKindChanged)
    Q_PROPERTY(QString verifyText READ verifyText NOTIFY codeKindChanged)
    Q_PROPERTY(int resendCountdown READ resendCountdown NOTIFY resendChanged)
    Q_PROPERTY(QString resendText READ resendText NOTIFY resendChanged)
    Q_PROPERTY(bool resendEnabled READ resendEnabled NOTIFY resendChanged)

    // Forgot password.
    Q_PROPERTY(QString resetEmail READ resetEmailField WRITE setResetEmailField NOTIFY resetEmailFieldChanged)

    // Reset.
    Q_PROPERTY(QString resetCode READ resetCode WRITE setResetCode NOTIFY resetCodeChanged)
    Q_PROPERTY(bool useResetRecoveryCode READ useResetRecoveryCode NOTIFY resetCodeKindChanged)
    Q_PROPERTY(QString resetCodePrompt READ resetCodePrompt NOTIFY resetCodeKindChanged)
    Q_PROPERTY(QString resetCodeLabel READ resetCodeLabel NOTIFY resetCodeKindChanged)
    Q_PROPERTY(QString resetCodePattern READ resetCodePattern NOTIFY resetCodeKindChanged)
    Q_PROPERTY(int resetCodeMaxLength READ resetCodeMaxLength NOTIFY resetCodeKindChanged)
    Q_PROPERTY(QString resetCodeSwitchText READ resetCodeSwitchText NOTIFY resetCodeKindChanged)
    Q_PROPERTY(QString resetButtonText READ resetButtonText NOTIFY resetCodeKindChanged)
    Q_PROPERTY(QString newPassword READ newPassword WRITE setNewPassword NOTIFY newPasswordChanged)
    Q_PROPERTY(QString confirmNewPassword READ confirmNewPassword WRITE setConfirmNewPassword
                   NOTIFY confirmNewPasswordChanged)
    Q_PROPERTY(bool newPasswordVisible READ newPasswordVisible NOTIFY visibilityChanged)
    Q_PROPERTY(bool confirmNewPasswordVisible READ confirmNewPasswordVisible NOTIFY visibilityChanged)
    Q_PROPERTY(bool showResetPasswordStrength READ showResetPasswordStrength NOTIFY resetPasswordStrengthChanged)
    Q_PROPERTY(double resetPasswordStrength READ resetPasswordStrength NOTIFY resetPasswordStrengthChanged)
    Q_PROPERTY(QString resetPasswordStrengthLabel READ resetPasswordStrengthLabel NOTIFY resetPasswordStrengthChanged)
    Q_PROPERTY(QString resetPasswordStrengthTone READ resetPasswordStrengthTone NOTIFY resetPasswordStrengthChanged)
    Q_PROPERTY(int resetPasswordLength READ resetPasswordLength WRITE setResetPasswordLength
                   NOTIFY resetPasswordLengthChanged)
    Q_PROPERTY(QString resetPasswordLengthText READ resetPasswordLengthText NOTIFY resetPasswordLengthChanged)
    Q_PROPERTY(int resetResendCountdown READ resetResendCountdown NOTIFY resetResendChanged)
    Q_PROPERTY(QString resetResendText READ resetResendText NOTIFY resetResendChanged)
    Q_PROPERTY(bool resetResendEnabled READ resetResendEnabled NOTIFY resetResendChanged)

public:
    enum class Page { Login, Registration, CodeEntry, ForgotPassword, ResetPassword };
    Q_ENUM(Page)

    static constexpr int defaultPasswordLength = 16;

    // `returnToCaller`: a finished sign-in goes back to the opener with true (and
    // "Continue offline" without a result); otherwise both leave only the home
    // screen on the stack.
    LoginController(const UiContext &ui, AuthClient &auth, SecureStorageService &secureStorage, RandomSource &random,
                    bool returnToCaller, QObject *parent = nullptr);
    ~LoginController() override;

    [[nodiscard]] Page page() const;
    [[nodiscard]] QString heading() const;
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool returnToCaller() const { return m_returnToCaller; }
    [[nodiscard]] QVariantMap texts() const;

    [[nodiscard]] QString username() const { return m_username; }
    [[nodiscard]] QString email() const { return m_email; }
    [[nodiscard]] QString password() const { return m_password; }
    [[nodiscard]] QString confirmPassword() const { return m_confirmPassword; }
    [[nodiscard]] bool passwordVisible() const { return m_passwordVisible; }
    [[nodiscard]] bool confirmPasswordVisible() const { return m_confirmPasswordVisible; }
    [[nodiscard]] QString mainButtonText() const;
    [[nodiscard]] QString modeLinkText() const;
    [[nodiscard]] bool showPasswordStrength() const { return !m_isLogin && !m_password.isEmpty(); }
    [[nodiscard]] double passwordStrength() const { return m_strength.fraction(); }
    [[nodiscard]] QString passwordStrengthLabel() const { return m_strength.label(); }
    [[nodiscard]] QString passwordStrengthTone() const { return m_strength.toneName(); }
    [[nodiscard]] QStringList passwordTips() const { return m_strength.tips(); }
    [[nodiscard]] int passwordLength() const { return m_passwordLength; }
    [[nodiscard]] QString passwordLengthText() const;
    [[nodiscard]] static int minPasswordLength() { return PasswordGenerator::minLength; }
    [[nodiscard]] static int maxPasswordLength() { return PasswordGenerator::maxLength; }

    [[nodiscard]] QString code() const { return m_code; }
    [[nodiscard]] bool useRecoveryCode() const { return m_useRecoveryCode; }
    [[nodiscard]] QString codePrompt() const;
    [[nodiscard]] QString codeLabel() const { return codeInput().label(); }
    [[nodiscard]] QString codePattern() const { return codeInput().pattern(); }
    [[nodiscard]] int codeMaxLength() const { return codeInput().maxLength(); }
    [[nodiscard]] QString codeSwitchText() const { return codeInput().switchText(); }
    [[nodiscard]] QString verifyText() const;
    [[nodiscard]] int resendCountdown() const { return m_resendCountdown.remaining(); }
    [[nodiscard]] QString resendText() const { return resendLabel(m_resendCountdown); }
    [[nodiscard]] bool resendEnabled() const { return m_resendCountdown.remaining() == 0 && !m_loading; }

    [[nodiscard]] QString resetEmailField() const { return m_resetEmailField; }

    [[nodiscard]] QString resetCode() const { return m_resetCode; }
    [[nodiscard]] bool useResetRecoveryCode() const { return m_useResetRecoveryCode; }
    [[nodiscard]] QString resetCodePrompt() const;
    [[nodiscard]] QString resetCodeLabel() const { return resetCodeInput().label(); }
    [[nodiscard]] QString resetCodePattern() const { return resetCodeInput().pattern(); }
    [[nodiscard]] int resetCodeMaxLength() const { return resetCodeInput().maxLength(); }
    [[nodiscard]] QString resetCodeSwitchText() const { return resetCodeInput().switchText(); }
    [[nodiscard]] QString resetButtonText() const;
    [[nodiscard]] QString newPassword() const { return m_newPassword; }
    [[nodiscard]] QString confirmNewPassword() const { return m_confirmNewPassword; }
    [[nodiscard]] bool newPasswordVisible() const { return m_newPasswordVisible; }
    [[nodiscard]] bool confirmNewPasswordVisible() const { return m_confirmNewPasswordVisible; }
    [[nodiscard]] bool showResetPasswordStrength() const { return !m_newPassword.isEmpty(); }
    [[nodiscard]] double resetPasswordStrength() const { return m_resetStrength.fraction(); }
    [[nodiscard]] QString resetPasswordStrengthLabel() const { return m_resetStrength.label(); }
    [[nodiscard]] QString resetPasswordStrengthTone() const { return m_resetStrength.toneName(); }
    [[nodiscard]] int resetPasswordLength() const { return m_resetPasswordLength; }
    [[nodiscard]] QString resetPasswordLengthText() const;
    [[nodiscard]] int resetResendCountdown() const { return m_resetResendCountdown.remaining(); }
    [[nodiscard]] QString resetResendText() const { return resendLabel(m_resetResendCountdown); }
    [[nodiscard]] bool resetResendEnabled() const { return m_resetResendCountdown.remaining() == 0 && !m_loading; }

    void setUsername(const QString &text);
    void setEmail(const QString &text);
    // Rates the password on every change.
    void setPassword(const QString &text);
    void setConfirmPassword(const QString &text);
    void setPasswordLength(int length);
    // Drops characters the current kind of code refuses.
    void setCode(const QString &text);
    void setResetEmailField(const QString &text);
    void setResetCode(const QString &text);
    // Rates the new password on every change.
    void setNewPassword(const QString &text);
    void setConfirmNewPassword(const QString &text);
    void setResetPasswordLength(int length);

    // The countdowns, so tests can move time on by hand.
    [[nodiscard]] ResendCountdown &resendTimer() { return m_resendCountdown; }
    [[nodiscard]] ResendCountdown &resetResendTimer() { return m_resetResendCountdown; }

    // ---- Intents of the views ----
    // Login and registration.
    Q_INVOKABLE void submit();
    Q_INVOKABLE void toggleMode();
    Q_INVOKABLE void continueOffline();
    Q_INVOKABLE void openForgotPassword();
    Q_INVOKABLE void suggestPassword();
    Q_INVOKABLE void togglePasswordVisible();
    Q_INVOKABLE void toggleConfirmPasswordVisible();
    // Code entry.
    Q_INVOKABLE void verify();
    Q_INVOKABLE void toggleRecoveryCode();
    Q_INVOKABLE void resendCode();
    Q_INVOKABLE void backFromCodeEntry();
    // Forgot password.
    Q_INVOKABLE void sendResetCode();
    Q_INVOKABLE void useRecoveryCodeForReset();
    Q_INVOKABLE void backFromForgotPassword();
    // Reset.
    Q_INVOKABLE void resetPassword();
    Q_INVOKABLE void toggleResetRecoveryCode();
    Q_INVOKABLE void resendResetCode();
    Q_INVOKABLE void backFromReset();
    Q_INVOKABLE void suggestResetPassword();
    Q_INVOKABLE void toggleNewPasswordVisible();
    Q_INVOKABLE void toggleConfirmNewPasswordVisible();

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
    void usernameChanged();
    void emailChanged();
    void passwordChanged();
    void confirmPasswordChanged();
    void visibilityChanged();
    void passwordStrengthChanged();
    void passwordLengthChanged();
    void codeChanged();
    void codeKindChanged();
    void resendChanged();
    void resetEmailFieldChanged();
    void resetCodeChanged();
    void resetCodeKindChanged();
    void newPasswordChanged();
    void confirmNewPasswordChanged();
    void resetPasswordStrengthChanged();
    void resetPasswordLengthChanged();
    void resetResendChanged();

private:
    [[nodiscard]] CodeInput codeInput() const { return CodeInput(m_useRecoveryCode); }
    [[nodiscard]] CodeInput resetCodeInput() const { return CodeInput(m_useResetRecoveryCode); }
    [[nodiscard]] static QString resendLabel(const ResendCountdown &countdown);
    [[nodiscard]] static QString lengthLabel(int length);

    // Page flags; page() derives the page shown from them.
    void setPageFlags(bool isLogin, bool show2FA, bool showForgot, bool showReset);
    void setUseRecoveryCode(bool on);
    void setUseResetRecoveryCode(bool on);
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

    bool m_isLogin = true;
    bool m_loading = false;
    bool m_show2FA = false;
    bool m_showForgotPassword = false;
    bool m_showResetPassword = false;
    bool m_useRecoveryCode = false;
    bool m_useResetRecoveryCode = false;
    bool m_passwordVisible = false;
    bool m_confirmPasswordVisible = false;
    bool m_newPasswordVisible = false;
    bool m_confirmNewPasswordVisible = false;
    std::optional<QString> m_pendingUsername;
    std::optional<QString> m_resetEmail;
    int m_passwordLength = defaultPasswordLength;
    int m_resetPasswordLength = defaultPasswordLength;
    ResendCountdown m_resendCountdown;
    ResendCountdown m_resetResendCountdown;
    PasswordStrength m_strength;
    PasswordStrength m_resetStrength;

    QString m_username;
    QString m_email;
    QString m_password;
    QString m_confirmPassword;
    QString m_code;
    QString m_resetEmailField;
    QString m_newPassword;
    QString m_resetCode;
    QString m_confirmNewPassword;
};

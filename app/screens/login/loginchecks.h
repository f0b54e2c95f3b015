#pragma once

#include <QString>
#include <optional>

// The code a page takes: the e-mailed one (6 digits) or a recovery code (10
// letters and digits), with what the views need to refuse other characters.
class CodeInput final
{
public:
    static constexpr int emailCodeLength = 6;
    static constexpr int recoveryCodeLength = 10;

    explicit CodeInput(bool recovery) : m_recovery(recovery) {}

    [[nodiscard]] bool recovery() const { return m_recovery; }
    [[nodiscard]] int maxLength() const { return m_recovery ? recoveryCodeLength : emailCodeLength; }
    // For the field's validator: what may be typed at all.
    [[nodiscard]] QString pattern() const;
    // `typed` without the refused characters, cut to maxLength().
    [[nodiscard]] QString filter(const QString &typed) const;
    [[nodiscard]] QString label() const;
    // The link that switches to the other kind.
    [[nodiscard]] QString switchText() const;
    [[nodiscard]] QString emptyError() const;
    [[nodiscard]] QString lengthError() const;
    // The first problem of `code` (already trimmed where the page trims), if any.
    [[nodiscard]] std::optional<QString> check(const QString &code) const;

private:
    bool m_recovery;
};

// The checks a form passes before anything is sent; each gives the first problem's
// text, or nothing when the form may go.
namespace LoginChecks {

[[nodiscard]] std::optional<QString> signIn(const QString &username, const QString &password);
// Registration: the sign-in checks, then e-mail, confirmation and strength.
[[nodiscard]] std::optional<QString> registration(const QString &username, const QString &email,
                                                  const QString &password, const QString &confirm);
// The new password of a reset, with its code.
[[nodiscard]] std::optional<QString> reset(const CodeInput &kind, const QString &code, const QString &newPassword,
                                           const QString &confirm);

} // namespace LoginChecks

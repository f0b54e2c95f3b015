/*
 * Decides what a code field accepts and whether the sign-in, registration and reset forms may be
 * sent. The kind of code selects the length, characters and texts. Each form check runs its tests
 * in a fixed order and returns the text of the first one that fails, so the order decides which
 * message the user sees. Registration and reset end in the same comparison and strength test.
 */
#include "screens/login/loginchecks.h"

#include "screens/login/passwordstrength.h"

namespace {

// Limited to ASCII to match pattern(); QChar::isDigit() would also take digits of other scripts.
bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isAsciiLetterOrDigit(QChar c)
{
    return isAsciiDigit(c) || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// Registration and reset refuse a new password that does not reach "Medium".
constexpr int minimumScore = 50;
constexpr int minimumResetLength = 8;

// A mismatch is reported before weakness. A score of 49 is refused and 50 passes.
std::optional<QString> confirmAndStrength(const QString &password, const QString &confirm)
{
    if (password != confirm)
        return QStringLiteral("Passwords do not match");
    if (PasswordStrength::rate(password).score() < minimumScore)
        return QStringLiteral("Please use a stronger password");
    return std::nullopt;
}

} // namespace

// The upper bounds 10 and 6 repeat recoveryCodeLength and emailCodeLength, so a change of either
// constant must be made here too.
QString CodeInput::pattern() const
{
    return m_recovery ? QStringLiteral("[A-Za-z0-9]{0,10}") : QStringLiteral("[0-9]{0,6}");
}

// Refused characters do not use up the length: for an e-mailed code, "12-34 5678" gives "123456",
// and the loop stops once six digits are kept.
QString CodeInput::filter(const QString &typed) const
{
    QString kept;
    for (const QChar c : typed) {
        if (kept.size() >= maxLength())
            break;
        if (m_recovery ? isAsciiLetterOrDigit(c) : isAsciiDigit(c))
            kept.append(c);
    }
    return kept;
}

QString CodeInput::label() const
{
    return m_recovery ? QStringLiteral("Enter 10-character recovery code") : QStringLiteral("Enter 6-digit code");
}

QString CodeInput::switchText() const
{
    return m_recovery ? QStringLiteral("Use email code instead") : QStringLiteral("Use recovery code instead");
}

QString CodeInput::emptyError() const
{
    return m_recovery ? QStringLiteral("Please enter recovery code") : QStringLiteral("Please enter verification code");
}

QString CodeInput::lengthError() const
{
    return m_recovery ? QStringLiteral("Please enter a valid 10-character recovery code")
                      : QStringLiteral("Please enter a valid 6-digit code");
}

// Judges presence and length alone; which characters may appear is left to filter() and pattern().
std::optional<QString> CodeInput::check(const QString &code) const
{
    if (code.isEmpty())
        return emptyError();
    if (code.size() != maxLength())
        return lengthError();
    return std::nullopt;
}

namespace LoginChecks {

std::optional<QString> signIn(const QString &username, const QString &password)
{
    if (username.trimmed().isEmpty())
        return QStringLiteral("Please enter username");
    // Unlike the user name, the password is not trimmed, so blanks count as part of it.
    if (password.isEmpty())
        return QStringLiteral("Please enter password");
    return std::nullopt;
}

std::optional<QString> registration(const QString &username, const QString &email, const QString &password,
                                    const QString &confirm)
{
    // Reusing the sign-in checks keeps the texts the same and catches an empty password before its
    // strength is rated.
    if (auto problem = signIn(username, password))
        return problem;
    const QString address = email.trimmed();
    if (address.isEmpty())
        return QStringLiteral("Please enter email");
    if (!address.contains(u'@') || !address.contains(u'.'))
        return QStringLiteral("Please enter a valid email address");
    // No minimum length here: the strength rule alone decides.
    return confirmAndStrength(password, confirm);
}

std::optional<QString> reset(const CodeInput &kind, const QString &code, const QString &newPassword,
                             const QString &confirm)
{
    if (code.isEmpty())
        return kind.emptyError();
    // A recovery code is measured trimmed, an e-mailed code as typed.
    const QString measured = kind.recovery() ? code.trimmed() : code;
    // With a trailing blank, a 10-character recovery code still measures 10 and passes, while a
    // 6-digit e-mailed code measures 7 and is refused.
    if (measured.size() != kind.maxLength())
        return kind.lengthError();
    if (newPassword.isEmpty())
        return QStringLiteral("Please enter new password");
    // Tested ahead of the confirmation: a 7-character password gets the length message even when
    // the two entries differ.
    if (newPassword.size() < minimumResetLength)
        return QStringLiteral("Password must be at least 8 characters");
    return confirmAndStrength(newPassword, confirm);
}

} // namespace LoginChecks

/*
 * Scores a password by adding points for length, a digit, a capital and a special character, and
 * collects a tip for each test that fails outright. The total then picks the tone, from which the
 * label and the colour name follow.
 */
#include "screens/login/passwordstrength.h"

#include <algorithm>

namespace {

bool anyOf(const QString &text, bool (*test)(QChar))
{
    return std::any_of(text.cbegin(), text.cend(), test);
}

// Only ASCII counts here and for capitals; QChar's own tests would also accept digits and letters
// of other scripts.
bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isAsciiCapital(QChar c)
{
    return c >= u'A' && c <= u'Z';
}

bool isSpecial(QChar c)
{
    return PasswordStrength::specialCharacters().contains(c);
}

} // namespace

// Every symbol the password generator draws from is in this list, so a suggested password passes
// this test. A symbol added there belongs here too.
const QString &PasswordStrength::specialCharacters()
{
    static const QString characters = QStringLiteral("!@#$%^&*(),.?\":{}|<>_+=[]\\;/-");
    return characters;
}

PasswordStrength PasswordStrength::rate(const QString &password)
{
    PasswordStrength result;
    // An empty field gets score 0, no tone and no tips, so nothing is criticised before the user
    // types.
    if (password.isEmpty())
        return result;

    if (password.size() >= 12)
        result.m_score += 25;
    else if (password.size() >= 8)
        result.m_score += 15;
    else
        result.m_tips.append(QStringLiteral("Use at least 8 characters (12+ recommended)"));

    if (anyOf(password, isAsciiDigit))
        result.m_score += 25;
    else
        result.m_tips.append(QStringLiteral("Add a number"));

    if (anyOf(password, isAsciiCapital))
        result.m_score += 25;
    else
        result.m_tips.append(QStringLiteral("Add an uppercase letter"));

    if (anyOf(password, isSpecial))
        result.m_score += 25;
    else
        result.m_tips.append(QStringLiteral("Add a special character (!@#$%^&*)"));

    // "Abc12345" earns 15 + 25 + 25 = 65, which is Medium, with a tip for the missing symbol.
    // Exactly 50 is Medium and exactly 75 is Strong.
    if (result.m_score < 50)
        result.m_tone = Tone::Weak;
    else if (result.m_score >= 75)
        result.m_tone = Tone::Strong;
    else
        result.m_tone = Tone::Medium;
    return result;
}

QString PasswordStrength::label() const
{
    switch (m_tone) {
    case Tone::Weak:
        return QStringLiteral("Weak");
    case Tone::Medium:
        return QStringLiteral("Medium");
    case Tone::Strong:
        return QStringLiteral("Strong");
    case Tone::None:
        break;
    }
    return {};
}

QString PasswordStrength::toneName() const
{
    switch (m_tone) {
    case Tone::Weak:
        return QStringLiteral("weak");
    case Tone::Medium:
        return QStringLiteral("medium");
    case Tone::Strong:
        return QStringLiteral("strong");
    case Tone::None:
        break;
    }
    return {};
}

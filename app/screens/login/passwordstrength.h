#pragma once

#include <QString>
#include <QStringList>

// The rating of a new password: a score out of 100 from its length and its
// character kinds, the label and tone it earns and the tips that would raise it.
class PasswordStrength final
{
public:
    enum class Tone { None, Weak, Medium, Strong };

    [[nodiscard]] static PasswordStrength rate(const QString &password);

    [[nodiscard]] int score() const { return m_score; }
    // score / 100, 0.0 to 1.0: the bar's fill.
    [[nodiscard]] double fraction() const { return m_score / 100.0; }
    [[nodiscard]] Tone tone() const { return m_tone; }
    // "Weak", "Medium", "Strong"; empty for an empty password.
    [[nodiscard]] QString label() const;
    // "weak", "medium", "strong" or "" (grey): the name the views colour by.
    [[nodiscard]] QString toneName() const;
    [[nodiscard]] const QStringList &tips() const { return m_tips; }

    // The 29 characters that count as a symbol.
    static const QString &specialCharacters();

private:
    int m_score = 0;
    Tone m_tone = Tone::None;
    QStringList m_tips;
};

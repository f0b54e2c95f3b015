#pragma once

#include <QString>

class RandomSource;

// Suggests a strong password: one capital, one small letter, one digit and one
// symbol, the rest from all four sets, shuffled; every draw from a secure source.
class PasswordGenerator final
{
public:
    static constexpr int minLength = 8;
    static constexpr int maxLength = 20;

    explicit PasswordGenerator(RandomSource &random) : m_random(random) {}

    // `length` is clamped to minLength..maxLength.
    [[nodiscard]] QString generate(int length);

    // The four sets, without look-alikes (I, O, l, 0, 1).
    static const QString &capitals();
    static const QString &smallLetters();
    static const QString &digits();
    static const QString &symbols();

private:
    // A uniform index in 0..bound-1 (bound <= 256), by rejection of the biased tail.
    [[nodiscard]] int uniform(int bound);

    RandomSource &m_random;
};

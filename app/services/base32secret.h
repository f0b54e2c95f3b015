#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>
#include <optional>

// A shared secret in Base32 that really gives codes.
//
// Cleaning: white space and hyphens (grouping) are removed, letters are raised to
// upper case and "=" padding is ignored wherever it stands. What is left must be
// only A-Z and 2-7 and at least two characters, so that it decodes to at least one
// key byte. Any other character (0, 1, 8, 9, punctuation, letters outside A-Z) makes
// the text invalid instead of being dropped, so a mistyped secret is refused rather
// than giving wrong codes.
//
// Lengths that no Base32 encoder writes (length mod 8 of 1, 3 or 6) are accepted:
// their leftover bits are dropped, as the code generator has always done, so a
// secret that gave codes before keeps giving the same codes, and secrets cut short
// by hand or by a service are not turned away.
class Base32Secret final
{
public:
    enum class Check { Valid, Empty, Invalid };
    using CleanBuffer = QVarLengthArray<char16_t, 128>;
    using KeyBuffer = QVarLengthArray<char, 80>;

    // The cleaned secret, or absent when `text` gives no code.
    [[nodiscard]] static std::optional<Base32Secret> from(QStringView text);

    // The same rule without building a value, for the per-second code path: the
    // cleaned characters go to `out`. Empty: nothing but separators and padding.
    [[nodiscard]] static Check cleanInto(QStringView text, CleanBuffer &out);

    // RFC 4648 decoding of upper-case Base32; other characters are skipped and
    // leftover bits (fewer than 8) dropped.
    static void decodeInto(QStringView text, KeyBuffer &out);
    [[nodiscard]] static QByteArray decode(QStringView text);

    // Upper case, only A-Z and 2-7.
    [[nodiscard]] const QString &text() const { return m_text; }
    // The key bytes.
    [[nodiscard]] QByteArray bytes() const { return decode(m_text); }

    friend bool operator==(const Base32Secret &, const Base32Secret &) = default;

private:
    explicit Base32Secret(QString text)
        : m_text(std::move(text))
    {
    }

    QString m_text;
};

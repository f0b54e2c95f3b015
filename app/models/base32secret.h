#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>
#include <optional>

// A shared secret in Base32 that really gives codes, and the looser checks some
// callers keep for what they have always accepted (named below, each with its rule).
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

    // The longest secret text an input takes in (typed, pasted, linked, scanned or
    // imported). The longest key any algorithm here uses, 64 bytes, is 103
    // characters; a longer text is no key, and is refused rather than stored.
    static constexpr qsizetype kMaxInputLength = 1024;
    [[nodiscard]] static bool isTooLong(QStringView text) { return text.size() > kMaxInputLength; }

    // The cleaned secret, or absent when `text` gives no code or is too long.
    [[nodiscard]] static std::optional<Base32Secret> from(QStringView text);

    // The same rule without building a value: the cleaned characters go to `out`.
    // Empty: nothing but separators and padding; Invalid also for a text too long.
    [[nodiscard]] static Check cleanInto(QStringView text, CleanBuffer &out);

    // The rule for a secret already stored or synced, which gave codes before the
    // input checks above refused stray characters: upper case, then everything
    // outside A-Z and 2-7 dropped. Empty: nothing left; Invalid: no whole key byte.
    [[nodiscard]] static Check storedInto(QStringView text, CleanBuffer &out);

    // RFC 4648 decoding of upper-case Base32; other characters are skipped and
    // leftover bits (fewer than 8) dropped.
    static void decodeInto(QStringView text, KeyBuffer &out);
    [[nodiscard]] static QByteArray decode(QStringView text);

    // Variants. Each keeps the rule its caller has always applied, since stored
    // records and files were accepted or refused by it.

    // A record's text is a plain secret (an older record, or a freshly opened one):
    // white space and "=" ignored, full Unicode upper case, then non-empty and only
    // A-Z and 2-7. Hyphens refused; one character is enough.
    [[nodiscard]] static bool looksLikeStoredSecret(QStringView text);
    // A stored text is unsealed, to be used as it is: white space ignored, then
    // non-empty and only A-Z, a-z and 2-7 ("=" and hyphens refused).
    [[nodiscard]] static bool isUnsealed(QStringView text);
    // The import file's secret cell shape after cleanFileCell: "^[A-Z2-7]+=*$" with
    // at least 8 characters, padding counted.
    [[nodiscard]] static bool hasFileShape(QStringView text);
    // An import cell cleaned: white space removed, upper case (full Unicode
    // mapping outside ASCII); nothing else dropped.
    [[nodiscard]] static QString cleanFileCell(QStringView text);
    // The setup QR's secret: upper case, then everything outside A-Z and 2-7
    // dropped (white space, padding, hyphens, anything else).
    [[nodiscard]] static QString alphabetOnly(QStringView text);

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

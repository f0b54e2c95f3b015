#include "models/base32secret.h"

#include <array>

namespace {

// RFC 4648 alphabet value of a character, or -1 outside "A-Z2-7" (upper case only).
constexpr std::array<qint8, 128> makeBase32Table()
{
    std::array<qint8, 128> table{};
    for (auto &v : table)
        v = -1;
    for (int c = 'A'; c <= 'Z'; ++c)
        table[c] = static_cast<qint8>(c - 'A');
    for (int c = '2'; c <= '7'; ++c)
        table[c] = static_cast<qint8>(26 + c - '2');
    return table;
}
constexpr auto kBase32 = makeBase32Table();

int base32Value(char16_t c)
{
    return c < 128 ? kBase32[c] : -1;
}

// White space, grouping hyphens and padding carry no key bits.
bool isSeparator(char16_t c)
{
    return c == u'-' || c == u'=' || QChar::isSpace(c);
}

// What cleaning makes of each ASCII character: 0 refuses the text, 1 drops the
// character, anything else is the upper-case Base32 letter kept. One table look-up
// per character keeps the per-second code path free of branches.
constexpr char16_t kRefuse = 0;
constexpr char16_t kDrop = 1;
constexpr std::array<char16_t, 128> makeCleanTable()
{
    std::array<char16_t, 128> table{};
    for (int c = 'A'; c <= 'Z'; ++c)
        table[c] = char16_t(c);
    for (int c = 'a'; c <= 'z'; ++c)
        table[c] = char16_t(c - 'a' + 'A');
    for (int c = '2'; c <= '7'; ++c)
        table[c] = char16_t(c);
    for (int c : {' ', '\t', '\n', '\v', '\f', '\r', '-', '='})   // QChar::isSpace below 128
        table[c] = kDrop;
    return table;
}
constexpr auto kClean = makeCleanTable();

// Keeps `c` (already upper case) in `out`; false when it is no Base32 letter.
bool keep(char16_t c, Base32Secret::CleanBuffer &out)
{
    if (isSeparator(c))
        return true;
    if (base32Value(c) < 0)
        return false;
    out.append(c);
    return true;
}

template<typename Out>
void decodeBase32(QStringView text, Out &out)
{
    quint32 buffer = 0;   // only the lowest 13 bits ever matter
    int bits = 0;
    for (const QChar ch : text) {
        const int value = base32Value(ch.unicode());
        if (value < 0)
            continue;
        buffer = (buffer << 5) | static_cast<quint32>(value);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            out.append(static_cast<char>((buffer >> bits) & 0xFF));
        }
    }
}

} // namespace

std::optional<Base32Secret> Base32Secret::from(QStringView text)
{
    CleanBuffer cleaned;
    if (cleanInto(text, cleaned) != Check::Valid)
        return std::nullopt;
    return Base32Secret(QString(reinterpret_cast<const QChar *>(cleaned.constData()), cleaned.size()));
}

namespace {

// Both cleaning rules: `strict` refuses a text with a character outside the
// alphabet and its separators; otherwise such characters are dropped.
Base32Secret::Check clean(QStringView text, Base32Secret::CleanBuffer &out, bool strict)
{
    using Check = Base32Secret::Check;
    out.resize(text.size());
    char16_t *write = out.data();
    bool ascii = true;
    bool refused = false;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c >= 0x80) {
            ascii = false;
            break;
        }
        const char16_t kept = kClean[c];
        refused |= kept == kRefuse;
        *write = kept;
        write += kept > kDrop;
    }
    if (ascii) {
        if (strict && refused)
            return Check::Invalid;
        out.resize(write - out.data());
    } else {
        // Full Unicode upper-casing, as the generator has always applied (U+0131
        // becomes "I"); whatever is still outside the alphabet makes it invalid.
        out.clear();
        const QString upper = text.toString().toUpper();
        for (const QChar ch : upper) {
            if (!keep(ch.unicode(), out) && strict)
                return Check::Invalid;
        }
    }
    if (out.isEmpty())
        return Check::Empty;
    // One character holds 5 bits: no whole key byte.
    return out.size() < 2 ? Check::Invalid : Check::Valid;
}

} // namespace

Base32Secret::Check Base32Secret::cleanInto(QStringView text, CleanBuffer &out)
{
    if (isTooLong(text)) {
        out.clear();
        return Check::Invalid;
    }
    return clean(text, out, true);
}

Base32Secret::Check Base32Secret::storedInto(QStringView text, CleanBuffer &out)
{
    return clean(text, out, false);
}

void Base32Secret::decodeInto(QStringView text, KeyBuffer &out)
{
    decodeBase32(text, out);
}

QByteArray Base32Secret::decode(QStringView text)
{
    QByteArray out;
    out.reserve(text.size() * 5 / 8 + 1);
    decodeBase32(text, out);
    return out;
}

namespace {

bool isUpperBase32(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'2' && c <= u'7');
}

bool isAscii(QStringView text)
{
    for (const QChar ch : text) {
        if (ch.unicode() >= 0x80)
            return false;
    }
    return true;
}

} // namespace

bool Base32Secret::looksLikeStoredSecret(QStringView text)
{
    QString compact;
    compact.reserve(text.size());
    for (const QChar c : text) {
        if (!c.isSpace() && c != u'=')
            compact.append(c);
    }
    compact = compact.toUpper();
    if (compact.isEmpty())
        return false;
    for (const QChar c : std::as_const(compact)) {
        if (!isUpperBase32(c.unicode()))
            return false;
    }
    return true;
}

bool Base32Secret::isUnsealed(QStringView text)
{
    bool sawChar = false;
    for (const QChar ch : text) {
        if (ch.isSpace())
            continue;
        sawChar = true;
        const char16_t c = ch.unicode();
        if (!isUpperBase32(c) && !(c >= u'a' && c <= u'z'))
            return false;
    }
    return sawChar;
}

bool Base32Secret::hasFileShape(QStringView text)
{
    if (text.size() < 8)
        return false;
    qsizetype i = 0;
    while (i < text.size() && isUpperBase32(text[i].unicode()))
        ++i;
    if (i == 0)
        return false;
    while (i < text.size() && text[i] == u'=')
        ++i;
    return i == text.size();
}

QString Base32Secret::cleanFileCell(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        if (!ch.isSpace())
            out.append(ch);
    }
    if (isAscii(out)) {
        for (QChar &ch : out) {
            const char16_t c = ch.unicode();
            if (c >= u'a' && c <= u'z')
                ch = QChar(char16_t(c - (u'a' - u'A')));
        }
        return out;
    }
    return std::move(out).toUpper();
}

QString Base32Secret::alphabetOnly(QStringView text)
{
    const QString upper = text.toString().toUpper();
    QString out;
    out.reserve(upper.size());
    for (const QChar c : upper) {
        if (isUpperBase32(c.unicode()))
            out.append(c);
    }
    return out;
}

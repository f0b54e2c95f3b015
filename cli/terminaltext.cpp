/*
 * Rewrites text so that control and direction characters show up as escapes. Both functions share
 * one character test and one hex writer. They differ below 0x20, which escaped rewrites and json
 * lets through.
 */
#include "terminaltext.h"

namespace {

bool isBidiControl(char16_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Characters a terminal may act on instead of showing.
bool isUnsafe(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || isBidiControl(c);
}

QString hex(char16_t c, int width)
{
    // The zero padding keeps the escape's length fixed: 0x7 becomes "07", so a following "f"
    // cannot be read as part of it.
    return QString::number(c, 16).rightJustified(width, QLatin1Char('0'));
}

} // namespace

namespace TerminalText {

QString escaped(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        // Surrogates lie outside the tested ranges, so characters made of two UTF-16 units stay
        // whole.
        const char16_t c = ch.unicode();
        if (!isUnsafe(c)) {
            out.append(ch);
            continue;
        }
        switch (c) {
        case u'\n':
            out.append(QLatin1String("\\n"));
            break;
        case u'\t':
            out.append(QLatin1String("\\t"));
            break;
        case u'\r':
            out.append(QLatin1String("\\r"));
            break;
        default:
            out.append(c <= 0xFF ? QLatin1String("\\x") + hex(c, 2) : QLatin1String("\\u") + hex(c, 4));
            break;
        }
    }
    return out;
}

QString json(const std::string &dumped)
{
    const QString text = QString::fromStdString(dumped);
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c >= 0x20 && isUnsafe(c))
            out.append(QLatin1String("\\u") + hex(c, 4));
        else
            out.append(ch);
    }
    return out;
}

} // namespace TerminalText

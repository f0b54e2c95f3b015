/*
 * Reads HTML with regular expressions instead of a tree. Documents are cut into a flat list of
 * blocks, and a block's inner HTML goes through a second step that splits it at tags into styled
 * runs, with a stack of open inline elements supplying the style. A separate path reduces HTML to
 * lines of text. No state is kept between calls except the compiled patterns. References are
 * decoded only after tags have been cut out, so a decoded "<" is never taken for markup.
 */
#include "web/htmlparser.h"

#include <QRegularExpression>
#include <QStringView>

namespace {

constexpr auto caseless = QRegularExpression::CaseInsensitiveOption;
constexpr quint32 opaque = 0xFF000000u;
constexpr char32_t maxCodePoint = 0x10FFFF;
// Flutter-style opacity: alpha = round(255 * opacity).
constexpr quint32 alpha8Percent = 20;
// 255 * 0.65 = 165.75 rounds to 166; the 8 percent above is 20.4 and rounds to 20.
constexpr quint32 alpha65Percent = 166;

// Replaces the old alpha and does not scale it: 0x80112233 with 166 gives 0xA6112233. The alpha
// must be at most 255.
quint32 withAlpha(quint32 argb, quint32 alpha) { return (argb & 0x00FFFFFFu) | (alpha << 24); }

const QRegularExpression &lineBreakTag()
{
    static const QRegularExpression re(QStringLiteral(R"(<br\s*/?>)"), caseless);
    return re;
}

// ASCII only: QChar::isDigit also accepts digits of other scripts, which the arithmetic in
// codePoint cannot convert.
bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool isHexDigit(QChar c) { return isAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

// The code point of the digits, or none when they do not name a character: beyond
// U+10FFFF, or a surrogate half, which is no character on its own.
std::optional<char32_t> codePoint(QStringView digits, bool hex)
{
    char32_t value = 0;
    const char32_t base = hex ? 16 : 10;
    for (const QChar c : digits) {
        const char32_t digit = isAsciiDigit(c) ? c.unicode() - u'0' : (c.toLower().unicode() - u'a' + 10);
        // The value is at most 0x10FFFF before this step, so even with a hex digit F the result is
        // 0x10FFFFF and fits in 32 bits.
        value = value * base + digit;
        if (value > maxCodePoint)
            return std::nullopt;   // stops before the sum can overflow
    }
    if (value >= 0xD800 && value <= 0xDFFF)
        return std::nullopt;
    return value;
}

// Collapses white space other than line breaks and caps blank lines at one.
QString tidyRunText(QString text)
{
    static const QRegularExpression spaces(QStringLiteral("[ \\t\\f\\x0B]+"));
    static const QRegularExpression manyBreaks(QStringLiteral("\\n{3,}"));
    // Runs are not trimmed, because an outer space may be all that separates two of them, as in "a
    // <b>b</b>".
    text.replace(spaces, QStringLiteral(" "));
    text.replace(manyBreaks, QStringLiteral("\n\n"));
    return text;
}

} // namespace

const QRegularExpression &HtmlParser::_tagPattern()
{
    // Needs a ">" to match, so a lone "<" in "a < b" stays text. Line breaks inside a tag are
    // accepted.
    static const QRegularExpression re(QStringLiteral("<[^>]+>"));
    return re;
}

const QRegularExpression &HtmlParser::_commentPattern()
{
    // The lazy match ends at the first "-->", so text between two comments survives.
    static const QRegularExpression re(QStringLiteral(R"(<!--[\s\S]*?-->)"), caseless);
    return re;
}

const QRegularExpression &HtmlParser::_scriptOrStylePattern()
{
    // The back reference demands the same name at the end, so "</style>" inside a script does not
    // close it.
    static const QRegularExpression re(QStringLiteral(R"(<(script|style)[\s\S]*?</\1>)"), caseless);
    return re;
}

const QRegularExpression &HtmlParser::_blockPattern()
{
    // Group 1 is set for a paired element and unset for hr, which is how parseBlocks tells them
    // apart. The back reference lets a div hold a p: the result is one div block with the p left
    // in its inner HTML.
    static const QRegularExpression re(
        QStringLiteral(R"(<(h[1-6]|p|div|blockquote|pre|ul|ol)[^>]*>([\s\S]*?)</\1>|<hr\s*/?>)"), caseless);
    return re;
}

const QRegularExpression &HtmlParser::_liPattern()
{
    static const QRegularExpression re(QStringLiteral(R"(<li[^>]*>([\s\S]*?)</li>)"), caseless);
    return re;
}

QString HtmlParser::_clean(const QString &html)
{
    QString s = html;
    // Scripts go before comments: an unclosed "<!--" inside a script would otherwise run on to the
    // next "-->" and take the text between with it.
    s.replace(_scriptOrStylePattern(), QStringLiteral(" "));
    s.replace(_commentPattern(), QStringLiteral(" "));
    // Tables are not blocks here. Row ends become line breaks and cell ends become spaces, so
    // "<td>a</td><td>b</td>" does not read as "ab".
    s.replace(QStringLiteral("</tr>"), QStringLiteral("</tr>\n"), Qt::CaseInsensitive);
    s.replace(QStringLiteral("</td>"), QStringLiteral(" "), Qt::CaseInsensitive);
    s.replace(QStringLiteral("</th>"), QStringLiteral(" "), Qt::CaseInsensitive);
    return s;
}

QString HtmlParser::_decode(const QString &text)
{
    if (!text.contains(u'&'))
        return text;

    struct Named
    {
        QStringView reference;
        QChar character;
    };
    // Matching is case-sensitive and includes the semicolon. Since no entry is a prefix of
    // another, their order does not matter.
    static constexpr Named named[] = {
        {u"&nbsp;", u' '}, {u"&quot;", u'"'}, {u"&#34;", u'"'}, {u"&#39;", u'\''}, {u"&apos;", u'\''},
        {u"&lt;", u'<'},   {u"&gt;", u'>'},   {u"&amp;", u'&'},
    };

    // One pass, left to right: what a reference turns into is never read again, so
    // "&amp;lt;" stays "&lt;".
    QString out;
    // Enough for the whole result, as no reference is shorter than the character it stands for.
    out.reserve(text.size());
    const QStringView all(text);
    const qsizetype n = all.size();
    qsizetype i = 0;
    while (i < n) {
        if (all[i] != u'&') {
            out.append(all[i]);
            ++i;
            continue;
        }
        const QStringView rest = all.mid(i);
        bool resolved = false;
        for (const Named &entry : named) {
            if (rest.startsWith(entry.reference)) {
                out.append(entry.character);
                i += entry.reference.size();
                resolved = true;
                break;
            }
        }
        if (resolved)
            continue;
        if (rest.startsWith(u"&#")) {
            qsizetype j = i + 2;
            const bool hex = j < n && all[j] == u'x';
            if (hex)
                ++j;
            const qsizetype start = j;
            while (j < n && (hex ? isHexDigit(all[j]) : isAsciiDigit(all[j])))
                ++j;
            // "&#x20AC;" has the digits "20AC" and continues after the semicolon. Without digits,
            // a semicolon or a valid code point, control falls through and the ampersand is kept.
            if (j > start && j < n && all[j] == u';') {
                if (const auto code = codePoint(all.mid(start, j - start), hex)) {
                    const char32_t ucs4 = *code;
                    // Appended as a string because a code point above U+FFFF takes two QChars.
                    out.append(QString::fromUcs4(&ucs4, 1));
                    i = j + 1;
                    continue;
                }
            }
        }
        // Not a reference this parser knows: kept as written.
        out.append(u'&');
        // Moves past the ampersand alone; the characters after it are copied by the next rounds.
        ++i;
    }
    return out;
}

// Content made up of tags alone, such as "<p><img></p>", counts as blank and yields no block.
bool HtmlParser::_isBlankHtml(const QString &html)
{
    QString s = html;
    s.remove(lineBreakTag());
    s.replace(_tagPattern(), QStringLiteral(" "));
    s.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    // Decoding comes before trimming so that white space written as a reference, such as "&#32;",
    // is blank too.
    return _decode(s).trimmed().isEmpty();
}

QList<HtmlBlock> HtmlParser::parseBlocks(const QString &html)
{
    // Match offsets refer to this cleaned text, so each cut below must be made in it and not in
    // html.
    const QString cleaned = _clean(html);
    QList<HtmlBlock> blocks;
    // Loose text between blocks is a paragraph of its own.
    const auto addLooseText = [&](qsizetype from, qsizetype to) {
        QString text = cleaned.mid(from, to - from);
        if (!_isBlankHtml(text))
            blocks.append({QStringLiteral("p"), std::move(text), std::nullopt});
    };

    // End of the last block seen. In "Intro<p>One</p>tail" the block covers 5 to 15, so the loose
    // pieces are 0 to 5 and 15 to the end.
    qsizetype end = 0;
    auto it = _blockPattern().globalMatch(cleaned);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        addLooseText(end, m.capturedStart());
        end = m.capturedEnd();

        if (!m.hasCaptured(1)) {
            blocks.append({QStringLiteral("hr"), QString(), std::nullopt});
            continue;
        }
        // The pattern ignores case; lowering the name here lets "<H1>" and "<h1>" give equal tags.
        const QString tag = m.captured(1).toLower();
        const QString inner = m.captured(2);
        if (tag == u"ul" || tag == u"ol") {
            const bool numbered = tag == u"ol";
            int number = 0;
            auto items = _liPattern().globalMatch(inner);
            while (items.hasNext()) {
                const QString content = items.next().captured(1);
                if (_isBlankHtml(content))
                    continue;
                // The counter moves only for items that are kept: "One", a blank item and "Two"
                // are numbered 1 and 2.
                blocks.append({QStringLiteral("li"), content, numbered ? std::optional<int>(++number) : std::nullopt});
            }
        } else if (!_isBlankHtml(inner)) {
            blocks.append({tag, inner, std::nullopt});
        }
    }
    // Without any block, end is still 0 and the whole text becomes one paragraph.
    addLooseText(end, cleaned.size());
    return blocks;
}

QList<HtmlRun> HtmlParser::inlineSpans(const QString &html, const HtmlTextStyle &baseStyle, quint32 linkColor,
                                       quint32 defaultTextColor)
{
    // A block's inner HTML can hold further p and div elements; their ends must become line breaks
    // before the tags are dropped.
    static const QRegularExpression blockEnd(QStringLiteral("</p>|</div>"), caseless);
    QString s = html;
    s.replace(lineBreakTag(), QStringLiteral("\n"));
    s.replace(blockEnd, QStringLiteral("\n"));

    // The root frame is never removed, so stack.last() is valid throughout.
    QList<HtmlInlineStyleFrame> stack{{QStringLiteral("root"), baseStyle}};
    QList<HtmlRun> runs;
    const auto addRun = [&](qsizetype from, qsizetype to) {
        QString text = tidyRunText(_decode(s.mid(from, to - from)));
        if (!text.isEmpty())
            runs.append({std::move(text), stack.last().style});
    };

    qsizetype end = 0;
    auto it = _tagPattern().globalMatch(s);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Text before a tag must be added before the tag is applied, or it would take the new
        // style. "a<b>c</b>" gives "a" in the base style, then "c" with weight 800.
        addRun(end, m.capturedStart());
        _applyTag(m.captured(0), stack, linkColor, defaultTextColor);
        end = m.capturedEnd();
    }
    addRun(end, s.size());
    return runs;
}

// Maps aliases to one name so that "<b>" can be closed by "</strong>". Expects lower case; other
// names pass unchanged.
QString HtmlParser::_normalizeTag(const QString &name)
{
    if (name == u"b")
        return QStringLiteral("strong");
    if (name == u"i")
        return QStringLiteral("em");
    if (name == u"strike" || name == u"del")
        return QStringLiteral("s");
    return name;
}

void HtmlParser::_applyTag(const QString &tagText, QList<HtmlInlineStyleFrame> &stack, quint32 linkColor,
                           quint32 defaultTextColor)
{
    static const QRegularExpression closing(QStringLiteral(R"(^</\s*([a-z0-9]+))"));
    static const QRegularExpression lineBreak(QStringLiteral(R"(^<\s*br\b)"));
    static const QRegularExpression opening(QStringLiteral(R"(^<\s*([a-z0-9]+))"));
    static const QStringList framed{QStringLiteral("span"), QStringLiteral("strong"), QStringLiteral("em"),
                                    QStringLiteral("u"),    QStringLiteral("a"),      QStringLiteral("code"),
                                    QStringLiteral("s")};

    const QString lower = tagText.toLower();
    if (const auto m = closing.match(lower); m.hasMatch()) {
        // An unclosed inner frame ends with the outer one; a stray closing tag does nothing.
        const QString name = _normalizeTag(m.captured(1));
        // Searches from the innermost frame and stops above the root. With root, strong and em
        // open, "</b>" finds index 1 and leaves only the root.
        for (qsizetype i = stack.size() - 1; i > 0; --i) {
            if (stack.at(i).tag == name) {
                stack.resize(i);
                break;
            }
        }
        return;
    }
    if (lineBreak.match(lower).hasMatch())
        return;
    const auto m = opening.match(lower);
    // A self-closing tag has no content and no closing tag to end its frame.
    if (!m.hasMatch() || lower.endsWith(u"/>"))
        return;

    const QString name = _normalizeTag(m.captured(1));
    // Starts from a copy of the enclosing style, so nested elements add up.
    HtmlTextStyle style = stack.last().style;
    if (name == u"strong") {
        style.weight = 800;
    } else if (name == u"em") {
        style.italic = true;
    } else if (name == u"u") {
        style.underline = true;
    } else if (name == u"a") {
        // Shown as a link but never followed: the target is not kept.
        style.color = linkColor;
        style.underline = true;
        style.decorationColor = linkColor;
    } else if (name == u"code") {
        style.color = defaultTextColor;
        style.backgroundColor = withAlpha(linkColor, alpha8Percent);
        style.fontFamily = QStringLiteral("monospace");
    } else if (name == u"s") {
        if (style.color)
            style.color = withAlpha(*style.color, alpha65Percent);
        style.strikeThrough = true;
    }
    // Applied after the tag's own style, so a colour in the style attribute wins over the link
    // colour.
    style = _mergeInlineCss(tagText, style, defaultTextColor);
    // Other tags are dropped with their style. An img frame, for one, would have no closing tag to
    // end it.
    if (framed.contains(name))
        stack.append({name, style});
}

HtmlTextStyle HtmlParser::_mergeInlineCss(const QString &tagText, HtmlTextStyle style, quint32 defaultTextColor)
{
    static const QRegularExpression styleAttribute(QStringLiteral(R"(style\s*=\s*["']([^"']+)["'])"), caseless);
    static const QRegularExpression heavyWeight(QStringLiteral(R"(font-weight\s*:\s*[6-9]00)"));

    const auto m = styleAttribute.match(tagText);
    if (!m.hasMatch())
        return style;
    const QString declarations = m.captured(1).toLower();
    // Weight, italic and underline are only switched on here, never off; weights 600 to 900 all
    // become 800.
    if (declarations.contains(u"font-weight: bold") || declarations.contains(u"font-weight:bold")
        || heavyWeight.match(declarations).hasMatch())
        style.weight = 800;
    if (declarations.contains(u"font-style: italic") || declarations.contains(u"font-style:italic"))
        style.italic = true;
    if (declarations.contains(u"underline"))
        style.underline = true;
    if (const auto color = _parseCssColor(declarations, defaultTextColor))
        style.color = *color;
    return style;
}

std::optional<quint32> HtmlParser::_parseCssColor(const QString &declarations, quint32 defaultTextColor)
{
    // The start or semicolon before the name keeps "background-color" from matching.
    static const QRegularExpression colorDeclaration(QStringLiteral(R"((?:^|;)\s*color\s*:\s*([^;]+))"), caseless);
    static const QRegularExpression hex6(QStringLiteral("#([0-9a-fA-F]{6})"));
    static const QRegularExpression hex3(QStringLiteral("#([0-9a-fA-F]{3})"));
    static const QRegularExpression rgb(QStringLiteral(R"(rgb\(\s*(\d+),\s*(\d+),\s*(\d+)\s*\))"));

    const auto m = colorDeclaration.match(declarations);
    if (!m.hasMatch())
        return std::nullopt;
    // Trimmed only: "rgb( 0 , 0 , 0 )" keeps its inner spaces and is no colour.
    const QString value = m.captured(1).trimmed();

    // Black follows the app's theme, so a dark theme keeps the text readable.
    const QString lower = value.toLower();
    // The hex forms are compared whole, since a search for "#000" would also catch "#000080".
    if (lower.contains(u"rgb(0, 0, 0)") || lower.contains(u"rgb(0,0,0)") || lower == u"#000" || lower == u"#000000"
        || lower == u"black")
        return defaultTextColor;

    // Six digits are tried before three, because the shorter pattern would also match the start of
    // "#1a2b3c".
    if (const auto h = hex6.match(value); h.hasMatch())
        return opaque | h.captured(1).toUInt(nullptr, 16);
    if (const auto h = hex3.match(value); h.hasMatch()) {
        const QString d = h.captured(1);
        const QChar doubled[] = {d[0], d[0], d[1], d[1], d[2], d[2]};
        // Each digit is doubled: "#f80" becomes "ff8800" and then 0xFFFF8800.
        return opaque | QString(doubled, 6).toUInt(nullptr, 16);
    }
    if (const auto c = rgb.match(value); c.hasMatch()) {
        quint32 channels = 0;
        for (int group = 1; group <= 3; ++group) {
            bool ok = false;
            const qulonglong component = c.capturedView(group).toULongLong(&ok);
            if (!ok)
                return std::nullopt;   // too long for an integer: no colour
            // Earlier channels move up one byte each round: 255, 128, 0 builds 0xFF, 0xFF80,
            // 0xFF8000. The remainder keeps a component within its own byte.
            channels = (channels << 8) | static_cast<quint32>(component % 256);
        }
        return opaque | channels;
    }
    return std::nullopt;
}

QString HtmlParser::plainText(const QString &html)
{
    static const QRegularExpression lineEnds(QStringLiteral("</p>|</div>|</li>|</tr>"), caseless);
    static const QRegularExpression whiteSpace(QStringLiteral(R"(\s+)"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    QString s = _clean(html);
    s.replace(lineBreakTag(), QStringLiteral("\n"));
    s.replace(lineEnds, QStringLiteral("\n"));
    // Tags become spaces rather than nothing, so that words on either side stay apart.
    s.replace(_tagPattern(), QStringLiteral(" "));
    s = _decode(s);

    QStringList lines;
    // Splitting comes before white space is collapsed, because the pattern also matches line
    // breaks.
    for (QString line : s.split(u'\n')) {
        line = line.replace(whiteSpace, QStringLiteral(" ")).trimmed();
        // Also removes the empty lines left where a row end produced two breaks, one in _clean and
        // one here.
        if (!line.isEmpty())
            lines.append(line);
    }
    return lines.join(u'\n');
}

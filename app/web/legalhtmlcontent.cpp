/*
 * Turns a legal document's HTML into a list of blocks that carry everything the view needs to draw
 * them. render has HtmlParser split the HTML, looks up a base look for each block's tag, and hands
 * the block's text runs to richText, which escapes the text and wraps it in styled spans. Rules
 * carry no text, while preformatted blocks carry theirs twice, plain and rich. Nothing is kept
 * between calls, so a changed palette needs a new render.
 */
#include "web/legalhtmlcontent.h"

#include <QStringList>
#include <cmath>

namespace {

constexpr quint32 white = 0xFFFFFFFFu;

quint32 whiteAt(qreal opacity)
{
    // An opacity of 0.6 gives 153, or 0x99, and so 0x99FFFFFF. The opacity must stay within 0 to
    // 1: at 1.01 the rounded value is 258 (0x102), and the shift would keep only 0x02, almost
    // transparent.
    const auto alpha = static_cast<quint32>(std::lround(255.0 * opacity));
    return (alpha << 24) | 0x00FFFFFFu;
}

// Size, weight, slant, line height, colour and space below of a block's base style.
struct BlockLook
{
    LegalRenderedBlock::Kind kind;
    int fontSize;
    int weight;
    bool italic;
    qreal lineHeight;
    quint32 color;
    int spaceBelow;
};

// Tags are compared exactly, so they have to arrive in lower case. A tag with no case of its own
// falls through to the plain body look on the last line.
BlockLook lookOf(const QString &tag, const LegalHtmlPalette &p)
{
    using Kind = LegalRenderedBlock::Kind;
    if (tag == u"hr")
        return {Kind::Rule, 14, 400, false, 1.55, p.primaryText, 14};
    if (tag == u"pre")
        return {Kind::Preformatted, 13, 400, false, 1.5, p.primaryText, 14};
    if (tag == u"blockquote")
        return {Kind::Quote, 14, 400, true, 1.55, p.secondaryText, 14};
    if (tag == u"li")
        return {Kind::ListItem, 14, 400, false, 1.55, p.primaryText, 8};
    if (tag == u"h1")
        return {Kind::Text, 21, 800, false, 1.25, p.primaryText, 12};
    if (tag == u"h2")
        return {Kind::Text, 18, 800, false, 1.3, p.primaryText, 12};
    if (tag == u"h3")
        return {Kind::Text, 16, 700, false, 1.35, p.primaryText, 12};
    // These share the body's font size, so only weight, colour and spacing set them apart from a
    // paragraph.
    if (tag == u"h4" || tag == u"h5" || tag == u"h6")
        return {Kind::Text, 14, 800, false, 1.4, p.secondaryText, 12};
    return {Kind::Text, 14, 400, false, 1.55, p.primaryText, 14};
}

QString spanStyle(const HtmlTextStyle &style)
{
    // Weight, slant and decoration are written even when plain; colours and font family only when
    // set, otherwise the span inherits them.
    QStringList parts;
    parts.append(QStringLiteral("font-weight:%1").arg(style.weight));
    parts.append(style.italic ? QStringLiteral("font-style:italic") : QStringLiteral("font-style:normal"));
    QStringList decorations;
    if (style.underline)
        decorations.append(QStringLiteral("underline"));
    if (style.strikeThrough)
        decorations.append(QStringLiteral("line-through"));
    // Both decorations go into one declaration, "underline line-through", because a second
    // text-decoration would replace the first.
    parts.append(QStringLiteral("text-decoration:")
                 + (decorations.isEmpty() ? QStringLiteral("none") : decorations.join(u' ')));
    if (style.color)
        parts.append(QStringLiteral("color:") + LegalHtmlContent::colorName(*style.color));
    if (style.backgroundColor)
        parts.append(QStringLiteral("background-color:") + LegalHtmlContent::colorName(*style.backgroundColor));
    if (!style.fontFamily.isEmpty())
        parts.append(QStringLiteral("font-family:") + style.fontFamily);
    return parts.join(u';');
}

} // namespace

LegalHtmlPalette LegalHtmlPalette::forTheme(bool dark, quint32 accent)
{
    // Values follow the field order of the struct. The dark set uses translucent whites, which
    // blend with whatever lies behind them; the light set is opaque.
    if (dark)
        return {accent, white, whiteAt(0.6), whiteAt(0.1), whiteAt(0.12)};
    return {accent, 0xFF1A1A2Eu, 0xFF757575u, 0xFFFAFAFAu, 0xFFEEEEEEu};
}

QString LegalHtmlContent::colorName(quint32 argb)
{
    // Padding to eight digits keeps the alpha in place: 0x0A1A1A2E becomes "#0a1a1a2e", where a
    // dropped zero would leave seven digits and no valid colour.
    return QStringLiteral("#%1").arg(argb, 8, 16, QLatin1Char('0'));
}

QString LegalHtmlContent::richText(const QList<HtmlRun> &runs, qreal lineHeight)
{
    // pre-wrap keeps the spaces the parser left; line breaks become <br>.
    QString out = QStringLiteral("<div style=\"white-space:pre-wrap;line-height:%1%\">")
                      .arg(std::lround(lineHeight * 100));
    for (const HtmlRun &run : runs) {
        // Escaping comes before the line breaks are replaced, or the <br> tags would be escaped
        // too and show as text: "a<b", a newline and "c" become "a&lt;b<br>c".
        QString text = run.text.toHtmlEscaped();
        text.replace(u'\n', QStringLiteral("<br>"));
        out += QStringLiteral("<span style=\"") + spanStyle(run.style) + QStringLiteral("\">") + text
               + QStringLiteral("</span>");
    }
    out += QStringLiteral("</div>");
    return out;
}

QList<LegalRenderedBlock> LegalHtmlContent::render(const QString &html, const LegalHtmlPalette &palette)
{
    const QList<HtmlBlock> blocks = HtmlParser::parseBlocks(html);
    QList<LegalRenderedBlock> out;
    if (blocks.isEmpty()) {
        // The fields not set here keep the struct's defaults, size 14 and line height 1.55, which
        // is why the same 1.55 is passed to richText.
        HtmlTextStyle base;
        base.color = palette.primaryText;
        LegalRenderedBlock only;
        only.richText = richText({{QString::fromLatin1(unavailableText), base}}, 1.55);
        only.color = palette.primaryText;
        out.append(only);
        return out;
    }

    out.reserve(blocks.size());
    for (const HtmlBlock &block : blocks) {
        const BlockLook look = lookOf(block.tag, palette);
        LegalRenderedBlock r;
        r.kind = look.kind;
        r.fontSize = look.fontSize;
        r.lineHeight = look.lineHeight;
        r.color = look.color;
        r.spaceBelow = look.spaceBelow;
        if (look.kind == LegalRenderedBlock::Kind::Preformatted) {
            // The whole block becomes a single run in one style, so inline styling inside it is
            // not carried over.
            r.plainText = HtmlParser::plainText(block.html);
            r.monospace = true;
            // As rich text too: a plain text edit has no line height.
            HtmlTextStyle base;
            base.color = look.color;
            base.fontFamily = QStringLiteral("monospace");
            r.richText = richText({{r.plainText, base}}, look.lineHeight);
        } else if (look.kind != LegalRenderedBlock::Kind::Rule) {
            HtmlTextStyle base;
            base.weight = look.weight;
            base.italic = look.italic;
            base.color = look.color;
            r.richText = richText(HtmlParser::inlineSpans(block.html, base, palette.accent, palette.primaryText),
                                  look.lineHeight);
        }
        // The marker depends on the parser's own test and not on look.kind, so the two must agree
        // on what a list item is.
        if (block.isListItem())
            r.marker = block.number ? QStringLiteral("%1.").arg(*block.number) : QStringLiteral("-");
        out.append(std::move(r));
    }
    return out;
}

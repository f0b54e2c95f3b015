// libFuzzer target: the legal documents' HTML parser and layout must accept any text
// and keep their promises about the blocks and runs they give.
#include "web/htmlparser.h"
#include "web/legalhtmlcontent.h"

#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

const QStringList &knownTags()
{
    static const QStringList tags{"p", "div", "h1", "h2", "h3", "h4", "h5", "h6", "blockquote", "pre", "li", "hr"};
    return tags;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString html = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    const QList<HtmlBlock> blocks = HtmlParser::parseBlocks(html);
    int expectedNumber = 0;
    for (const HtmlBlock &block : blocks) {
        check(knownTags().contains(block.tag));
        check(block.tag == u"hr" ? block.html.isEmpty() : !HtmlParser::_isBlankHtml(block.html));
        check(block.number.has_value() == false || block.isListItem());
        // Numbers count 1, 2, 3 within one list; a new list starts again at 1.
        if (block.number) {
            check(*block.number == expectedNumber + 1 || *block.number == 1);
            expectedNumber = *block.number;
        }

        HtmlTextStyle base;
        base.color = 0xFF101010u;
        const QList<HtmlRun> runs = HtmlParser::inlineSpans(block.html, base, 0xFF3F51B5u, 0xFF202020u);
        for (const HtmlRun &run : runs) {
            check(!run.text.isEmpty());
            check(!run.text.contains(QStringLiteral("\n\n\n")));
            check(!run.text.contains(QStringLiteral("  ")));
        }
        const QString plain = HtmlParser::plainText(block.html);
        check(!plain.startsWith(u' ') && !plain.endsWith(u' ') && !plain.contains(QStringLiteral("\n\n")));
    }

    // The layout never lets markup of the document through as markup.
    const QList<LegalRenderedBlock> rendered = LegalHtmlContent::render(html, LegalHtmlPalette::forTheme(true, 0xFF3F51B5u));
    check(!rendered.isEmpty());
    for (const LegalRenderedBlock &block : rendered) {
        QString rest = block.richText;
        rest.remove(QStringLiteral("<br>"));
        rest.remove(QStringLiteral("</span>"));
        rest.remove(QStringLiteral("</div>"));
        // What is left of "<" opens our own span or div.
        qsizetype at = 0;
        while ((at = rest.indexOf(u'<', at)) >= 0) {
            check(rest.mid(at).startsWith(u"<span style=\"") || rest.mid(at).startsWith(u"<div style=\""));
            ++at;
        }
    }

    // Text without an ampersand decodes to itself; decoding never grows the text.
    const QString decoded = HtmlParser::_decode(html);
    check(decoded.size() <= html.size());
    if (!html.contains(u'&'))
        check(decoded == html);

    (void)HtmlParser::_parseCssColor(html, 0xFF000000u);
    return 0;
}

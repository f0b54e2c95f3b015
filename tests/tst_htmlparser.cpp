/*
 * Checks the path that a legal document's HTML takes from raw markup to a drawn view: cutting into
 * blocks, decoding of entities, splitting into styled runs, and layout into rendered blocks with a
 * theme palette. The parser tests are table driven: a _data slot fills rows of input and expected
 * text, and the slot of the same name runs once per row. Blocks and runs are flattened to one
 * string by the describe overloads, so a single comparison covers tags, numbers, text and styles.
 * The later tests build rendered blocks from literal HTML and inspect their fields, and one of
 * them loads the QML view to measure what is drawn.
 */
#include "screens/legal/legaldocumentcontroller.h"
#include "support/memorypreferencestore.h"
#include "support/viewprobe.h"
#include "web/htmlparser.h"
#include "web/legalhtmlcontent.h"

#include <QFontMetricsF>
#include <QQuickTextDocument>
#include <QtTest/QTest>

using namespace Qt::StringLiterals;

namespace {

// Colours are ARGB with the alpha byte first. The three values differ from one another so that a
// run's colour tells where it came from: inherited, link, or black replaced by the theme's text
// colour.
constexpr quint32 baseColor = 0xFF111111u;
constexpr quint32 linkColor = 0xFF0000FFu;
constexpr quint32 themeText = 0xFF222222u;   // what black turns into

// "h1:Terms|li#1:One|hr:" — one readable line per block list, so a failing row
// shows the whole result.
QString describe(const QList<HtmlBlock> &blocks)
{
    QStringList parts;
    // The number is optional: only a block that has one gets the "#n" part, so a bullet reads
    // "li:A" and a numbered item "li#1:One".
    for (const HtmlBlock &b : blocks)
        parts.append(b.tag + (b.number ? QStringLiteral("#%1").arg(*b.number) : QString()) + u':' + b.html);
    return parts.join(u'|');
}

// "[one|w800 i][two|]": the text and how its style differs from the base style.
QString describe(const QList<HtmlRun> &runs)
{
    QString out;
    for (const HtmlRun &r : runs) {
        // The flags are appended in a fixed order: weight, italic, underline, strike, colour,
        // background, font. Expected strings in the rows must follow that order, and a run in the
        // plain base style has nothing after the bar.
        QStringList flags;
        if (r.style.weight != 400)
            flags.append(QStringLiteral("w%1").arg(r.style.weight));
        if (r.style.italic)
            flags.append(QStringLiteral("i"));
        if (r.style.underline)
            flags.append(QStringLiteral("u"));
        if (r.style.strikeThrough)
            flags.append(QStringLiteral("s"));
        // An unset colour also differs from the base colour, so it is tested again before being
        // dereferenced and then prints as "c=none".
        if (r.style.color != baseColor)
            flags.append(QStringLiteral("c=") + (r.style.color ? QString::number(*r.style.color, 16) : QStringLiteral("none")));
        if (r.style.backgroundColor)
            flags.append(QStringLiteral("bg=") + QString::number(*r.style.backgroundColor, 16));
        if (!r.style.fontFamily.isEmpty())
            flags.append(r.style.fontFamily);
        out += u'[' + r.text + u'|' + flags.join(u' ') + u']';
    }
    return out;
}

// Sets only the colour and leaves the rest at the type's defaults. The rows count on those being
// weight 400 with no decoration, background or font, since describe leaves exactly these out.
HtmlTextStyle baseStyle()
{
    HtmlTextStyle s;
    s.color = baseColor;
    return s;
}

} // namespace

// The parser of the legal documents' HTML, and the layout built from it.
class TestHtmlParser final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest pairs this slot with parseBlocks by its name, and QFETCH finds a column by its name
    // and type. Renaming a slot, column or fetched variable therefore has to be done on both
    // sides.
    void parseBlocks_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("blocks");

        QTest::newRow("white space only") << u" \n\t "_s << QString();
        QTest::newRow("comment only") << u"<!-- nothing -->"_s << QString();
        QTest::newRow("script and style only")
            << u"<SCRIPT>var p = '<p>x</p>';</script><style>p{color:red}</style>"_s << QString();
        // The paragraph holds only breaks and a non-breaking space, so it yields no block at all,
        // and the text after it becomes a paragraph of its own.
        QTest::newRow("line breaks and nbsp are blank") << u"<p><br>&nbsp;<br/></p>text"_s << u"p:text"_s;
        QTest::newRow("headings, quote, pre, div")
            << u"<h1 class=\"t\">Terms</h1><H3>Sub</h3><blockquote>q</blockquote><pre>x</pre><div>d</div>"_s
            << u"h1:Terms|h3:Sub|blockquote:q|pre:x|div:d"_s;
        QTest::newRow("rules in three spellings") << u"<hr><hr/><HR  />"_s << u"hr:|hr:|hr:"_s;
        // Only the bare spellings make a rule. With an attribute the tag falls into the loose
        // text, which has nothing visible in it and is dropped.
        QTest::newRow("hr with attributes is loose text") << u"<hr class=\"x\">"_s << QString();
        QTest::newRow("loose text around blocks")
            << u"Intro <b>bold</b><p>Body</p> tail"_s << u"p:Intro <b>bold</b>|p:Body|p: tail"_s;
        // Blocks don't nest: the first closing div ends the outer one, so the inner opening tag
        // stays in its content and "c</div>" is left over as loose text.
        QTest::newRow("nested same-name block ends early")
            << u"<div>a<div>b</div>c</div>"_s << u"div:a<div>b|p:c</div>"_s;
        QTest::newRow("unclosed block becomes loose text") << u"<p>never closed"_s << u"p:<p>never closed"_s;
        QTest::newRow("unclosed p swallows up to the next close")
            << u"<p>one<p>two</p>"_s << u"p:one<p>two"_s;
        // The number counts kept items, not source positions: the second item is blank and
        // dropped, so "Three" gets 2 instead of 3.
        QTest::newRow("ordered list numbers the items kept")
            << u"<ol><li>One</li><li> <br> </li><li>Three</li></ol>"_s << u"li#1:One|li#2:Three"_s;
        QTest::newRow("bullets have no number; stray text and open items dropped")
            << u"<ul>x<li class=\"a\">A</li>y<li>open</ul>"_s << u"li:A"_s;
        QTest::newRow("list without items gives nothing") << u"<ul> </ul>"_s << QString();
        // A space takes the script's place, so the words on either side don't run together: "a"
        // and "b" give "a b", not "ab".
        QTest::newRow("script inside a block is removed")
            << u"<p>a<script>alert(1)</script>b</p>"_s << u"p:a b"_s;
        QTest::newRow("comment hiding a block") << u"<!--<h1>x</h1>--><h2>y</h2>"_s << u"h2:y"_s;
        // Each closing td becomes a space and the closing tr is followed by a newline. The other
        // table tags stay in the block's HTML at this stage.
        QTest::newRow("table rows end lines, cells become spaces")
            << u"<table><tr><td>a</td><td>b</td></tr></table>"_s
            << u"p:<table><tr><td>a <td>b </tr>\n</table>"_s;
    }
    void parseBlocks()
    {
        QFETCH(QString, html);
        QFETCH(QString, blocks);
        QCOMPARE(describe(HtmlParser::parseBlocks(html)), blocks);
    }

    void decode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("decoded");

        QTest::newRow("named") << u"&lt;&gt;&quot;&apos;&nbsp;&amp;"_s << u"<>\"' &"_s;
        QTest::newRow("numeric quotes") << u"&#34;&#39;"_s << u"\"'"_s;
        // A single pass turns "&amp;lt;" into "&lt;" and stops there. Decoding the result again
        // would give "<", turning text that the document had escaped into a markup character.
        QTest::newRow("resolved once") << u"&amp;lt;"_s << u"&lt;"_s;
        QTest::newRow("hex 41 is A") << u"&#x41;&#x6a;"_s << u"Aj"_s;
        QTest::newRow("decimal, leading zeros") << u"&#0065;"_s << u"A"_s;
        // 128512 is 0x1F600, above 0xFFFF, so it has to become a surrogate pair in the UTF-16
        // string. Cutting it to one 16-bit unit would fail here.
        QTest::newRow("astral code point") << u"&#128512;"_s << QString::fromUtf8("\xF0\x9F\x98\x80");
        QTest::newRow("highest code point") << u"&#x10FFFF;"_s << QString::fromUcs4(U"\U0010FFFF", 1);
        // 1114112 is 0x110000, one past the last Unicode code point, so the hex and decimal forms
        // test the same limit. References that can't be resolved stay as written instead of
        // vanishing.
        QTest::newRow("beyond U+10FFFF kept") << u"&#x110000;&#1114112;"_s << u"&#x110000;&#1114112;"_s;
        QTest::newRow("too long to parse kept") << u"&#99999999999999999999999;"_s << u"&#99999999999999999999999;"_s;
        QTest::newRow("surrogate half kept") << u"&#xD800;"_s << u"&#xD800;"_s;
        QTest::newRow("hex letter beyond F kept") << u"&#x4G;"_s << u"&#x4G;"_s;
        QTest::newRow("upper-case X not known") << u"&#X41;"_s << u"&#X41;"_s;
        QTest::newRow("no digits, no semicolon") << u"&#; &#x; &#65"_s << u"&#; &#x; &#65"_s;
        QTest::newRow("unknown and upper-case names kept") << u"&copy; &AMP;"_s << u"&copy; &AMP;"_s;
        // An ampersand that starts no known entity stays, and scanning goes on right after it: in
        // "&&lt;" the first one is kept and the second still begins "&lt;".
        QTest::newRow("bare ampersands") << u"a & b &&lt;"_s << u"a & b &<"_s;
    }
    void decode()
    {
        QFETCH(QString, text);
        QFETCH(QString, decoded);
        QCOMPARE(HtmlParser::_decode(text), decoded);
    }

    void inlineSpans_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("runs");

        // Closing a tag also drops the styles opened after it. The italic opened inside the b ends
        // with it, so "two" is back in the base style although no closing i was seen.
        QTest::newRow("closing b also ends the i above it")
            << u"<b><i>one</b>two"_s << u"[one|w800 i][two|]"_s;
        QTest::newRow("normalised names close each other") << u"<strong>a</b>b"_s << u"[a|w800][b|]"_s;
        QTest::newRow("stray closing tag ignored") << u"</em>a</span>"_s << u"[a|]"_s;
        // Bold has a single output weight: 600 comes out as 800, the same as a b tag. The short
        // colour doubles each digit, so #333 becomes 333333 with full alpha.
        QTest::newRow("span weight 600 and #333")
            << u"<span style=\"font-weight: 600; color:#333\">x</span>"_s << u"[x|w800 c=ff333333]"_s;
        QTest::newRow("bold and italic words")
            << u"<span style='FONT-WEIGHT:BOLD;font-style: italic'>x</span>"_s << u"[x|w800 i]"_s;
        QTest::newRow("underline anywhere") << u"<span style=\"text-decoration: underline\">x</span>"_s
                                            << u"[x|u]"_s;
        QTest::newRow("#000 follows the theme") << u"<span style=\"color:#000\">x</span>"_s << u"[x|c=ff222222]"_s;
        QTest::newRow("black follows the theme") << u"<span style=\"color: Black\">x</span>"_s
                                                 << u"[x|c=ff222222]"_s;
        QTest::newRow("rgb black follows the theme") << u"<span style=\"color: rgb(0, 0, 0)\">x</span>"_s
                                                     << u"[x|c=ff222222]"_s;
        QTest::newRow("#ff8800") << u"<span style=\"color:#ff8800\">x</span>"_s << u"[x|c=ffff8800]"_s;
        QTest::newRow("#f80 doubled") << u"<span style=\"color:#f80\">x</span>"_s << u"[x|c=ffff8800]"_s;
        // 300 modulo 256 is 44, or 2c in hex, which gives ff2c0102. The component wraps and is not
        // clamped to 255.
        QTest::newRow("rgb components modulo 256")
            << u"<span style=\"color: rgb(300, 1, 2)\">x</span>"_s << u"[x|c=ff2c0102]"_s;
        // A number too large to parse makes the whole colour invalid, and the run keeps the
        // inherited colour.
        QTest::newRow("rgb component too long: no colour")
            << u"<span style=\"color: rgb(99999999999999999999999, 0, 0)\">x</span>"_s << u"[x|]"_s;
        QTest::newRow("named colour: no colour") << u"<span style=\"color: red\">x</span>"_s << u"[x|]"_s;
        QTest::newRow("surrounding spaces trimmed") << u"<span style=\"color:  #ff8800  ;\">x</span>"_s
                                                    << u"[x|c=ffff8800]"_s;
        QTest::newRow("inner spaces kept: spaced rgb is no colour")
            << u"<span style=\"color: rgb( 255 , 0 , 0 )\">x</span>"_s << u"[x|]"_s;
        QTest::newRow("inner spaces kept: spaced rgb black is not black")
            << u"<span style=\"color: rgb(0 ,0 ,0)\">x</span>"_s << u"[x|]"_s;
        QTest::newRow("inner spaces kept: a split hex colour is no colour")
            << u"<span style=\"color: #ff 8800\">x</span>"_s << u"[x|]"_s;
        // The property name must match as a whole: a plain search for "color:" would also hit the
        // end of "background-color:".
        QTest::newRow("background-color is not color")
            << u"<span style=\"background-color:#123456\">x</span>"_s << u"[x|]"_s;
        QTest::newRow("color after other declarations")
            << u"<span style=\"background-color:red; color:#00ff00\">x</span>"_s << u"[x|c=ff00ff00]"_s;
        QTest::newRow("link styled, never a target")
            << u"<a href=\"https://x.example/\">go</a>"_s << u"[go|u c=ff0000ff]"_s;
        // The text takes the theme's colour, while the background is the link colour with its
        // alpha lowered to 14 hex, about 8 percent.
        QTest::newRow("code") << u"<code>x</code>"_s << u"[x|c=ff222222 bg=140000ff monospace]"_s;
        // Fading changes only the alpha of the current colour: ff111111 becomes a6111111, about 65
        // percent opaque.
        QTest::newRow("s, del and strike fade and strike")
            << u"<s>a</s><del>b</del><strike>c</strike>"_s << u"[a|s c=a6111111][b|s c=a6111111][c|s c=a6111111]"_s;
        QTest::newRow("colour restored when the span closes")
            << u"<span style=\"color:#ff0000\">r<b>b</b></span>n"_s << u"[r|c=ffff0000][b|w800 c=ffff0000][n|]"_s;
        // Style attributes on font and img are ignored, yet the tags still split the text: x and y
        // are two runs although their style is the same.
        QTest::newRow("css of unframed tags has no effect")
            << u"<font style=\"color:#ff0000\">x</font><img style=\"font-weight:bold\">y"_s << u"[x|][y|]"_s;
        QTest::newRow("self-closing span changes nothing")
            << u"<span style=\"font-weight:bold\"/>x"_s << u"[x|]"_s;
        // Break tags and block ends turn into newlines inside one run, whereas other tags start a
        // new run.
        QTest::newRow("line-break tags and block ends") << u"a<br>b<BR />c</p>d</div>"_s << u"[a\nb\nc\nd\n|]"_s;
        QTest::newRow("br with attributes gives no break") << u"a<br class=\"x\">b"_s << u"[a|][b|]"_s;
        QTest::newRow("spaces collapse, breaks cap at two")
            << u"a \t\f b\n\n\n\nc"_s << u"[a b\n\nc|]"_s;
        // Decoding has to come before the collapsing of spaces, or the two entities would survive
        // as extra blanks.
        QTest::newRow("nbsp decoded then collapsed") << u"a&nbsp;&nbsp; b"_s << u"[a b|]"_s;
        // Tags are recognised before entities are decoded, so an escaped b shows as text and
        // doesn't make the x bold.
        QTest::newRow("escaped markup is text") << u"&lt;b&gt;x"_s << u"[<b>x|]"_s;
        QTest::newRow("space-only run kept") << u"a<b> </b>c"_s << u"[a|][ |w800][c|]"_s;
        // The first "<" is taken as a tag opening that runs to the ">" of the doctype, so the 2 is
        // lost with it and only "1 " and "x" remain.
        QTest::newRow("stray < reaches to the next >") << u"1 < 2 <!doctype html>x"_s << u"[1 |][x|]"_s;
    }
    void inlineSpans()
    {
        QFETCH(QString, html);
        QFETCH(QString, runs);
        QCOMPARE(describe(HtmlParser::inlineSpans(html, baseStyle(), linkColor, themeText)), runs);
    }

    void plainText_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("text");

        // Leading blanks and empty lines go, and inner runs of spaces shrink to one, so source
        // code keeps its line breaks but not its indentation.
        QTest::newRow("indentation and blank lines go")
            << u"  int main()\n\n\n      {  return 0; }\n"_s << u"int main()\n{ return 0; }"_s;
        QTest::newRow("breaks and block ends are lines")
            << u"a<br>b</p>c</DIV>d</li>e"_s << u"a\nb\nc\nd\ne"_s;
        // The space left by the closing b separates x and y, while those at the ends are trimmed.
        // The decoded "<z>" stays, since tags are gone before entities are resolved.
        QTest::newRow("tags are spaces, entities decoded")
            << u"<b>x</b>y&lt;z&gt;<script>no</script>"_s << u"x y<z>"_s;
    }
    void plainText()
    {
        QFETCH(QString, html);
        QFETCH(QString, text);
        QCOMPARE(HtmlParser::plainText(html), text);
    }

    void renderUnavailableWithoutBlocks_data()
    {
        QTest::addColumn<QString>("html");
        QTest::newRow("empty") << QString();
        QTest::newRow("comment") << u"<!-- -->"_s;
        QTest::newRow("script") << u"<script>document.write('<p>x</p>')</script>"_s;
    }
    void renderUnavailableWithoutBlocks()
    {
        QFETCH(QString, html);
        const auto palette = LegalHtmlPalette::forTheme(false, 0xFF3F51B5u);
        const QList<LegalRenderedBlock> blocks = LegalHtmlContent::render(html, palette);
        // A document without blocks still renders as one text block holding a message, so the view
        // is never empty for these inputs. The size check comes first because a failed QCOMPARE
        // leaves the slot before blocks[0] is read.
        QCOMPARE(blocks.size(), 1);
        QCOMPARE(blocks[0].kind, LegalRenderedBlock::Kind::Text);
        QVERIFY(blocks[0].richText.contains(u"This document is currently unavailable."));
        QCOMPARE(blocks[0].fontSize, 14);
        QCOMPARE(blocks[0].color, palette.primaryText);
    }

    void renderLaysOutEachKind()
    {
        const auto palette = LegalHtmlPalette::forTheme(false, 0xFF3F51B5u);
        const QList<LegalRenderedBlock> blocks = LegalHtmlContent::render(
            u"<h1>T</h1><h4>S</h4><ol><li>a</li></ol><ul><li>b</li></ul><blockquote>q</blockquote>"
            "<pre>  x\n\n  y</pre><hr>"_s,
            palette);
        using K = LegalRenderedBlock::Kind;
        // Two headings, one item from each list, the quote, the pre and the rule make seven; the
        // indexes below follow document order.
        QCOMPARE(blocks.size(), 7);
        QCOMPARE(blocks[0].fontSize, 21);
        QCOMPARE(blocks[0].spaceBelow, 12);
        QVERIFY(blocks[0].richText.contains(u"font-weight:800"));
        QCOMPARE(blocks[1].color, palette.secondaryText);
        QCOMPARE(blocks[2].kind, K::ListItem);
        QCOMPARE(blocks[2].marker, u"1."_s);
        QCOMPARE(blocks[2].spaceBelow, 8);
        QCOMPARE(blocks[3].marker, u"-"_s);
        QCOMPARE(blocks[4].kind, K::Quote);
        QVERIFY(blocks[4].richText.contains(u"font-style:italic"));
        QCOMPARE(blocks[5].kind, K::Preformatted);
        // The indentation and the blank line of the source are dropped, as in the plainText rows.
        QCOMPARE(blocks[5].plainText, u"x\ny"_s);
        QVERIFY(blocks[5].monospace);
        QCOMPARE(blocks[5].lineHeight, 1.5);
        // The line height is carried twice, as the factor 1.5 in the field and as 150% in the rich
        // text, and both have to agree.
        QVERIFY2(blocks[5].richText.contains(u"line-height:150%"), qPrintable(blocks[5].richText));
        QCOMPARE(blocks[6].kind, K::Rule);
    }

    // Whatever the document holds, the rich text carries only markup of our own.
    void richTextEscapesDocumentMarkup()
    {
        // The input mixes an escaped img, which must stay visible text, with a real link, whose
        // target must vanish. The link's text survives only as a span of accent colour, so nothing
        // in the output can be followed.
        const auto palette = LegalHtmlPalette::forTheme(true, 0xFF3F51B5u);
        const QList<LegalRenderedBlock> blocks = LegalHtmlContent::render(
            u"<p>&lt;img src=x onerror=alert(1)&gt; &amp; <a href=\"javascript:x\">link</a>\"q\"</p>"_s, palette);
        QCOMPARE(blocks.size(), 1);
        const QString rich = blocks[0].richText;
        QVERIFY2(!rich.contains(u"<img"), qPrintable(rich));
        QVERIFY2(!rich.contains(u"<a"), qPrintable(rich));
        QVERIFY2(!rich.contains(u"javascript"), qPrintable(rich));
        QVERIFY2(rich.contains(u"&lt;img src=x onerror=alert(1)&gt; &amp; "), qPrintable(rich));
        QVERIFY2(rich.contains(u"color:#ff3f51b5"), qPrintable(rich));   // the link in the accent
    }

    // The drawn preformatted block: monospace lines 1.5 times the font's height apart,
    // selectable, the document's text escaped.
    void preBlockInTheViewHasLineHeight()
    {
        // Locals are destroyed in reverse order, so the probe goes before the provider it was
        // given, and the provider before its preferences.
        MemoryPreferenceStore preferences;
        ThemeProvider provider(preferences);
        ViewProbe probe(provider);
        const auto palette = LegalHtmlPalette::forTheme(false, 0xFF3F51B5u);
        const QVariantList blocks = LegalDocumentController::viewBlocks(
            LegalHtmlContent::render(u"<pre>one\ntwo &lt;b&gt;\nthree\nfour</pre>"_s, palette));
        QQuickItem *root = probe.load(u"screens/legal/HtmlBlocksView.qml"_s, {{u"blocks"_s, blocks}, {u"width"_s, 600}});
        // Stops the test if the QML didn't load, before the null pointer is used in the lookup
        // below.
        QVERIFY(root);
        QQuickItem *text = ViewProbe::itemNamed(root, u"legalPreText"_s);
        QVERIFY(text);
        QCOMPARE(text->property("selectByMouse").toBool(), true);
        // Reads back the text that the item lays out, not its markup, so "<b>" here shows that the
        // escaped tag came through parsing and rich text as plain characters.
        const QString shown = text->property("textDocument").value<QQuickTextDocument *>()->textDocument()->toPlainText();
        QCOMPARE(shown, u"one\ntwo <b>\nthree\nfour"_s);
        const QFontMetricsF metrics(text->property("font").value<QFont>());
        // Four lines at 1.5 times a font height of 20 are 120 high, within the bounds of 116 and
        // 130. Plain single spacing would give about 80 and fail. The margins absorb rounding and
        // font differences.
        QVERIFY2(text->height() >= 4 * 1.45 * metrics.height(),
                 qPrintable(QStringLiteral("%1 for lines of %2").arg(text->height()).arg(metrics.height())));
        QVERIFY2(text->height() <= 4 * 1.6 * metrics.height() + 2,
                 qPrintable(QStringLiteral("%1 for lines of %2").arg(text->height()).arg(metrics.height())));
    }

    void paletteByBrightness()
    {
        // The accent passes through unchanged, while the other four colours depend only on the
        // theme flag. The extra parentheses keep the commas inside the braces from being read as
        // macro argument separators.
        QCOMPARE(LegalHtmlPalette::forTheme(false, 0xFF123456u),
                 (LegalHtmlPalette{0xFF123456u, 0xFF1A1A2Eu, 0xFF757575u, 0xFFFAFAFAu, 0xFFEEEEEEu}));
        QCOMPARE(LegalHtmlPalette::forTheme(true, 0xFF123456u),
                 (LegalHtmlPalette{0xFF123456u, 0xFFFFFFFFu, 0x99FFFFFFu, 0x1AFFFFFFu, 0x1FFFFFFFu}));
    }
};

// The view test needs a GUI application object, which this macro creates when Qt Gui or Widgets is
// in use. The moc include has to come after the class, because the generated code needs its full
// definition.
QTEST_MAIN(TestHtmlParser)
#include "tst_htmlparser.moc"

#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>
#include <optional>

class QRegularExpression;

// A text style of an inline run. Colours are 0xAARRGGBB; no GUI types, so the parser
// runs (and is fuzzed) without a display.
struct HtmlTextStyle
{
    int weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeThrough = false;
    std::optional<quint32> color;
    std::optional<quint32> backgroundColor;
    std::optional<quint32> decorationColor;
    QString fontFamily;

    bool operator==(const HtmlTextStyle &) const = default;
};

// One block of a document: "p", "div", "h1".."h6", "blockquote", "pre", "li" or "hr".
struct HtmlBlock
{
    QString tag;
    QString html;                 // inner HTML; empty for "hr"
    std::optional<int> number;    // position of an item of a numbered list

    [[nodiscard]] bool isListItem() const { return tag == u"li"; }
    bool operator==(const HtmlBlock &) const = default;
};

// A piece of text with one style.
struct HtmlRun
{
    QString text;
    HtmlTextStyle style;

    bool operator==(const HtmlRun &) const = default;
};

// An open inline element while runs are collected; the bottom frame is "root".
struct HtmlInlineStyleFrame
{
    QString tag;
    HtmlTextStyle style;
};

// Turns the small HTML subset of the legal documents into blocks and styled runs;
// anything it does not know degrades to plain text.
class HtmlParser final
{
public:
    HtmlParser() = delete;

    // Example: "<h1>Terms</h1>Intro<ol><li>One</li></ol><hr>" gives h1 "Terms",
    // p "Intro", li 1 "One", hr.
    [[nodiscard]] static QList<HtmlBlock> parseBlocks(const QString &html);
    [[nodiscard]] static QList<HtmlRun> inlineSpans(const QString &html, const HtmlTextStyle &baseStyle,
                                                    quint32 linkColor, quint32 defaultTextColor);
    // Text of a preformatted block: one line per line, white space collapsed.
    [[nodiscard]] static QString plainText(const QString &html);

    // Helpers, public for the tests.
    [[nodiscard]] static QString _clean(const QString &html);
    [[nodiscard]] static QString _decode(const QString &text);
    [[nodiscard]] static bool _isBlankHtml(const QString &html);
    static void _applyTag(const QString &tagText, QList<HtmlInlineStyleFrame> &stack, quint32 linkColor,
                          quint32 defaultTextColor);
    [[nodiscard]] static QString _normalizeTag(const QString &name);
    [[nodiscard]] static HtmlTextStyle _mergeInlineCss(const QString &tagText, HtmlTextStyle style,
                                                       quint32 defaultTextColor);
    [[nodiscard]] static std::optional<quint32> _parseCssColor(const QString &declarations,
                                                               quint32 defaultTextColor);

private:
    // Compiled once, on first use.
    static const QRegularExpression &_tagPattern();
    static const QRegularExpression &_commentPattern();
    static const QRegularExpression &_scriptOrStylePattern();
    static const QRegularExpression &_blockPattern();
    static const QRegularExpression &_liPattern();
};

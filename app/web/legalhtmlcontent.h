#pragma once

#include "web/htmlparser.h"

#include <QList>
#include <QString>
#include <QtGlobal>

// The five colours a legal document is drawn in (0xAARRGGBB).
struct LegalHtmlPalette
{
    quint32 accent = 0;          // links, list markers, quote bar
    quint32 primaryText = 0;
    quint32 secondaryText = 0;
    quint32 panel = 0;           // behind quotes and preformatted blocks
    quint32 border = 0;          // rules and preformatted frames

    // The light and dark sets; the accent is the theme's primary colour.
    [[nodiscard]] static LegalHtmlPalette forTheme(bool dark, quint32 accent);
    bool operator==(const LegalHtmlPalette &) const = default;
};

// One block as the view draws it.
struct LegalRenderedBlock
{
    enum class Kind { Rule, Preformatted, Quote, ListItem, Text };

    Kind kind = Kind::Text;
    QString richText;     // Qt rich text built from the runs; the document's own markup never reaches it
    QString plainText;    // preformatted blocks only
    QString marker;       // list items: "3." or "-"
    int fontSize = 14;
    qreal lineHeight = 1.55;
    quint32 color = 0;    // the block's base text colour
    bool monospace = false;
    int spaceBelow = 14;
};

// Lays a legal document's HTML out as blocks of styled, selectable text.
class LegalHtmlContent final
{
public:
    LegalHtmlContent() = delete;

    static constexpr auto unavailableText = "This document is currently unavailable.";

    // Parses `html` afresh on every call; a document without blocks gives the single
    // "unavailable" text.
    [[nodiscard]] static QList<LegalRenderedBlock> render(const QString &html, const LegalHtmlPalette &palette);
    // Spans with inline CSS inside one block element; every text is escaped, links
    // are styled spans (never anchors), so nothing in the document can be followed.
    [[nodiscard]] static QString richText(const QList<HtmlRun> &runs, qreal lineHeight);
    // "#aarrggbb", as Qt's rich text and QML read it.
    [[nodiscard]] static QString colorName(quint32 argb);
};

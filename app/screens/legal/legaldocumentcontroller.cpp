/*
 * Fetches one legal document and turns its HTML into a list of maps that the view can draw. The
 * load runs once, from the constructor, and ends as either loaded or failed. Theme changes never
 * fetch again: the setters store the new value and rebuildBlocks renders the kept document with a
 * fresh palette. The web version is a separate way out that also works without a document, through
 * the launcher or, if that fails, an address to copy.
 */
#include "screens/legal/legaldocumentcontroller.h"

#include "platform/navigator.h"
#include "platform/urllauncher.h"
#include "web/legalhtmlcontent.h"
#include "web/siteconfig.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QUrl>

namespace {

Q_LOGGING_CATEGORY(lcLegalScreen, "corvantix.app.legal")

QString kindName(LegalRenderedBlock::Kind kind)
{
    // There is no default label, so a compiler that checks enum switches can report a kind added
    // later; until it is handled, it shows as plain text.
    switch (kind) {
    case LegalRenderedBlock::Kind::Rule:
        return QStringLiteral("rule");
    case LegalRenderedBlock::Kind::Preformatted:
        return QStringLiteral("pre");
    case LegalRenderedBlock::Kind::Quote:
        return QStringLiteral("quote");
    case LegalRenderedBlock::Kind::ListItem:
        return QStringLiteral("item");
    case LegalRenderedBlock::Kind::Text:
        break;
    }
    return QStringLiteral("text");
}

} // namespace

LegalDocumentController::LegalDocumentController(UiContext &ui, LegalDocumentService &docs, QString type,
                                                 QString title, QObject *parent)
    : QObject(parent)
    , m_ui(ui)
    , m_docs(docs)
    , m_type(std::move(type))
    , m_title(std::move(title))
    , m_webAddress(&ui.clipboard)
{
    // The task runs at once up to its first suspension, so it starts in the body, when all members
    // are initialised.
    QCoro::connect(_load(m_type), this, [] {});
}

QCoro::Task<> LegalDocumentController::_load(QString type)
{
    QPointer<LegalDocumentController> self(this);
    std::optional<LegalDocument> document;
    try {
        document = co_await m_docs.fetchDocument(type);
    } catch (const std::exception &error) {
        // An exception leaves the document empty, which failed() reports once m_finished is set.
        // This line may run after the page is gone, so it uses only the by-value parameter, not
        // m_type.
        qCWarning(lcLegalScreen) << "Legal document" << type << "not loaded:" << error.what();
    }
    if (!self)
        co_return;   // the page was closed meanwhile
    m_document = std::move(document);
    m_finished = true;
    // Blocks are rebuilt before stateChanged, so they are ready when the view learns that loading
    // is over.
    rebuildBlocks();
    Q_EMIT stateChanged();
}

QString LegalDocumentController::lastUpdatedText() const
{
    if (!m_document || !m_document->lastUpdated)
        return QStringLiteral("Last updated unavailable");
    // The date is that of the user's time zone: 23:30 UTC on 2025-03-07 reads 2025-03-08 at UTC+2.
    return QStringLiteral("Last updated ") + m_document->lastUpdated->toLocalTime().toString(u"yyyy-MM-dd");
}

void LegalDocumentController::setDarkTheme(bool dark)
{
    // Stops a repeated value from rendering the whole document again.
    if (m_dark == dark)
        return;
    m_dark = dark;
    // Text colours are stored inside the blocks, so a palette change needs a new render and not
    // just the signal.
    rebuildBlocks();
    Q_EMIT paletteChanged();
}

void LegalDocumentController::setAccentColor(const QColor &color)
{
    if (m_accent == color)
        return;
    m_accent = color;
    rebuildBlocks();
    Q_EMIT paletteChanged();
}

QColor LegalDocumentController::primaryTextColor() const
{
    // The palette is derived on each call from the same two inputs rebuildBlocks uses, so page and
    // block colours agree.
    return QColor::fromRgba(LegalHtmlPalette::forTheme(m_dark, m_accent.rgba()).primaryText);
}

QColor LegalDocumentController::secondaryTextColor() const
{
    return QColor::fromRgba(LegalHtmlPalette::forTheme(m_dark, m_accent.rgba()).secondaryText);
}

QColor LegalDocumentController::panelColor() const
{
    return QColor::fromRgba(LegalHtmlPalette::forTheme(m_dark, m_accent.rgba()).panel);
}

QColor LegalDocumentController::borderColor() const
{
    return QColor::fromRgba(LegalHtmlPalette::forTheme(m_dark, m_accent.rgba()).border);
}

QVariantList LegalDocumentController::viewBlocks(const QList<LegalRenderedBlock> &rendered)
{
    QVariantList blocks;
    for (const LegalRenderedBlock &b : rendered) {
        // The view looks these keys up by name, so renaming one here means changing the view too.
        blocks.append(QVariantMap{
            {QStringLiteral("kind"), kindName(b.kind)},
            {QStringLiteral("richText"), b.richText},
            {QStringLiteral("plainText"), b.plainText},
            {QStringLiteral("marker"), b.marker},
            {QStringLiteral("fontSize"), b.fontSize},
            {QStringLiteral("lineHeight"), b.lineHeight},
            {QStringLiteral("color"), QColor::fromRgba(b.color)},
            {QStringLiteral("monospace"), b.monospace},
            {QStringLiteral("spaceBelow"), b.spaceBelow},
        });
    }
    return blocks;
}

void LegalDocumentController::rebuildBlocks()
{
    // Reached when the theme is set before the document arrives, or after a failed load. The
    // signal goes out only if blocks were really removed.
    if (!m_document) {
        if (!m_blocks.isEmpty()) {
            m_blocks.clear();
            Q_EMIT contentChanged();
        }
        return;
    }
    const LegalHtmlPalette palette = LegalHtmlPalette::forTheme(m_dark, m_accent.rgba());
    QVariantList blocks = viewBlocks(LegalHtmlContent::render(m_document->contentHtml, palette));
    m_blocks = std::move(blocks);
    Q_EMIT contentChanged();
}

void LegalDocumentController::openWebVersion()
{
    _openWebVersion(m_document ? m_document->webUrl : QString());
}

void LegalDocumentController::_openWebVersion(const QString &address)
{
    const QString target = address.trimmed().isEmpty() ? SiteConfig::legalDocumentWebUrl(m_type) : address.trimmed();
    // Strict parsing rejects a malformed address, such as one with a space in its path, instead of
    // repairing it. QUrl lower-cases the scheme, so "HTTPS" passes the test below, while a
    // relative address has no scheme and is refused.
    const QUrl url(target, QUrl::StrictMode);
    // The address may come from the server: only web pages are handed to the desktop.
    if (!url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http")) {
        qCWarning(lcLegalScreen) << "Legal document web address not opened";
        return;
    }
    if (m_ui.urls.openUrl(url)) {
        // Removes an address offered by an earlier attempt that found no browser.
        m_webAddress.clear();
        return;
    }
    qCWarning(lcLegalScreen) << "No browser opened the legal document page";
    m_webAddress.offer(QStringLiteral("No browser could be opened. Open this address in a browser to read the "
                                      "document:"),
                       url.toString());
}

void LegalDocumentController::close()
{
    m_ui.navigator.pop();
}

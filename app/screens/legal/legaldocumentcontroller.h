#pragma once

#include "platform/uicontext.h"
#include "web/legaldocumentservice.h"
#include "web/legalhtmlcontent.h"
#include "widgets/copyableaddress.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

// One legal document page: fetches the document once when it opens, lays it out as
// native selectable text, and offers the web page as the way out.
class LegalDocumentController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the screen that opens the document")
    Q_DISABLE_COPY_MOVE(LegalDocumentController)

    Q_PROPERTY(QString type READ type CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY stateChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY stateChanged)
    Q_PROPERTY(QString documentTitle READ documentTitle NOTIFY stateChanged)
    Q_PROPERTY(QString lastUpdatedText READ lastUpdatedText NOTIFY stateChanged)
    Q_PROPERTY(QVariantList blocks READ blocks NOTIFY contentChanged)

    // The view tells the brightness and accent of the theme it shows; the document's
    // colours follow from them.
    Q_PROPERTY(bool darkTheme READ darkTheme WRITE setDarkTheme NOTIFY paletteChanged)
    Q_PROPERTY(QColor accentColor READ accentColor WRITE setAccentColor NOTIFY paletteChanged)
    Q_PROPERTY(QColor primaryTextColor READ primaryTextColor NOTIFY paletteChanged)
    Q_PROPERTY(QColor secondaryTextColor READ secondaryTextColor NOTIFY paletteChanged)
    Q_PROPERTY(QColor panelColor READ panelColor NOTIFY paletteChanged)
    Q_PROPERTY(QColor borderColor READ borderColor NOTIFY paletteChanged)

    Q_PROPERTY(QString failureTitle READ failureTitle CONSTANT)
    Q_PROPERTY(QString failureText READ failureText CONSTANT)
    Q_PROPERTY(QString openWebText READ openWebText CONSTANT)
    // The web page's address to copy when no browser opened it.
    Q_PROPERTY(CopyableAddress *webAddress READ webAddress CONSTANT)

public:
    // Starts the fetch at once.
    LegalDocumentController(UiContext &ui, LegalDocumentService &docs, QString type, QString title,
                            QObject *parent = nullptr);

    [[nodiscard]] QString type() const { return m_type; }
    [[nodiscard]] QString title() const { return m_title; }
    [[nodiscard]] bool loading() const { return !m_finished; }
    [[nodiscard]] bool loaded() const { return m_finished && m_document.has_value(); }
    [[nodiscard]] bool failed() const { return m_finished && !m_document.has_value(); }
    [[nodiscard]] QString documentTitle() const { return m_document ? m_document->title : QString(); }
    // "Last updated 2025-03-07" (local date) or "Last updated unavailable".
    [[nodiscard]] QString lastUpdatedText() const;
    // One map per block: kind ("rule", "pre", "quote", "item", "text"), richText,
    // plainText, marker, fontSize, lineHeight, color, monospace, spaceBelow.
    [[nodiscard]] QVariantList blocks() const { return m_blocks; }
    // The rendered blocks as the view reads them (the keys listed above).
    [[nodiscard]] static QVariantList viewBlocks(const QList<LegalRenderedBlock> &rendered);

    [[nodiscard]] bool darkTheme() const { return m_dark; }
    void setDarkTheme(bool dark);
    [[nodiscard]] QColor accentColor() const { return m_accent; }
    void setAccentColor(const QColor &color);
    [[nodiscard]] QColor primaryTextColor() const;
    [[nodiscard]] QColor secondaryTextColor() const;
    [[nodiscard]] QColor panelColor() const;
    [[nodiscard]] QColor borderColor() const;

    [[nodiscard]] static QString failureTitle() { return QStringLiteral("Could not load document"); }
    [[nodiscard]] static QString failureText()
    {
        return QStringLiteral("Open the web version if the app cannot reach the document source right now.");
    }
    [[nodiscard]] static QString openWebText() { return QStringLiteral("Open Web Version"); }
    [[nodiscard]] CopyableAddress *webAddress() { return &m_webAddress; }

    // The document's own web page when it has one, else the public page for the type.
    Q_INVOKABLE void openWebVersion();
    Q_INVOKABLE void close();

    // An empty address means the public page for this screen's type; only http and
    // https addresses are opened. When no browser opens it, the page shows the
    // address to copy.
    void _openWebVersion(const QString &address);

Q_SIGNALS:
    void stateChanged();
    void contentChanged();
    void paletteChanged();

private:
    QCoro::Task<> _load(QString type);
    void rebuildBlocks();

    UiContext &m_ui;
    LegalDocumentService &m_docs;
    QString m_type;
    QString m_title;
    bool m_finished = false;
    std::optional<LegalDocument> m_document;
    bool m_dark = false;
    QColor m_accent = QColor::fromRgba(0xFF3F51B5);
    QVariantList m_blocks;
    CopyableAddress m_webAddress;
};

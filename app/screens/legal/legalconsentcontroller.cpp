/*
 * Drives a consent gate built from one tick and two readable documents. The tick and a saving flag
 * together decide whether acceptance is possible, and both report through the same signal. Opening
 * a document pushes a freshly built page and leaves both flags alone. Accepting raises the saving
 * flag, announces the agreement, and lowers the flag again if the controller outlived the
 * announcement.
 */
#include "screens/legal/legalconsentcontroller.h"

#include "platform/navigator.h"
#include "screens/legal/legaldocumentcontroller.h"

#include <QPointer>

LegalConsentController::LegalConsentController(UiContext &ui, LegalDocumentService &docs, QObject *parent)
    : QObject(parent)
    , m_ui(ui)
    , m_docs(docs)
{
}

QString LegalConsentController::acceptText() const
{
    return m_saving ? QStringLiteral("Saving...") : QStringLiteral("Agree and Continue");
}

QString LegalConsentController::intro()
{
    return QStringLiteral("Please review Corvantix's Terms of Service and Privacy Policy. You need to agree once on "
                          "this device before using the app.");
}

QString LegalConsentController::agreementText()
{
    return QStringLiteral("I have read and agree to the Terms of Service and Privacy Policy.");
}

void LegalConsentController::setAgreed(bool agreed)
{
    if (m_agreed == agreed)
        return;
    m_agreed = agreed;
    Q_EMIT stateChanged();
}

void LegalConsentController::openTerms()
{
    QCoro::connect(_openDocument(QStringLiteral("terms"), termsTitle()), this, [] {});
}

void LegalConsentController::openPrivacy()
{
    QCoro::connect(_openDocument(QStringLiteral("privacy"), privacyTitle()), this, [] {});
}

QCoro::Task<> LegalConsentController::_openDocument(QString type, QString title)
{
    // The navigator owns the page's controller; the consent state is untouched.
    const Ui::Route route = Ui::Route::LegalDocument;
    QObject *page = new LegalDocumentController(m_ui, m_docs, std::move(type), std::move(title));
    co_await m_ui.navigator.push(route, page);
}

void LegalConsentController::accept()
{
    if (!canAccept())
        return;
    // Raised before accepted() goes out: a second accept() arriving while a handler runs fails
    // canAccept() and emits nothing.
    m_saving = true;
    Q_EMIT stateChanged();

    // A directly connected handler may delete this object during the emit. The guard is a local,
    // so it can still be read when the members cannot.
    QPointer<LegalConsentController> self(this);
    Q_EMIT accepted();
    // The root normally replaces this screen; if it stays (the flag could not be
    // stored), the button works again.
    if (!self)
        return;
    m_saving = false;
    Q_EMIT stateChanged();
}

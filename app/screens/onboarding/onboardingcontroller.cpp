/*
 * Drives the introduction pages and the main button. Moving is a round trip: goToPage only emits
 * pageRequested, and m_currentIndex changes when the view reports back through setCurrentIndex. On
 * the last page the main button runs the completion callback instead, with m_finishing blocking
 * further requests until it ends.
 */
#include "screens/onboarding/onboardingcontroller.h"

#include "platform/logging.h"

#include <QPointer>
#include <QVariantMap>

const QList<OnboardingData> &OnboardingController::defaultPages()
{
    static const QList<OnboardingData> pages{
        {QStringLiteral("Offline-First Security"), QStringLiteral("Use Corvantix without an account"),
         QStringLiteral("Corvantix works offline first, so your 2FA codes stay on this device from the start. "
                        "Sign in only when you want backup and sync across devices."),
         QStringLiteral("shield")},
        {QStringLiteral("Cloud Sync"), QStringLiteral("Backup when you want it"),
         QStringLiteral("Sign in whenever you want end-to-end encrypted backup and sync across your devices, "
                        "without changing how your local vault works."),
         QStringLiteral("cloud-sync")},
        {QStringLiteral("QR Scanner"), QStringLiteral("Quick Setup"),
         QStringLiteral("Quickly add new accounts by scanning QR codes. Fast, secure, and hassle-free setup."),
         QStringLiteral("qr-scan")},
        {QStringLiteral("Get Started"), QStringLiteral("Your vault is ready"),
         QStringLiteral("Add codes now and keep using Corvantix offline, or sign in later when you want "
                        "cross-platform sync."),
         QStringLiteral("rocket")},
    };
    return pages;
}

OnboardingController::OnboardingController(Completion onComplete, QObject *parent)
    : QObject(parent), m_onComplete(std::move(onComplete)), m_pages(defaultPages())
{
}

QVariantList OnboardingController::pages() const
{
    QVariantList list;
    for (qsizetype i = 0; i < m_pages.size(); ++i) {
        const OnboardingData &page = m_pages.at(i);
        // isLast comes from the position, so with four pages only index 3 has it, and reordering
        // needs no flag changes.
        list.append(QVariantMap{{QStringLiteral("title"), page.title},
                                {QStringLiteral("subtitle"), page.subtitle},
                                {QStringLiteral("description"), page.description},
                                {QStringLiteral("icon"), page.icon},
                                {QStringLiteral("isLast"), i == m_pages.size() - 1}});
    }
    return list;
}

QString OnboardingController::primaryText() const
{
    if (m_finishing)
        return QStringLiteral("Starting...");
    return isLastPage() ? QStringLiteral("Start Using Corvantix") : QStringLiteral("Next");
}

void OnboardingController::goToPage(int index)
{
    // The range test lets next and back pass their index unchecked: back on page 0 asks for -1,
    // and next on page 3 asks for 4; both are dropped.
    if (m_finishing || index < 0 || index >= pageCount() || index == m_currentIndex)
        return;
    Q_EMIT pageRequested(index);
}

void OnboardingController::setCurrentIndex(int index)
{
    // Unlike goToPage this does not test m_finishing, so a move already under way can still be
    // recorded.
    if (index < 0 || index >= pageCount() || index == m_currentIndex)
        return;
    m_currentIndex = index;
    Q_EMIT currentIndexChanged();
    // The button text depends on the page too, but has its own notifier.
    Q_EMIT primaryTextChanged();
}

void OnboardingController::handlePrimaryAction()
{
    if (m_finishing)
        return;
    if (isLastPage())
        QCoro::connect(_finishOnboarding(), this, [] {});
    else
        next();
}

QCoro::Task<> OnboardingController::_finishOnboarding()
{
    // Repeats the caller's test because this coroutine is public and can be started directly.
    if (m_finishing)
        co_return;
    QPointer<OnboardingController> self(this);
    setFinishing(true);
    try {
        // Calling an empty std::function would throw, so without a callback the flow simply ends.
        if (m_onComplete)
            co_await m_onComplete();
    } catch (...) {
        // Resetting the flag before rethrowing makes the button usable again, while the awaiting
        // caller still receives the exception.
        if (self)
            setFinishing(false);
        throw;
    }
    // The root usually replaces this screen before we get here.
    if (self)
        setFinishing(false);
}

void OnboardingController::setFinishing(bool finishing)
{
    if (m_finishing == finishing)
        return;
    m_finishing = finishing;
    Q_EMIT finishingChanged();
    // primaryText shows "Starting..." while the flag is set, so it changes along with it.
    Q_EMIT primaryTextChanged();
}

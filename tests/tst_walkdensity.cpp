// The compact list's density and the small window, walked through the real app: at
// each window size every screen shows what it holds inside the window (or within
// reach of its scrolling), and a 720 px window holds fifteen compact rows.
#include "main/appcore.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/hostinfo.h"
#include "platform/randomsource.h"
#include "screens/home/accountlistmodel.h"
#include "services/vaultaccounts.h"
#include "storage/preferencekeys.h"
#include "storage/preferencestore.h"
#include "support/appwalk.h"

#include <QColor>

namespace {

// How far a flickable's content reaches along each axis, in its content item's
// coordinates; an axis it does not scroll reaches its own size only.
QRectF reachOf(const QQuickItem *flickable)
{
    const int direction = flickable->property("flickableDirection").toInt();
    const qreal width = flickable->width();
    const qreal height = flickable->height();
    const qreal contentWidth = flickable->property("contentWidth").toReal();
    const qreal contentHeight = flickable->property("contentHeight").toReal();
    // Qt's AutoFlickDirection (0) and AutoFlickIfNeeded (0xc) scroll where the content is larger.
    const bool automatic = direction == 0 || direction == 0xc;
    const bool across = (direction & 1) || (automatic && contentWidth > width);
    const bool down = (direction & 2) || (automatic && contentHeight > height);
    return {flickable->property("originX").toReal(), flickable->property("originY").toReal(),
            across ? std::max(contentWidth, width) : width, down ? std::max(contentHeight, height) : height};
}

QString describe(const QQuickItem *item)
{
    const QString text = item->property("text").toString().left(40);
    const QString name = item->objectName().isEmpty() ? QStringLiteral("text") : item->objectName();
    return text.isEmpty() ? name : QStringLiteral("%1 \"%2\"").arg(name, text);
}

} // namespace

class TestWalkDensity final : public AppWalk
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void compactListHoldsFifteenRowsIn720();
    void lastSecondsColourTheCountdownNotTheRow();
    void everyScreenFitsTheWindow_data();
    void everyScreenFitsTheWindow();
    void firstStartScreensFitTheWindow_data();
    void firstStartScreensFitTheWindow();

private:
    // The app unlocked on the compact list of twenty accounts (written into the
    // first start's folder while no app holds it).
    void startOnTwentyAccounts();
    // The named items and texts on screen that the user cannot see whole: past the
    // window's edges or past what their scrolling area reaches, drawn past the
    // control they label or their own box, or cut short with an ellipsis. Each as
    // "where: what".
    QStringList outOfView(const QString &where) const;
    void collectOutOfView(QQuickItem *item, QQuickItem *flickable, QQuickItem *control, const QString &where,
                          QStringList &found) const;
    // The screen `name` is shown and fits the window, the items `inWindow` in view
    // as it opens.
    void fits(const char *name, std::initializer_list<const char *> inWindow = {});
    // The screen's opening transition has ended.
    bool settled(QQuickItem *screen) const;
    // Runs the item's action as its keys would, without waiting for a pointer.
    void activate(QQuickItem *item);
    // Escape leaves the screen `name`.
    void leave(const char *name);
    bool m_twentyAccounts = false;
};

void TestWalkDensity::init()
{
    startServices();
}

void TestWalkDensity::cleanup()
{
    stopApp();
}

void TestWalkDensity::startOnTwentyAccounts()
{
    if (!m_twentyAccounts) {
        // The first start's walk clicks where a 1280 x 720 window has its buttons.
        const QSize size = m_windowSize;
        m_windowSize = QSize(1280, 720);
        startUnlocked();
        m_windowSize = size;
        if (QTest::currentTestFailed())
            return;
        m_view.reset();   // the folder is free again
        const SystemClock clock;
        const SystemFolders folders(m_pastTheGates->path());
        const SystemHostInfo host;
        SystemRandomSource random;
        AppCore core(Platform{clock, folders, host, random});
        for (int i = 1; i <= 20; ++i) {
            const QString service = QStringLiteral("Service %1").arg(i);
            const AddAccountResult added = core.accounts().addAccount(NewAccountInput{
                service, QStringLiteral("user%1@example.com").arg(i), service, QStringLiteral("JBSWY3DPEHPK3PXP"), {}});
            QCOMPARE(int(added.status), int(AddAccountResult::Status::Added));
        }
        QVERIFY(core.preferences().setBool(PreferenceKeys::compactList.key(), true));
        m_twentyAccounts = true;
    }
    SETUP_STEP(startUnlocked());
    QTRY_VERIFY(visibleItem("accountRing"));
}

void TestWalkDensity::collectOutOfView(QQuickItem *item, QQuickItem *flickable, QQuickItem *control,
                                       const QString &where, QStringList &found) const
{
    if (!item->isVisible() || item->opacity() <= 0.0)
        return;
    const bool sized = item->width() > 0 && item->height() > 0;
    const bool isText = item->inherits("QQuickText") && !item->property("text").toString().isEmpty();
    if (sized && (isText || !item->objectName().isEmpty())) {
        const QRectF box(0, 0, item->width(), item->height());
        // A pixel of slack for rounding.
        QRectF area;
        QRectF at;
        if (flickable) {
            area = reachOf(flickable);
            at = item->mapRectToItem(flickable->property("contentItem").value<QQuickItem *>(), box);
        } else {
            area = QRectF(0, 0, m_view->width(), m_view->height());
            at = item->mapRectToScene(box);
        }
        if (!area.adjusted(-1, -1, 1, 1).contains(at)) {
            found << QStringLiteral("%1: %2 at (%3, %4, %5 x %6) outside (%7, %8, %9 x %10)")
                         .arg(where, describe(item))
                         .arg(at.x()).arg(at.y()).arg(at.width()).arg(at.height())
                         .arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height());
        }
        if (isText && !item->clip() && item->property("contentWidth").toReal() > item->width() + 1) {
            found << QStringLiteral("%1: %2 is %3 px wide in a box of %4")
                         .arg(where, describe(item))
                         .arg(item->property("contentWidth").toReal())
                         .arg(item->width());
        }
        if (isText && item->property("truncated").toBool())
            found << QStringLiteral("%1: %2 is cut short to %3 px").arg(where, describe(item)).arg(item->width());
        // A text drawn past the control it labels (a button squeezed below its size).
        if (isText && control) {
            const QRectF inControl = item->mapRectToItem(control, box);
            if (!QRectF(0, 0, control->width(), control->height()).adjusted(-1, -1, 1, 1).contains(inControl)) {
                found << QStringLiteral("%1: %2 runs out of %3 (%4 px wide)")
                             .arg(where, describe(item), control->objectName())
                             .arg(control->width());
            }
        }
    }
    QQuickItem *inner = item->inherits("QQuickFlickable") ? item : flickable;
    QQuickItem *innerControl = sized && !item->objectName().isEmpty() ? item : control;
    if (inner == item)
        innerControl = nullptr;   // a scrolling area's texts move past its box
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children)
        collectOutOfView(child, inner, innerControl, where, found);
}

QStringList TestWalkDensity::outOfView(const QString &where) const
{
    QStringList found;
    collectOutOfView(m_view->rootObject(), nullptr, nullptr, where, found);
    return found;
}

void TestWalkDensity::fits(const char *name, std::initializer_list<const char *> inWindow)
{
    QTRY_VERIFY2(visibleItem(name), name);
    QTRY_VERIFY2(settled(visibleItem(name)), name);
    // Until it has laid out.
    QTRY_VERIFY2(outOfView(QLatin1String(name)).isEmpty(), qPrintable(outOfView(QLatin1String(name)).join(u'\n')));
    QQuickItem *screen = visibleItem(name);
    const QRectF window(0, 0, m_view->width(), m_view->height());
    for (const char *key : inWindow) {
        QQuickItem *item = visibleItem(key, screen);
        const QString what = QStringLiteral("%1: %2").arg(QLatin1String(name), QLatin1String(key));
        QVERIFY2(item, qPrintable(what + QStringLiteral(" not shown")));
        const QRectF at = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        // One taller than the window shows from its top.
        const QRectF shown = at.height() > window.height()
                                 ? QRectF(at.x(), at.y(), at.width(), std::max(0.0, window.height() - at.y()))
                                 : at;
        QVERIFY2(window.adjusted(-1, -1, 1, 1).contains(shown),
                 qPrintable(what + QStringLiteral(" needs scrolling to be seen: at (%1, %2, %3 x %4)")
                                       .arg(at.x()).arg(at.y()).arg(at.width()).arg(at.height())));
    }
}

bool TestWalkDensity::settled(QQuickItem *screen) const
{
    if (!screen)
        return false;
    // Pages slide and fade in, dialogs fade and grow: the screen is fully opaque, at
    // its own scale, and the page stack has no transition running.
    for (const QQuickItem *at = screen; at; at = at->parentItem()) {
        if (at->opacity() < 1.0 || at->scale() != 1.0)
            return false;
    }
    QList<QQuickItem *> pending{screen};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        if (item->scale() != 1.0)
            return false;
        pending.append(item->childItems());
    }
    QObject *stack = m_view->rootObject()->findChild<QObject *>(QStringLiteral("pageStack"));
    for (QQuickItem *child : stack ? qobject_cast<QQuickItem *>(stack)->childItems() : QList<QQuickItem *>()) {
        if (child->property("busy").toBool())
            return false;
    }
    return true;
}

void TestWalkDensity::activate(QQuickItem *item)
{
    QVERIFY(item);
    if (item->metaObject()->indexOfMethod("activate()") >= 0) {
        QVERIFY(QMetaObject::invokeMethod(item, "activate"));
        return;
    }
    item->forceActiveFocus();   // scrolled into view, as Tab would
    QTest::keyClick(m_view.get(), Qt::Key_Space);
}

void TestWalkDensity::leave(const char *name)
{
    QTest::keyClick(m_view.get(), Qt::Key_Escape);
    QTRY_VERIFY2(!visibleItem(name), name);
}

void TestWalkDensity::compactListHoldsFifteenRowsIn720()
{
    SETUP_STEP(startOnTwentyAccounts());
    QQuickItem *list = visibleItem("accountList");
    QVERIFY(list);
    QTRY_VERIFY(!list->property("moving").toBool());

    // The rows wholly inside the list's window, and their pointer targets.
    int whole = 0;
    for (QQuickItem *row : list->property("contentItem").value<QQuickItem *>()->childItems()) {
        if (!row->isVisible() || !row->objectName().startsWith(QLatin1String("accountRow_")))
            continue;
        const QRectF at = row->mapRectToItem(list, QRectF(0, 0, row->width(), row->height()));
        if (at.top() >= 0 && at.bottom() <= list->height())
            ++whole;
        for (const char *target : {"moreButton", "codeCopyArea"}) {
            QQuickItem *item = visibleItem(target, row);
            QVERIFY2(item, target);
            QVERIFY2(item->width() >= 24 && item->height() >= 24, target);
        }
    }
    QVERIFY2(whole >= 15, qPrintable(QStringLiteral("%1 whole rows").arg(whole)));

    // Page Down moves about the page just seen: to one of its last two rows.
    QTRY_VERIFY(holdsFocus(list));
    pressKey(Qt::Key_PageDown);
    QTRY_COMPARE(selectedEntries().size(), 1);
    const int selected = selectedEntries().constFirst();
    QVERIFY2(selected >= whole - 2 && selected <= whole - 1, qPrintable(QString::number(selected)));
}

void TestWalkDensity::lastSecondsColourTheCountdownNotTheRow()
{
    SETUP_STEP(startOnTwentyAccounts());
    QQuickItem *row = nullptr;
    QList<QQuickItem *> pending{visibleItem("accountList")};
    while (!row && !pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        if (item->isVisible() && item->objectName().startsWith(QLatin1String("accountRow_")))
            row = item;
        pending.append(item->childItems());
    }
    QVERIFY(row);
    auto *countdown = row->property("countdown").value<PeriodCountdown *>();
    QVERIFY(countdown);
    QQuickItem *frame = visibleItem("rowFrame", row);
    QQuickItem *code = visibleItem("accountCode", row);
    QQuickItem *ring = visibleItem("accountRing", row);
    QVERIFY(frame && code && ring);

    // Every account shares the period's countdown, so all rows reach their last
    // seconds together; only the code and the ring say so, the frame stays calm.
    // The clock's next tick moves the countdown back; nothing runs before the checks.
    const auto frameColour = [frame] {
        return frame->property("border").value<QObject *>()->property("color").value<QColor>();
    };
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 stepStart = now - now % 30;
    countdown->moveTo(stepStart + 15);
    QVERIFY(!row->property("alert").toBool());
    const QColor calmFrame = frameColour();
    const QColor calmCode = code->property("color").value<QColor>();
    countdown->moveTo(stepStart + 27);
    QVERIFY(countdown->alert());
    QVERIFY(row->property("alert").toBool());
    QVERIFY(ring->property("alert").toBool());
    QVERIFY(code->property("color").value<QColor>() != calmCode);
    QCOMPARE(frameColour(), calmFrame);
}

void TestWalkDensity::everyScreenFitsTheWindow_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("800 x 600") << QSize(800, 600);
    QTest::newRow("400 x 480") << QSize(400, 480);
}

void TestWalkDensity::everyScreenFitsTheWindow()
{
    QFETCH(QSize, size);
    m_windowSize = size;
    SETUP_STEP(startOnTwentyAccounts());
    QCOMPARE(m_view->size(), size);
    SETUP_STEP(fits("homePage", {"searchField", "accountList", "settingsButton", "notificationsButton"}));

    // The add page, by the button this width shows.
    QQuickItem *add = visibleItem("addButton");
    SETUP_STEP(activate(add ? add : visibleItem("addIconButton")));
    SETUP_STEP(fits("addAccountPage", {"backButton", "fromImageButton", "serviceField"}));
    SETUP_STEP(leave("addAccountPage"));

    // Settings, a legal document, then the login page and its code step.
    SETUP_STEP(activate(visibleItem("settingsButton")));
    SETUP_STEP(fits("settingsPage", {"backButton", "profileCard"}));
    SETUP_STEP(activate(visibleItem("privacyPolicyRow")));
    SETUP_STEP(fits("legalDocumentPage", {"backButton"}));
    SETUP_STEP(leave("legalDocumentPage"));
    m_service->addNotification({"", "alice", "sign_in", "New sign-in", "From a laptop", "", "", false,
                                QDateTime::currentMSecsSinceEpoch(), {}});
    SETUP_STEP(activate(visibleItem("sessionButton")));
    SETUP_STEP(fits("loginPage", {"loginCard", "loginHeading", "usernameField", "passwordField"}));
    QQuickItem *login = visibleItem("loginPage");
    visibleItem("usernameField", login)->setProperty("text", QStringLiteral("alice"));
    visibleItem("passwordField", login)->setProperty("text", QStringLiteral("Correct-Horse-9"));
    SETUP_STEP(activate(visibleItem("mainButton", login)));
    QTRY_VERIFY_WITH_TIMEOUT(visibleItem("codeField", login), 10'000);
    SETUP_STEP(fits("loginPage", {"loginCard", "loginHeading", "codeField"}));
    visibleItem("codeField", login)->setProperty("text", QStringLiteral("246810"));
    SETUP_STEP(activate(visibleItem("verifyButton", login)));
    QTRY_VERIFY_WITH_TIMEOUT(!visibleItem("loginPage"), 10'000);

    // The pages of a signed-in account.
    SETUP_STEP(activate(visibleItem("activeDevicesRow")));
    QTRY_VERIFY(visibleItem("deviceSessionsPage"));
    SETUP_STEP(fits("deviceSessionsPage", {"backButton", "deviceSessionsList"}));
    SETUP_STEP(leave("deviceSessionsPage"));
    SETUP_STEP(activate(visibleItem("notificationsRow")));
    QTRY_VERIFY(visibleItem("notificationCard"));
    SETUP_STEP(fits("notificationsPage", {"backButton", "clearButton", "markAllReadButton", "notificationCard"}));
    SETUP_STEP(leave("notificationsPage"));
    SETUP_STEP(activate(visibleItem("accountRow")));
    QTRY_VERIFY(visibleItem("editBioButton"));
    SETUP_STEP(fits("profilePage", {"backButton", "profileUserName"}));
    SETUP_STEP(leave("profilePage"));
    SETUP_STEP(leave("settingsPage"));

    // The lock screen and its PIN dialog.
    pressKey(Qt::Key_L, Qt::ControlModifier);
    SETUP_STEP(fits("lockScreen", {"unlockButton", "usePinButton"}));
    SETUP_STEP(activate(visibleItem("unlockButton", visibleItem("lockScreen"))));
    SETUP_STEP(fits("enterPinDialog", {"pinField", "cancelButton", "unlockButton"}));
}

void TestWalkDensity::firstStartScreensFitTheWindow_data()
{
    everyScreenFitsTheWindow_data();
}

void TestWalkDensity::firstStartScreensFitTheWindow()
{
    QFETCH(QSize, size);
    m_windowSize = size;
    SETUP_STEP(startFresh());
    QTRY_VERIFY_WITH_TIMEOUT(visibleItem("legalConsentScreen"), 10'000);
    QTRY_COMPARE(visibleItem("launchScreen"), nullptr);
    SETUP_STEP(fits("legalConsentScreen", {"consentCard", "termsButton", "privacyButton", "agreeCheckBox"}));
    QQuickItem *consent = visibleItem("legalConsentScreen");
    SETUP_STEP(activate(visibleItem("agreeCheckBox", consent)));
    QTRY_VERIFY(visibleItem("acceptButton", consent)->isEnabled());
    SETUP_STEP(activate(visibleItem("acceptButton", consent)));

    SETUP_STEP(fits("onboardingScreen", {"onboardingSkip", "onboardingPrimary"}));
    QQuickItem *onboarding = visibleItem("onboardingScreen");
    QVERIFY(onboarding);
    SETUP_STEP(activate(visibleItem("onboardingSkip", onboarding)));
    QTRY_COMPARE(visibleItem("onboardingPrimary", onboarding)->property("text").toString(),
                 QStringLiteral("Start Using Corvantix"));
    SETUP_STEP(fits("onboardingScreen", {"onboardingPrimary"}));
    SETUP_STEP(activate(visibleItem("onboardingPrimary", onboarding)));

    SETUP_STEP(fits("lockIntroDialog", {"continueButton"}));
    SETUP_STEP(activate(visibleItem("continueButton", visibleItem("lockIntroDialog"))));
    SETUP_STEP(fits("createPinDialog", {"pinField", "confirmField", "savePinButton"}));
}

QTEST_MAIN(TestWalkDensity)
#include "tst_walkdensity.moc"

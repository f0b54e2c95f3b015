// Smoke test of the real app entry under the offscreen platform: every view loads
// through the composition root and its main action reaches its controller. Each
// function starts the app on a data folder of its own (and its own fake services),
// so it runs alone and a failure stays in it.
#include "fakes/fakeaccountservice.h"
#include "fakes/fakewebsite.h"
#include "main/appentry.h"
#include "main/qmldialoghost.h"
#include "main/qmlfilepicker.h"
#include "main/qmlnavigator.h"
#include "platform/routes.h"
#include "support/flowwait.h"

#include <QCoro/QCoroTask>
#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMetaEnum>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Runs a step that checks what it does; the test function stops when the step failed.
#define SETUP_STEP(...)                       \
    do {                                      \
        __VA_ARGS__;                          \
        if (QTest::currentTestFailed())       \
            return;                           \
    } while (false)

class TestQml final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void firstStartWalksTheGates();
    void launchThenEmptyHome();
    void addAccountThroughItsPage();
    void editDialogRenamesTheAccount();
    void showQrPageOpensAndCloses();
    void keyboardOnTheHomeScreen();
    void compactListCopiesOnClick();
    void ctrlLLocks();
    void settingsAndAccentSheetLeaveWithEscape();
    void signInFromSettingsThenEveryAccountPage();
    void headerOpensProfileAndNotifications();
    void settingsImportDialogs();
    void settingsToolsUpdatesAndRating();
    void everyRouteAndDialogKindOpens();
    void unknownRouteAndDialogKindEndTheirAwait();
    void filePickerSettlesWithLocalPathsOnly();
    void filePickerDialogCancelGivesNothing();

private:
    // The app on a new, empty data folder: the first start.
    void startFresh();
    // The app on a copy of the data folder a finished first start leaves (consent,
    // onboarding, the PIN 2468), unlocked on the home screen. The first call makes
    // that folder by walking the gates once.
    void startUnlocked();
    void startOn(const QString &dataDir);
    // From the legal consent through the forced PIN to the lock screen, then unlocked.
    void walkTheGates();
    // Adds an account through the add page, back on the home screen.
    void addAccount(const QString &service, const QString &secret);
    // Signs alice in from the settings page, which stays open.
    void signInFromSettings();
    // The item with that objectName that is on screen, or null.
    QQuickItem *visibleItem(const char *name, QQuickItem *under = nullptr) const;
    void click(QQuickItem *item);
    // Runs the item's own action (rows and buttons below the fold have one), else clicks it.
    void press(QQuickItem *item);
    void pressEscape();
    void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = {});
    // From the lock screen through the PIN dialog, with the walk's PIN.
    void unlockWithPin();
    void typeText(const char *text);
    // Whether the keyboard focus is on `item` or inside it.
    bool holdsFocus(const QQuickItem *item) const;
    // The account entries (cards or rows) on screen whose "selected" is set, by index.
    QList<int> selectedEntries() const;
    // The code the entry at `index` shows, without its grouping spaces.
    QString codeAt(int index) const;
    // Opens the page or dialog `name` by pressing `opener` and checks Escape closes it.
    void opensAndLeavesWithEscape(QQuickItem *opener, const char *name);
    // The shown text of the item `name` under `under`.
    QString textOf(const char *name, QQuickItem *under) const;
    // Chooses `path` in the import dialog `dialog` through the window's file picker,
    // which must be asked with the confirm label `acceptLabel` and no filter.
    void chooseInPicker(QQuickItem *dialog, const QString &path, const QString &acceptLabel);

    // The state a first start leaves, made on first use and copied by startUnlocked();
    // a walk that failed leaves none, so the next function walks again from nothing.
    std::unique_ptr<QTemporaryDir> m_pastTheGates;
    std::unique_ptr<QTemporaryDir> m_dir;
    // The account service the app signs in to, on loopback.
    std::unique_ptr<FakeAccountService> m_service;
    // The maker's web site: updates, release notes and ratings.
    std::unique_ptr<FakeWebsite> m_site;
    std::unique_ptr<QQuickView> m_view;
};

QQuickItem *TestQml::visibleItem(const char *name, QQuickItem *under) const
{
    // Pages and dialogs are created by the views, so walk the visual tree rather
    // than QObject children.
    QList<QQuickItem *> pending{under ? under : m_view->rootObject()};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        if (!item->isVisible())
            continue;
        if (item->objectName() == QLatin1String(name) && item->width() > 0)
            return item;
        pending.append(item->childItems());
    }
    return nullptr;
}

void TestQml::click(QQuickItem *item)
{
    QVERIFY(item);
    QTest::qWait(400);   // let page and dialog transitions end, so the item stands still
    const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, centre);
}

void TestQml::press(QQuickItem *item)
{
    QVERIFY(item);
    QTest::qWait(400);
    if (item->metaObject()->indexOfMethod("activate()") >= 0)
        QVERIFY(QMetaObject::invokeMethod(item, "activate"));
    else
        click(item);
}

void TestQml::pressEscape()
{
    QTest::qWait(400);
    QTest::keyClick(m_view.get(), Qt::Key_Escape);
}

void TestQml::unlockWithPin()
{
    QQuickItem *lock = nullptr;
    QTRY_VERIFY((lock = visibleItem("lockScreen")));
    click(visibleItem("unlockButton", lock));
    QQuickItem *enter = nullptr;
    QTRY_VERIFY((enter = visibleItem("enterPinDialog")));
    visibleItem("pinField", enter)->setProperty("text", QStringLiteral("2468"));
    click(visibleItem("unlockButton", enter));
    QTRY_VERIFY(!visibleItem("lockScreen"));
}

void TestQml::pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(m_view.get(), key, modifiers);
}

void TestQml::typeText(const char *text)
{
    for (const char *c = text; *c; ++c)
        QTest::keyClick(m_view.get(), *c);
}

bool TestQml::holdsFocus(const QQuickItem *item) const
{
    for (const QQuickItem *at = m_view->activeFocusItem(); at; at = at->parentItem()) {
        if (at == item)
            return true;
    }
    return false;
}

QList<int> TestQml::selectedEntries() const
{
    QList<int> selected;
    QList<QQuickItem *> pending{visibleItem("accountList")};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        if (!item)
            continue;
        if (item->objectName().startsWith(QLatin1String("account")) && item->property("selected").toBool()
            && item->isVisible())
            selected.append(item->property("index").toInt());
        pending.append(item->childItems());
    }
    return selected;
}

QString TestQml::codeAt(int index) const
{
    QList<QQuickItem *> pending{visibleItem("accountList")};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        if (item->property("index").isValid() && item->property("index").toInt() == index
            && item->property("accountId").isValid())
            return visibleItem("accountCode", item)->property("text").toString().remove(QLatin1Char(' '));
        pending.append(item->childItems());
    }
    return {};
}

void TestQml::opensAndLeavesWithEscape(QQuickItem *opener, const char *name)
{
    press(opener);
    QTRY_VERIFY2(visibleItem(name), name);
    pressEscape();
    QTRY_VERIFY2(!visibleItem(name), name);
}

QString TestQml::textOf(const char *name, QQuickItem *under) const
{
    QQuickItem *item = visibleItem(name, under);
    return item ? item->property("text").toString() : QStringLiteral("<%1 not shown>").arg(QLatin1String(name));
}

void TestQml::chooseInPicker(QQuickItem *dialog, const QString &path, const QString &acceptLabel)
{
    auto *picker = m_view->rootObject()->property("filePicker").value<QmlFilePicker *>();
    QVERIFY(picker);
    QObject *layer = m_view->rootObject()->findChild<QObject *>(QStringLiteral("filePickerLayer"));
    QVERIFY(layer);
    auto *fileDialog = layer->property("dialog").value<QObject *>();
    QVERIFY(fileDialog);
    QSignalSpy requested(picker, &QmlFilePicker::requested);
    press(visibleItem("chooseFileButton", dialog));
    QTRY_COMPARE(requested.size(), 1);
    QCOMPARE(requested.last().at(3).toString(), acceptLabel);
    QVERIFY(requested.last().at(2).toStringList().isEmpty());
    QVERIFY(!requested.last().at(4).toBool());
    QTRY_VERIFY(fileDialog->property("visible").toBool());
    QCOMPARE(fileDialog->property("acceptLabel").toString(), acceptLabel);
    QVERIFY(fileDialog->property("nameFilters").toStringList().isEmpty());
    picker->settle(requested.last().at(0).toInt(), QUrl::fromLocalFile(path));
    QTRY_VERIFY(!fileDialog->property("visible").toBool());
}

void TestQml::init()
{
    m_service = std::make_unique<FakeAccountService>();
    m_site = std::make_unique<FakeWebsite>();
    qputenv("CORVANTIX_ACCOUNT_API_BASE", m_service->apiBase().toUtf8());
    qputenv("CORVANTIX_SITE_BASE", m_site->baseUrl().toUtf8());
    m_service->setFixedCode(QStringLiteral("246810"));
    m_service->addUser(QStringLiteral("alice"), QStringLiteral("alice@example.org"), QStringLiteral("Correct-Horse-9"));
}

void TestQml::cleanup()
{
    m_view.reset();   // the app ends with its view, before its folder and services
    m_dir.reset();
    m_site.reset();
    m_service.reset();
}

void TestQml::startOn(const QString &dataDir)
{
    m_view = std::make_unique<QQuickView>();
    m_view->setResizeMode(QQuickView::SizeRootObjectToView);   // as the runner sets it
    m_view->resize(1280, 720);
    const QStringList arguments{QStringLiteral("--data-dir"), dataDir};
    QVERIFY(corvantix_app_main(m_view.get(), &arguments));
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
}

void TestQml::startFresh()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    startOn(m_dir->path());
}

void TestQml::startUnlocked()
{
    if (!m_pastTheGates) {
        auto made = std::make_unique<QTemporaryDir>();
        QVERIFY(made->isValid());
        SETUP_STEP(startOn(made->path()));
        SETUP_STEP(walkTheGates());
        m_view.reset();   // the app ends and leaves its folder closed
        m_pastTheGates = std::move(made);
    }
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    const QDir from(m_pastTheGates->path());
    QDirIterator files(from.path(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        const QString copy = m_dir->filePath(from.relativeFilePath(file));
        QVERIFY(QDir().mkpath(QFileInfo(copy).path()));
        QVERIFY2(QFile::copy(file, copy), qPrintable(file));
    }
    SETUP_STEP(startOn(m_dir->path()));
    SETUP_STEP(unlockWithPin());
    QTRY_VERIFY_WITH_TIMEOUT(visibleItem("homePage"), 10'000);
}

void TestQml::addAccount(const QString &service, const QString &secret)
{
    click(visibleItem("addButton"));
    QQuickItem *page = nullptr;
    QTRY_VERIFY((page = visibleItem("addAccountPage")));
    auto *controller = page->property("controller").value<QObject *>();
    QVERIFY(controller);
    controller->setProperty("service", service);
    controller->setProperty("secret", secret);
    click(visibleItem("addButton", page));
    QTRY_VERIFY(!visibleItem("addAccountPage"));
    QTRY_VERIFY(visibleItem("accountTitle"));
}

void TestQml::signInFromSettings()
{
    click(visibleItem("settingsButton"));
    QQuickItem *settings = nullptr;
    QTRY_VERIFY((settings = visibleItem("settingsPage")));
    QQuickItem *sessionButton = visibleItem("sessionButton", settings);
    QVERIFY(sessionButton);
    sessionButton->forceActiveFocus();
    QTest::keyClick(m_view.get(), Qt::Key_Space);

    // The login page, its e-mailed code, then back on the settings page.
    QQuickItem *login = nullptr;
    QTRY_VERIFY((login = visibleItem("loginPage")));
    visibleItem("usernameField", login)->setProperty("text", QStringLiteral("alice"));
    visibleItem("passwordField", login)->setProperty("text", QStringLiteral("Correct-Horse-9"));
    press(visibleItem("mainButton", login));
    QQuickItem *code = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((code = visibleItem("codeField", login)), 10'000);
    code->setProperty("text", QStringLiteral("246810"));
    press(visibleItem("verifyButton", login));
    QTRY_VERIFY_WITH_TIMEOUT(!visibleItem("loginPage"), 10'000);
    QTRY_VERIFY((settings = visibleItem("settingsPage")));
    QTRY_COMPARE(visibleItem("profilePill", settings)->property("text").toString(), QStringLiteral("Synced"));
}

void TestQml::walkTheGates()

{
    // A fresh install: consent, onboarding, the lock explanation and a forced PIN
    // (no system verification here), then the lock screen and the PIN.
    QQuickItem *consent = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((consent = visibleItem("legalConsentScreen")), 10'000);
    QTRY_COMPARE(visibleItem("launchScreen"), nullptr);
    QVERIFY(!visibleItem("acceptButton", consent)->isEnabled());
    click(visibleItem("agreeCheckBox", consent));
    QTRY_VERIFY(visibleItem("acceptButton", consent)->isEnabled());
    click(visibleItem("acceptButton", consent));

    QQuickItem *onboarding = nullptr;
    QTRY_VERIFY((onboarding = visibleItem("onboardingScreen")));
    click(visibleItem("onboardingSkip", onboarding));
    QTRY_COMPARE(visibleItem("onboardingPrimary", onboarding)->property("text").toString(),
                 QStringLiteral("Start Using Corvantix"));
    click(visibleItem("onboardingPrimary", onboarding));

    QQuickItem *intro = nullptr;
    QTRY_VERIFY((intro = visibleItem("lockIntroDialog")));
    click(visibleItem("continueButton", intro));
    QQuickItem *create = nullptr;
    QTRY_VERIFY((create = visibleItem("createPinDialog")));
    visibleItem("pinField", create)->setProperty("text", QStringLiteral("2468"));
    visibleItem("confirmField", create)->setProperty("text", QStringLiteral("2468"));
    click(visibleItem("savePinButton", create));
    QTRY_VERIFY(!visibleItem("createPinDialog"));

    QTRY_VERIFY(visibleItem("lockScreen"));
    QVERIFY(!visibleItem("homePage"));
    unlockWithPin();
}

void TestQml::firstStartWalksTheGates()
{
    SETUP_STEP(startFresh());
    walkTheGates();
}

void TestQml::launchThenEmptyHome()
{
    SETUP_STEP(startUnlocked());
    QTRY_VERIFY_WITH_TIMEOUT(visibleItem("homePage"), 10'000);
    QTRY_VERIFY(visibleItem("emptyState"));
    QTRY_COMPARE(visibleItem("launchScreen"), nullptr);
}

void TestQml::addAccountThroughItsPage()
{
    SETUP_STEP(startUnlocked());
    // The code settings fold out, and Escape still leaves the page.
    click(visibleItem("addButton"));
    QQuickItem *page = nullptr;
    QTRY_VERIFY((page = visibleItem("addAccountPage")));
    QVERIFY(!visibleItem("advancedSection", page));
    press(visibleItem("advancedToggle", page));
    QTRY_VERIFY(visibleItem("advancedSection", page));
    pressEscape();
    QTRY_VERIFY(!visibleItem("addAccountPage"));

    click(visibleItem("addButton"));
    QTRY_VERIFY((page = visibleItem("addAccountPage")));
    auto *controller = page->property("controller").value<QObject *>();
    QVERIFY(controller);

    // Pressing Add on an empty form shows the Required lines and stays.
    click(visibleItem("addButton", page));
    QTRY_COMPARE(controller->property("serviceError").toString(), QStringLiteral("Required"));

    controller->setProperty("service", QStringLiteral("GitHub"));
    controller->setProperty("secret", QStringLiteral("jbsw y3dp ehpk 3pxp"));
    click(visibleItem("addButton", page));
    QTRY_VERIFY(!visibleItem("addAccountPage"));
    QTRY_VERIFY(visibleItem("accountTitle"));
    QCOMPARE(visibleItem("accountTitle")->property("text").toString(), QStringLiteral("GitHub"));
    QTRY_VERIFY(visibleItem("accountCode")->property("text").toString().contains(QRegularExpression("^\\d{3} \\d{3}$")));
}

void TestQml::editDialogRenamesTheAccount()
{
    SETUP_STEP(startUnlocked());
    SETUP_STEP(addAccount(QStringLiteral("GitHub"), QStringLiteral("jbsw y3dp ehpk 3pxp")));
    click(visibleItem("editButton"));
    QQuickItem *dialog = nullptr;
    QTRY_VERIFY((dialog = visibleItem("textInputDialog")));
    QQuickItem *input = visibleItem("textInput", dialog);
    QVERIFY(input);
    input->setProperty("text", QStringLiteral("GitHub Work"));
    click(visibleItem("confirmButton", dialog));
    QTRY_VERIFY(!visibleItem("textInputDialog"));
    QTRY_COMPARE(visibleItem("accountTitle")->property("text").toString(), QStringLiteral("GitHub Work"));
}

void TestQml::showQrPageOpensAndCloses()
{
    SETUP_STEP(startUnlocked());
    SETUP_STEP(addAccount(QStringLiteral("GitHub"), QStringLiteral("jbsw y3dp ehpk 3pxp")));
    click(visibleItem("qrButton"));
    QQuickItem *page = nullptr;
    QTRY_VERIFY((page = visibleItem("showQrPage")));
    QVERIFY(visibleItem("qrTile", page));
    click(visibleItem("backButton", page));
    QTRY_VERIFY(!visibleItem("showQrPage"));
    QVERIFY(visibleItem("homePage"));
}

void TestQml::keyboardOnTheHomeScreen()
{
    SETUP_STEP(startUnlocked());
    SETUP_STEP(addAccount(QStringLiteral("GitHub"), QStringLiteral("jbsw y3dp ehpk 3pxp")));
    // Back on the home screen the list has the keyboard (no caret blinking there).
    QTRY_VERIFY(holdsFocus(visibleItem("accountList")));

    // Ctrl+N: the add page, its first field focused and typed into; the Required
    // line goes as the field fills.
    pressKey(Qt::Key_N, Qt::ControlModifier);
    QQuickItem *page = nullptr;
    QTRY_VERIFY((page = visibleItem("addAccountPage")));
    QTRY_VERIFY(holdsFocus(visibleItem("serviceField", page)));
    auto *add = page->property("controller").value<QObject *>();
    QMetaObject::invokeMethod(add, "save");
    QTRY_COMPARE(visibleItem("serviceField", page)->property("errorText").toString(), QStringLiteral("Required"));
    typeText("Mail");
    QTRY_COMPARE(add->property("service").toString(), QStringLiteral("Mail"));
    QCOMPARE(visibleItem("serviceField", page)->property("errorText").toString(), QString());
    add->setProperty("secret", QStringLiteral("GEZDGNBVGY3TQOJQ"));
    press(visibleItem("addButton", page));
    QTRY_VERIFY(!visibleItem("addAccountPage"));
    QTRY_VERIFY(holdsFocus(visibleItem("accountList")));

    // Typing searches; a search without hits says so; Escape clears it.
    typeText("zzz");
    QTRY_VERIFY(holdsFocus(visibleItem("searchField")));
    QTRY_COMPARE(visibleItem("emptyTitle")->property("text").toString(), QStringLiteral("No accounts match your search"));
    QVERIFY(visibleItem("clearSearchButton"));
    pressEscape();
    QTRY_VERIFY(visibleItem("accountList"));
    QCOMPARE(visibleItem("searchField")->property("text").toString(), QString());

    // Enter with nothing selected copies the top match; the arrows select, stopping
    // at the ends; Enter and Ctrl+C copy the selected one.
    QClipboard *clipboard = QGuiApplication::clipboard();
    QTRY_VERIFY(!codeAt(1).isEmpty());
    pressKey(Qt::Key_Return);
    QTRY_COMPARE(clipboard->text(), codeAt(0));
    QCOMPARE(selectedEntries(), QList<int>());
    pressKey(Qt::Key_Down);
    pressKey(Qt::Key_Down);
    pressKey(Qt::Key_Down);
    QTRY_COMPARE(selectedEntries(), QList<int>{1});
    clipboard->clear();
    pressKey(Qt::Key_C, Qt::ControlModifier);
    QTRY_COMPARE(clipboard->text(), codeAt(1));
    pressKey(Qt::Key_Up);
    pressKey(Qt::Key_Up);
    QTRY_COMPARE(selectedEntries(), QList<int>{0});
    clipboard->clear();
    pressKey(Qt::Key_Enter);
    QTRY_COMPARE(clipboard->text(), codeAt(0));

    // The menu key opens the selected account's actions; Escape closes them.
    auto *menu = visibleItem("homePage")->findChild<QObject *>(QStringLiteral("accountMenu"));
    QVERIFY(menu);
    pressKey(Qt::Key_Menu);
    QTRY_VERIFY(menu->property("opened").toBool());
    pressEscape();
    QTRY_VERIFY(!menu->property("opened").toBool());
    QTRY_VERIFY(holdsFocus(visibleItem("homePage")));   // the keys work on after it

    // Escape leaves a page without a handler of its own, and a dialog opened with
    // the mouse; Tab goes round the dialog's controls and never leaves it.
    opensAndLeavesWithEscape(visibleItem("qrButton"), "showQrPage");
    click(visibleItem("editButton"));
    QQuickItem *dialog = nullptr;
    QTRY_VERIFY((dialog = visibleItem("textInputDialog")));
    QTRY_VERIFY(holdsFocus(dialog));
    for (int i = 0; i < 6; ++i) {
        pressKey(Qt::Key_Tab);
        QVERIFY2(holdsFocus(dialog), qPrintable(QString::number(i)));
    }
    pressKey(Qt::Key_Backtab);
    QVERIFY(holdsFocus(dialog));
    pressEscape();
    QTRY_VERIFY(!visibleItem("textInputDialog"));
    QTRY_VERIFY(holdsFocus(visibleItem("homePage")));
}

void TestQml::compactListCopiesOnClick()
{
    SETUP_STEP(startUnlocked());
    SETUP_STEP(addAccount(QStringLiteral("GitHub"), QStringLiteral("jbsw y3dp ehpk 3pxp")));
    click(visibleItem("settingsButton"));
    QQuickItem *settings = nullptr;
    QTRY_VERIFY((settings = visibleItem("settingsPage")));
    press(visibleItem("compactListRow", settings));
    pressEscape();
    QTRY_VERIFY(!visibleItem("settingsPage"));

    // One line per account; a click on the code copies it.
    QTRY_VERIFY(visibleItem("accountRing"));
    QVERIFY(!visibleItem("copyButton"));
    QGuiApplication::clipboard()->clear();
    click(visibleItem("codeCopyArea"));
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), codeAt(0));

    click(visibleItem("settingsButton"));
    QTRY_VERIFY((settings = visibleItem("settingsPage")));
    press(visibleItem("compactListRow", settings));
    pressEscape();
    QTRY_VERIFY(visibleItem("copyButton"));
}

void TestQml::ctrlLLocks()
{
    SETUP_STEP(startUnlocked());
    SETUP_STEP(addAccount(QStringLiteral("GitHub"), QStringLiteral("jbsw y3dp ehpk 3pxp")));
    pressKey(Qt::Key_L, Qt::ControlModifier);
    QTRY_VERIFY(visibleItem("lockScreen"));
    unlockWithPin();
    QTRY_VERIFY(visibleItem("homePage"));
    // The unlocked list has the keyboard again, not the gone lock screen.
    QTRY_VERIFY(holdsFocus(visibleItem("accountList")));
}

void TestQml::settingsAndAccentSheetLeaveWithEscape()
{
    SETUP_STEP(startUnlocked());
    click(visibleItem("settingsButton"));
    QQuickItem *settings = nullptr;
    QTRY_VERIFY((settings = visibleItem("settingsPage")));
    QCOMPARE(visibleItem("profileTitle", settings)->property("text").toString(), QStringLiteral("Offline vault"));
    opensAndLeavesWithEscape(visibleItem("accentColorRow", settings), "accentPickerSheet");
    QVERIFY(visibleItem("settingsPage"));
    pressEscape();
    QTRY_VERIFY(!visibleItem("settingsPage"));
    QVERIFY(visibleItem("homePage"));
}

void TestQml::signInFromSettingsThenEveryAccountPage()
{
    SETUP_STEP(startUnlocked());
    m_service->addNotification({"", "alice", "sign_in", "New sign-in", "From a laptop", "", "", false,
                                QDateTime::currentMSecsSinceEpoch(), {}});
    SETUP_STEP(signInFromSettings());
    QQuickItem *settings = visibleItem("settingsPage");

    // Devices, with the primary-device password dialog: this device signed in first,
    // so it is the primary one and may hand the role to a later one.
    m_service->createSession(QStringLiteral("alice"), QStringLiteral("1718000000999"), QStringLiteral("Laptop"));
    press(visibleItem("activeDevicesRow", settings));
    QQuickItem *devices = nullptr;
    QTRY_VERIFY((devices = visibleItem("deviceSessionsPage")));
    QTRY_VERIFY(visibleItem("makePrimaryButton", devices));
    opensAndLeavesWithEscape(visibleItem("makePrimaryButton", devices), "accountPasswordDialog");
    pressEscape();
    QTRY_VERIFY(!visibleItem("deviceSessionsPage"));

    // Notifications, an entry's detail and the clear dialog.
    press(visibleItem("notificationsRow", settings));
    QQuickItem *feed = nullptr;
    QTRY_VERIFY((feed = visibleItem("notificationsPage")));
    QTRY_VERIFY(visibleItem("notificationCard", feed));
    opensAndLeavesWithEscape(visibleItem("notificationCard", feed), "notificationDetailPage");
    QTRY_VERIFY((feed = visibleItem("notificationsPage")));
    opensAndLeavesWithEscape(visibleItem("clearButton", feed), "clearNotificationsDialog");
    pressEscape();
    QTRY_VERIFY(!visibleItem("notificationsPage"));

    // The profile and its bio editor.
    press(visibleItem("accountRow", settings));
    QQuickItem *profile = nullptr;
    QTRY_VERIFY((profile = visibleItem("profilePage")));
    QTRY_VERIFY(visibleItem("editBioButton", profile));
    // The editor takes the keys at once.
    press(visibleItem("editBioButton", profile));
    QQuickItem *bio = nullptr;
    QTRY_VERIFY((bio = visibleItem("bioInput")));
    QTRY_VERIFY(bio->hasActiveFocus());
    pressEscape();
    QTRY_VERIFY(!visibleItem("editBioDialog"));
    pressEscape();
    QTRY_VERIFY(!visibleItem("profilePage"));

    opensAndLeavesWithEscape(visibleItem("changePasswordRow", settings), "changePasswordDialog");
    pressEscape();
    QTRY_VERIFY(!visibleItem("settingsPage"));
    QVERIFY(visibleItem("homePage"));
}

void TestQml::headerOpensProfileAndNotifications()
{
    SETUP_STEP(startUnlocked());
    SETUP_STEP(signInFromSettings());
    pressEscape();
    QTRY_VERIFY(!visibleItem("settingsPage"));

    // Signed in: the avatar opens the profile and the bell the feed.
    QTRY_VERIFY(visibleItem("avatarButton"));
    opensAndLeavesWithEscape(visibleItem("avatarButton"), "profilePage");
    opensAndLeavesWithEscape(visibleItem("notificationsButton"), "notificationsPage");
    QVERIFY(visibleItem("homePage"));
}

void TestQml::settingsImportDialogs()
{
    // The "Import Accounts" dialog and its settings row, through the real
    // settings page, dialog layer, file picker and message bar; the import of other
    // apps' files is its own row and dialog beside it.
    SETUP_STEP(startUnlocked());
    SETUP_STEP(addAccount(QStringLiteral("Mail"), QStringLiteral("GEZDGNBVGY3TQOJQ")));
    QTemporaryDir files;
    QVERIFY(files.isValid());
    const auto write = [&files](const char *name, const QByteArray &text) {
        QFile file(files.filePath(QLatin1String(name)));
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            qFatal("cannot write the test file");
        return file.fileName();
    };

    click(visibleItem("settingsButton"));
    QQuickItem *settings = nullptr;
    QTRY_VERIFY((settings = visibleItem("settingsPage")));
    QQuickItem *importRow = visibleItem("importAccountsRow", settings);
    QVERIFY(importRow);
    QCOMPARE(importRow->property("title").toString(), QStringLiteral("Import Accounts"));
    QCOMPARE(textOf("rowSubtitle", importRow),
             QStringLiteral("Import CSV, otpauth links, or Google Authenticator QR exports"));
    QQuickItem *fromAppRow = visibleItem("importFromAppRow", settings);
    QVERIFY(fromAppRow);
    QCOMPARE(textOf("rowTitle", fromAppRow), QStringLiteral("Import from another app"));
    QVERIFY(!textOf("rowSubtitle", fromAppRow).isEmpty());

    // Both dialogs keep the keyboard: the first control has it, Tab goes round the
    // dialog, Escape closes it and the settings page has the keyboard again.
    const std::pair<QQuickItem *, const char *> dialogs[] = {{importRow, "importAccountsDialog"},
                                                              {fromAppRow, "importFromAppDialog"}};
    for (const auto &[row, name] : dialogs) {
        press(row);
        QQuickItem *dialog = nullptr;
        QTRY_VERIFY2((dialog = visibleItem(name)), name);
        QTRY_VERIFY2(visibleItem("chooseFileButton", dialog)->hasActiveFocus(), name);
        for (int i = 0; i < 6; ++i) {
            pressKey(Qt::Key_Tab);
            QVERIFY2(holdsFocus(dialog), name);
        }
        pressKey(Qt::Key_Backtab);
        QVERIFY2(holdsFocus(dialog), name);
        pressEscape();
        QTRY_VERIFY2(!visibleItem(name), name);
        QTRY_VERIFY2(holdsFocus(settings), name);
    }

    // The dialog, its texts and its width.
    press(importRow);
    QQuickItem *dialog = nullptr;
    QTRY_VERIFY((dialog = visibleItem("importAccountsDialog")));
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("Import Accounts"));
    QCOMPARE(dialog->property("preferredWidth").toReal(), 420.0);
    const QList<QQuickItem *> parts = dialog->childItems();
    QVERIFY(std::any_of(parts.cbegin(), parts.cend(), [](const QQuickItem *part) { return part->width() == 420; }));
    QCOMPARE(textOf("importText", dialog),
             QStringLiteral("Scan Google Authenticator transfer QR codes, or choose a CSV export with columns such "
                            "as Service, Account, Secret."));
    QCOMPARE(textOf("chooseFileButton", dialog), QStringLiteral("Choose CSV File"));
    QCOMPARE(textOf("cancelButton", dialog), QStringLiteral("Cancel"));
    QCOMPARE(textOf("importButton", dialog), QStringLiteral("Import"));
    QVERIFY(!visibleItem("importButton", dialog)->isEnabled());

    // A name without .csv is refused in red; a file of accounts the vault holds
    // (Mail, in other letter case) keeps Import on, imports nothing and says so in orange.
    chooseInPicker(dialog, write("accounts.txt", "Service,Account,Secret\nChat,,JBSWY3DPEHPK3PXS\n"),
                   QStringLiteral("Import CSV"));
    QTRY_COMPARE(textOf("importError", dialog), QStringLiteral("Choose a .csv file."));
    QVERIFY(!visibleItem("chosenFileBox", dialog));
    QTRY_VERIFY(holdsFocus(dialog));   // the keyboard stays in the dialog after the picker
    chooseInPicker(dialog, write("known.CSV", "Service,Account,Secret\nMAIL,,GEZDGNBVGY3TQOJQ\n"),
                   QStringLiteral("Import CSV"));
    QTRY_COMPARE(textOf("chosenFileName", dialog), QStringLiteral("known.CSV"));
    QCOMPARE(textOf("readyText", dialog), QStringLiteral("1 account ready to import"));
    QCOMPARE(textOf("chooseFileButton", dialog), QStringLiteral("Change CSV File"));
    QVERIFY(!visibleItem("importError", dialog));
    QTRY_VERIFY(visibleItem("importButton", dialog)->isEnabled());
    press(visibleItem("importButton", dialog));
    QTRY_VERIFY(!visibleItem("importAccountsDialog"));
    QQuickItem *bar = nullptr;
    QTRY_VERIFY((bar = visibleItem("messageBar")));
    auto *messenger = bar->parentItem()->property("messenger").value<QObject *>();
    QVERIFY(messenger);
    QTRY_COMPARE(messenger->property("text").toString(), QStringLiteral("No new accounts imported."));
    QCOMPARE(bar->parentItem()->property("kind").toString(), QStringLiteral("warning"));
    const auto hue = [bar] { return bar->property("color").value<QColor>().hslHueF() * 360; };
    QTRY_VERIFY2(hue() > 15 && hue() < 45, qPrintable(QString::number(hue())));   // orange
    QTRY_VERIFY(holdsFocus(settings));

    // New accounts: green. The same service and account twice is one new, one skipped.
    press(importRow);
    QTRY_VERIFY((dialog = visibleItem("importAccountsDialog")));
    chooseInPicker(dialog,
                   write("new.csv", "Service,Account,Secret\nChat,bob,JBSWY3DPEHPK3PXS\nchat,BOB,JBSWY3DPEHPK3PXT\n"),
                   QStringLiteral("Import CSV"));
    QTRY_COMPARE(textOf("readyText", dialog), QStringLiteral("2 accounts ready to import"));
    press(visibleItem("importButton", dialog));
    QTRY_VERIFY_WITH_TIMEOUT(!visibleItem("importAccountsDialog"), 10'000);
    QTRY_COMPARE_WITH_TIMEOUT(messenger->property("text").toString(),
                              QStringLiteral("Imported 1 account, skipped 1 duplicate."), 10'000);
    QCOMPARE(bar->parentItem()->property("kind").toString(), QStringLiteral("success"));
    QTRY_VERIFY2(hue() > 120 && hue() < 175, qPrintable(QString::number(hue())));   // green
    QTRY_VERIFY(holdsFocus(settings));

    pressEscape();
    QTRY_VERIFY(!visibleItem("settingsPage"));
    QVERIFY(visibleItem("homePage"));
}

void TestQml::settingsToolsUpdatesAndRating()
{
    // The export takes an account (the sign-in keeps it); rating, a signed-in user.
    SETUP_STEP(startUnlocked());
    SETUP_STEP(addAccount(QStringLiteral("GitHub"), QStringLiteral("jbsw y3dp ehpk 3pxp")));
    SETUP_STEP(signInFromSettings());
    pressEscape();
    QTRY_VERIFY(!visibleItem("settingsPage"));
    // This build has no update signing key, so the walk stops at the offer; the
    // download dialogs are driven in the update screen's own test.
    const QString installer = m_site->publishInstaller(QStringLiteral("corvantix.deb"), QByteArray(2000, 'c'));
    m_site->setUpdateCheckAnswer(FakeWebsite::updateAnswer(FakeWebsite::Update::Optional, installer));
    m_site->setDownloadsPage({{QStringLiteral("1.0.0"), QStringLiteral("1"), 7}});
    m_site->setReleaseNotes(7, R"({"notes": "First release."})");

    click(visibleItem("settingsButton"));
    QQuickItem *settings = nullptr;
    QTRY_VERIFY((settings = visibleItem("settingsPage")));
    opensAndLeavesWithEscape(visibleItem("importAccountsRow", settings), "importAccountsDialog");
    opensAndLeavesWithEscape(visibleItem("importFromAppRow", settings), "importFromAppDialog");
    // The export asks for the app PIN before its dialog.
    press(visibleItem("exportAccountsRow", settings));
    QQuickItem *pin = nullptr;
    QTRY_VERIFY((pin = visibleItem("enterPinDialog")));
    visibleItem("pinField", pin)->setProperty("text", QStringLiteral("2468"));
    click(visibleItem("unlockButton", pin));
    QTRY_VERIFY(visibleItem("exportAccountsDialog"));
    pressEscape();
    QTRY_VERIFY(!visibleItem("exportAccountsDialog"));
    opensAndLeavesWithEscape(visibleItem("clearAllDataRow", settings), "deleteChoiceDialog");
    opensAndLeavesWithEscape(visibleItem("releaseNotesRow", settings), "releaseNotesDialog");

    QTRY_VERIFY_WITH_TIMEOUT(visibleItem("updatePill", settings), 10'000);
    press(visibleItem("appUpdatesRow", settings));
    QQuickItem *offer = nullptr;
    QTRY_VERIFY((offer = visibleItem("updateOfferDialog")));
    QCOMPARE(visibleItem("dialogTitleIcon", offer)->property("name").toString(), QStringLiteral("update"));
    QCOMPARE(visibleItem("downloadButton", offer)->property("icon").toString(), QStringLiteral("update"));
    pressEscape();
    QTRY_VERIFY(!visibleItem("updateOfferDialog"));
    // The accent dot casts a shadow of its own colour at 24 %.
    const QColor accent = visibleItem("accentDot", settings)->property("color").value<QColor>();
    const QColor shadow = visibleItem("accentDotShadow", settings)->property("color").value<QColor>();
    QCOMPARE(shadow.rgb(), accent.rgb());
    QCOMPARE(qRound(shadow.alphaF() * 100), 24);
    // The legal page's "Open Web Version", loaded or not, opens in a new window.
    press(visibleItem("privacyPolicyRow", settings));
    QQuickItem *legal = nullptr;
    QTRY_VERIFY((legal = visibleItem("legalDocumentPage")));
    QQuickItem *web = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((web = visibleItem("openWebVersionButton", legal)) || (web = visibleItem("openWebButton", legal)),
                             10'000);
    QCOMPARE(web->property("icon").toString(), QStringLiteral("open-in-new"));
    pressEscape();
    QTRY_VERIFY(!visibleItem("legalDocumentPage"));

    // A first rating: four stars and a comment; the second opening shows it read-only.
    press(visibleItem("rateAppRow", settings));
    QQuickItem *rating = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((rating = visibleItem("rateAppDialog")), 10'000);
    QTRY_VERIFY(visibleItem("ratingNameField", rating)->hasActiveFocus());
    click(visibleItem("starButton4", rating));
    visibleItem("ratingCommentField", rating)->setProperty("text", QStringLiteral("Calm and quick"));
    click(visibleItem("primaryRatingButton", rating));
    QTRY_VERIFY(!visibleItem("rateAppDialog"));
    press(visibleItem("rateAppRow", settings));
    QTRY_VERIFY_WITH_TIMEOUT((rating = visibleItem("rateAppDialog")), 10'000);
    QVERIFY(visibleItem("ratingPreview", rating));
    QTRY_VERIFY(visibleItem("ratingSummaryLine", rating)->property("text").toString().endsWith(
        QStringLiteral("average: 4.0 / 5 from 1 review")));
    pressEscape();
    QTRY_VERIFY(!visibleItem("rateAppDialog"));

    pressEscape();
    QTRY_VERIFY(!visibleItem("settingsPage"));
    QVERIFY(visibleItem("homePage"));
}

void TestQml::everyRouteAndDialogKindOpens()
{
    SETUP_STEP(startFresh());
    // The one route table of the views has a component for every value, and each
    // compiles: a renamed or missing file fails here rather than at run time.
    QQmlComponent tableComponent(m_view->engine(), QUrl(QStringLiteral("qrc:/qt/qml/Corvantix/App/main/RouteTable.qml")));
    std::unique_ptr<QObject> table(tableComponent.create());
    QVERIFY2(table, qPrintable(tableComponent.errorString()));
    const auto check = [&](const QMetaEnum &values, const char *lookup) {
        for (int i = 0; i < values.keyCount(); ++i) {
            QVariant url;
            QVERIFY(QMetaObject::invokeMethod(table.get(), lookup, Q_RETURN_ARG(QVariant, url),
                                              Q_ARG(QVariant, values.value(i))));
            const QString name = QString::fromLatin1(values.key(i));
            QVERIFY2(!url.toString().isEmpty(), qPrintable(name + QStringLiteral(" has no component")));
            QQmlComponent component(m_view->engine(), QUrl(url.toString()));
            QVERIFY2(component.isReady(), qPrintable(name + QStringLiteral(": ") + component.errorString()));
        }
    };
    check(QMetaEnum::fromType<Ui::Route>(), "pageUrl");
    check(QMetaEnum::fromType<Ui::DialogKind>(), "dialogUrl");
}

void TestQml::unknownRouteAndDialogKindEndTheirAwait()
{
    SETUP_STEP(startUnlocked());
    // A value the table lacks is an error the flow sees: its await ends without an
    // answer, and nothing stays open.
    auto *navigator = m_view->rootObject()->property("navigator").value<QmlNavigator *>();
    auto *dialogs = m_view->rootObject()->property("dialogs").value<QmlDialogHost *>();
    QVERIFY(navigator && dialogs);
    const int depth = navigator->depth();
    const auto unknownRoute = static_cast<Ui::Route>(999);
    const auto unknownKind = static_cast<Ui::DialogKind>(999);
    QPointer<QObject> controller = new QObject;

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("No page for route")));
    QCOMPARE(WAIT_FOR_FLOW(navigator->push(unknownRoute, controller)), QVariant());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("No dialog for kind")));
    QCOMPARE(WAIT_FOR_FLOW(dialogs->open(unknownKind, {})), QVariant());

    QCOMPARE(navigator->depth(), depth);
    QCOMPARE(dialogs->pendingCount(), 0);
    QTRY_VERIFY(!controller);
    QVERIFY(visibleItem("homePage"));
}

void TestQml::filePickerSettlesWithLocalPathsOnly()
{
    // Without views: the answers the file dialog may report, and a picker that goes
    // while a pick waits.
    auto picker = std::make_unique<QmlFilePicker>();
    QSignalSpy requested(picker.get(), &QmlFilePicker::requested);

    auto local = picker->pickFile({QStringLiteral("Choose"), {QStringLiteral("Images (*.png)")}, {}, false, {}});
    QCOMPARE(requested.size(), 1);
    QCOMPARE(requested.last().at(1).toString(), QStringLiteral("Choose"));
    QCOMPARE(requested.last().at(2).toStringList(), QStringList{QStringLiteral("Images (*.png)")});
    picker->settle(requested.last().at(0).toInt(), QUrl::fromLocalFile(QStringLiteral("/home/bob/me.png")));
    QCOMPARE(WAIT_FOR_FLOW(std::move(local)).value_or(QString()), QStringLiteral("/home/bob/me.png"));

    auto remote = picker->pickFile({});
    picker->settle(requested.last().at(0).toInt(), QUrl(QStringLiteral("https://example.org/me.png")));
    QVERIFY(!WAIT_FOR_FLOW(std::move(remote)));

    auto cancelled = picker->pickFile({});
    picker->settle(requested.last().at(0).toInt(), QUrl());
    QVERIFY(!WAIT_FOR_FLOW(std::move(cancelled)));

    auto orphaned = picker->pickFile({});
    QCOMPARE(picker->pendingCount(), 1);
    picker.reset();
    QVERIFY(!WAIT_FOR_FLOW(std::move(orphaned)));
}

void TestQml::filePickerDialogCancelGivesNothing()
{
    SETUP_STEP(startFresh());
    // The main window's picker item opens a file dialog for the request and
    // settles it with nothing when the dialog is cancelled.
    auto *picker = m_view->rootObject()->property("filePicker").value<QmlFilePicker *>();
    QVERIFY(picker);
    QObject *layer = m_view->rootObject()->findChild<QObject *>(QStringLiteral("filePickerLayer"));
    QVERIFY(layer);
    auto *dialog = layer->property("dialog").value<QObject *>();
    QVERIFY(dialog);

    auto pick = picker->pickFile({QStringLiteral("Choose a profile photo"), {QStringLiteral("Images (*.png *.jpg)")},
                                  QStringLiteral("Use Photo"), false, {}});
    QTRY_VERIFY(dialog->property("visible").toBool());
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("Choose a profile photo"));
    QCOMPARE(dialog->property("acceptLabel").toString(), QStringLiteral("Use Photo"));
    QCOMPARE(dialog->property("currentFolder").toUrl(), QUrl::fromLocalFile(QDir::homePath()));
    QCOMPARE(dialog->property("nameFilters").toStringList(), QStringList{QStringLiteral("Images (*.png *.jpg)")});
    QVERIFY(QMetaObject::invokeMethod(dialog, "reject"));
    QVERIFY(!WAIT_FOR_FLOW(std::move(pick)));
    QCOMPARE(picker->pendingCount(), 0);
    QTRY_VERIFY(!dialog->property("visible").toBool());

    // Settled from the C++ side (the picker gives up on its picks): the dialog closes.
    auto dropped = picker->pickFile({QStringLiteral("Choose"), {}, {}, false, {}});
    QTRY_VERIFY(dialog->property("visible").toBool());
    picker->cancelAll();
    QVERIFY(!WAIT_FOR_FLOW(std::move(dropped)));
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QCOMPARE(layer->property("currentId").toInt(), -1);
}

QTEST_MAIN(TestQml)
#include "tst_qml.moc"

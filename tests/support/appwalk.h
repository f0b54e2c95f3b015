#pragma once

// The real app entry under the offscreen platform, driven as a user drives it:
// each test function starts the app on a data folder of its own (and its own fake
// services), so it runs alone and a failure stays in it. A walk test derives from
// this and calls startServices() from init() and stopApp() from cleanup().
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

class AppWalk : public QObject
{
protected:
    // The fake services on loopback, with alice as a user; from init().
    void startServices();
    // The app ends with its view, before its folder and services; from cleanup().
    void stopApp();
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
    // The window's size when the app starts; a walk may set another before it.
    QSize m_windowSize{1280, 720};
};

inline QQuickItem *AppWalk::visibleItem(const char *name, QQuickItem *under) const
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

inline void AppWalk::click(QQuickItem *item)
{
    QVERIFY(item);
    QTest::qWait(400);   // let page and dialog transitions end, so the item stands still
    const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, centre);
}

inline void AppWalk::press(QQuickItem *item)
{
    QVERIFY(item);
    QTest::qWait(400);
    if (item->metaObject()->indexOfMethod("activate()") >= 0)
        QVERIFY(QMetaObject::invokeMethod(item, "activate"));
    else
        click(item);
}

inline void AppWalk::pressEscape()
{
    QTest::qWait(400);
    QTest::keyClick(m_view.get(), Qt::Key_Escape);
}

inline void AppWalk::unlockWithPin()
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

inline void AppWalk::pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(m_view.get(), key, modifiers);
}

inline void AppWalk::typeText(const char *text)
{
    for (const char *c = text; *c; ++c)
        QTest::keyClick(m_view.get(), *c);
}

inline bool AppWalk::holdsFocus(const QQuickItem *item) const
{
    for (const QQuickItem *at = m_view->activeFocusItem(); at; at = at->parentItem()) {
        if (at == item)
            return true;
    }
    return false;
}

inline QList<int> AppWalk::selectedEntries() const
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

inline QString AppWalk::codeAt(int index) const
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

inline void AppWalk::opensAndLeavesWithEscape(QQuickItem *opener, const char *name)
{
    press(opener);
    QTRY_VERIFY2(visibleItem(name), name);
    pressEscape();
    QTRY_VERIFY2(!visibleItem(name), name);
}

inline QString AppWalk::textOf(const char *name, QQuickItem *under) const
{
    QQuickItem *item = visibleItem(name, under);
    return item ? item->property("text").toString() : QStringLiteral("<%1 not shown>").arg(QLatin1String(name));
}

inline void AppWalk::chooseInPicker(QQuickItem *dialog, const QString &path, const QString &acceptLabel)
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

inline void AppWalk::startServices()
{
    m_service = std::make_unique<FakeAccountService>();
    m_site = std::make_unique<FakeWebsite>();
    qputenv("CORVANTIX_ACCOUNT_API_BASE", m_service->apiBase().toUtf8());
    qputenv("CORVANTIX_SITE_BASE", m_site->baseUrl().toUtf8());
    m_service->setFixedCode(QStringLiteral("246810"));
    m_service->addUser(QStringLiteral("alice"), QStringLiteral("alice@example.org"), QStringLiteral("Correct-Horse-9"));
}

inline void AppWalk::stopApp()
{
    m_view.reset();   // the app ends with its view, before its folder and services
    m_dir.reset();
    m_site.reset();
    m_service.reset();
}

inline void AppWalk::startOn(const QString &dataDir)
{
    m_view = std::make_unique<QQuickView>();
    m_view->setResizeMode(QQuickView::SizeRootObjectToView);   // as the runner sets it
    m_view->resize(m_windowSize);
    const QStringList arguments{QStringLiteral("--data-dir"), dataDir};
    QVERIFY(corvantix_app_main(m_view.get(), &arguments));
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
}

inline void AppWalk::startFresh()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    startOn(m_dir->path());
}

inline void AppWalk::startUnlocked()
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

inline void AppWalk::addAccount(const QString &service, const QString &secret)
{
    // press(): the page's Add may sit below the fold, and a message bar may hold the
    // bottom strip after an earlier add.
    press(visibleItem("addButton"));
    QQuickItem *page = nullptr;
    QTRY_VERIFY((page = visibleItem("addAccountPage")));
    auto *controller = page->property("controller").value<QObject *>();
    QVERIFY(controller);
    controller->setProperty("service", service);
    controller->setProperty("secret", secret);
    press(visibleItem("addButton", page));
    QTRY_VERIFY(!visibleItem("addAccountPage"));
    QTRY_VERIFY(visibleItem("accountTitle"));
}

inline void AppWalk::signInFromSettings()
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

inline void AppWalk::walkTheGates()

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

    // The first unlock offers vault encryption, once; the walk answers "Not now".
    QQuickItem *offer = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((offer = visibleItem("confirmDialog")), 10'000);
    QCOMPARE(textOf("cancelButton", offer), QStringLiteral("Not now"));
    click(visibleItem("cancelButton", offer));
    QTRY_VERIFY(!visibleItem("confirmDialog"));
}

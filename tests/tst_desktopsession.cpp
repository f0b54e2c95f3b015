// The app as a desktop citizen over D-Bus: the clock's synchronisation from the
// time service, the desktop's session lock and sleep from logind (both against
// fakes on a private bus), the idle lock with a fixed clock, and the lock they
// all engage on the root.
#include "main/idlewatch.h"
#include "main/logindsession.h"
#include "main/qmldialoghost.h"
#include "main/qmlnavigator.h"
#include "main/rootcontroller.h"
#include "main/timedateclocksync.h"
#include "screens/settings/settingsautolock.h"
#include "storage/preferencestore.h"
#include "support/flowwait.h"
#include "support/manualtimers.h"
#include "support/uifixture.h"

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QKeyEvent>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest/QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Filled by recordMessage() with the messages that begin with its prefix. Rows of
// clockSyncOnPrivateBus() may have left entries here, so a test that counts them has to clear the
// list first.
QStringList g_clockLog;
// The handler qInstallMessageHandler() returned in initTestCase(); recordMessage() passes messages
// on to it and cleanupTestCase() puts it back.
QtMessageHandler g_previousHandler = nullptr;

void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Matched by its opening words, so the text has to stay in step with the message the code
    // under test logs. If the wording changes, the list stays empty and the count of 1 in
    // clockSyncWithoutBusIsUnknownLoggedOnce() fails.
    if (message.startsWith(u"Clock synchronisation unknown"))
        g_clockLog.append(message);
    // Recorded or not, every message goes on, so recording hides nothing from the test output.
    g_previousHandler(type, context, message);
}

// systemd's time service: answers Properties.Get with `value`, or with `errorName`.
class FakeTimedate final : public QDBusVirtualObject
{
public:
    // A QVariant rather than a bool, so that a row can also serve a value of the wrong type, such
    // as the string "no".
    QVariant value;
    QString errorName;
    QList<QDBusMessage> calls;

    QString introspect(const QString &) const override { return {}; }
    // Answers every call alike, whatever its interface or member; the test checks afterwards from
    // `calls` what was really asked.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        calls.append(message);
        // A set error name wins over `value`, so the refusing row can leave its value invalid.
        if (!errorName.isEmpty())
            connection.send(message.createErrorReply(errorName, u"refused by the test"_s));
        else
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
        return true;
    }
};

// logind's manager: the session of an id or of a process, by its object path.
class FakeLogind final : public QDBusVirtualObject
{
public:
    // Returned for both kinds of lookup, and used again as the sender path of the session signals
    // in logindSignalsLockTheApp_data().
    static constexpr auto ourSession = "/org/freedesktop/login1/session/_32";
    QList<QDBusMessage> calls;

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        // Recorded before the member is checked, so an unexpected call also shows up in the count
        // the lookup test compares with 1.
        calls.append(message);
        // Returning false makes QtDBus answer the caller with a D-Bus error, so no call is left
        // waiting.
        if (message.member() != u"GetSession" && message.member() != u"GetSessionByPID")
            return false;
        // Wrapped in QDBusObjectPath so that the reply carries a D-Bus object path and not a plain
        // string.
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(QString::fromLatin1(ourSession)))));
        return true;
    }
};

// Counts the test's own marker signal: once it arrives, every signal the fake sent
// before it has been handled.
class Marker final : public QObject
{
    Q_OBJECT
public:
    int seen = 0;
public Q_SLOTS:
    // Connected by name through SLOT(mark()), which is why the class needs Q_OBJECT and a slots
    // section.
    void mark() { ++seen; }
};

// The app lock, unlocking at once.
class OpenLockGate final : public LockGate
{
public:
    QCoro::Task<> ensureMandatoryLock(QPointer<QObject>) override { co_return; }
    // Finishes without awaiting anything, so unlock() on the lock screen is granted with no prompt
    // to answer.
    QCoro::Task<bool> authenticateToUnlock(QPointer<QObject>) override { co_return true; }
    QCoro::Task<bool> authenticateWithPinOnly(QPointer<QObject>) override { co_return true; }
    void recordAppActivity() override {}
};

// Reports no update and does nothing for the other requests, so the root can be built without any
// update source.
class NoUpdateGate final : public UpdateGate
{
public:
    QCoro::Task<std::optional<AppUpdateInfo>> checkForUpdate() override { co_return std::nullopt; }
    QCoro::Task<AppSelfUpdateResult> installUpdate(AppUpdateInfo, std::function<void(const AppDownloadProgress &)>) override
    {
        co_return AppSelfUpdateResult{};
    }
    QCoro::Task<bool> launchPreparedUpdateAndExit() override { co_return false; }
    QString lastLaunchError() const override { return {}; }
    bool openUpdate(const AppUpdateInfo &) override { return false; }
    QString manualDownloadAddress(const AppUpdateInfo &) const override { return {}; }
    QString currentVersionLabel() const override { return {}; }
};

// A root of a returning user, unlocked on the home screen, with the idle watch over
// the real lock setting and a desktop session the test drives.
struct UnlockedRoot
{
    UiFixture ui;
    QmlNavigator navigator;
    QmlDialogHost dialogs;
    OpenLockGate lock;
    NoUpdateGate updates;
    ManualTimers timers;
    // The root gets its address, so a test locks the app by emitting this object's signals, or by
    // forwarding those of a LogindSession into them.
    DesktopSession desktop;
    // Declared after `ui` and `timers`, which its initialiser uses. The lambda reads the setting
    // at each call, so a test may change the auto-lock time after the root is built.
    IdleWatch idle{timers, ui.fx.clock, [this] { return ui.lock.autoLockAfter(); }};
    // Last member, so it is destroyed first, while the objects its dependencies refer to still
    // exist.
    std::unique_ptr<RootController> root;

    UnlockedRoot()
    {
        // Both first-run flags are stored before the root is built, so they already hold when it
        // starts.
        PreferenceStore &prefs = ui.fx.core->preferences();
        prefs.setBool(QString::fromLatin1(FirstRunState::legalConsentKey), true);
        prefs.setBool(QString::fromLatin1(FirstRunState::onboardingKey), true);
        RootController::Dependencies deps{*ui.fx.core, ui.fx.clock, ui.auth, navigator, dialogs, lock, updates, timers};
        deps.desktop = &desktop;
        deps.idle = &idle;
        root = std::make_unique<RootController>(deps, [](QObject *parent) { return new QObject(parent); });
        timers.fire(std::chrono::milliseconds(1250));   // the start logo's time
        root->onFirstFrame();
        // The result is not checked here: each test waits with QTRY_VERIFY until isLocked() is
        // false before it goes on.
        root->lockScreen()->unlock();
    }
};

// Two connections to the private bus: one for the fake system service, one for the
// code under test; what the service serves and both connections end with the test.
struct BusPeers
{
    // Kept because the destructor has to close the connection by the name it was opened under.
    QString serviceName;
    QDBusConnection service;
    QDBusConnection client;
    // Empty until serve() is called, which tells the destructor whether there is an object to
    // unregister.
    QString servedPath;

    // Opens two separately named connections, so calls and signals between them travel through the
    // bus daemon as they would between two processes. QtDBus hands back an existing connection
    // when a name is reused, so the destructor must close both before the next row opens them
    // again.
    BusPeers(const QString &address, const QString &name)
        : serviceName(name)
        , service(QDBusConnection::connectToBus(address, name))
        , client(QDBusConnection::connectToBus(address, QStringLiteral("client")))
    {
    }
    ~BusPeers()
    {
        // The tests declare their fake before the BusPeers, so the fake is still alive when it is
        // unregistered here.
        if (!servedPath.isEmpty())
            service.unregisterObject(servedPath);
        QDBusConnection::disconnectFromBus(serviceName);
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    }
    // A copy would close the named connections while the other object still used them.
    Q_DISABLE_COPY_MOVE(BusPeers)

    // Serves `object` at `path` under the bus name `busName`.
    [[nodiscard]] bool serve(const QString &path, QDBusVirtualObject *object, const QString &busName)
    {
        // Noted before registering, so the destructor also cleans up when the object was
        // registered but the bus name was refused.
        servedPath = path;
        // The object comes first: once the bus name can be found, calls to it are already
        // answered.
        return service.registerVirtualObject(path, object) && service.registerService(busName);
    }
};

} // namespace

// QtTest runs the private slots in the order declared, and a test with a `_data` partner once per
// row. The bus daemon starts when a test first needs it and is then shared, while each row opens
// and closes its own connections and builds its own fakes.
class TestDesktopSession final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void clockSyncOnPrivateBus_data();
    void clockSyncOnPrivateBus();
    void clockSyncWithoutBusIsUnknownLoggedOnce();

    void logindSessionLookup_data();
    void logindSessionLookup();
    void logindSignalsLockTheApp_data();
    void logindSignalsLockTheApp();
    void logindWithoutBus();

    void idleLock_data();
    void idleLock();
    void otherEventsAreNoInput();
    void lockedAppIsLeftAlone();
    void autoLockSetting_data();
    void autoLockSetting();

    void cleanupTestCase();

private:
    // The private bus's address; skips the test when dbus-daemon is missing.
    bool startBus();

    QProcess m_busDaemon;
    // Empty means no running bus yet; startBus() sets it only once the daemon has printed its
    // address.
    QString m_busAddress;
};

void TestDesktopSession::initTestCase()
{
    g_previousHandler = qInstallMessageHandler(recordMessage);
}

// The first success is remembered in m_busAddress, so later calls return at once. Each failing
// step returns false with the address still empty, and the calling test skips itself.
bool TestDesktopSession::startBus()
{
    if (!m_busAddress.isEmpty())
        return true;
    const QString daemon = QStandardPaths::findExecutable(u"dbus-daemon"_s);
    if (daemon.isEmpty())
        return false;
    // `--nofork` keeps the daemon as the child process that QProcess controls, so
    // cleanupTestCase() can end it. `--print-address` writes the address to standard output, where
    // it is read below. The session configuration lets an ordinary user own names such as
    // org.freedesktop.login1.
    m_busDaemon.start(daemon, {u"--session"_s, u"--nofork"_s, u"--print-address"_s});
    if (!m_busDaemon.waitForStarted())
        return false;
    // Waits for a complete line, since a partial read would give a cut-off address. qWaitFor()
    // keeps events running meanwhile, so QProcess can take in the output.
    if (!QTest::qWaitFor([this] { return m_busDaemon.canReadLine(); }, 10'000))
        return false;
    // readLine() keeps the line break, which is not part of the address.
    m_busAddress = QString::fromUtf8(m_busDaemon.readLine()).trimmed();
    return true;
}

void TestDesktopSession::clockSyncOnPrivateBus_data()
{
    QTest::addColumn<bool>("serviceRuns");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("errorName");
    QTest::addColumn<ClockSync>("expected");

    // An empty error name makes FakeTimedate reply with the row's value.
    const QString none;
    QTest::newRow("synchronised") << true << QVariant(true) << none << ClockSync::Synchronised;
    QTest::newRow("not synchronised") << true << QVariant(false) << none << ClockSync::NotSynchronised;
    // The bus itself is up here, but nobody owns the service name.
    QTest::newRow("service missing") << false << QVariant() << none << ClockSync::Unknown;
    QTest::newRow("service refuses") << true << QVariant() << u"org.freedesktop.DBus.Error.AccessDenied"_s
                                     << ClockSync::Unknown;
    // Not a boolean: no guess either way.
    QTest::newRow("odd value") << true << QVariant(u"no"_s) << none << ClockSync::Unknown;
}

void TestDesktopSession::clockSyncOnPrivateBus()
{
    QFETCH(bool, serviceRuns);
    QFETCH(QVariant, value);
    QFETCH(QString, errorName);
    QFETCH(ClockSync, expected);

    if (!startBus())
        QSKIP("dbus-daemon is not available");
    // Must outlive `bus`, whose destructor unregisters it.
    FakeTimedate timedate;
    timedate.value = value;
    timedate.errorName = errorName;
    BusPeers bus(m_busAddress, u"timedate"_s);
    // Checked first because three rows expect Unknown: a failed connection could otherwise pass
    // for the result they test.
    QVERIFY(bus.service.isConnected() && bus.client.isConnected());
    if (serviceRuns)
        QVERIFY(bus.serve(u"/org/freedesktop/timedate1"_s, &timedate, u"org.freedesktop.timedate1"_s));
    QDBusConnection &client = bus.client;

    TimedateClockSync source(client);
    QCOMPARE(WAIT_FOR_FLOW(source.clockSync()), expected);

    // In the "service missing" row the fake was not registered, so there is no call to examine.
    if (serviceRuns) {
        // Properties.Get("org.freedesktop.timedate1", "NTPSynchronized") on its object.
        QCOMPARE(timedate.calls.size(), 1);
        const QDBusMessage get = timedate.calls[0];
        QCOMPARE(get.path(), u"/org/freedesktop/timedate1"_s);
        QCOMPARE(get.interface(), u"org.freedesktop.DBus.Properties"_s);
        QCOMPARE(get.member(), u"Get"_s);
        QCOMPARE(get.arguments(), (QVariantList{u"org.freedesktop.timedate1"_s, u"NTPSynchronized"_s}));
    }
}

void TestDesktopSession::clockSyncWithoutBusIsUnknownLoggedOnce()
{
    // Drops what earlier clock rows may have recorded, so that only this test's messages are
    // counted.
    g_clockLog.clear();
    // No bus listens at this path, so the source is given a connection that is not connected.
    TimedateClockSync source(QDBusConnection::connectToBus(u"unix:path=/nonexistent/corvantix-bus"_s, u"none"_s));
    QCOMPARE(WAIT_FOR_FLOW(source.clockSync()), ClockSync::Unknown);
    QCOMPARE(WAIT_FOR_FLOW(source.clockSync()), ClockSync::Unknown);
    // Two questions were asked above but only one message may be logged: a repeated failure must
    // not fill the log.
    QCOMPARE(g_clockLog.size(), 1);
    // Frees the connection name, which logindWithoutBus() uses again.
    QDBusConnection::disconnectFromBus(u"none"_s);
}

void TestDesktopSession::logindSessionLookup_data()
{
    QTest::addColumn<QString>("sessionId");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariant>("argument");

    QTest::newRow("XDG_SESSION_ID given") << u"32"_s << u"GetSession"_s << QVariant(u"32"_s);
    // An empty id stands for a missing XDG_SESSION_ID, so the session is looked up by process. The
    // PID is a quint32 because D-Bus carries it as an unsigned 32-bit integer.
    QTest::newRow("by this process")
        << QString() << u"GetSessionByPID"_s << QVariant(quint32(QCoreApplication::applicationPid()));
}

void TestDesktopSession::logindSessionLookup()
{
    QFETCH(QString, sessionId);
    QFETCH(QString, method);
    QFETCH(QVariant, argument);

    if (!startBus())
        QSKIP("dbus-daemon is not available");
    FakeLogind logind;
    BusPeers bus(m_busAddress, u"logind"_s);
    QVERIFY(bus.serve(u"/org/freedesktop/login1"_s, &logind, u"org.freedesktop.login1"_s));
    QDBusConnection &client = bus.client;

    // The id is passed in, so the outcome does not depend on the environment the tests run in.
    LogindSession session(client, sessionId);
    QVERIFY(WAIT_FOR_FLOW(session.start()));
    QCOMPARE(session.sessionPath(), QString::fromLatin1(FakeLogind::ourSession));
    // Exactly one call: the lookup by id must not be accompanied by one by process, or the other
    // way round.
    QCOMPARE(logind.calls.size(), 1);
    QCOMPARE(logind.calls[0].interface(), u"org.freedesktop.login1.Manager"_s);
    QCOMPARE(logind.calls[0].member(), method);
    QCOMPARE(logind.calls[0].arguments(), QVariantList{argument});
}

void TestDesktopSession::logindSignalsLockTheApp_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("interface");
    QTest::addColumn<QString>("member");
    QTest::addColumn<QVariantList>("arguments");
    QTest::addColumn<bool>("locks");

    const QString session = QString::fromLatin1(FakeLogind::ourSession);
    const QString sessionIface = u"org.freedesktop.login1.Session"_s;
    const QString manager = u"/org/freedesktop/login1"_s;
    const QString managerIface = u"org.freedesktop.login1.Manager"_s;
    QTest::newRow("session Lock") << session << sessionIface << u"Lock"_s << QVariantList() << true;
    // The same signal announces both ends of a sleep: true before it and false after it. Only the
    // first may lock, so this row and the next differ in the argument alone.
    QTest::newRow("going to sleep") << manager << managerIface << u"PrepareForSleep"_s << QVariantList{true} << true;
    QTest::newRow("waking up") << manager << managerIface << u"PrepareForSleep"_s << QVariantList{false} << false;
    QTest::newRow("session Unlock") << session << sessionIface << u"Unlock"_s << QVariantList() << false;
    // Interface and member match the first row and only the path differs, so this row fails if the
    // reader ignores which session sent the signal.
    QTest::newRow("another session's Lock")
        << u"/org/freedesktop/login1/session/c7"_s << sessionIface << u"Lock"_s << QVariantList() << false;
}

// Follows a signal the whole way: from the service's connection over the bus to LogindSession, on
// through app.desktop to the root. The rows that must not lock depend on the marker, since without
// it an unlocked app could just mean that the signal had not arrived.
void TestDesktopSession::logindSignalsLockTheApp()
{
    QFETCH(QString, path);
    QFETCH(QString, interface);
    QFETCH(QString, member);
    QFETCH(QVariantList, arguments);
    QFETCH(bool, locks);

    if (!startBus())
        QSKIP("dbus-daemon is not available");
    FakeLogind logind;
    BusPeers bus(m_busAddress, u"logind"_s);
    QVERIFY(bus.serve(u"/org/freedesktop/login1"_s, &logind, u"org.freedesktop.login1"_s));
    QDBusConnection &client = bus.client;
    QDBusConnection &service = bus.service;

    // The root follows the real logind reader in place of the test's session.
    UnlockedRoot app;
    QTRY_VERIFY(!app.root->isLocked());
    LogindSession session(client, u"32"_s);
    // Signal-to-signal connections, because the root was given app.desktop when it was built and
    // knows nothing of `session`.
    QObject::connect(&session, &DesktopSession::sessionLocked, &app.desktop, &DesktopSession::sessionLocked);
    QObject::connect(&session, &DesktopSession::goingToSleep, &app.desktop, &DesktopSession::goingToSleep);
    // Has to finish before a signal is sent, since only then is the session's path known.
    QVERIFY(WAIT_FOR_FLOW(session.start()));
    Marker marker;
    // The empty service name accepts the marker from any sender, so the fake's unique bus name is
    // not needed.
    QVERIFY(client.connect(QString(), u"/test"_s, u"org.corvantix.Test"_s, u"Mark"_s, &marker, SLOT(mark())));
    // The bus takes the client's match rules without answering, and messages from
    // the service's connection may overtake them: a signal sent before the bus had
    // the rules was lost under load. A call answered on the client's connection comes
    // after the rules, so both signals below find them.
    QVERIFY(client.interface()->isServiceRegistered(u"org.freedesktop.DBus"_s).isValid());

    QDBusMessage signal = QDBusMessage::createSignal(path, interface, member);
    signal.setArguments(arguments);
    QVERIFY(service.send(signal));
    // Sent after the signal and on the same connection. D-Bus keeps the order of messages from one
    // sender to one receiver, so this one cannot arrive first.
    QVERIFY(service.send(QDBusMessage::createSignal(u"/test"_s, u"org.corvantix.Test"_s, u"Mark"_s)));
    QTRY_COMPARE(marker.seen, 1);

    // Compared once, without waiting: the marker has been seen, so the lock must be engaged by now
    // or not at all.
    QCOMPARE(app.root->isLocked(), locks);
    QCOMPARE(app.root->screen(), locks ? RootController::Screen::Locked : RootController::Screen::Home);
}

void TestDesktopSession::logindWithoutBus()
{
    // No system bus (containers, CI): nothing followed, nothing thrown.
    LogindSession session(QDBusConnection::connectToBus(u"unix:path=/nonexistent/corvantix-bus"_s, u"none"_s),
                          QString());
    QVERIFY(!WAIT_FOR_FLOW(session.start()));
    QCOMPARE(session.sessionPath(), QString());
    QDBusConnection::disconnectFromBus(u"none"_s);
}

void TestDesktopSession::idleLock_data()
{
    QTest::addColumn<int>("minutes");      // the stored choice
    QTest::addColumn<qint64>("inputAtMs"); // one key press after this long; -1: none
    QTest::addColumn<qint64>("checkAtMs"); // the idle check after this long in all
    QTest::addColumn<bool>("locks");

    constexpr qint64 minute = 60'000;
    // 0 minutes means never, so even 86,400,000 ms without input must not lock.
    QTest::newRow("never, a day without input") << 0 << qint64(-1) << 24 * 60 * minute << false;
    // This row and the next pin the limit: 59,999 ms is too short, while exactly 60,000 ms locks.
    QTest::newRow("1 minute, 59.999 s") << 1 << qint64(-1) << minute - 1 << false;
    QTest::newRow("1 minute, 1 minute") << 1 << qint64(-1) << minute << true;
    QTest::newRow("5 minutes, just short") << 5 << qint64(-1) << 5 * minute - 1 << false;
    QTest::newRow("5 minutes, reached") << 5 << qint64(-1) << 5 * minute << true;
    QTest::newRow("15 minutes, reached") << 15 << qint64(-1) << 15 * minute << true;
    // The check comes 20 minutes after the start but 10 after the key press, which is less than
    // 15. In the next row 25 - 10 = 15 minutes have passed, and it locks.
    QTest::newRow("15 minutes, input at 10 restarts it") << 15 << 10 * minute << 20 * minute << false;
    QTest::newRow("15 minutes, 15 after the input") << 15 << 10 * minute << 25 * minute << true;
    // 89,999 - 30,000 = 59,999 ms since the input, one millisecond short of the minute.
    QTest::newRow("1 minute, input at 30 s") << 1 << 30'000LL << 89'999LL << false;
}

void TestDesktopSession::idleLock()
{
    QFETCH(int, minutes);
    QFETCH(qint64, inputAtMs);
    QFETCH(qint64, checkAtMs);
    QFETCH(bool, locks);

    UnlockedRoot app;
    QTRY_VERIFY(!app.root->isLocked());
    QVERIFY(app.ui.lock.setAutoLockAfter(std::chrono::minutes(minutes)));
    // A plain QObject is enough for a window here, as the watch only needs an object that events
    // are sent to.
    QObject window;
    app.idle.watch(&window);

    if (inputAtMs >= 0) {
        app.ui.fx.clock.advance(inputAtMs);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, u"a"_s);
        // sendEvent() delivers before it returns, so the input is counted at the clock's present
        // time.
        QCoreApplication::sendEvent(&window, &press);
    }
    // Advances by what is left of checkAtMs. With input at 600,000 and the check at 1,200,000 that
    // is another 600,000 ms; without input, -1 is raised to 0 and the full time passes in one
    // step.
    app.ui.fx.clock.advance(checkAtMs - std::max<qint64>(inputAtMs, 0));
    // Moving the clock does not run the check; firing its timer does. The result of 1 confirms
    // that exactly one such timer was waiting.
    QCOMPARE(app.timers.fire(IdleWatch::checkInterval), 1);

    QCOMPARE(app.root->isLocked(), locks);
    QCOMPARE(app.root->screen(), locks ? RootController::Screen::Locked : RootController::Screen::Home);
}

void TestDesktopSession::otherEventsAreNoInput()
{
    // Repaints and timers come without the user: they keep nothing awake. After an
    // unlock the time runs from the unlock.
    UnlockedRoot app;
    QTRY_VERIFY(!app.root->isLocked());
    QVERIFY(app.ui.lock.setAutoLockAfter(1min));
    QObject window;
    app.idle.watch(&window);
    // 59 seconds pass, then the two events, then 1 second more. If either event counted as input,
    // the idle time at the check would be 1 second instead of 60 and the app would stay open.
    app.ui.fx.clock.advance(59'000);
    QEvent paint(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(&window, &paint);
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(&window, &enter);
    app.ui.fx.clock.advance(1'000);
    app.timers.fire(IdleWatch::checkInterval);
    QVERIFY(app.root->isLocked());

    // Ten minutes pass while locked. Measured from before the unlock, the check below would see
    // more than 600 seconds and lock again; measured from the unlock, it sees 59.
    app.ui.fx.clock.advance(10 * 60'000);
    app.root->lockScreen()->unlock();
    QTRY_VERIFY(!app.root->isLocked());
    app.ui.fx.clock.advance(59'000);
    app.timers.fire(IdleWatch::checkInterval);
    QVERIFY(!app.root->isLocked());
}

void TestDesktopSession::lockedAppIsLeftAlone()
{
    // A lock request on a locked app changes nothing: no pages closed, no screen change.
    UnlockedRoot app;
    QTRY_VERIFY(!app.root->isLocked());
    Q_EMIT app.desktop.goingToSleep();
    // No waiting: the emitted signal runs its slots directly, so the lock has to be engaged when
    // the emit returns.
    QVERIFY(app.root->isLocked());
    // Created after the first lock, so it counts only screen changes that the repeated requests
    // cause.
    QSignalSpy screens(app.root.get(), &RootController::screenChanged);
    Q_EMIT app.desktop.sessionLocked();
    Q_EMIT app.desktop.goingToSleep();
    QCOMPARE(screens.size(), 0);
    QCOMPARE(app.root->screen(), RootController::Screen::Locked);
}

void TestDesktopSession::autoLockSetting_data()
{
    // An index into choices(), not minutes: index 2 stands for 5 minutes, which is what gets
    // stored.
    QTest::addColumn<int>("chosen");
    QTest::addColumn<qint64>("stored");
    QTest::addColumn<QString>("subtitle");

    QTest::newRow("Never") << 0 << qint64(0) << u"Locks when you leave the app, not while it stays open"_s;
    QTest::newRow("1 minute") << 1 << qint64(1) << u"Locks after 1 minute without input"_s;
    QTest::newRow("5 minutes") << 2 << qint64(5) << u"Locks after 5 minutes without input"_s;
    QTest::newRow("15 minutes") << 3 << qint64(15) << u"Locks after 15 minutes without input"_s;
}

void TestDesktopSession::autoLockSetting()
{
    QFETCH(int, chosen);
    QFETCH(qint64, stored);
    QFETCH(QString, subtitle);

    UiFixture ui;
    PreferenceStore &prefs = ui.fx.core->preferences();
    SettingsAutoLock row(ui.ctx);
    QCOMPARE(row.choices(), (QStringList{u"Never"_s, u"1 minute"_s, u"5 minutes"_s, u"15 minutes"_s}));
    QCOMPARE(row.index(), 0);   // the default

    // Start from another choice, so every row is a change.
    row.choose(chosen == 3 ? 1 : 3);
    // Attached after the preparing choice, so the one signal expected comes from choosing the row
    // under test.
    QSignalSpy changed(&row, &SettingsAutoLock::changed);
    row.choose(chosen);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(row.index(), chosen);
    QCOMPARE(row.subtitle(), subtitle);
    // Compared as an optional, so the "Never" row also proves that 0 is really written: a missing
    // key would give nullopt, which differs from 0.
    QCOMPARE(prefs.getInt(u"auto_lock_minutes"_s), std::optional<qint64>(stored));
    QCOMPARE(ui.lock.autoLockAfter(), std::chrono::minutes(stored));

    // Out of range: ignored. A stored value that is no choice (hand-edited): never.
    row.choose(4);
    row.choose(-1);
    QCOMPARE(row.index(), chosen);
    // Written straight to the store, past the checks of the setting. Both the lock and the row
    // must then read 7 as "Never", whatever was chosen before.
    QVERIFY(prefs.setInt(u"auto_lock_minutes"_s, 7));
    QCOMPARE(ui.lock.autoLockAfter(), 0min);
    QCOMPARE(row.index(), 0);
    // The setter refuses a time that is not offered and says so by returning false.
    QVERIFY(!ui.lock.setAutoLockAfter(7min));
}

void TestDesktopSession::cleanupTestCase()
{
    qInstallMessageHandler(g_previousHandler);
    // The daemon is not running if it could not be found or started, and then there is nothing to
    // end.
    if (m_busDaemon.state() != QProcess::NotRunning) {
        m_busDaemon.terminate();
        // Waits for the exit, so that m_busDaemon is not destroyed with its process still running.
        m_busDaemon.waitForFinished();
    }
}

// Supplies main() with the application object whose event loop D-Bus replies and QTRY waits rely
// on. The moc file is included after it because classes with Q_OBJECT are defined in this source
// file and not in a header.
QTEST_MAIN(TestDesktopSession)
#include "tst_desktopsession.moc"

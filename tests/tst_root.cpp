// The application root's start-up gates, first-run detection and background lock,
// and the QML seams it drives: dialog host, navigator, messenger and theme bridge.
#include "main/qmldialoghost.h"
#include "main/qmlmessenger.h"
#include "main/qmlnavigator.h"
#include "main/rootcontroller.h"
#include "main/themebridge.h"
#include "providers/themeblend.h"
#include "platform/timersource.h"
#include "providers/authprovider.h"
#include "providers/themeprovider.h"
#include "screens/onboarding/onboardingcontroller.h"
#include "services/securestorageservice.h"
#include "storage/preferencestore.h"
#include "storage/recordstore.h"
#include "support/flowwait.h"
#include "support/manualtimers.h"
#include "support/corefixture.h"
#include "support/logcapture.h"
#include "support/memorypreferencestore.h"
#include "support/scriptedui.h"
#include "support/viewprobe.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest/QTest>

using namespace std::chrono_literals;

namespace {

// The app lock, answering as told; `hold` keeps an unlock waiting until released.
class ScriptedLockGate final : public QObject, public LockGate
{
    Q_OBJECT
public:
    // Read when an unlock starts, so it has to be set before unlock() is called.
    // RootFixture::unlock() must not be used while it is true, because that helper waits for the
    // vault to open and nobody would emit released().
    bool hold = false;
    // Read after the wait, not when the unlock starts, so a test could still change the outcome of
    // an unlock that is being held.
    bool answer = true;
    int authentications = 0;
    // Counted on top of `authentications`: a PIN-only unlock raises both, an ordinary one just the
    // other.
    int pinOnlyAuthentications = 0;
    int activityRecords = 0;
    int mandatoryLockSetups = 0;

    QCoro::Task<> ensureMandatoryLock(QPointer<QObject>) override
    {
        ++mandatoryLockSetups;
        co_return;
    }
    QCoro::Task<bool> authenticateToUnlock(QPointer<QObject>) override { return authenticate(); }
    QCoro::Task<bool> authenticateWithPinOnly(QPointer<QObject>) override
    {
        ++pinOnlyAuthentications;
        return authenticate();
    }
    void recordAppActivity() override { ++activityRecords; }

Q_SIGNALS:
    void released();

private:
    // Both ways of unlocking end here. The count goes up before the wait, so a test can see how
    // many unlocks got as far as the lock while the first is still held. Without `hold` the
    // coroutine reaches its answer without suspending.
    QCoro::Task<bool> authenticate()
    {
        ++authentications;
        if (hold)
            co_await qCoro(this, &ScriptedLockGate::released);
        co_return answer;
    }
};

// The update service, answering as told: a demanded update or none; `failing`
// throws from the check as a broken client would.
class ScriptedUpdateGate final : public UpdateGate
{
public:
    // Empty stands for a check that finds nothing to report, which the root treats as no update
    // demanded.
    std::optional<AppUpdateInfo> answer;
    bool failing = false;
    int checks = 0;
    AppSelfUpdateResult installResult;
    bool launchResult = true;
    QString launchError;   // why the launch failed, when it did
    bool openResult = true;
    int installs = 0;
    int launches = 0;
    int opens = 0;

    QCoro::Task<std::optional<AppUpdateInfo>> checkForUpdate() override
    {
        ++checks;
        // Thrown inside a coroutine, so the exception is kept in the task and comes out where the
        // caller awaits it, not at the call itself. The check has already been counted by then.
        if (failing)
            throw std::runtime_error("broken");
        co_return answer;
    }
    // Reports progress exactly once, 50 of 100, before the result is returned, so the caller's
    // progress handler runs while its install is still under way. The handler is called without a
    // test for empty; an empty std::function would throw here.
    QCoro::Task<AppSelfUpdateResult> installUpdate(AppUpdateInfo,
                                                   std::function<void(const AppDownloadProgress &)> onProgress) override
    {
        ++installs;
        onProgress(AppDownloadProgress{50, 100, 10.0, 5.0});
        co_return installResult;
    }
    // Nothing exits in spite of the name: the test process has to live on, so the outcome is
    // whatever `launchResult` says, and lastLaunchError() supplies the reason for a failure.
    QCoro::Task<bool> launchPreparedUpdateAndExit() override
    {
        ++launches;
        co_return launchResult;
    }
    QString lastLaunchError() const override { return launchError; }
    bool openUpdate(const AppUpdateInfo &) override
    {
        ++opens;
        return openResult;
    }
    QString manualDownloadAddress(const AppUpdateInfo &info) const override { return info.downloadsPageUrl; }
    // The running build; the service's answer names another one.
    QString currentVersionLabel() const override { return QStringLiteral("1.6.13 (Build 28)"); }

    // A complete answer with an update available. With `force` false the update is still offered
    // but not demanded. The current version in it, 1.0.0 build 1, differs on purpose from
    // currentVersionLabel(), so a test can tell which of the two a screen shows.
    static AppUpdateInfo demanded(bool force = true)
    {
        AppUpdateInfo info;
        info.latestVersion = QStringLiteral("2.0.0");
        info.latestBuildNumber = 40;
        info.updateAvailable = true;
        info.forceUpdate = force;
        info.downloadUrl = QStringLiteral("http://127.0.0.1:9/corvantix.deb");
        info.downloadsPageUrl = QStringLiteral("https://example.org/corvantix/downloads/");
        info.currentVersion = QStringLiteral("1.0.0");
        info.currentBuildNumber = 1;
        return info;
    }
};

// The signed-in session, answering as told.
class ScriptedSessionGate final : public SessionGate
{
public:
    // Returned as it stands by restoreSession(), so it must be filled in before start-up runs.
    SessionKeeper::Restored restored;
    // True keeps the session and false ends it; sessionEndedByServiceWhileLocked switches between
    // the two while the root is running.
    std::optional<bool> heartbeat = true;
    int cloudRestores = 0;
    int heartbeats = 0;

    QCoro::Task<SessionKeeper::Restored> restoreSession() override { co_return restored; }
    QCoro::Task<> restoreCloudDataInBackground() override
    {
        ++cloudRestores;
        co_return;
    }
    QCoro::Task<std::optional<bool>> runSessionHeartbeat() override
    {
        ++heartbeats;
        co_return heartbeat;
    }
};

// A root over a real core in a temporary folder, with fakes for the timers and the lock.
struct RootFixture
{
    CoreFixture fx;
    AuthProvider auth;
    QmlNavigator navigator;
    QmlDialogHost dialogs;
    ScriptedLockGate lock;
    ScriptedUpdateGate updates;
    ScriptedSessionGate session;
    RecordingMessenger messenger;
    // Has to be set before make(), the one place that reads it. When it stays false, the root gets
    // no session gate and no session calls are made to the fake.
    bool withSession = false;
    ManualTimers timers;
    int homesMade = 0;
    int consentScreensMade = 0;
    int framesWaited = 0;
    // Empty until the root has asked for a consent screen; calling it earlier throws
    // std::bad_function_call. It stands for the user pressing the accept button, and it may be
    // called again when the first answer could not be saved.
    std::function<void()> acceptConsent;
    // Declared last so that it is destroyed first, while the core, the gates, the navigator and
    // the timers handed to it still exist.
    std::unique_ptr<RootController> root;

    // Builds the root without starting it: no timer has fired and no frame has been shown, so it
    // stands on the launch screen. Everything the root should find at start-up, such as stored
    // flags or `withSession`, has to be in place before the start goes on.
    RootController &make()
    {
        RootController::Dependencies deps{*fx.core, fx.clock, auth, navigator, dialogs, lock, updates, timers};
        deps.messenger = &messenger;
        // Onboarding gets its real controller because the tests drive its pages and its finishing
        // step. The consent screen below is a bare object, since its callback is all that the
        // tests need from it.
        deps.onboardingFactory = [](QObject *parent, std::function<QCoro::Task<>()> complete) {
            return new OnboardingController(std::move(complete), parent);
        };
        deps.consentFactory = [this](QObject *parent, std::function<void()> onAccepted) {
            ++consentScreensMade;
            acceptConsent = std::move(onAccepted);
            return new QObject(parent);
        };
        if (withSession)
            deps.session = &session;
        // Completes at once, because there is no window here whose frame could end. The count
        // still shows that an unlock asked for the wait.
        deps.endOfFrame = [this]() -> QCoro::Task<> {
            ++framesWaited;
            co_return;
        };
        // A new plain object for each call, so a test can tell by its address that the home screen
        // was remade, and by the count how often.
        root = std::make_unique<RootController>(deps, [this](QObject *parent) {
            ++homesMade;
            return new QObject(parent);
        });
        return *root;
    }

    // A user of an earlier start: consent and onboarding are behind them.
    void returningUser()
    {
        // A failing check here returns from this helper alone. The calling test is marked as
        // failed but runs on.
        QVERIFY(prefs().setBool(QString::fromLatin1(FirstRunState::legalConsentKey), true));
        QVERIFY(prefs().setBool(QString::fromLatin1(FirstRunState::onboardingKey), true));
    }

    // Created, launch animation played, first frame shown, start-up finished.
    RootController &started()
    {
        // The order matters: the logo timer is registered when the root is made, so it can be
        // fired only after that. Without it the root would finish its start-up and still show the
        // launch screen, as launchGate shows.
        make();
        timers.fire(std::chrono::milliseconds(1250));   // the start logo's time
        root->onFirstFrame();
        return *root;
    }

    // Takes the same way as a user, through the lock screen's controller. The unlock is a
    // coroutine, so its end is waited for with the event loop running. It needs `lock.answer` true
    // and `lock.hold` false, or the wait runs out and the test fails.
    void unlock()
    {
        root->lockScreen()->unlock();
        QTRY_VERIFY(!root->isLocked());
    }

    // Moves the fixture's clock and not real time, so an absence of an hour takes no time and the
    // limit can be met to the millisecond. The advance has to lie between the two calls, as the
    // root compares the moments of hiding and returning.
    void background(qint64 ms)
    {
        root->appLifecycleChanged(RootController::Lifecycle::Hidden);
        fx.clock.advance(ms);
        root->appLifecycleChanged(RootController::Lifecycle::Resumed);
    }

    [[nodiscard]] PreferenceStore &prefs() const { return fx.core->preferences(); }

    // A folder where the preference file should be: every change fails to save,
    // also for root, who may write anywhere.
    bool breakPreferenceFile(bool broken)
    {
        // The name must match the file the preference store writes in the core's data folder, or
        // the saves would go on working and the failure tests would prove nothing.
        const QString path = QDir(fx.core->dataDir()).filePath(QStringLiteral("preferences.json"));
        // Removes the obstacle and leaves no file behind; the next save creates it again.
        if (!broken)
            return QDir(path).removeRecursively();
        // A file under this name would stop mkpath() from making the folder. There may be none
        // yet, so a failed removal is not looked at; the returned mkpath() result tells whether
        // the obstacle is in place.
        QFile::remove(path);
        return QDir().mkpath(path);
    }
};

} // namespace

// Qt Test runs every private slot below as a test; a slot named like another plus `_data` only
// supplies its rows, and the test then runs once per row. There is no shared set-up: each test
// builds its own fixture, host, navigator, messenger or theme objects, so the tests do not depend
// on their order.
class TestRoot final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Root: start-up gates
    void launchGate_data();
    void launchGate();
    void timersAreRegistered();
    void firstRunState_data();
    void firstRunState();
    void consentAndOnboardingAreStored();
    void onboardingLayoutFollowsTheWindow_data();
    void onboardingLayoutFollowsTheWindow();
    void gateFlagNotSavedKeepsTheGate_data();
    void gateFlagNotSavedKeepsTheGate();
    void homeIsRemadeForEachSession();

    // Root: session
    void sessionRestore_data();
    void sessionRestore();
    void sessionEndedByServiceWhileLocked();

    // Root: required update
    void requiredUpdateCoversEveryGate_data();
    void requiredUpdateCoversEveryGate();
    void requiredUpdateInstall_data();
    void requiredUpdateInstall();

    // Root: lock
    void backgroundLock_data();
    void backgroundLock();
    void lifecycleIgnored_data();
    void lifecycleIgnored();
    void lockingClosesPagesAndDialogs();
    void secondUnlockWhileRunningDoesNothing();
    void failedUnlockStaysLocked();

    // Dialog host
    void confirmAnswers_data();
    void confirmAnswers();
    void confirmDrawsNamesAsTyped();
    void askTextAnswers_data();
    void askTextAnswers();
    void dismissAllSettlesEveryRequest();
    void requestGoesWithItsForm();
    void settleIsOncePerRequest();
    void answerFromInsideTheRequest();
    void destroyedHostSettlesPending();

    // Navigator
    void pushResolvesOnPop();
    void popToRootClosesEveryPage();
    void controllerOutlivesItsPageItem();
    void pageTheViewsCannotOpenIsDiscarded();

    // Messenger
    void messengerReplaceAndQueue_data();
    void messengerReplaceAndQueue();
    void messengerHidesAfterDuration();
    void actionBarDrawsItsButtonAndQueueFollows();

    // Theme bridge
    void themeFollowsSystemOnlyInSystemMode();
    void themeToggleUsesSystemDarkness();
    void themeChangeFadesEveryColourOnce();
};

// --- Root: start-up gates ---------------------------------------------------------

void TestRoot::launchGate_data()
{
    QTest::addColumn<bool>("logoDone");
    QTest::addColumn<bool>("firstFrame");
    QTest::addColumn<RootController::Screen>("screen");

    // The two conditions in all four combinations. Just the last row leaves the launch screen, so
    // neither the logo's time nor a finished start-up is enough alone.
    QTest::newRow("neither") << false << false << RootController::Screen::Launch;
    QTest::newRow("1,250 ms passed, start-up not run") << true << false << RootController::Screen::Launch;
    QTest::newRow("start-up done before 1,250 ms") << false << true << RootController::Screen::Launch;
    QTest::newRow("both") << true << true << RootController::Screen::Locked;
}

// Drives the logo timer and the first frame separately, in place of started(), to show which of
// them each piece of state depends on.
void TestRoot::launchGate()
{
    QFETCH(bool, logoDone);
    QFETCH(bool, firstFrame);
    QFETCH(RootController::Screen, screen);

    RootFixture f;
    f.returningUser();
    RootController &root = f.make();
    QCOMPARE(root.screen(), RootController::Screen::Launch);
    if (logoDone)
        QCOMPARE(f.timers.fire(1250ms), 1);
    if (firstFrame)
        root.onFirstFrame();

    QCOMPARE(root.screen(), screen);
    // Depends on the first frame alone. In the row where start-up is done before 1,250 ms the root
    // is initialized and the session ready, and yet the screen is still Launch.
    QCOMPARE(root.isInitialized(), firstFrame);
    QCOMPARE(root.sessions().isReady(), firstFrame);
    // The mandatory lock is set up during start-up, once.
    QCOMPARE(f.lock.mandatoryLockSetups, firstFrame ? 1 : 0);
    // Locked from the start, and again at the end of start-up; the home controller
    // is made when the home screen first shows, not before.
    QVERIFY(root.isLocked());
    // Holds in all four rows, since being ready to lock is not the same as showing the home
    // screen.
    QCOMPARE(f.homesMade, 0);
    QVERIFY(!root.homeController());
    if (screen == RootController::Screen::Locked) {
        f.unlock();
        QCOMPARE(root.screen(), RootController::Screen::Home);
        QCOMPARE(f.homesMade, 1);
        QVERIFY(root.homeController());
    }
}

void TestRoot::timersAreRegistered()
{
    RootFixture f;
    f.make();
    // The second argument tells the one-off logo timer from the two that repeat. The 300 s timer
    // runs the update check and the 5 s timer the session heartbeat, as the tests further down
    // show.
    QVERIFY(f.timers.has(1250ms, false));
    QVERIFY(f.timers.has(300s, true));
    QVERIFY(f.timers.has(5s, true));
    // Firing the periodic hooks before start-up changes nothing.
    f.timers.fire(300s);
    f.timers.fire(5s);
    QCOMPARE(f.root->screen(), RootController::Screen::Launch);

    // Disposal stops them: their context is the root.
    f.root.reset();
    QCOMPARE(f.timers.fire(300s), 0);
    QCOMPARE(f.timers.fire(5s), 0);
}

// The text in `setup` does double duty: it picks the branch in the test, and in most rows it is
// also the name of the box or key to write.
void TestRoot::firstRunState_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("consent");
    QTest::addColumn<bool>("onboarded");
    // Stored values after start-up; absent when the store has none.
    QTest::addColumn<QVariant>("storedConsent");
    QTest::addColumn<QVariant>("storedOnboarded");

    QTest::newRow("fresh folder: first run, nothing stored") << "" << false << false << QVariant() << QVariant();
    QTest::newRow("a record in otp_accounts") << "otp_accounts" << true << true << QVariant(true) << QVariant(true);
    QTest::newRow("a record in otp_accounts_default")
        << "otp_accounts_default" << true << true << QVariant(true) << QVariant(true);
    QTest::newRow("local_vault_user present") << "local_vault_user" << true << true << QVariant(true) << QVariant(true);
    QTest::newRow("access_token present") << "access_token" << true << true << QVariant(true) << QVariant(true);
    // Shows that the two flags are settled separately. The record in otp_accounts makes this an
    // existing user, which would answer true for both; the stored false wins for consent, while
    // onboarding has no stored value and so takes true, which is then saved.
    QTest::newRow("stored flags win over the first-run answer")
        << "stored consent false" << false << true << QVariant(false) << QVariant(true);
}

// Puts traces of earlier use into the store, runs a whole start-up and compares both the answers
// in memory and the values written back.
void TestRoot::firstRunState()
{
    QFETCH(QString, setup);
    QFETCH(bool, consent);
    QFETCH(bool, onboarded);
    QFETCH(QVariant, storedConsent);
    QFETCH(QVariant, storedOnboarded);

    RootFixture f;
    AppCore &core = *f.fx.core;
    // Rows that start with `otp` name the box itself. The row with the stored consent is no box
    // name, so its record goes into otp_accounts.
    if (setup == u"otp_accounts" || setup == u"otp_accounts_default" || setup == u"stored consent false")
        core.recordStore().openBox(setup.startsWith(u"otp") ? setup : QStringLiteral("otp_accounts"))
            .put(QStringLiteral("1700000000000"), Value(QStringLiteral("record")));
    // These two traces live in secure storage and not in a record box, so first-run detection has
    // to look in both places.
    if (setup == u"local_vault_user" || setup == u"access_token")
        QVERIFY(core.secureStorage().write(setup, QStringLiteral("alice")));
    if (setup == u"stored consent false")
        QVERIFY(f.prefs().setBool(QString::fromLatin1(FirstRunState::legalConsentKey), false));

    // All traces must be written before this line: the root is made here, and the flags are
    // decided during its start-up.
    RootController &root = f.started();
    QVERIFY(root.isInitialized());
    QCOMPARE(root.firstRun().legalConsentAccepted(), consent);
    QCOMPARE(root.firstRun().onboardingCompleted(), onboarded);

    // Turns an absent flag into an invalid QVariant, so that a row can tell "nothing stored" from
    // a stored false. A plain bool would make the fresh folder look like a refused consent.
    const auto stored = [&](const char *key) {
        const std::optional<bool> value = f.prefs().getBool(QString::fromLatin1(key));
        return value ? QVariant(*value) : QVariant();
    };
    QCOMPARE(stored(FirstRunState::legalConsentKey), storedConsent);
    QCOMPARE(stored(FirstRunState::onboardingKey), storedOnboarded);
}

void TestRoot::onboardingLayoutFollowsTheWindow_data()
{
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<bool>("wide");
    QTest::addColumn<qreal>("barWidth");
    // The bar takes the window less 32 pixels of margins, but 560 at most: 500 gives 468, while
    // 899 would give 867 and is cut to 560. The rows 899 and 900 stand on either side of the
    // change to the large sizes.
    QTest::newRow("500: small sizes, bar inside the margins") << 500 << false << 468.0;
    QTest::newRow("899: small sizes, bar at its widest") << 899 << false << 560.0;
    QTest::newRow("900: large sizes") << 900 << true << 560.0;
    QTest::newRow("1400: large sizes, bar still 560") << 1400 << true << 560.0;
}

void TestRoot::onboardingLayoutFollowsTheWindow()
{
    QFETCH(int, windowWidth);
    QFETCH(bool, wide);
    QFETCH(qreal, barWidth);
    // The controller outlives the view that binds to it.
    OnboardingController controller([]() -> QCoro::Task<> { co_return; });
    // The store, the provider and then the probe: each uses the one before it, and destruction
    // runs the other way round, so the view goes first.
    MemoryPreferenceStore preferences;
    ThemeProvider provider(preferences);
    ViewProbe probe(provider);
    probe.view.resize(windowWidth, 800);
    QQuickItem *screen = probe.load(QStringLiteral("screens/onboarding/OnboardingScreen.qml"),
                                    {{QStringLiteral("controller"), QVariant::fromValue<QObject *>(&controller)}});
    QVERIFY(screen);
    QQuickItem *bar = ViewProbe::itemNamed(screen, QStringLiteral("onboardingBottomBar"));
    QQuickItem *title = ViewProbe::itemNamed(screen, QStringLiteral("onboardingTitle"));
    QQuickItem *disc = ViewProbe::itemNamed(screen, QStringLiteral("onboardingIconDisc"));
    QVERIFY(bar && title && disc);
    // The width is waited for because the layout may settle after the load has returned.
    QTRY_COMPARE(bar->width(), barWidth);
    QCOMPARE(title->property("font").value<QFont>().pixelSize(), wide ? 38 : 32);
    QCOMPARE(disc->implicitWidth(), wide ? 160.0 : 140.0);
}

// Walks one new user through every gate in order and checks at each step both the screen and what
// has reached the store, so a gate that opens without saving its flag is noticed.
void TestRoot::consentAndOnboardingAreStored()
{
    // A fresh install: consent, onboarding, the mandatory lock set-up, the lock
    // screen, then home.
    RootFixture f;
    RootController &root = f.started();
    QCOMPARE(root.screen(), RootController::Screen::LegalConsent);
    QCOMPARE(f.consentScreensMade, 1);
    QVERIFY(root.consentController());
    // Not before the consent and onboarding are done.
    QCOMPARE(f.lock.mandatoryLockSetups, 0);

    f.acceptConsent();
    QVERIFY(root.firstRun().legalConsentAccepted());
    QCOMPARE(f.prefs().getBool(QString::fromLatin1(FirstRunState::legalConsentKey)), std::optional<bool>(true));
    QCOMPARE(root.screen(), RootController::Screen::Onboarding);
    // The screen has already changed, but the old controller may be let go later, so its end is
    // waited for.
    QTRY_VERIFY(!root.consentController());
    auto *onboarding = qobject_cast<OnboardingController *>(root.onboardingController());
    QVERIFY(onboarding);

    // Skip only moves to the last page; it completes nothing.
    QSignalSpy moves(onboarding, &OnboardingController::pageRequested);
    onboarding->skip();
    QCOMPARE(moves.count(), 1);
    // Pages count from 0, so index 3 is the fourth page.
    QCOMPARE(moves.at(0).at(0).toInt(), 3);
    QCOMPARE(root.screen(), RootController::Screen::Onboarding);
    // No value at all, not a stored false: until onboarding is finished, nothing is written for
    // it.
    QCOMPARE(f.prefs().getBool(QString::fromLatin1(FirstRunState::onboardingKey)), std::nullopt);

    // No view is loaded here that would follow pageRequested, so the test moves the index itself,
    // as the view would after its swipe.
    onboarding->setCurrentIndex(3);
    QCOMPARE(onboarding->primaryText(), QStringLiteral("Start Using Corvantix"));
    // Waited for to its end, since the flag, the lock set-up and the change of screen checked
    // below all come out of this flow.
    WAIT_FOR_FLOW(onboarding->_finishOnboarding());
    QVERIFY(root.firstRun().onboardingCompleted());
    QCOMPARE(f.prefs().getBool(QString::fromLatin1(FirstRunState::onboardingKey)), std::optional<bool>(true));
    QCOMPARE(f.lock.mandatoryLockSetups, 1);
    QVERIFY(root.isLocked());
    QCOMPARE(root.screen(), RootController::Screen::Locked);
    QTRY_VERIFY(!root.onboardingController());

    f.unlock();
    QCOMPARE(root.screen(), RootController::Screen::Home);
}

void TestRoot::gateFlagNotSavedKeepsTheGate_data()
{
    QTest::addColumn<bool>("onboarding");   // else the consent
    QTest::addColumn<QString>("message");
    QTest::newRow("consent") << false
                             << QStringLiteral("Your agreement could not be saved. Check that Corvantix can write to "
                                               "its data folder, then try again.");
    QTest::newRow("onboarding") << true
                                << QStringLiteral("The setup could not be saved. Check that Corvantix can write to its "
                                                  "data folder, then try again.");
}

// One body for both gates. The gate must hold when its flag cannot be written, tell the user why,
// and open on the same answer once saving works again.
void TestRoot::gateFlagNotSavedKeepsTheGate()
{
    QFETCH(bool, onboarding);
    QFETCH(QString, message);
    RootFixture f;
    RootController &root = f.started();
    // Has to happen while the store still works; otherwise the onboarding row would never get past
    // the consent.
    if (onboarding)
        f.acceptConsent();
    const RootController::Screen gate = onboarding ? RootController::Screen::Onboarding
                                                   : RootController::Screen::LegalConsent;
    QCOMPARE(root.screen(), gate);
    // Gives the current gate its answer, by the callback for the consent or by finishing the last
    // page for onboarding. It is used twice, so the failed and the successful try take the same
    // path.
    const auto pass = [&] {
        if (!onboarding) {
            f.acceptConsent();
            return;
        }
        auto *screen = qobject_cast<OnboardingController *>(root.onboardingController());
        QVERIFY(screen);
        screen->setCurrentIndex(3);
        WAIT_FOR_FLOW(screen->_finishOnboarding());
        // After a success the controller may already be gone, so `screen` is used only while the
        // root still has one. After a failure `finishing` has to be false again, or a second press
        // could not start anything.
        if (root.onboardingController())   // still there: ready for another try
            QVERIFY(!screen->finishing());
    };

    QVERIFY(f.breakPreferenceFile(true));
    // Must be announced before the save is tried. An announced message that never comes fails the
    // test, so this also proves that the failure is logged.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Could not save .*; the screen stays$")));
    pass();
    QCOMPARE(root.screen(), gate);
    // In the consent row the answer must not count in memory either. In the onboarding row the
    // consent was saved before the file was broken, so it stays accepted.
    QCOMPARE(root.firstRun().legalConsentAccepted(), onboarding);
    QVERIFY(!root.firstRun().onboardingCompleted());
    QCOMPARE(f.lock.mandatoryLockSetups, 0);
    QCOMPARE(f.messenger.shown.size(), 1);
    QCOMPARE(f.messenger.shown.first().kind, Message::Kind::Error);
    QCOMPARE(f.messenger.shown.first().text, message);

    // Once the store saves again, the same answer passes the gate.
    QVERIFY(f.breakPreferenceFile(false));
    pass();
    QVERIFY(root.screen() != gate);
    QCOMPARE(f.prefs().getBool(QString::fromLatin1(onboarding ? FirstRunState::onboardingKey
                                                              : FirstRunState::legalConsentKey)),
             std::optional<bool>(true));
    // Still the one message from the failed try: a success is not announced.
    QCOMPARE(f.messenger.shown.size(), 1);
}

// The home screen belongs to a scope key. The test goes from `offline` to `user:42` and back to
// `offline`, and the count of homes made goes 1, 2, 3 with it; a change that leaves the key alone
// makes none.
void TestRoot::homeIsRemadeForEachSession()
{
    RootFixture f;
    f.returningUser();
    RootController &root = f.started();
    f.unlock();
    QCOMPARE(f.homesMade, 1);
    QCOMPARE(root.homeScopeKey(), QStringLiteral("offline"));
    // A QPointer turns null when the object is deleted, which the end of the test uses to see that
    // the old home controller is really gone.
    QPointer<QObject> first = root.homeController();
    QSignalSpy swaps(&root, &RootController::homeControllerChanged);

    // Same scope: the home screen stays.
    f.auth.continueOffline();
    QCOMPARE(f.homesMade, 1);
    QCOMPARE(swaps.count(), 0);

    // Signing in keeps the page that asked for it.
    QObject *kept = new QObject;
    auto waiting = f.navigator.push(Ui::Route::Settings, kept);
    // The third value is the user's id, and the scope key is made from it: `42` becomes `user:42`.
    f.auth.setUserData(QStringLiteral("bob"), QString(), QStringLiteral("42"));
    QCOMPARE(f.homesMade, 2);
    QCOMPARE(swaps.count(), 1);
    QCOMPARE(root.homeScopeKey(), QStringLiteral("user:42"));
    QVERIFY(root.homeController() != first.data());
    // The two directions differ. Signing in leaves the open page where it is, depth 1; leaving a
    // signed-in session, further down, closes pages and dialogs, depth 0, so nothing of that user
    // stays on view.
    QCOMPARE(f.navigator.depth(), 1);
    f.navigator.pop();
    QCOMPARE(WAIT_FOR_FLOW(waiting), QVariant());

    // A page and a dialog of a signed-in session go with it.
    QObject *page = new QObject;
    auto pushed = f.navigator.push(Ui::Route::Notifications, page);
    auto asked = f.dialogs.confirm({});
    f.auth.continueOffline();
    QCOMPARE(f.homesMade, 3);
    QCOMPARE(root.homeScopeKey(), QStringLiteral("offline"));
    QCOMPARE(f.navigator.depth(), 0);
    QCOMPARE(WAIT_FOR_FLOW(asked), false);
    QCOMPARE(WAIT_FOR_FLOW(pushed), QVariant());
    QTRY_VERIFY(first.isNull());
}

// --- Root: session ----------------------------------------------------------------

void TestRoot::sessionRestore_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("hasKey");
    QTest::addColumn<QString>("scope");
    QTest::addColumn<int>("cloudRestores");

    QTest::newRow("no session") << false << false << "offline" << 0;
    QTest::newRow("signed in with a sync key") << true << true << "user:42" << 1;
    // A session without its key is still a session: the scope is the user's, but the cloud data is
    // not fetched.
    QTest::newRow("signed in without a sync key") << true << false << "user:42" << 0;
}

void TestRoot::sessionRestore()
{
    QFETCH(bool, signedIn);
    QFETCH(bool, hasKey);
    QFETCH(QString, scope);
    QFETCH(int, cloudRestores);

    RootFixture f;
    f.withSession = true;
    f.returningUser();
    // The name and id are filled in for the row without a session too. The first value alone
    // decides whether there is one, and no user may appear just because an id came with it.
    f.session.restored = {signedIn, QStringLiteral("bob"), QStringLiteral("bob@example.com"), QStringLiteral("42"), hasKey};
    // Has to exist before the start, as the message it counts is logged during start-up.
    const LogCapture log;
    RootController &root = f.started();
    // Said once per start, and only when there is a session without its key.
    QCOMPARE(log.count(QStringLiteral("Cloud encryption key missing on startup")), signedIn && !hasKey ? 1 : 0);
    QVERIFY(root.sessions().isReady());
    QCOMPARE(f.auth.isSignedIn(), signedIn);
    QCOMPARE(f.auth.sessionScopeKey(), scope);
    QCOMPARE(f.session.cloudRestores, cloudRestores);
    // The heartbeat runs after start-up only for a signed-in user.
    QCOMPARE(f.session.heartbeats, signedIn ? 1 : 0);
}

// The lock and the session are separate states: the service may end the session behind the lock
// screen, but that must not open the lock or leave the user's scope to be shown after the unlock.
void TestRoot::sessionEndedByServiceWhileLocked()
{
    RootFixture f;
    f.withSession = true;
    f.returningUser();
    f.session.restored = {true, QStringLiteral("bob"), QString(), QStringLiteral("42"), true};
    RootController &root = f.started();
    QVERIFY(f.auth.isSignedIn());
    QVERIFY(root.isLocked());

    // A failed refresh keeps the session (the keeper answers true); an ended one
    // goes offline and leaves the lock in place.
    f.timers.fire(5s);
    QVERIFY(f.auth.isSignedIn());
    f.session.heartbeat = false;
    f.timers.fire(5s);
    QVERIFY(!f.auth.isSignedIn());
    QVERIFY(root.isLocked());
    QCOMPARE(root.screen(), RootController::Screen::Locked);

    f.unlock();
    QCOMPARE(root.homeScopeKey(), QStringLiteral("offline"));
    // Offline: no more heartbeats.
    const int before = f.session.heartbeats;
    f.timers.fire(5s);
    QCOMPARE(f.session.heartbeats, before);
}

// --- Root: required update --------------------------------------------------------

void TestRoot::requiredUpdateCoversEveryGate_data()
{
    // An update is demanded only if it is available, forced and the check did not throw. Each of
    // the last three rows breaks one of these, so a broken update service never keeps a user out.
    QTest::addColumn<bool>("available");
    QTest::addColumn<bool>("force");
    QTest::addColumn<bool>("failing");
    QTest::addColumn<bool>("demanded");

    QTest::newRow("forced") << true << true << false << true;
    QTest::newRow("optional") << true << false << false << false;
    QTest::newRow("forced but not available") << false << true << false << false;
    QTest::newRow("check throws") << true << true << true << false;
}

void TestRoot::requiredUpdateCoversEveryGate()
{
    QFETCH(bool, available);
    QFETCH(bool, force);
    QFETCH(bool, failing);
    QFETCH(bool, demanded);

    RootFixture f;
    f.returningUser();
    AppUpdateInfo info = ScriptedUpdateGate::demanded(force);
    // demanded() always says that an update is available, so the row's value is put in afterwards.
    info.updateAvailable = available;
    f.updates.answer = info;
    f.updates.failing = failing;
    RootController &root = f.started();

    // Over the lock screen too.
    QVERIFY(root.isLocked());
    QCOMPARE(root.screen(), demanded ? RootController::Screen::RequiredUpdate : RootController::Screen::Locked);
    QCOMPARE(!root.requiredUpdate()->isRequired(), !demanded);
    QVERIFY(!root.requiredUpdate()->isChecking());

    // A later check that no longer demands it hands over to the next gate; the
    // 5-minute timer and every return run that check.
    f.updates.answer.reset();
    f.updates.failing = false;
    const int checksBefore = f.updates.checks;
    f.timers.fire(300s);
    QCOMPARE(f.updates.checks, checksBefore + 1);
    QCOMPARE(root.screen(), RootController::Screen::Locked);
    f.updates.answer = ScriptedUpdateGate::demanded();
    // The absence of 100 ms is far below the two seconds that lock, and the root is locked anyway;
    // what counts is that the return alone adds one more check.
    f.background(100);
    QCOMPARE(f.updates.checks, checksBefore + 2);
    QCOMPARE(root.screen(), RootController::Screen::RequiredUpdate);
}

void TestRoot::requiredUpdateInstall_data()
{
    QTest::addColumn<bool>("prepared");
    // An invalid value in the rows where nothing was prepared, because the question is not asked
    // there.
    QTest::addColumn<QVariant>("readyAnswer");   // the "Update Ready" confirmation
    QTest::addColumn<int>("launches");
    QTest::addColumn<int>("opens");
    QTest::addColumn<QString>("launchError");   // empty: the installer ran
    QTest::addColumn<bool>("browserOpens");
    // Why the screen says the update did not install, and what it says above the
    // page's address; both empty: no failure shown.
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("pageNote");

    const QString couldNot = QStringLiteral("The update could not be installed automatically: ");
    QTest::newRow("prepared, OK") << true << QVariant(true) << 1 << 0 << QString() << true << QString() << QString();
    QTest::newRow("prepared, Later")
        << true << QVariant(false) << 0 << 0 << QString() << true << QString() << QString();
    // The launch was tried, and no browser is opened for this failure, so `opens` stays 0. The
    // address is still shown, with a note that claims nothing about a browser.
    QTest::newRow("prepared, OK, the installer fails")
        << true << QVariant(true) << 1 << 0 << QStringLiteral("The installer ended with exit code 100.") << true
        << couldNot + QStringLiteral("The installer ended with exit code 100.")
        << QStringLiteral("Open this address in a browser to download the update:");
    // The reason reads oddly because the fake gives one message for both outcomes. What is checked
    // is that the service's own message is passed on after the fixed beginning.
    QTest::newRow("failed: manual download page")
        << false << QVariant() << 0 << 1 << QString() << true
        << couldNot + QStringLiteral("The update is ready to install.")
        << QStringLiteral("The download page was opened in your browser. If it did not appear, open this address "
                          "in a browser to download the update:");
    // `opens` is 1 here too: the count is of attempts, and this one reported that it failed. Only
    // the note differs from the row above.
    QTest::newRow("failed, and no browser opens")
        << false << QVariant() << 0 << 1 << QString() << false
        << couldNot + QStringLiteral("The update is ready to install.")
        << QStringLiteral("No browser could be opened. Open this address in a browser to download the update:");
}

// Runs the install flow against the real dialog layer, so the questions are answered by the
// buttons a user would press, and then checks what is left on the screen for every way the flow
// can end.
void TestRoot::requiredUpdateInstall()
{
    QFETCH(bool, prepared);
    QFETCH(QVariant, readyAnswer);
    QFETCH(int, launches);
    QFETCH(int, opens);
    QFETCH(QString, launchError);
    QFETCH(bool, browserOpens);
    QFETCH(QString, failure);
    QFETCH(QString, pageNote);

    RootFixture f;
    f.returningUser();
    f.updates.answer = ScriptedUpdateGate::demanded();
    f.updates.openResult = browserOpens;
    // The launch succeeds exactly in the rows without an error text, so the result and the reason
    // cannot contradict each other.
    f.updates.launchResult = launchError.isEmpty();
    f.updates.launchError = launchError;
    f.updates.installResult = {prepared, QStringLiteral("The update is ready to install."), prepared, false};
    RootController &root = f.started();
    QSignalSpy progress(root.requiredUpdate(), &RequiredUpdateController::progressChanged);
    // Its arguments are the request's id, the kind of dialog and the map of values, in this order.
    // The id is what settle() needs.
    QSignalSpy requested(&f.dialogs, &QmlDialogHost::requested);
    // The window's dialog layer draws what the flow asks.
    MemoryPreferenceStore themeStore;
    ThemeProvider themes(themeStore);
    ViewProbe probe(themes);
    QQuickItem *layer = probe.load(QStringLiteral("main/DialogLayer.qml"),
                                   {{QStringLiteral("host"), QVariant::fromValue(&f.dialogs)}});
    QVERIFY(layer);

    // Not waited for: the flow stops at its first question and goes on only when the test answers
    // it below.
    root.requiredUpdate()->install();
    if (prepared) {
        // The settings flow's "Update Ready": a check icon, not dismissible.
        QTRY_COMPARE(requested.count(), 1);
        QCOMPARE(requested.at(0).at(1).toInt(), int(Ui::DialogKind::UpdateReady));
        QQuickItem *ready = ViewProbe::itemNamed(layer, QStringLiteral("updateReadyDialog"));
        QVERIFY(ready);
        QCOMPARE(ready->property("title").toString(), QStringLiteral("Update Ready"));
        QCOMPARE(ViewProbe::itemNamed(ready, QStringLiteral("dialogTitleIcon"))->property("name").toString(),
                 QStringLiteral("check"));
        QCOMPARE(ViewProbe::itemNamed(ready, QStringLiteral("messageText"))->property("text").toString(),
                 QStringLiteral("The update is ready to install."));
        QCOMPARE(ready->property("dismissible").toBool(), false);
        // Calls the dialog's own dismissal, which must do nothing as it is not dismissible. The
        // flow still installing on the next line proves that the question was not settled by it.
        QVERIFY(QMetaObject::invokeMethod(ready, "dismiss"));
        QVERIFY(root.requiredUpdate()->isInstalling());
        // A second press while it runs starts nothing.
        root.requiredUpdate()->install();
        const char *button = readyAnswer.toBool() ? "okButton" : "laterButton";
        QCOMPARE(ViewProbe::itemNamed(ready, QString::fromLatin1(button))->property("text").toString(),
                 readyAnswer.toBool() ? QStringLiteral("OK") : QStringLiteral("Later"));
        QVERIFY(QMetaObject::invokeMethod(ViewProbe::itemNamed(ready, QString::fromLatin1(button)), "activate"));
    }
    // A second dialog follows when the launch failed. The text only has to begin with the reason,
    // so more may come after it. It is settled through the host by its id, as its buttons are not
    // the subject here.
    if (!launchError.isEmpty()) {
        // The app stays and says why the installer did not install.
        QTRY_COMPARE(requested.count(), 2);
        const QVariantMap failed = requested.at(1).at(2).toMap();
        QCOMPARE(failed.value(QStringLiteral("title")).toString(), QStringLiteral("Update Failed"));
        QVERIFY(failed.value(QStringLiteral("text")).toString().startsWith(launchError));
        f.dialogs.settle(requested.at(1).at(0).toInt(), true);
    }
    QTRY_VERIFY(!root.requiredUpdate()->isInstalling());
    QCOMPARE(f.updates.installs, 1);
    QCOMPARE(f.updates.launches, launches);
    QCOMPARE(f.updates.opens, opens);
    QVERIFY(progress.count() >= 2);   // the report, then cleared at the end
    QVERIFY(!root.requiredUpdate()->hasProgress());
    // True for every row: whether the user put it off, the launch went through or the install
    // failed, the update is still demanded, so the screen must not give way.
    QCOMPARE(root.screen(), RootController::Screen::RequiredUpdate);
    // The running build, not the one the service names.
    QCOMPARE(root.requiredUpdate()->currentLabel(), QStringLiteral("1.6.13 (Build 28)"));

    // A failed install stays on the screen with the page to download from by hand.
    CopyableAddress *page = root.requiredUpdate()->downloadPage();
    QCOMPARE(root.requiredUpdate()->failureText(), failure);
    QCOMPARE(page->note(), pageNote);
    // No failure, so there is no page to offer and the rest does not apply to these rows.
    if (pageNote.isEmpty()) {
        QVERIFY(!page->shown());
        return;
    }
    QCOMPARE(page->address(), QStringLiteral("https://example.org/corvantix/downloads/"));
    // Once the service no longer demands it, the failure goes with the screen.
    f.updates.answer = ScriptedUpdateGate::demanded(false);
    WAIT_FOR_FLOW(root.requiredUpdate()->refresh());
    QCOMPARE(root.screen(), RootController::Screen::Locked);
    QCOMPARE(root.requiredUpdate()->failureText(), QString());
    QVERIFY(!page->shown());
}

// --- Root: lock -------------------------------------------------------------------

void TestRoot::backgroundLock_data()
{
    QTest::addColumn<qint64>("awayMs");
    QTest::addColumn<bool>("locked");

    QTest::newRow("back at once") << qint64(0) << false;
    QTest::newRow("1.9 s away") << qint64(1900) << false;
    // The limit counts as away: 1,999 ms keeps the vault open and 2,000 ms locks it.
    QTest::newRow("1.999 s away") << qint64(1999) << false;
    QTest::newRow("2.0 s away") << qint64(2000) << true;
    QTest::newRow("an hour away") << qint64(3'600'000) << true;
}

// Follows one absence from hiding to return. The moment of hiding is noted first, the length is
// judged on return, and the note is cleared whatever the outcome, so it cannot count for a later
// absence.
void TestRoot::backgroundLock()
{
    QFETCH(qint64, awayMs);
    QFETCH(bool, locked);

    RootFixture f;
    f.returningUser();
    RootController &root = f.started();
    f.unlock();
    // Unlocking has already recorded activity, so the count is compared with its value from before
    // the absence and not with 0.
    const int recordsBefore = f.lock.activityRecords;

    root.appLifecycleChanged(RootController::Lifecycle::Hidden);
    QCOMPARE(root.backgroundedAt(), std::optional<qint64>(f.fx.clock.nowMs()));
    QCOMPARE(f.lock.activityRecords, recordsBefore + 1);
    f.fx.clock.advance(awayMs);
    root.appLifecycleChanged(RootController::Lifecycle::Resumed);

    QCOMPARE(root.isLocked(), locked);
    QCOMPARE(root.backgroundedAt(), std::nullopt);
    QCOMPARE(root.screen(), locked ? RootController::Screen::Locked : RootController::Screen::Home);
}

void TestRoot::lifecycleIgnored_data()
{
    QTest::addColumn<bool>("initialized");
    QTest::newRow("before start-up") << false;
    QTest::newRow("while an unlock runs") << true;
}

void TestRoot::lifecycleIgnored()
{
    QFETCH(bool, initialized);

    RootFixture f;
    RootController &root = f.make();
    // The logo timer is not fired in either row, so the screen remains Launch. The lock has its
    // own state and can be opened by the next line even before start-up has run.
    if (initialized)
        root.onFirstFrame();
    f.unlock();
    const int recordsBefore = f.lock.activityRecords;

    // The system's verification prompt hides the window while it is answered.
    f.lock.hold = true;
    // Set only after f.unlock(), which would otherwise wait for a release that does not come. The
    // unlock started next runs although the vault is open, just to have one under way.
    if (initialized) {
        root.lockScreen()->unlock();
        QVERIFY(root.lockScreen()->isUnlocking());
    }
    // Five seconds are well past the two-second limit, so the root would lock here if it did not
    // ignore the change. No activity may be recorded for it either.
    f.background(5000);

    QVERIFY(!root.isLocked());
    QCOMPARE(root.backgroundedAt(), std::nullopt);
    QCOMPARE(f.lock.activityRecords, recordsBefore);

    // Lets the held unlock finish. In the row before start-up nobody is waiting, and the signal
    // has no effect.
    Q_EMIT f.lock.released();
    QTRY_VERIFY(!root.lockScreen()->isUnlocking());
    QVERIFY(!root.isLocked() || !initialized);
}

void TestRoot::lockingClosesPagesAndDialogs()
{
    RootFixture f;
    // Consent has not been given in this fixture, so the consent screen is what shows. Locking,
    // pages and dialogs do not depend on that.
    RootController &root = f.started();
    f.unlock();

    QPointer<QObject> controller = new QObject;
    auto pushed = f.navigator.push(Ui::Route::ShowQr, controller);
    auto confirmed = f.dialogs.confirm({QStringLiteral("Delete?"), QStringLiteral("Really?")});
    TextRequest rename;
    rename.title = QStringLiteral("Rename");
    auto named = f.dialogs.askText(rename);
    QCOMPARE(f.navigator.depth(), 1);
    QCOMPARE(f.dialogs.pendingCount(), 2);

    // Exactly the limit, the shortest absence that locks.
    f.background(2000);

    QVERIFY(root.isLocked());
    QCOMPARE(f.navigator.depth(), 0);
    QCOMPARE(f.dialogs.pendingCount(), 0);
    // Every flow left waiting must end, and with the result its kind has for a dismissal: an
    // invalid QVariant for a page, false for a question, no text for an input. A flow that never
    // resumed would keep its objects alive behind the lock.
    QCOMPARE(WAIT_FOR_FLOW(pushed), QVariant());
    QCOMPARE(WAIT_FOR_FLOW(confirmed), false);
    QCOMPARE(WAIT_FOR_FLOW(named), std::nullopt);
    QTRY_VERIFY(controller.isNull());
}

// Holds the first unlock at the lock and presses again, by both buttons. A second prompt over the
// first must not appear, so the presses are dropped and not kept for later.
void TestRoot::secondUnlockWhileRunningDoesNothing()
{
    RootFixture f;
    RootController &root = f.started();
    f.lock.hold = true;

    root.lockScreen()->unlock();
    root.lockScreen()->unlockWithPin();
    root.lockScreen()->unlock();
    // Counts unlocks of both kinds, so the PIN press in between would show here as well.
    QCOMPARE(f.lock.authentications, 1);

    Q_EMIT f.lock.released();
    QTRY_VERIFY(!root.lockScreen()->isUnlocking());
    QVERIFY(!root.isLocked());
    // One record for the one unlock that succeeded; failedUnlockStaysLocked shows that a refused
    // one leaves none.
    QCOMPARE(f.lock.activityRecords, 1);
    // The unlock waited for the frame under way before showing the vault.
    QCOMPARE(f.framesWaited, 1);
}

void TestRoot::failedUnlockStaysLocked()
{
    RootFixture f;
    RootController &root = f.started();
    f.lock.answer = false;

    root.lockScreen()->unlockWithPin();
    QTRY_VERIFY(!root.lockScreen()->isUnlocking());
    QVERIFY(root.isLocked());
    QCOMPARE(f.lock.activityRecords, 0);
}

// --- Dialog host ------------------------------------------------------------------

void TestRoot::confirmAnswers_data()
{
    QTest::addColumn<QVariant>("answer");
    QTest::addColumn<bool>("result");

    // Only a real boolean true counts as consent to the question; everything else, a dismissal in
    // either form included, is a no.
    QTest::newRow("yes") << QVariant(true) << true;
    QTest::newRow("no") << QVariant(false) << false;
    QTest::newRow("dismissed (undefined)") << QVariant() << false;
    QTest::newRow("dismissed (null)") << QVariant::fromValue(nullptr) << false;
    // QVariant would convert this text to true with toBool(), so the row fails if the host merely
    // converts the answer and does not look at its type.
    QTest::newRow("a text is not a yes") << QVariant(QStringLiteral("true")) << false;
}

// Follows one question through the host: confirm() announces it by the signal with an id and the
// values for the view, its task stays open, and settle() with that id turns the view's answer into
// the result.
void TestRoot::confirmAnswers()
{
    QFETCH(QVariant, answer);
    QFETCH(bool, result);

    QmlDialogHost host;
    QSignalSpy requested(&host, &QmlDialogHost::requested);
    // Filled in the order of the fields: title, text, the cancelling label, the confirming label,
    // its tone, and whether it may be dismissed. The checks below match each with its name in the
    // map.
    ConfirmRequest request{QStringLiteral("Remove account"), QStringLiteral("It goes from this device."),
                           QStringLiteral("Keep"), QStringLiteral("Remove"), QStringLiteral("danger"), false};
    auto task = host.confirm(request);

    QCOMPARE(requested.count(), 1);
    const int id = requested.at(0).at(0).toInt();
    QCOMPARE(requested.at(0).at(1).toInt(), int(Ui::DialogKind::Confirm));
    const QVariantMap args = requested.at(0).at(2).toMap();
    QCOMPARE(args.value(QStringLiteral("title")).toString(), request.title);
    QCOMPARE(args.value(QStringLiteral("text")).toString(), request.text);
    QCOMPARE(args.value(QStringLiteral("cancelLabel")).toString(), QStringLiteral("Keep"));
    QCOMPARE(args.value(QStringLiteral("confirmLabel")).toString(), QStringLiteral("Remove"));
    QCOMPARE(args.value(QStringLiteral("confirmTone")).toString(), QStringLiteral("danger"));
    QCOMPARE(args.value(QStringLiteral("dismissible")), QVariant(false));
    QVERIFY(!task.isReady());

    host.settle(id, answer);
    QCOMPARE(WAIT_FOR_FLOW(task), result);
    QCOMPARE(host.pendingCount(), 0);
}

void TestRoot::confirmDrawsNamesAsTyped()
{
    // A name from an imported file or a link, quoted in a question, is drawn as its
    // characters: markup in it would otherwise style the text or load an image.
    MemoryPreferenceStore themeStore;
    ThemeProvider themes(themeStore);
    ViewProbe probe(themes);
    // The window has to be really shown before text is measured, so its exposure is waited for.
    probe.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&probe.view));
    // Opens a dialog with the name as title and text and gives the drawn width of both. It
    // measures contentWidth, the extent of the text itself, because the item's own width may come
    // from the layout.
    const auto widthOf = [&probe](const QString &name) -> std::pair<qreal, qreal> {
        const std::unique_ptr<QQuickItem> dialog = probe.openDialog(
            QStringLiteral("widgets/ConfirmDialog.qml"),
            {{QStringLiteral("title"), name}, {QStringLiteral("text"), name}, {QStringLiteral("confirmLabel"), QStringLiteral("OK")}});
        // Negative widths make the checks below fail, so a dialog that did not load cannot pass as
        // a narrow one.
        if (!dialog)
            return {-1, -1};
        return {ViewProbe::itemNamed(dialog.get(), QStringLiteral("dialogTitle"))->property("contentWidth").toReal(),
                ViewProbe::itemNamed(dialog.get(), QStringLiteral("confirmText"))->property("contentWidth").toReal()};
    };
    const auto [plainTitle, plainText] = widthOf(QStringLiteral("Mail"));
    // Drawn as typed this is 11 characters against the 4 of the plain name, so more than twice as
    // wide. Read as markup it would be just a slanted "Mail" of about the same width, and the
    // factor of 2 would not be reached.
    const auto [markedTitle, markedText] = widthOf(QStringLiteral("<i>Mail</i>"));
    QVERIFY(plainTitle > 0 && plainText > 0);
    QVERIFY2(markedTitle > 2 * plainTitle, qPrintable(QString::number(markedTitle)));
    QVERIFY2(markedText > 2 * plainText, qPrintable(QString::number(markedText)));
}

void TestRoot::askTextAnswers_data()
{
    QTest::addColumn<QVariant>("answer");
    QTest::addColumn<std::optional<QString>>("result");

    QTest::newRow("typed text") << QVariant(QStringLiteral("Work mail")) << std::optional<QString>(QStringLiteral("Work mail"));
    // An empty QString makes a valid QVariant, unlike the QVariant() of the next row. The host has
    // to look at validity and not at the text, or clearing a name would be taken for cancelling.
    QTest::newRow("empty text is an answer") << QVariant(QString()) << std::optional<QString>(QString());
    QTest::newRow("cancelled") << QVariant() << std::optional<QString>();
}

void TestRoot::askTextAnswers()
{
    QFETCH(QVariant, answer);
    QFETCH(std::optional<QString>, result);

    QmlDialogHost host;
    QSignalSpy requested(&host, &QmlDialogHost::requested);
    // The confirming label is left out here, and the check for "Save" below shows its default.
    auto task = host.askText({QStringLiteral("Rename"), QStringLiteral("Name"), QStringLiteral("e.g. GitHub"),
                              QStringLiteral("Old")});
    QCOMPARE(requested.at(0).at(1).toInt(), int(Ui::DialogKind::TextInput));
    const QVariantMap args = requested.at(0).at(2).toMap();
    QCOMPARE(args.value(QStringLiteral("label")).toString(), QStringLiteral("Name"));
    QCOMPARE(args.value(QStringLiteral("hint")).toString(), QStringLiteral("e.g. GitHub"));
    QCOMPARE(args.value(QStringLiteral("initialText")).toString(), QStringLiteral("Old"));
    QCOMPARE(args.value(QStringLiteral("confirmLabel")).toString(), QStringLiteral("Save"));

    host.settle(requested.at(0).at(0).toInt(), answer);
    QCOMPARE(WAIT_FOR_FLOW(task), result);
}

// One request of each sort is open, and each flow must resume with its own kind of dismissal. The
// signal has to come once per request, so that the views close every dialog.
void TestRoot::dismissAllSettlesEveryRequest()
{
    QmlDialogHost host;
    QSignalSpy settled(&host, &QmlDialogHost::settled);
    auto confirmed = host.confirm({});
    auto named = host.askText({});
    auto opened = host.open(Ui::DialogKind::DeleteChoice, {{QStringLiteral("n"), 1}});
    QCOMPARE(host.pendingCount(), 3);

    host.dismissAll();

    QCOMPARE(settled.count(), 3);
    QCOMPARE(host.pendingCount(), 0);
    QCOMPARE(WAIT_FOR_FLOW(confirmed), false);
    QCOMPARE(WAIT_FOR_FLOW(named), std::nullopt);
    QCOMPARE(WAIT_FOR_FLOW(opened), QVariant());
}

void TestRoot::requestGoesWithItsForm()
{
    // The page that owns a dialog's form closes under it: the dialog closes too, and
    // its flow resumes dismissed. Another request stays.
    QmlDialogHost host;
    QSignalSpy settled(&host, &QmlDialogHost::settled);
    auto form = std::make_unique<QObject>();
    // The host recognises the form by the `form` entry, an object pointer; the other request has
    // none and so depends on no object.
    auto withForm = host.open(Ui::DialogKind::ImportAccounts, {{QStringLiteral("form"), QVariant::fromValue(form.get())}});
    auto other = host.open(Ui::DialogKind::DeleteChoice, {{QStringLiteral("n"), 1}});
    QCOMPARE(host.pendingCount(), 2);

    form.reset();

    // Checked straight after the form is gone, without running the event loop: the dialog must not
    // stay up for a moment bound to an object that no longer exists.
    QCOMPARE(settled.count(), 1);
    QCOMPARE(settled.at(0).at(1), QVariant());
    QCOMPARE(host.pendingCount(), 1);
    QCOMPARE(WAIT_FOR_FLOW(withForm), QVariant());
    host.dismissAll();
    QCOMPARE(WAIT_FOR_FLOW(other), QVariant());
}

void TestRoot::settleIsOncePerRequest()
{
    QmlDialogHost host;
    QSignalSpy requested(&host, &QmlDialogHost::requested);
    auto first = host.open(Ui::DialogKind::DeleteChoice, {});
    auto second = host.open(Ui::DialogKind::PermanentDelete, {});
    const int firstId = requested.at(0).at(0).toInt();
    const int secondId = requested.at(1).at(0).toInt();
    QVERIFY(firstId != secondId);

    // Answers reach only their own request, and only the first answer counts.
    host.settle(secondId, QStringLiteral("local"));
    // The request has been answered by the line before, so this one must be dropped, as must the
    // next, whose id belongs to no request.
    host.settle(secondId, QStringLiteral("everywhere"));
    host.settle(4242, QStringLiteral("stray"));
    QVERIFY(!first.isReady());
    QCOMPARE(WAIT_FOR_FLOW(second), QVariant(QStringLiteral("local")));
    host.settle(firstId, QStringLiteral("cancel"));
    QCOMPARE(WAIT_FOR_FLOW(first), QVariant(QStringLiteral("cancel")));
}

void TestRoot::answerFromInsideTheRequest()
{
    QmlDialogHost host;
    // Answers while confirm() is still sending its signal, before the caller has the task in hand.
    // The host must therefore know the request before it announces it and keep an early answer, or
    // this flow would wait for ever.
    connect(&host, &QmlDialogHost::requested, &host,
            [&host](int id, int, const QVariantMap &) { host.settle(id, true); });
    QCOMPARE(WAIT_FOR_FLOW(host.confirm({})), true);
}

void TestRoot::destroyedHostSettlesPending()
{
    auto host = std::make_unique<QmlDialogHost>();
    auto task = host->open(Ui::DialogKind::DeleteChoice, {});
    // The flow outlives the host it was asked through, and it must resume as dismissed and not
    // hang.
    host.reset();
    QCOMPARE(WAIT_FOR_FLOW(task), QVariant());
}

// --- Navigator --------------------------------------------------------------------

void TestRoot::pushResolvesOnPop()
{
    // The result given to pop() is what the task of push() returns, which lets a flow open a page
    // and wait for its outcome like a call.
    QmlNavigator navigator;
    QSignalSpy pushed(&navigator, &QmlNavigator::pushed);
    QSignalSpy popped(&navigator, &QmlNavigator::popped);
    QPointer<QObject> controller = new QObject;

    auto task = navigator.push(Ui::Route::AddAccount, controller);
    QCOMPARE(navigator.depth(), 1);
    QCOMPARE(pushed.count(), 1);
    QCOMPARE(pushed.at(0).at(1).toInt(), int(Ui::Route::AddAccount));
    QCOMPARE(pushed.at(0).at(2).value<QObject *>(), controller.data());
    QVERIFY(!task.isReady());

    navigator.pop(QStringLiteral("added"));
    QCOMPARE(popped.count(), 1);
    // The argument is the number of pages to take away, not the page's id;
    // popToRootClosesEveryPage gets 2 in a single signal.
    QCOMPARE(popped.at(0).at(0).toInt(), 1);
    QCOMPARE(navigator.depth(), 0);
    QCOMPARE(WAIT_FOR_FLOW(task), QVariant(QStringLiteral("added")));
    // The navigator owns the controller from the push on. No page item was attached here, so
    // nothing delays its deletion except the event loop.
    QTRY_VERIFY(controller.isNull());

    // A pop with nothing pushed is harmless.
    navigator.pop();
    QCOMPARE(popped.count(), 1);
}

void TestRoot::popToRootClosesEveryPage()
{
    QmlNavigator navigator;
    QSignalSpy popped(&navigator, &QmlNavigator::popped);
    auto lower = navigator.push(Ui::Route::AddAccount, new QObject);
    auto upper = navigator.push(Ui::Route::ShowQr, new QObject);
    QCOMPARE(navigator.depth(), 2);

    navigator.popToRoot();
    QCOMPARE(navigator.depth(), 0);
    // One signal for both pages, so the views move once and not page by page. Both tasks still end
    // on their own, without a result.
    QCOMPARE(popped.count(), 1);
    QCOMPARE(popped.at(0).at(0).toInt(), 2);
    QCOMPARE(WAIT_FOR_FLOW(upper), QVariant());
    QCOMPARE(WAIT_FOR_FLOW(lower), QVariant());
}

void TestRoot::pageTheViewsCannotOpenIsDiscarded()
{
    // The page stack found no page for the route: that push ends without a result,
    // the page below stays, and the views are not told to pop anything.
    QmlNavigator navigator;
    QSignalSpy pushed(&navigator, &QmlNavigator::pushed);
    QSignalSpy popped(&navigator, &QmlNavigator::popped);
    auto lower = navigator.push(Ui::Route::AddAccount, new QObject);
    QPointer<QObject> controller = new QObject;
    auto upper = navigator.push(Ui::Route::ShowQr, controller);

    // The id is the first value of the `pushed` signal, and the second signal belongs to the upper
    // page.
    navigator.discardPage(pushed.at(1).at(0).toInt());
    QCOMPARE(WAIT_FOR_FLOW(upper), QVariant());
    QCOMPARE(navigator.depth(), 1);
    // The views never opened this page, so telling them to pop would remove the one below it.
    QCOMPARE(popped.count(), 0);
    QVERIFY(!lower.isReady());
    QTRY_VERIFY(!controller);

    navigator.pop(QStringLiteral("added"));
    QCOMPARE(WAIT_FOR_FLOW(lower), QVariant(QStringLiteral("added")));
}

void TestRoot::controllerOutlivesItsPageItem()
{
    QmlNavigator navigator;
    QSignalSpy pushed(&navigator, &QmlNavigator::pushed);
    QPointer<QObject> controller = new QObject;
    auto task = navigator.push(Ui::Route::ShowQr, controller);
    auto *item = new QObject;
    // Ties the page's item to its push. From now on the controller has to wait for the item, whose
    // bindings still read from it.
    navigator.attachPage(pushed.at(0).at(0).toInt(), item);

    navigator.pop();
    // Carries out any deletion already put off with deleteLater(), so the next check cannot pass
    // merely because the event loop has not run yet.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!controller.isNull());   // the page is still animating out

    delete item;
    QTRY_VERIFY(controller.isNull());
    QCOMPARE(WAIT_FOR_FLOW(task), QVariant());
}

// --- Messenger --------------------------------------------------------------------

void TestRoot::messengerReplaceAndQueue_data()
{
    // Each step: a text to show ("+x" queued behind the current bar, "x" replacing
    // it; "x@t" about the topic t), "-" to hide the current bar or "~t" to withdraw
    // the topic t. Then the bar after each step.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("shown");

    QTest::newRow("replace swaps the bar at once") << QStringList{"A", "B", "-"} << QStringList{"A", "B", ""};
    QTest::newRow("queued waits for the bar before it")
        << QStringList{"A", "+B", "+C", "-", "-", "-"} << QStringList{"A", "A", "A", "B", "C", ""};
    QTest::newRow("queued with nothing showing shows now") << QStringList{"+A", "-"} << QStringList{"A", ""};
    // C takes the place of A and leaves B waiting, so after A, A, C the first "-" brings B and the
    // second leaves nothing.
    QTest::newRow("replace keeps the queue behind it")
        << QStringList{"A", "+B", "C", "-", "-"} << QStringList{"A", "A", "C", "B", ""};
    QTest::newRow("withdraw hides the bar about it, the queue follows")
        << QStringList{"A@form", "+B", "~form", "-"} << QStringList{"A", "A", "B", ""};
    QTest::newRow("withdraw leaves a bar about something else")
        << QStringList{"A@other", "+B", "~form", "-", "-"} << QStringList{"A", "A", "A", "B", ""};
    // B is taken out of the queue while A stays up, so the next bar after A is C and B never
    // shows.
    QTest::newRow("withdraw drops a waiting bar about it")
        << QStringList{"A", "+B@form", "+C", "~form", "-", "-"} << QStringList{"A", "A", "A", "A", "C", ""};
    QTest::newRow("withdraw of a bar already gone changes nothing")
        << QStringList{"A@form", "B", "~form", "-"} << QStringList{"A", "B", "B", ""};
}

// Plays the steps of a row in order and looks at the bar after each, so `shown` needs one entry
// per step.
void TestRoot::messengerReplaceAndQueue()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, shown);

    QmlMessenger messenger;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const QString &step = steps.at(i);
        if (step == u"-") {
            messenger.hideCurrent();
        } else if (step.startsWith(u'~')) {
            messenger.withdraw(step.mid(1));
        } else {
            // "+B@form" loses its plus and is split into "B" and "form". Without a topic value(1)
            // gives an empty string, where at(1) would be out of range.
            const QStringList parts = (step.startsWith(u'+') ? step.mid(1) : step).split(u'@');
            Message message = Message::success(parts.first());
            message.topic = parts.value(1);
            message.replaceCurrent = !step.startsWith(u'+');
            messenger.show(message);
        }
        // Text counts only while the bar is visible, so a row can write "" for no bar whatever the
        // messenger still holds.
        const QString current = messenger.isVisible() ? messenger.text() : QString();
        QVERIFY2(current == shown.at(i), qPrintable(QStringLiteral("after step %1: %2").arg(i).arg(current)));
    }
}

void TestRoot::messengerHidesAfterDuration()
{
    QmlMessenger messenger;
    Message first = Message::error(QStringLiteral("Could not copy"));
    // Real timers run here, so the durations are kept short.
    first.durationMs = 20;
    first.showIcon = false;
    Message second = Message::warning(QStringLiteral("Removed from this device only"));
    second.durationMs = 20;
    // By default a message replaces the one showing; then the first would be gone before its kind
    // could be checked.
    second.replaceCurrent = false;

    messenger.show(first);
    messenger.show(second);
    QCOMPARE(messenger.kind(), QStringLiteral("error"));
    QCOMPARE(messenger.showIcon(), false);
    QTRY_COMPARE(messenger.text(), second.text);
    QCOMPARE(messenger.kind(), QStringLiteral("warning"));
    QTRY_VERIFY(!messenger.isVisible());
}

// A prompt bar with a button (the backup reminder's) replaces the bar showing; the
// bar queued behind it (the added account's success) shows once it is gone.
void TestRoot::actionBarDrawsItsButtonAndQueueFollows()
{
    QmlMessenger messenger;
    MemoryPreferenceStore preferences;
    ThemeProvider provider(preferences);
    ViewProbe probe(provider);
    QQuickItem *layer = probe.load(QStringLiteral("main/MessageLayer.qml"),
                                   {{QStringLiteral("messenger"), QVariant::fromValue<QObject *>(&messenger)}});
    QVERIFY(layer);

    messenger.show(Message::error(QStringLiteral("Could not copy")));
    int pressed = 0;
    Message prompt{Message::Kind::Primary, QStringLiteral("Your codes are saved on this device.")};
    // Long enough that the bar cannot run out while the test waits for the animation and clicks.
    prompt.durationMs = 60000;
    prompt.showIcon = false;
    prompt.actionText = QStringLiteral("Sign in");
    prompt.onAction = [&pressed] { ++pressed; };
    messenger.show(prompt);
    Message added = Message::success(QStringLiteral("Success. Account added."));
    added.replaceCurrent = false;
    messenger.show(added);
    QCOMPARE(messenger.text(), prompt.text);
    QCOMPARE(messenger.queued(), 1);

    QQuickItem *bar = ViewProbe::itemNamed(layer, QStringLiteral("messageBar"));
    QQuickItem *button = ViewProbe::itemNamed(layer, QStringLiteral("messageAction"));
    QVERIFY(bar && button);
    // Waited for, as the colour may take a moment to reach the kind's own.
    QTRY_COMPARE(bar->property("color").value<QColor>(), provider.lightTheme().primary);
    QVERIFY(button->isVisible());
    QCOMPARE(button->property("text").toString(), QStringLiteral("Sign in"));
    // The bar must have come to rest before its button is located, or the click would land where
    // the button was.
    QTRY_COMPARE(bar->y(), bar->property("shownY").toReal());

    const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
    // A real click through the window, so it also shows that nothing lies over the button. It runs
    // the action and takes the bar away, which lets the queued message show at once.
    QTest::mouseClick(&probe.view, Qt::LeftButton, {}, centre.toPoint());
    QCOMPARE(pressed, 1);
    QCOMPARE(messenger.text(), added.text);
    QCOMPARE(messenger.queued(), 0);
    // The message now showing has no action text, so the button must not stay behind from the
    // prompt.
    QVERIFY(!button->isVisible());
}

// --- Theme bridge -----------------------------------------------------------------

void TestRoot::themeFollowsSystemOnlyInSystemMode()
{
    MemoryPreferenceStore store;
    ThemeProvider provider(store);
    bool systemDark = false;
    // The bridge asks for the brightness through this function, so the test can change it by the
    // variable; a change is noticed at the next recheckSystemDarkness().
    ThemeBridge bridge(provider, [&] { return systemDark; });
    QSignalSpy changed(&bridge, &ThemeBridge::changed);
    QCOMPARE(bridge.target(), provider.lightTheme());

    systemDark = true;
    bridge.recheckSystemDarkness();
    QVERIFY(bridge.dark());
    QCOMPARE(bridge.target(), provider.darkTheme());
    QCOMPARE(changed.count(), 1);

    // An unchanged system brightness is no change.
    bridge.recheckSystemDarkness();
    QCOMPARE(changed.count(), 1);

    // An explicit mode ignores the system.
    provider.setThemeMode(ThemeProvider::ThemeMode::Light);
    QVERIFY(!bridge.dark());
    QCOMPARE(bridge.target(), provider.lightTheme());
    systemDark = false;
    bridge.recheckSystemDarkness();
    QVERIFY(!bridge.dark());

    // A new accent rebuilds the scheme shown.
    provider.setAccentColor(3);
    QCOMPARE(bridge.target().primary, ThemeProvider::accentColors().at(3));
}

// One shared fade of 200 ms carries every colour, drawn ones too; it runs only
// while a change fades.
void TestRoot::themeChangeFadesEveryColourOnce()
{
    MemoryPreferenceStore store;
    ThemeProvider provider(store);
    ViewProbe probe(provider);
    ThemeBridge &bridge = probe.theme;
    QQuickItem *card = probe.load(QStringLiteral("widgets/Card.qml"), {});
    QVERIFY(card);
    // Both schemes are kept from before the change, as the ends the fade is measured against.
    const AppTheme light = provider.lightTheme();
    const AppTheme dark = provider.darkTheme();
    QCOMPARE(bridge.fade().state(), QAbstractAnimation::Stopped);
    QCOMPARE(bridge.fade().duration(), 200);

    provider.setThemeMode(ThemeProvider::ThemeMode::Dark);
    // The target is the new scheme at once, while colors() is what is drawn and moves there during
    // the fade.
    QCOMPARE(bridge.target(), dark);
    QVERIFY(bridge.dark());
    QCOMPARE(bridge.fade().state(), QAbstractAnimation::Running);
    // Paused so that real time cannot move it between the checks. At 100 of 200 ms the mix is 0.5.
    bridge.fade().pause();
    bridge.fade().setCurrentTime(100);
    const AppTheme halfway = blendThemes(light, dark, 0.5);
    QCOMPARE(bridge.colors(), halfway);
    // Every colour is the halfway mix (the top bar's too, which shares the accent
    // in both schemes); those that differ are strictly between the two.
    for (const auto &[name, from, to, now] :
         {std::tuple{"background", light.background, dark.background, bridge.colors().background},
          std::tuple{"textColor", light.textColor, dark.textColor, bridge.colors().textColor},
          std::tuple{"onSurfaceVariant", light.onSurfaceVariant, dark.onSurfaceVariant, bridge.colors().onSurfaceVariant},
          std::tuple{"cardColor", light.cardColor, dark.cardColor, bridge.colors().cardColor}}) {
        QVERIFY2(from != to, name);
        QVERIFY2(now != from && now != to, name);
    }
    // The card's own colour follows the bridge without an animation of its own; a second one would
    // lag behind and not be at the halfway colour here.
    QCOMPARE(card->property("color").value<QColor>(), halfway.cardColor);

    bridge.fade().resume();
    QTRY_COMPARE(bridge.fade().state(), QAbstractAnimation::Stopped);
    // The end must be the dark scheme exactly, with no rest of the blend left by rounding.
    QCOMPARE(bridge.colors(), dark);
    QCOMPARE(card->property("color").value<QColor>(), dark.cardColor);
}

// The system is dark and no mode has been chosen, so dark is what shows. The first toggle must
// therefore give Light, the opposite of what is seen; a toggle that went by the stored mode alone
// could pick Dark and seem to do nothing.
void TestRoot::themeToggleUsesSystemDarkness()
{
    MemoryPreferenceStore store;
    ThemeProvider provider(store);
    ThemeBridge bridge(provider, [] { return true; });
    QVERIFY(bridge.dark());

    bridge.toggle();
    QCOMPARE(provider.themeMode(), ThemeProvider::ThemeMode::Light);
    QVERIFY(!bridge.dark());
    bridge.toggle();
    QCOMPARE(provider.themeMode(), ThemeProvider::ThemeMode::Dark);
    QVERIFY(bridge.dark());
}

// Supplies main() with the application object that the views and timers need. The classes with
// Q_OBJECT are declared in this source file and not in a header, so their generated code has to be
// included after them.
QTEST_MAIN(TestRoot)
#include "tst_root.moc"

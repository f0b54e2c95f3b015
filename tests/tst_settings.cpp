// The settings screen's controller and its parts, driven without drawing the page,
// against the fake account service: recovery-code status, the sign-in guard, the
// sync preference and manual sync, the backup-code PDF, the app PIN, sign-out, theme
// and accent, and the pages the screen opens. Message bars are drawn by the real
// message layer.

#include "fakes/fakeaccountservice.h"
#include "fakes/fakewebsite.h"
#include "lock/pinforms.h"
#include "screens/password/passwordchangeform.h"
#include "screens/settings/settingscontroller.h"
#include "screens/settings/settingspages.h"
#include "screens/settings/settingsrating.h"
#include "services/securestorageservice.h"
#include "storage/preferencestore.h"
#include "support/cloudsession.h"
#include "support/flowwait.h"
#include "support/manualtimers.h"
#include "support/messagebar.h"
#include "support/uifixture.h"
#include "web/appratingservice.h"
#include "web/appratingtexts.h"
#include "web/appupdateservice.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QSignalSpy>
#include <QtTest/QTest>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The guard dialog puts this text after the reason for the blocked action. signInGuard compares
// reason + guardTail with the whole dialog text, so the two leading line breaks count as much as
// the words.
const QString guardTail = u"\n\nYou can keep using local codes offline. Sign in when you want automatic cross-platform sync."_s;

// Pages as small objects, with a record of what was built; a login page can sign
// the user in, as a finished sign-in would.
class TestPages final : public SettingsPages
{
public:
    // One label for each page built, in order and with repeats kept. Tests compare the whole list,
    // so an extra page fails them just as a missing one does.
    QStringList made;
    // Left empty by default: the login page then opens and the user stays signed out, which
    // syncSwitchSignedOut relies on.
    std::function<void()> onLogin;

    // onLogin runs before the page is handed back, so by the time the controller gets the page the
    // session already exists.
    QObject *login(bool returnToCaller) override
    {
        // The flag is recorded in the label, so a test that expects "login returning" also checks
        // that the controller asked for a login page that comes back to its caller.
        made.append(returnToCaller ? u"login returning"_s : u"login"_s);
        if (onLogin)
            onLogin();
        return new QObject;
    }
    QObject *profile() override { return page(u"profile"_s); }
    QObject *deviceSessions() override { return page(u"devices"_s); }
    QObject *notifications() override { return page(u"notifications"_s); }
    // Type and title are joined into one label, for example "privacy: Privacy Policy", so swapping
    // the two arguments would show up in the comparison.
    QObject *legalDocument(QString type, QString title) override { return page(type + u": "_s + title); }

private:
    // The page is a bare QObject without a parent, and no pointer to it is kept here. What the
    // tests check is the label and the route, not the page.
    QObject *page(const QString &name)
    {
        made.append(name);
        return new QObject;
    }
};

// A settings screen over a real core, the fake account service and recording UI seams.
struct SettingsFixture : UiFixture
{
    // Must stay above cloud: members are built in the order they are declared, and the initialiser
    // of cloud asks this service for its address.
    FakeAccountService service;
    AccountClientSet cloud{fx, QUrl(service.apiBase()), std::chrono::milliseconds(2000)};
    // Time stands still unless a test calls fire(), so the 30-second preference check and the
    // 2-second wait before the sign-out question need no real waiting.
    ManualTimers timers;
    AppUpdateService updates{fx.dir.path() + u"/updates"_s, updateOptions()};
    AppRatingService ratings;
    TestPages pages;

    // Called while the members are still being built, so it may use only what the base fixture
    // already holds, such as urls, and no member declared after updates.
    AppUpdateService::Options updateOptions()
    {
        AppUpdateService::Options options;
        options.urls = &urls;
        // Version and build number come out on the screen as "1.6.13 (Build 28)", which
        // pagesOpenedFromTheList checks. Change them in both places.
        options.version = u"1.6.13"_s;
        options.buildNumber = u"28"_s;
        return options;
    }

    [[nodiscard]] SettingsServices services()
    {
        // Filled by position, so the order here has to follow the fields of SettingsServices. The
        // current user is looked up at each call, so call this after signIn() when the screen is
        // to start with a session.
        return {cloud.api, cloud.auth, cloud.vault, cloud.backupCodes, cloud.notifications,
                fx.core->currentUser(), random, updates, timers, fx.core->accounts(), fx.core->secureStorage(), ratings};
    }

    // Call it before open() when the first loads should see the session. With syncOn false the
    // account starts with its sync preference off.
    void signIn(bool syncOn = true) { signInOnFake(service, cloud, fx, auth, syncOn); }

    // The screen once its first loads are over.
    std::unique_ptr<SettingsController> open()
    {
        // Building the controller starts its loads, so faults and account data meant for the first
        // load have to be set before this point.
        auto screen = std::make_unique<SettingsController>(ctx, services(), pages);
        WAIT_FOR_FLOW(screen->profile()->loadPhotoFlow());
        // Only a warning on timeout: QVERIFY leaves the function with a plain return, which a
        // function that returns a pointer can't use. The test's own comparisons then fail on the
        // unfinished state.
        if (!QTest::qWaitFor([&screen] { return !screen->recoveryCodes()->loading(); }, 5000))
            qWarning("recovery code status still loading");
        return screen;
    }

    // Takes the path without its "/api/" start, and it must match the path the service recorded,
    // closing slash included. The count covers the whole life of the fixture, sign-in and first
    // loads too.
    [[nodiscard]] int requests(const char *method, const char *path) const
    {
        return service.count(QString::fromLatin1(method), u"/api/"_s + QString::fromLatin1(path));
    }

    // With no bar shown it gives a default Message, so a comparison of the text fails in the
    // normal way instead of reading the last element of an empty list.
    [[nodiscard]] Message lastMessage() const { return messenger.shown.isEmpty() ? Message{} : messenger.shown.last(); }
};

} // namespace

// Qt Test runs the private slots in order and calls a test once for each row of its _data partner.
// Each test builds its own SettingsFixture, so service, preferences and message list start afresh
// for every row. The one thing that outlives a row is the environment variable set in rateApp.
class TestSettings final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void recoveryCodeStatus_data();
    void recoveryCodeStatus();
    void recoveryCodeStatusWhileLoading();
    void signInGuard_data();
    void signInGuard();
    void syncSwitchSignedIn_data();
    void syncSwitchSignedIn();
    void syncSwitchSignedOut_data();
    void syncSwitchSignedOut();
    void syncNow_data();
    void syncNow();
    void closingDuringSyncShowsNothing();
    void syncPreferenceTimerPicksUpServerChange();
    void backupCodesPdf_data();
    void backupCodesPdf();
    void changeAppPin_data();
    void changeAppPin();
    void passwordChangeLeadsToLogout();
    void logout_data();
    void logout();
    void themeMode_data();
    void themeMode();
    void accentPicker_data();
    void accentPicker();
    void pagesOpenedFromTheList();
    void manualDownloadPage_data();
    void manualDownloadPage();
    void rateApp_data();
    void rateApp();
};

void TestSettings::recoveryCodeStatus_data()
{
    QTest::addColumn<bool>("signedIn");
    // Three meanings share this column: empty leaves the service's own record in place, the text
    // "500" asks for a server error, and anything else is sent as the body of a 200 answer.
    QTest::addColumn<QByteArray>("status");   // the service's answer; empty: its own record
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<QString>("pill");

    QTest::newRow("signed out") << false << QByteArray() << "Sign in to view recovery code status" << "";
    QTest::newRow("service record") << true << QByteArray() << u"3 of 3 codes remaining \u2022 Never used"_s
                                    << "3 left";
    // has_codes decides before the counts are looked at: the 2 remaining codes in the answer show
    // neither in the subtitle nor in the pill.
    QTest::newRow("no codes") << true << QByteArray(R"({"has_codes": false, "remaining_codes": 2})")
                              << "No active recovery codes yet" << "";
    // The text "true" is not the JSON boolean true, and is treated as no codes.
    QTest::newRow("has_codes not a bool") << true << QByteArray(R"({"has_codes": "true"})")
                                          << "No active recovery codes yet" << "";
    QTest::newRow("status fails") << true << QByteArray("500") << "No active recovery codes yet" << "";
    // A missing remaining count reads as 0 and a missing total as 3, which gives "0 of 3". The
    // pill still shows "0 left", since the service said that codes exist.
    QTest::newRow("has_codes alone: defaults")
        << true << QByteArray(R"({"has_codes": true})") << u"0 of 3 codes remaining \u2022 Never used"_s << "0 left";
    // Without a zone the time is taken as local and shown unchanged, cut to minutes: 09:05:00
    // becomes 09:05.
    QTest::newRow("last used, local time")
        << true << QByteArray(R"({"has_codes": true, "remaining_codes": 2, "total_codes": 3, "last_used_at": "2025-03-04T09:05:00"})")
        << u"2 of 3 codes remaining \u2022 Last used 2025-03-04 09:05"_s << "2 left";
    // 23:59:30 at +02:00 is 21:59:30 in UTC, and the expected text is 21:59. The six digits after
    // the second must not make the time unparsable.
    QTest::newRow("last used with a zone, microseconds")
        << true << QByteArray(R"({"has_codes": true, "remaining_codes": 1, "total_codes": 10, "last_used_at": "2025-12-31T23:59:30.123456+02:00"})")
        << u"1 of 10 codes remaining \u2022 Last used 2025-12-31 21:59"_s << "1 left";
    // A date that can't be read still means the codes were used, so the line says "recently"
    // rather than "Never used". The total is missing here too and falls back to 3.
    QTest::newRow("last used unparsable")
        << true << QByteArray(R"({"has_codes": true, "remaining_codes": 1, "last_used_at": "yesterday"})")
        << u"1 of 3 codes remaining \u2022 Last used recently"_s << "1 left";
    QTest::newRow("last used null") << true << QByteArray(R"({"has_codes": true, "remaining_codes": 1, "last_used_at": null})")
                                    << u"1 of 3 codes remaining \u2022 Never used"_s << "1 left";
}

void TestSettings::recoveryCodeStatus()
{
    QFETCH(bool, signedIn);
    QFETCH(QByteArray, status);
    QFETCH(QString, subtitle);
    QFETCH(QString, pill);
    SettingsFixture h;
    if (signedIn)
        h.signIn();
    // The fault has to be in place before open(), because the controller asks for the status as
    // soon as it is built.
    if (status == "500")
        h.service.fail("GET", "backup-codes/status/", FakeAccountService::Fault::status_(500));
    else if (!status.isEmpty())
        h.service.fail("GET", "backup-codes/status/", FakeAccountService::Fault::status_(200, status));

    auto screen = h.open();

    QCOMPARE(screen->recoveryStatusSubtitle(), subtitle);
    QCOMPARE(screen->recoveryCodes()->pill(), pill);
    // Signed out, the subtitle comes from the missing session alone and no request goes out.
    // Signed in, the first load is the only one.
    QCOMPARE(h.requests("GET", "backup-codes/status/"), signedIn ? 1 : 0);
}

void TestSettings::recoveryCodeStatusWhileLoading()
{
    SettingsFixture h;
    h.signIn();
    FakeAccountService::Fault slow = FakeAccountService::Fault::delay(400);
    // The service waits 400 ms and then answers from its own record instead of with a made-up
    // body, which is why the pill ends at "3 left".
    slow.passThrough = true;
    h.service.fail("GET", "backup-codes/status/", slow);
    // Built directly and not through open(), which would wait for the load to end and so miss the
    // state under test.
    auto screen = std::make_unique<SettingsController>(h.ctx, h.services(), h.pages);

    QVERIFY(screen->recoveryCodes()->loading());
    QCOMPARE(screen->recoveryStatusSubtitle(), u"Checking recovery code status..."_s);
    QCOMPARE(screen->recoveryCodes()->pill(), QString());
    // A second load while one runs sends nothing.
    WAIT_FOR_FLOW(screen->recoveryCodes()->loadFlow());
    QTRY_VERIFY(!screen->recoveryCodes()->loading());
    // Still 1 after both loads: the one begun by the constructor and the one asked for above share
    // a single request.
    QCOMPARE(h.requests("GET", "backup-codes/status/"), 1);
    QCOMPARE(screen->recoveryCodes()->pill(), u"3 left"_s);
}

void TestSettings::signInGuard_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("accept");

    // Each action is paired with the sentence its guard must show. The names are matched again by
    // the if chain in signInGuard, so a new entry needs a branch there as well.
    const QList<std::pair<const char *, QString>> actions{
        {"change password", u"Password changes are available after you sign in."_s},
        {"active devices", u"Device sessions are available after you sign in."_s},
        {"notifications", u"Notifications are available after you sign in."_s},
        {"backup codes", u"Backup-code PDFs are tied to your synced account and primary device."_s},
        {"recovery status", u"Recovery codes are available after you sign in."_s},
        {"rate app", u"Only signed-in users can send app reviews."_s},
    };
    // Two rows for each action, one declined and one accepted: six actions make twelve runs.
    for (const auto &[action, reason] : actions) {
        QTest::addRow("%s, declined", action) << QString::fromLatin1(action) << reason << false;
        QTest::addRow("%s, signed in from the guard", action) << QString::fromLatin1(action) << reason << true;
    }
}

void TestSettings::signInGuard()
{
    QFETCH(QString, action);
    QFETCH(QString, reason);
    QFETCH(bool, accept);
    SettingsFixture h;
    auto screen = h.open();
    QVERIFY(!screen->syncSwitchOn());
    // The login page signs in with sync on, as a finished sign-in does.
    h.pages.onLogin = [&h] { h.signIn(true); };
    // Queued before the tap, because the flow waits for the dialog's answer and would otherwise
    // have none to take.
    h.dialogs.answers.enqueue(accept);

    // The last else takes every name that is not listed, so a misspelt action would quietly test
    // the recovery status row. The macro stands without braces between if and else, so it has to
    // stay a single statement.
    if (action == u"change password")
        WAIT_FOR_FLOW(screen->changePasswordFlow());
    else if (action == u"active devices")
        WAIT_FOR_FLOW(screen->openActiveDevicesFlow());
    else if (action == u"notifications")
        WAIT_FOR_FLOW(screen->openNotificationsFlow());
    else if (action == u"backup codes")
        WAIT_FOR_FLOW(screen->downloadBackupCodesFlow());
    else if (action == u"rate app")
        WAIT_FOR_FLOW(screen->openRateAppFlow());
    else
        WAIT_FOR_FLOW(screen->openRecoveryCodeStatusFlow());

    // One dialog, the guard; the guarded action never follows in the same tap.
    QCOMPARE(h.dialogs.requests.size(), 1);
    // The texts are read from the arguments passed to the dialog, so no dialog has to be drawn.
    const QVariantMap args = h.dialogs.requests.at(0).args;
    QCOMPARE(args.value("title").toString(), u"Sign in required"_s);
    QCOMPARE(args.value("text").toString(), reason + guardTail);
    QCOMPARE(args.value("cancelLabel").toString(), u"Not now"_s);
    QCOMPARE(args.value("confirmLabel").toString(), u"Sign in"_s);
    // Even when accepted, the login page is the only one built. The devices or notifications page
    // the user first tapped is not opened after it.
    QCOMPARE(h.pages.made, accept ? QStringList{u"login returning"_s} : QStringList{});
    QCOMPARE(h.navigator.pages.size(), accept ? 1 : 0);
    if (accept)
        QCOMPARE(h.navigator.pages.at(0).route, Ui::Route::Login);
    // Checked for all rows, though it matters most for "backup codes": signing in from the guard
    // must not start the download.
    QCOMPARE(h.requests("GET", "backup-codes/download/"), 0);
    QVERIFY(h.messenger.shown.isEmpty());
    // After the sign-in the screen reads the preference and the status again.
    QCOMPARE(screen->syncSwitchOn(), accept);
    // The signed-out screen had sent no status request, so the single one counted here comes from
    // the reload after the sign-in.
    QCOMPARE(h.requests("GET", "backup-codes/status/"), accept ? 1 : 0);
}

void TestSettings::syncSwitchSignedIn_data()
{
    QTest::addColumn<bool>("before");
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("message");
    // The message kind is stored as int, so the column needs no metatype for the enum. The test
    // casts the shown kind the same way.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("subtitle");
    // Each row starts from the opposite value, so the switch really has to change something.
    QTest::newRow("on") << false << true << "Cloud sync enabled on all devices" << int(Message::Kind::Success)
                        << "Accounts sync automatically";
    QTest::newRow("off") << true << false << "Cloud sync disabled on all devices" << int(Message::Kind::Warning)
                         << "Sync disabled - local only";
}

void TestSettings::syncSwitchSignedIn()
{
    QFETCH(bool, before);
    QFETCH(bool, on);
    QFETCH(QString, message);
    QFETCH(int, kind);
    QFETCH(QString, subtitle);
    SettingsFixture h;
    h.signIn(before);
    auto screen = h.open();
    QCOMPARE(screen->syncSwitchOn(), before);

    // After this the new value must be found in three places: the account on the service, the
    // stored preference and the controller. The checks below take them in that order.
    WAIT_FOR_FLOW(screen->setSyncToCloudFlow(on));

    QCOMPARE(h.service.user(u"alice"_s)->syncEnabled, on);
    // Compared as an optional, so a preference that was never written does not pass for one stored
    // as false.
    QCOMPARE(h.fx.core->preferences().getBool(u"sync_to_cloud_enabled"_s), std::optional<bool>(on));
    QCOMPARE(screen->syncSwitchOn(), on);
    QCOMPARE(screen->syncSwitchSubtitle(), subtitle);
    QCOMPARE(screen->syncNowSubtitle(), on ? u"Manually sync with cloud"_s : u"Cloud sync is disabled"_s);
    // The same value drives the row below the switch: a chevron when a manual sync can run, a lock
    // when sync is off.
    QCOMPARE(screen->syncNowTrailing(), on ? u"chevron"_s : u"lock"_s);
    QCOMPARE(h.messenger.shown.size(), 1);
    QCOMPARE(h.lastMessage().text, message);
    QCOMPARE(int(h.lastMessage().kind), kind);
    QCOMPARE(h.lastMessage().durationMs, 4000);
    QVERIFY(h.navigator.pages.isEmpty());
}

void TestSettings::syncSwitchSignedOut_data()
{
    QTest::addColumn<bool>("on");
    QTest::newRow("on opens the login page") << true;
    QTest::newRow("off does nothing") << false;
}

void TestSettings::syncSwitchSignedOut()
{
    QFETCH(bool, on);
    SettingsFixture h;
    auto screen = h.open();
    QVERIFY(!screen->syncSwitchOn());
    QCOMPARE(screen->syncNowSubtitle(), u"Sign in to sync across devices"_s);

    // onLogin is not set in this test, so the login page opens and closes without a session. The
    // switch must then stay off, and no preference may be sent.
    WAIT_FOR_FLOW(screen->setSyncToCloudFlow(on));

    QCOMPARE(h.pages.made, on ? QStringList{u"login returning"_s} : QStringList{});
    QCOMPARE(h.navigator.pages.size(), on ? 1 : 0);
    QVERIFY(h.messenger.shown.isEmpty());
    QCOMPARE(h.requests("POST", "sync-preference/"), 0);
    QVERIFY(!screen->syncSwitchOn());
}

void TestSettings::syncNow_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("syncOn");
    QTest::addColumn<bool>("uploadFails");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("uploads");
    QTest::addColumn<int>("loginPages");
    // An empty message means that no bar is expected. The kind is not compared then, and -1 only
    // fills the column.
    QTest::newRow("signed out opens login") << false << false << false << "" << -1 << 0 << 1;
    QTest::newRow("sync disabled") << true << false << false << "Sync is disabled. Enable \"Sync to Cloud\" first."
                                   << int(Message::Kind::Warning) << 0 << 0;
    QTest::newRow("synced") << true << true << false << "Sync complete" << int(Message::Kind::Success) << 1 << 0;
    // The failed upload still counts as 1, because the request does reach the service and only its
    // answer is refused.
    QTest::newRow("upload fails") << true << true << true << "Sync upload failed. Please try again."
                                  << int(Message::Kind::Error) << 1 << 0;
}

void TestSettings::syncNow()
{
    QFETCH(bool, signedIn);
    QFETCH(bool, syncOn);
    QFETCH(bool, uploadFails);
    QFETCH(QString, message);
    QFETCH(int, kind);
    QFETCH(int, uploads);
    QFETCH(int, loginPages);
    SettingsFixture h;
    if (signedIn)
        h.signIn(syncOn);
    // An answer other than 200: the sync service's own text reaches the message.
    if (uploadFails)
        h.service.fail("POST", "sync/sync/", FakeAccountService::Fault::status_(202, "{}"));
    auto screen = h.open();

    // Returns before the sync has ended, so the test polls syncing() instead of awaiting a flow.
    screen->syncNow();
    QTRY_VERIFY(!screen->syncing());

    if (message.isEmpty()) {
        QVERIFY(h.messenger.shown.isEmpty());
    } else {
        // Polled as well, so the check does not depend on the bar being shown at the same moment
        // that syncing() turns false.
        QTRY_COMPARE(h.lastMessage().text, message);
        QCOMPARE(int(h.lastMessage().kind), kind);
        QCOMPARE(h.lastMessage().durationMs, 4000);
    }
    QCOMPARE(h.requests("POST", "sync/sync/"), uploads);
    // Only the signed-out row opens a page. With sync disabled the user is told what to switch on
    // and stays where they are.
    QCOMPARE(h.navigator.pages.size(), loginPages);
}

void TestSettings::closingDuringSyncShowsNothing()
{
    SettingsFixture h;
    h.signIn(true);
    FakeAccountService::Fault slow = FakeAccountService::Fault::delay(300);
    slow.passThrough = true;
    // The download step is held back for 300 ms, which leaves time to close the screen while the
    // sync is under way. With passThrough set, the service then answers normally and the upload
    // can follow.
    h.service.fail("GET", "sync/get-data/", slow);
    auto screen = h.open();

    screen->syncNow();
    // Checked without waiting: syncing() must be true as soon as syncNow() returns, so that the
    // row shows its spinner at once.
    QVERIFY(screen->syncing());
    QCOMPARE(screen->syncNowTrailing(), u"spinner"_s);
    // Destroys the controller in the middle of the sync. Whatever continues after this must not
    // touch it.
    screen.reset();

    // The sync itself runs to its end; the closed screen says nothing about it.
    QTRY_COMPARE(h.requests("POST", "sync/sync/"), 1);
    // The upload is counted when the service gets it, which is before the sync has dealt with the
    // answer. The extra 100 ms give a wrongly shown message time to appear.
    QTest::qWait(100);
    QVERIFY(h.messenger.shown.isEmpty());
}

void TestSettings::syncPreferenceTimerPicksUpServerChange()
{
    SettingsFixture h;
    h.signIn(false);
    auto screen = h.open();
    QVERIFY(h.timers.has(30s, true));
    QVERIFY(!screen->syncSwitchOn());

    // Another device switches sync on; the next tick brings it here.
    h.service.updateUser(u"alice"_s, [](FakeAccountService::User &u) { u.syncEnabled = true; });
    // fire() returns how many timers it ran: 1 while the screen is open, and 0 after it is closed.
    QCOMPARE(h.timers.fire(30s), 1);
    // Polled, because the tick only starts a read of the preference and the answer arrives later.
    QTRY_VERIFY(screen->syncSwitchOn());
    QCOMPARE(screen->syncNowSubtitle(), u"Manually sync with cloud"_s);

    // Closing the screen ends the timer.
    screen.reset();
    QCOMPARE(h.timers.fire(30s), 0);
}

void TestSettings::backupCodesPdf_data()
{
    QTest::addColumn<QString>("typedPin");
    QTest::addColumn<bool>("downloadFails");
    QTest::addColumn<QString>("message");   // empty: the saved dialog
    QTest::addColumn<int>("downloads");
    // With a PIN other than 2468 the unlock fails before anything is requested, hence 0 downloads.
    // The failing download below has 1, since its request is sent.
    QTest::newRow("unlock refused") << u"0000"_s << false << "Unlock with device security or your app PIN first."
                                    << 0;
    QTest::newRow("saved") << u"2468"_s << false << "" << 1;
    QTest::newRow("download fails") << u"2468"_s << true << "Backup code PDF download failed." << 1;
}

void TestSettings::backupCodesPdf()
{
    QFETCH(QString, typedPin);
    QFETCH(bool, downloadFails);
    QFETCH(QString, message);
    QFETCH(int, downloads);
    SettingsFixture h;
    h.signIn();
    auto screen = h.open();
    QCOMPARE(screen->backupCodesSubtitle(), u"Save a PDF with your recovery codes"_s);
    // 204 is a success status without a body. It must still end in the error message, as there is
    // no PDF to save.
    if (downloadFails)
        h.service.fail("GET", "backup-codes/download/", FakeAccountService::Fault::status_(204));
    // 2468 is the PIN the unlock accepts and typedPin is what gets entered. The rows differ in
    // whether the two are equal.
    h.answerPinDialogsWith(u"2468"_s, typedPin);
    // Opening the screen has already read the status, so the later check counts from here and not
    // from zero.
    const int statusBefore = h.requests("GET", "backup-codes/status/");

    WAIT_FOR_FLOW(screen->downloadBackupCodesFlow());

    QVERIFY(!screen->downloadingBackupCodes());
    QCOMPARE(h.requests("GET", "backup-codes/download/"), downloads);
    if (!message.isEmpty()) {
        QCOMPARE(h.messenger.shown.size(), 1);
        QCOMPARE(h.lastMessage().text, message);
        // The number of downloads tells the two failures apart: none means the unlock was refused,
        // a warning; one means the request went wrong, an error.
        QCOMPARE(h.lastMessage().kind, downloads ? Message::Kind::Error : Message::Kind::Warning);
        QCOMPARE(h.lastMessage().durationMs, 4000);
        // The PIN entry is the last dialog seen, so no "saved" dialog followed the failure.
        QCOMPARE(h.dialogs.requests.last().kind, Ui::DialogKind::EnterPin);
        return;
    }
    // Saved: the status is read again, then the notice names the file.
    QVERIFY(h.messenger.shown.isEmpty());
    QCOMPARE(h.requests("GET", "backup-codes/status/"), statusBefore + 1);
    const ScriptedDialogHost::Request saved = h.dialogs.requests.last();
    QCOMPARE(saved.kind, Ui::DialogKind::BackupCodesSaved);
    QCOMPARE(saved.args.value("title").toString(), u"Backup Codes Saved"_s);
    QCOMPARE(saved.args.value("text").toString(), u"Your Corvantix backup codes PDF was downloaded successfully."_s);
    QCOMPARE(saved.args.value("closeLabel").toString(), u"Close"_s);
    // The path comes from the dialog, so this proves both that the file exists and that the user
    // is shown the right place. A PDF file begins with the bytes %PDF.
    QFile pdf(saved.args.value("path").toString());
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    QVERIFY(pdf.readAll().startsWith("%PDF"));
}

void TestSettings::changeAppPin_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("save");
    QTest::newRow("signed in, changed") << true << true;
    QTest::newRow("offline, changed") << false << true;
    QTest::newRow("cancelled") << true << false;
}

void TestSettings::changeAppPin()
{
    QFETCH(bool, signedIn);
    QFETCH(bool, save);
    SettingsFixture h;
    if (signedIn)
        h.signIn();
    // There must be a PIN to change: the form is given 1357 as the current one.
    QVERIFY(h.biometric.setAppPin(u"1357"_s));
    auto screen = h.open();
    // Plays the user inside the dialog. It submits the current PIN, the new one and its repeat to
    // the real form, and answers true only if the form accepts them. An invalid QVariant stands
    // for a dialog closed without a result, which is also what a missing form gives.
    h.dialogs.responder = [save](const ScriptedDialogHost::Request &request) -> QVariant {
        auto *form = qobject_cast<ChangePinForm *>(request.args.value(u"form"_s).value<QObject *>());
        return save && form && form->submit(u"1357"_s, u"8642"_s, u"8642"_s) ? QVariant(true) : QVariant();
    };

    WAIT_FOR_FLOW(screen->changeAppPinFlow());

    QCOMPARE(h.dialogs.requests.size(), 1);
    QCOMPARE(h.dialogs.requests.at(0).kind, Ui::DialogKind::ChangePin);
    // Asks the lock itself and not the screen: 8642 may be accepted only after a save, and a
    // cancelled dialog must leave it refused.
    QCOMPARE(h.biometric.verifyAppPin(u"8642"_s), save);
    if (!save) {
        QVERIFY(h.messenger.shown.isEmpty());
        return;
    }
    QCOMPARE(h.messenger.shown.size(), 1);
    QCOMPARE(h.lastMessage().text, u"PIN changed successfully"_s);
    // The helper describes what is wrong with the drawn bar, so an empty string means that it
    // matches.
    QCOMPARE(plainBarProblem(h.theme, h.lastMessage(), true), QString());
    // The event reaches the account's feed with this device's label.
    if (signedIn) {
        // Polled, since the event may reach the service after the PIN flow has ended.
        QTRY_COMPARE(h.service.notifications().size(), 1);
        QCOMPARE(h.service.notifications().at(0).type, u"app_pin_changed"_s);
        QCOMPARE(h.service.notifications().at(0).message,
                 u"The app PIN was changed on %1."_s.arg(h.cloud.api.getCurrentDeviceLabel()));
    } else {
        // Offline the PIN changes all the same, but without an account there is no feed to write
        // to and nothing is sent.
        QCOMPARE(h.requests("POST", "notifications/log-event/"), 0);
    }
}

void TestSettings::passwordChangeLeadsToLogout()
{
    SettingsFixture h;
    h.signIn();
    auto screen = h.open();
    const QString newPassword = u"Tr0ub4dor&3-Horse"_s;
    // The dialog as the user fills it: passwords, the e-mailed code, done.
    h.dialogs.responder = [&h, &newPassword](const ScriptedDialogHost::Request &request) -> QVariant {
        auto *form = qobject_cast<PasswordChangeForm *>(request.args.value(u"form"_s).value<QObject *>());
        // The responder answers each dialog that opens while it is set. One that carries no
        // password form is answered as closed.
        if (!form)
            return {};
        form->currentPassword()->setValue(QString::fromLatin1(CloudAccount::password));
        form->newPassword()->setValue(newPassword);
        form->confirm()->setValue(newPassword);
        // The order matters: the code exists only after this flow has made the service send it, so
        // it can be read and entered only afterwards.
        WAIT_FOR_FLOW(form->sendCodeFlow());
        form->setCode(h.service.lastEmailedCode(QString::fromLatin1(CloudAccount::user)));
        WAIT_FOR_FLOW(form->verifyAndChangeFlow());
        return true;
    };

    WAIT_FOR_FLOW(screen->changePasswordFlow());
    QCOMPARE(h.service.user(u"alice"_s)->password, newPassword);
    // Two seconds later, the sign-out question, still on this screen.
    QVERIFY(h.timers.has(std::chrono::seconds(2), false));
    // The responder has to go first, so that the sign-out question takes the queued answer and not
    // the password script.
    h.dialogs.responder = nullptr;
    h.dialogs.answers.enqueue(true);
    QCOMPARE(h.timers.fire(std::chrono::seconds(2)), 1);
    QTRY_VERIFY(!h.auth.isSignedIn());
    QCOMPARE(h.dialogs.requests.last().args.value("title").toString(), u"Logout"_s);
    // One page is closed after the sign-out: the settings screen itself.
    QCOMPARE(h.navigator.pops, 1);
}

void TestSettings::logout_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::newRow("cancel keeps the session") << false;
    QTest::newRow("confirm signs out and closes") << true;
}

void TestSettings::logout()
{
    QFETCH(bool, confirm);
    SettingsFixture h;
    h.signIn();
    auto screen = h.open();
    QCOMPARE(screen->sessionButtonText(), u"Sign out to offline mode"_s);
    h.dialogs.answers.enqueue(confirm);

    screen->signInOrOut();
    // signInOrOut() gives nothing to await, so the test waits for the dialog to turn up.
    QTRY_COMPARE(h.dialogs.requests.size(), 1);
    const QVariantMap args = h.dialogs.requests.at(0).args;
    QCOMPARE(args.value("title").toString(), u"Logout"_s);
    QCOMPARE(args.value("text").toString(), u"Your codes will remain saved on this device."_s);
    QCOMPARE(args.value("cancelLabel").toString(), u"Cancel"_s);
    QCOMPARE(args.value("confirmLabel").toString(), u"Logout"_s);

    // On confirm this waits until the sign-out is through and the screen has closed. On cancel 0
    // already holds and the line passes at once.
    QTRY_COMPARE(h.navigator.pops, confirm ? 1 : 0);
    // The auth service and the API client each report the session, and the two must agree after
    // either answer.
    QCOMPARE(h.auth.isSignedIn(), !confirm);
    QCOMPARE(h.cloud.api.isLoggedIn(), !confirm);
    QCOMPARE(screen->sessionButtonText(), confirm ? u"Sign in for sync"_s : u"Sign out to offline mode"_s);
    QCOMPARE(screen->profile()->title(), confirm ? u"Offline vault"_s : u"alice@example.org"_s);

    // The sync rows say what the vault does now, on this screen and on the next one:
    // the preference kept from the session syncs nothing while signed out.
    auto reopened = h.open();
    for (SettingsController *shown : {screen.get(), reopened.get()}) {
        QCOMPARE(shown->syncSwitchOn(), !confirm);
        QCOMPARE(shown->syncSwitchSubtitle(),
                 confirm ? u"Sync disabled - local only"_s : u"Accounts sync automatically"_s);
        QCOMPARE(shown->syncNowSubtitle(),
                 confirm ? u"Sign in to sync across devices"_s : u"Manually sync with cloud"_s);
        QCOMPARE(shown->syncNowTrailing(), confirm ? u"lock"_s : u"chevron"_s);
    }
}

void TestSettings::themeMode_data()
{
    // The numbers are the values of ThemeProvider::ThemeMode: 0 follows the system, 1 is light, 2
    // is dark. The controller takes them as int.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<QString>("icon");
    QTest::newRow("dark") << 2 << "dark" << "Dark mode" << "moon";
    QTest::newRow("light") << 1 << "light" << "Light mode" << "sun";
    QTest::newRow("system") << 0 << "system" << "Following this device" << "brightness-auto";
}

void TestSettings::themeMode()
{
    QFETCH(int, mode);
    QFETCH(QString, stored);
    QFETCH(QString, subtitle);
    QFETCH(QString, icon);
    SettingsFixture h;
    // Start from another mode, so every row is a change.
    h.theme.setThemeMode(mode == 2 ? ThemeProvider::ThemeMode::Light : ThemeProvider::ThemeMode::Dark);
    auto screen = h.open();
    SettingsAppearance *appearance = screen->appearance();

    appearance->setThemeMode(mode);

    QCOMPARE(int(h.theme.themeMode()), mode);
    QCOMPARE(appearance->themeMode(), mode);
    QCOMPARE(appearance->themeSubtitle(), subtitle);
    QCOMPARE(appearance->themeIcon(), icon);
    // The mode is stored as a word and not as its number, so 2 must come back as "dark".
    QCOMPARE(h.fx.core->preferences().getString(QString::fromLatin1(ThemeProvider::themeModeKey)),
             std::optional<QString>(stored));
}

void TestSettings::accentPicker_data()
{
    QTest::addColumn<QVariant>("answer");
    QTest::addColumn<int>("expected");
    QTest::newRow("another colour") << QVariant(3) << 3;
    // Choosing the colour already in use must still write it. The test removes the stored value
    // first, so only that write can bring the 1 back.
    QTest::newRow("the current colour is stored again") << QVariant(1) << 1;
    QTest::newRow("closed without a choice") << QVariant() << 1;
}

void TestSettings::accentPicker()
{
    QFETCH(QVariant, answer);
    QFETCH(int, expected);
    SettingsFixture h;
    h.theme.setAccentColor(1);
    auto screen = h.open();
    // Forget the stored choice, so only a new write brings it back.
    h.fx.core->preferences().remove(QString::fromLatin1(ThemeProvider::accentColorIndexKey));
    // Attached after the screen is open, so changes made during the start are not counted.
    QSignalSpy changed(screen->appearance(), &SettingsAppearance::changed);
    h.dialogs.answers.enqueue(answer);

    WAIT_FOR_FLOW(screen->appearance()->showColorPickerFlow());

    const ScriptedDialogHost::Request sheet = h.dialogs.requests.at(0);
    QCOMPARE(sheet.kind, Ui::DialogKind::AccentPicker);
    QCOMPARE(sheet.args.value("title").toString(), u"Accent Color"_s);
    QCOMPARE(sheet.args.value("colors").toList().size(), 6);
    QCOMPARE(sheet.args.value("currentIndex").toInt(), 1);
    QCOMPARE(h.theme.accentColorIndex(), expected);
    QCOMPARE(screen->appearance()->accentColor(), ThemeProvider::accentColors().at(expected));
    const std::optional<qint64> stored =
        h.fx.core->preferences().getInt(QString::fromLatin1(ThemeProvider::accentColorIndexKey));
    // A choice must be stored, and a picker closed without one must leave the preference missing.
    // An index of 0 would not pass for "nothing stored".
    QCOMPARE(stored, answer.isValid() ? std::optional<qint64>(expected) : std::nullopt);
    // The signal is expected for each real choice, even when the colour stays at 1, and not for a
    // picker closed without one.
    QCOMPARE(changed.isEmpty(), !answer.isValid());
}

void TestSettings::pagesOpenedFromTheList()
{
    SettingsFixture h;
    h.signIn();
    auto screen = h.open();
    QCOMPARE(screen->profile()->photoUrl(), QString());
    QCOMPARE(screen->accountTitle(), u"Profile"_s);

    // A photo set on the profile page shows once it closes.
    h.service.updateUser(u"alice"_s, [](FakeAccountService::User &u) { u.profilePhotoPath = u"/media/profiles/a.png"_s; });
    WAIT_FOR_FLOW(screen->openAccountFlow());
    WAIT_FOR_FLOW(screen->openActiveDevicesFlow());
    WAIT_FOR_FLOW(screen->openNotificationsFlow());
    WAIT_FOR_FLOW(screen->openLegalDocumentFlow(u"privacy"_s, u"Privacy Policy"_s));
    WAIT_FOR_FLOW(screen->openLegalDocumentFlow(u"terms"_s, u"Terms of Service"_s));

    // The flows were awaited one after another, so pages and routes must come in the order of the
    // calls. Both legal documents share one route and differ only in their label.
    QCOMPARE(h.pages.made, (QStringList{u"profile"_s, u"devices"_s, u"notifications"_s,
                                        u"privacy: Privacy Policy"_s, u"terms: Terms of Service"_s}));
    QList<Ui::Route> routes;
    for (const RecordingNavigator::Page &page : std::as_const(h.navigator.pages))
        routes.append(page.route);
    QCOMPARE(routes, (QList<Ui::Route>{Ui::Route::Profile, Ui::Route::DeviceSessions, Ui::Route::Notifications,
                                       Ui::Route::LegalDocument, Ui::Route::LegalDocument}));
    // The service gives a path without a host. The screen has to resolve it against the service's
    // address, and the expected value is built the same way.
    QCOMPARE(screen->profile()->photoUrl(), QUrl(h.service.apiBase()).resolved(QUrl(u"/media/profiles/a.png"_s)).toString());
    // Signed in, the guard stays out of the way: the device and notification pages open without a
    // question.
    QVERIFY(h.dialogs.requests.isEmpty());
    QCOMPARE(screen->versionLabel(), u"1.6.13 (Build 28)"_s);
}

void TestSettings::manualDownloadPage_data()
{
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("message");
    // The name of the theme colour that must fill the bar, so the test tells success from failure
    // by the look as well as by the text.
    QTest::addColumn<QByteArray>("fill");
    QTest::newRow("opened") << true << "Opening the manual download page." << QByteArray("primary");
    QTest::newRow("not opened") << false << "Could not open the manual download page." << QByteArray("dangerFill");
}

void TestSettings::manualDownloadPage()
{
    QFETCH(bool, opens);
    QFETCH(QString, message);
    QFETCH(QByteArray, fill);
    SettingsFixture h;
    auto screen = h.open();
    // Decides what the recording opener reports back. The address is recorded in both rows, so
    // opened has one entry even when opening fails.
    h.urls.result = opens;

    screen->openManualDownloadPage();

    QCOMPARE(h.urls.opened.size(), 1);
    QCOMPARE(h.lastMessage().text, message);
    QCOMPARE(h.lastMessage().durationMs, 4000);
    QCOMPARE(drawnBarProblem(h.theme, h.lastMessage(), fill.constData(), false), QString());
}

void TestSettings::rateApp_data()
{
    QTest::addColumn<QString>("site");   // "first", "reviewed" or "down"
    QTest::addColumn<bool>("formMode");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("summaryLine");
    QTest::addColumn<QString>("replyWhen");
    QTest::newRow("first rating: the known name, the summary")
        << "first" << true << "Alice A." << "Linux average: 0.0 / 5 from 0 reviews" << "";
    // The stored rating carries the name "Anonymous user". The form must show an empty name
    // instead, and must not fall back to the known name, which is set in this row too.
    QTest::newRow("reviewed: read-only with the reply; an anonymous name is not kept")
        << "reviewed" << false << "" << "Linux average: 4.0 / 5 from 1 review" << "Replied on 2025-01-07 18:04";
    // Without the site there is no known name, no average and no earlier rating, yet the dialog
    // still opens, in form mode.
    QTest::newRow("site unreachable: a first rating without summary") << "down" << true << "" << "" << "";
}

void TestSettings::rateApp()
{
    QFETCH(QString, site);
    QFETCH(bool, formMode);
    QFETCH(QString, displayName);
    QFETCH(QString, summaryLine);
    QFETCH(QString, replyWhen);
    // Declared before the fixture, so it is destroyed after it and still answers while the rating
    // service exists.
    FakeWebsite web;
    // Set before the fixture builds its AppRatingService, so the address is in place whenever that
    // service reads it.
    qputenv("CORVANTIX_SITE_BASE", site == u"down" ? "http://127.0.0.1:9/" : web.baseUrl().toUtf8());
    SettingsFixture h;
    h.signIn();
    // Signed in without a stored id or e-mail: the user name is the identity.
    const QString key = *AppRatingTexts::reviewerKey({}, {}, QString::fromLatin1(CloudAccount::user));
    const QString platform = AppRatingService::platform();
    web.setKnownName(key, u"Alice A."_s);
    if (site == u"reviewed")
        web.putRating(key, platform, R"json({"stars": 4, "comment": "Good", "platform_display": "Linux",
            "display_name": "Anonymous user", "admin_reply": "Thanks!",
            "admin_replied_at": "2025-01-07T18:04:00"})json");
    auto screen = h.open();

    QVariantMap shown;
    // The values are copied while the dialog is open, so the checks below do not depend on the
    // form living on after the flow. The invalid QVariant closes the dialog without sending a
    // review.
    h.dialogs.responder = [&shown](const ScriptedDialogHost::Request &request) {
        const auto *form = qobject_cast<SettingsRatingForm *>(request.args.value(u"form"_s).value<QObject *>());
        if (form) {
            shown = {{u"formMode"_s, form->formMode()}, {u"displayName"_s, form->displayName()},
                     {u"summaryLine"_s, form->summaryLine()}, {u"replyWhen"_s, form->replyWhen()}};
        }
        return QVariant();
    };
    WAIT_FOR_FLOW(screen->openRateAppFlow());
    // The variable belongs to the whole process and would otherwise keep the address of a fake
    // site that ends with this row.
    qputenv("CORVANTIX_SITE_BASE", "http://127.0.0.1:9/");

    QCOMPARE(h.dialogs.requests.size(), 1);
    QCOMPARE(h.dialogs.requests.first().kind, Ui::DialogKind::RateApp);
    QCOMPARE(shown.value(u"formMode"_s).toBool(), formMode);
    QCOMPARE(shown.value(u"displayName"_s).toString(), displayName);
    QCOMPARE(shown.value(u"summaryLine"_s).toString(), summaryLine);
    QCOMPARE(shown.value(u"replyWhen"_s).toString(), replyWhen);
    QVERIFY(h.messenger.shown.isEmpty());
}

// Supplies main() with an application object and runs the class. The .moc include after it is
// needed because a Q_OBJECT class defined in a .cpp file has its generated code compiled in that
// same file.
QTEST_MAIN(TestSettings)
#include "tst_settings.moc"

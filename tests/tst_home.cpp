// The home screen's controller and list model, driven without drawing: codes and
// countdown, relative dates, search, masking, rename, delete, QR secret, copy, and
// the model's change notifications.

#include "models/base32secret.h"
#include "fakes/fakeaccountservice.h"
#include "main/appcore.h"
#include "screens/addaccount/addaccountcontroller.h"
#include "main/contextpages.h"
#include "platform/clocksync.h"
#include "support/flowwait.h"
#include "support/rawfiles.h"
#include "support/pagesfixture.h"
#include "account/profilerecord.h"
#include "account/removalquestion.h"
#include "support/cloudsession.h"
#include "platform/uicontext.h"
#include "providers/authprovider.h"
#include "providers/themeprovider.h"
#include "screens/home/accountlistmodel.h"
#include "screens/home/homecontroller.h"
#include "screens/login/logincontroller.h"
#include "screens/settings/exportaccountsform.h"
#include "sealing/encryptionservice.h"
#include "services/otpservice.h"
#include "services/securestorageservice.h"
#include "storage/preferencestore.h"
#include "storage/recordstore.h"
#include "support/accountclients.h"
#include "services/vaultrepository.h"
#include "support/corefixture.h"
#include "support/otpparameterset.h"
#include "support/testrow.h"
#include "support/uifixture.h"
#include "support/scriptedui.h"
#include "support/heldui.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <ctime>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// 86,400,000 ms, typed as 64 bits because the ages built from it outgrow an int: 30 days are
// already 2,592,000,000 ms, above the 32-bit limit of 2,147,483,647.
constexpr qint64 msPerDay = 24LL * 60 * 60 * 1000;
// RFC 6238's SHA-1 seed, Base32: at 59 s it gives 287082.
const QString rfcSecret = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
// A second valid key, so that tests with two accounts can tell their codes and their sealed texts
// apart.
const QString otherSecret = QStringLiteral("JBFHX9CSUMMI2IFV");

// A home screen over a real core in a temporary folder and recording UI seams.
struct HomeFixture : UiFixture
{
    // CloudHome declares its own clients(), which takes the place of this one there. A test on a
    // plain HomeFixture gets the clients of `sync`, which has no session unless the test makes
    // one.
    [[nodiscard]] HomeController::AccountClients clients()
    {
        return {sync.api, sync.auth, sync.vault, sync.notifications};
    }
    // Built from the UiFixture base, whose ctx and sync exist by the time this member is
    // initialised. It has to stay above `pages`, which refers into it: members are initialised in
    // the order they are declared.
    PagesFixture pageFactory{*this, ctx, sync};
    ContextPages &pages = pageFactory.pages;

    // Stores an account sealed for the current user, as the add screen does.
    void add(const QString &id, const QString &service, const QString &plainSecret,
             std::optional<QString> issuer = std::nullopt, std::optional<QString> label = std::nullopt,
             qint64 ageMs = 0)
    {
        // Read on each call, because the user decides both the key the secret is sealed with and
        // the box store() writes to. A test that wants the record in the signed-in user's box
        // therefore has to sign in before it calls add().
        const QString userId = fx.core->otp().getCurrentUserId();
        // The creation date counts back from the fixture's clock. The list shows the newest first,
        // so ageMs also sets the row: an account added with 1000 stands below one added with 0,
        // whichever was stored first.
        store(OTPAccount::withPlainSecret(id, service, plainSecret, std::move(issuer),
                                          QDateTime::fromMSecsSinceEpoch(fx.clock.nowMs() - ageMs, Qt::UTC),
                                          std::move(label), userId));
    }
    // Stores the record as given: the secret is taken as the stored form.
    void store(const OTPAccount &account) { fx.core->vault().getUserBox().put(account.id, account); }
    // Reads the box and not the list model, so a check made through it tells what was kept,
    // whatever the screen shows. The result is empty when no record has that id.
    [[nodiscard]] std::optional<OTPAccount> stored(const QString &id) { return fx.core->vault().getUserBox().get(id); }
    // The core services the screen takes, from the fixture's core.
    [[nodiscard]] HomeServices services()
    {
        // clockSync is not among the values given, so it keeps its default.
        // clockWarningFollowsTheClock() fills it in on its own copy before it builds the
        // controller.
        AppCore &core = *fx.core;
        return {core.vault(), core.currentUser(), core.otp(), core.preferences()};
    }
};

// A home screen whose sync service talks to the fake account service on loopback.
struct CloudHome : HomeFixture
{

    // Declared first so that it is destroyed last: the clients below talk to it, the context and
    // the pages are built on them, and members go in reverse order.
    FakeAccountService service;
    std::unique_ptr<AccountClientSet> cloud;
    std::unique_ptr<UiContext> cloudCtx;
    std::unique_ptr<PagesFixture> cloudPages;

    CloudHome()
    {
        // The slow answers of localCodesShowWhileTheServiceIsSlow(), 300 ms, have to stay well
        // below these 2000 ms, or that test would see a failed request and no merge.
        cloud = std::make_unique<AccountClientSet>(fx, QUrl(service.apiBase()), std::chrono::milliseconds(2000));
        // Built from the same recording seams as the base fixture, so what the cloud home asks,
        // shows, copies or opens is still found in h.dialogs, h.messenger, h.clipboard and
        // h.navigator.
        cloudCtx = std::make_unique<UiContext>(UiContext{fx.clock, dialogs, navigator, messenger, clipboard,
                                                         theme, auth, urls, files, lock});
        // The base fixture's pages work on `sync`. These get the cloud clients and context, so a
        // page opened from the cloud home acts on the same session as the home itself.
        cloudPages = std::make_unique<PagesFixture>(*this, *cloudCtx, *cloud);
    }

    // Used in place of HomeFixture::clients() on a CloudHome. A controller needs these together
    // with cloudCtx and cloudPages: mixing in the base ones would put the home and its pages on
    // different sessions.
    [[nodiscard]] HomeController::AccountClients clients()
    {
        return {cloud->api, cloud->auth, cloud->vault, cloud->notifications};
    }

    // A stored session as a finished sign-in leaves it, sync key included.
    void signIn(bool syncOn = true) { signInOnFake(service, *cloud, fx, auth, syncOn); }

    // The home screen once its load (any cloud merge and the unread count too) is over.
    std::unique_ptr<HomeController> open()
    {
        // The result is owned by the caller and has to go before the fixture does, since the
        // controller works on the fixture's context, services and pages. A local declared after
        // the fixture gets that order by itself.
        auto home = std::make_unique<HomeController>(*cloudCtx, services(), clients(), cloudPages->pages);
        // Both flags are needed: loading() is already over when the local codes are on screen,
        // while cloudLoading() goes on until the service has answered. qWaitFor runs the event
        // loop meanwhile, which the replies from the fake service depend on.
        if (!QTest::qWaitFor([&home] { return !home->loading() && !home->cloudLoading(); }, 5000))
            QTest::qFail("the home screen was still loading after 5 s", __FILE__, __LINE__);
        // qFail() records the failure but does not leave the function. QFAIL could not be used,
        // because it returns without a value. The caller therefore still gets a controller, never
        // null, and runs on with the test marked as failed.
        return home;
    }
};

// Gives one role of the rows from top to bottom, so a comparison checks the order as well as the
// contents. Values are turned into text: a SecondsLeftRole of 26 comes back as "26".
QStringList column(const QAbstractItemModel &model, int role)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out.append(model.index(row, 0).data(role).toString());
    return out;
}

// Finds the row by account id, so a test need not know where sorting or a filter has put it. An id
// without a row gives an invalid QVariant, which reads as an empty string, 0 or false.
QVariant roleOf(const QAbstractItemModel &model, const QString &id, int role)
{
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.index(row, 0).data(AccountListModel::IdRole).toString() == id)
            return model.index(row, 0).data(role);
    }
    return {};
}

// Every role named by the dataChanged signals a spy caught.
QSet<int> rolesIn(const QSignalSpy &spy)
{
    // A set, so the result is the same whether the model sends one signal with several roles or
    // several signals with one role each.
    QSet<int> roles;
    for (const QList<QVariant> &args : spy) {
        // Argument 2 of dataChanged is its list of roles. Qt reads an empty list as all roles;
        // here it adds nothing to the result.
        for (int role : args.at(2).value<QList<int>>())
            roles.insert(role);
    }
    return roles;
}

// Rows named by the dataChanged signals that carry `role`.
QSet<int> rowsWith(const QSignalSpy &spy, int role)
{
    QSet<int> rows;
    for (const QList<QVariant> &args : spy) {
        if (!args.at(2).value<QList<int>>().contains(role))
            continue;
        // Arguments 0 and 1 are the first and the last changed index, both included: a signal from
        // row 0 to row 2 adds 0, 1 and 2. Since rows go into a set, it does not matter whether the
        // model joins neighbouring rows into one signal.
        for (int row = args.at(0).toModelIndex().row(); row <= args.at(1).toModelIndex().row(); ++row)
            rows.insert(row);
    }
    return rows;
}

// Records the Base32 secret handed to the QR page instead of building its controller.
// Records the secrets the show-QR page is opened with; opens no real page.
class RecordingPages final : public HomePages
{
public:
    // In the order the pages were opened. It stays empty when the flow gives up before it asks for
    // the page, which is how qrSecret() recognises a secret that could not be opened.
    QStringList qrSecrets;

    // Where only the opening counts, a plain QObject is controller enough. Each call makes a new
    // one without a parent.
    QObject *login(bool) override { return new QObject; }
    QObject *addAccount() override { return new QObject; }

    // Keeps the text exactly as it is handed over, so the test sees what the home screen itself
    // did to the secret: opened it, and took out spaces, padding and lower case.
    QObject *showQr(QString base32Secret, const OTPAccount &) override
    {
        qrSecrets.append(base32Secret);
        return new QObject;
    }
    QObject *settings() override { return new QObject; }
    QObject *profile() override { return new QObject; }
    QObject *notifications() override { return new QObject; }
};

} // namespace

// Qt Test runs the private slots in the order declared, and for a slot x() first x_data(), whose
// rows x() then runs through one at a time. The class has no members, and each test builds the
// fixtures it needs, so no account, message or clock reading passes from one test or row to the
// next.
class TestHome : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void codeFormatting_data();
    void codeFormatting();
    void alertState_data();
    void alertState();
    void relativeDate_data();
    void relativeDate();
    void relativeDateInLocalTime_data();
    void relativeDateInLocalTime();
    void addedTextOnCard();
    void searchFilter_data();
    void searchFilter();
    void startLinkFillsTheAddPage();
    void linksWhileTheAddPageIsOpenGoToIt();
    void hideAndShow();
    void accountAddedLaterStartsShown();
    void rename_data();
    void rename();
    void localDelete_data();
    void localDelete();
    void localDeleteLeavesNoSecret();
    void deleteEverywhere_data();
    void deleteEverywhere();
    void syncAsksBeforeRemovingMany_data();
    void syncAsksBeforeRemovingMany();
    void deleteChoiceFollowsSession_data();
    void deleteChoiceFollowsSession();
    void deleteOffersExportFirst();
    void manualSync_data();
    void manualSync();
    void titleSync_data();
    void titleSync();
    void loginOpener_data();
    void loginOpener();
    void loginForSyncReloads();
    void unreadBadge_data();
    void unreadBadge();
    void unreadCountFromService();
    void headerPagesReloadOnReturn_data();
    void headerPagesReloadOnReturn();
    void pageShownReloadsTheVault();
    void pageShownReloadsTheHeader();
    void clockWarningFollowsTheClock_data();
    void clockWarningFollowsTheClock();
    void loadMergesCloudCopy();
    void localCodesShowWhileTheServiceIsSlow_data();
    void localCodesShowWhileTheServiceIsSlow();
    void profileInHeader();
    void backupReminder_data();
    void backupReminder();
    void reminderSignIn();
    void photoUrl_data();
    void photoUrl();
    void qrSecret_data();
    void qrSecret();
    void copyPutsDigitsWithoutSpace();
    void cardsFollowCodeSettings_data();
    void cardsFollowCodeSettings();
    void nextCode_data();
    void nextCode();
    void invalidStoredSecret_data();
    void invalidStoredSecret();
    void tickWithinStepNotifiesOnlyCountdown();
    void tickAcrossStepNotifiesChangedCodes();
    void loadErrorAndRetry();
    void deleteConfirmation_data();
    void deleteConfirmation();
};

void TestHome::codeFormatting_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<QString>("shown");
    // The number of characters the account's codes have, which need not be the size of `code`:
    // "Error" has five letters but comes with 6. A mask takes its stars and groups from this
    // number, so a hidden "Error" looks like a hidden six-digit code and gives nothing away.
    QTest::addColumn<int>("length");
    QTest::newRow("six digits split 3 + 3") << "123456" << false << "123 456" << 6;
    QTest::newRow("leading zeros kept") << "012345" << false << "012 345" << 6;
    QTest::newRow("no code yet as two groups") << "------" << false << "--- ---" << 6;
    QTest::newRow("no eight-digit code yet") << "--------" << false << "---- ----" << 8;
    QTest::newRow("error unchanged") << "Error" << false << "Error" << 6;
    QTest::newRow("hidden masks a code") << "123456" << true << "*** ***" << 6;
    QTest::newRow("hidden masks an error") << "Error" << true << "*** ***" << 6;
    // An odd seven puts the shorter group first. Nine, below, is the one length in this table with
    // three groups, and the five Steam characters are not split.
    QTest::newRow("seven digits 3 + 4") << "1234567" << false << "123 4567" << 7;
    QTest::newRow("eight digits 4 + 4") << "12345678" << false << "1234 5678" << 8;
    QTest::newRow("nine digits in threes") << "123456789" << false << "123 456 789" << 9;
    QTest::newRow("ten digits 5 + 5") << "1234567890" << false << "12345 67890" << 10;
    QTest::newRow("Steam characters whole") << "PV9M4" << false << "PV9M4" << 5;
    QTest::newRow("hidden eight in its groups") << "12345678" << true << "**** ****" << 8;
    QTest::newRow("hidden Steam") << "PV9M4" << true << "*****" << 5;
}

void TestHome::codeFormatting()
{
    QFETCH(QString, code);
    QFETCH(bool, hidden);
    QFETCH(QString, shown);
    QFETCH(int, length);
    QCOMPARE(AccountListModel::formatCode(code, hidden, length), shown);
}

void TestHome::alertState_data()
{
    QTest::addColumn<int>("secondsLeft");
    QTest::addColumn<bool>("alert");
    QTest::newRow("30 s: start of a step") << 30 << false;
    QTest::newRow("6 s: not yet red") << 6 << false;
    // The alert starts at exactly 5 s, so the rows for 6 and 5 stand on either side of the limit.
    QTest::newRow("5 s: red") << 5 << true;
    QTest::newRow("1 s: red") << 1 << true;
}

// Moves the clock to a chosen point in a 30 s step and checks the four countdown roles together,
// since a card draws its number, its text, its colour and its progress from them.
void TestHome::alertState()
{
    QFETCH(int, secondsLeft);
    QFETCH(bool, alert);
    HomeFixture h;
    h.add(QStringLiteral("a"), QStringLiteral("Work"), rfcSecret);
    HomeController home(h.ctx, h.services(), h.clients(), h.pages);
    // A step starts at a multiple of 30 s; secondsLeft s remain (30 - elapsed).
    h.fx.clock.set(1'800'000'000'000 + qint64(30 - secondsLeft) * 1000 + 400);
    // With 5 s left the clock stands 25.4 s into the step: 30 - 25 = 5, as the started second is
    // not counted as gone. The controller was built at the fixture's own time, so the list has to
    // be refreshed before the roles are read.
    home.refreshCodes();

    const QAbstractItemModel &model = *home.model();
    QCOMPARE(roleOf(model, u"a"_s, AccountListModel::SecondsLeftRole).toInt(), secondsLeft);
    QCOMPARE(roleOf(model, u"a"_s, AccountListModel::SecondsTextRole).toString(),
             QString::number(secondsLeft) + u's');
    QCOMPARE(roleOf(model, u"a"_s, AccountListModel::AlertRole).toBool(), alert);
    // Progress is the share of the period still left: 30 s give 1.0, 6 s give 0.2. QCOMPARE
    // compares doubles with a small tolerance, so rounding in the division does no harm.
    QCOMPARE(roleOf(model, u"a"_s, AccountListModel::ProgressRole).toDouble(), secondsLeft / 30.0);
}

void TestHome::relativeDate_data()
{
    QTest::addColumn<qint64>("ageMs");
    QTest::addColumn<QString>("text");
    QTest::newRow("0 days") << qint64(0) << "today";
    // One millisecond short of a day still counts as day 0: whole days of 24 hours are counted,
    // not midnights passed.
    QTest::newRow("just under 1 day") << msPerDay - 1 << "today";
    QTest::newRow("1 day") << msPerDay << "yesterday";
    QTest::newRow("6 days") << 6 * msPerDay << "6 days ago";
    QTest::newRow("7 days") << 7 * msPerDay << "1 week ago";
    QTest::newRow("8 days") << 8 * msPerDay << "1 week ago";
    QTest::newRow("14 days") << 14 * msPerDay << "2 weeks ago";
    // 29 / 7 gives 4 whole weeks, and the 5 s on top change nothing. One day later the text turns
    // into the date.
    QTest::newRow("29 days") << 29 * msPerDay + 5000 << "4 weeks ago";
    QTest::newRow("30 days: the date, no leading zeros") << 30 * msPerDay << "5/3/2024";
    // Once the date is shown, the age no longer matters: 30 and 400 days give the same text, the
    // day the account was created as day/month/year.
    QTest::newRow("400 days: the date") << 400 * msPerDay << "5/3/2024";
}

void TestHome::relativeDate()
{
    QFETCH(qint64, ageMs);
    QFETCH(QString, text);
    // The date is shown in local time, so the hour is chosen to keep it on 5 March in zones from
    // UTC-10 up to, but not including, UTC+14. The rows then do not depend on where the test runs.
    const QDateTime created(QDate(2024, 3, 5), QTime(10, 0), Qt::UTC);
    QCOMPARE(AccountListModel::relativeDate(created, created.toMSecsSinceEpoch() + ageMs), text);
}

void TestHome::relativeDateInLocalTime_data()
{
    // Bytes, because the name goes straight into the TZ environment variable.
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("text");
    // 4 March 2024, 20:00 UTC: already 5 March in Auckland, still 4 March in Los Angeles.
    QTest::newRow("UTC") << QByteArray("UTC") << "4/3/2024";
    // Auckland is 13 hours ahead on that day, so 20:00 UTC is 09:00 on the 5th. Los Angeles is 8
    // hours behind, so there it is noon on the 4th.
    QTest::newRow("Auckland, ahead of UTC") << QByteArray("Pacific/Auckland") << "5/3/2024";
    QTest::newRow("Los Angeles, behind UTC") << QByteArray("America/Los_Angeles") << "4/3/2024";
}

void TestHome::relativeDateInLocalTime()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, text);
    // TZ belongs to the whole process, so its value is kept here and written back before the
    // comparison. QCOMPARE leaves the function when it fails, and a later restore would then be
    // skipped and the zone carried into the following tests.
    const QByteArray previous = qgetenv("TZ");
    qputenv("TZ", zone);
    // Changing the variable alone is not enough: the C library takes over the new zone when
    // tzset() is called. The same goes for the way back below.
    tzset();
    const QDateTime created(QDate(2024, 3, 4), QTime(20, 0), Qt::UTC);
    // 45 days are past the 30-day limit, so the text is the date, the one form in which the zone
    // can show.
    const QString shown = AccountListModel::relativeDate(created, created.toMSecsSinceEpoch() + 45 * msPerDay);
    qputenv("TZ", previous);
    tzset();
    QCOMPARE(shown, text);
}

void TestHome::addedTextOnCard()
{
    HomeFixture h;
    h.add(QStringLiteral("old"), QStringLiteral("Old"), rfcSecret, std::nullopt, std::nullopt, 8 * msPerDay);
    h.add(QStringLiteral("new"), QStringLiteral("New"), rfcSecret, std::nullopt, std::nullopt, 0);
    HomeController home(h.ctx, h.services(), h.clients(), h.pages);
    // Newest first, whatever the order they were stored in.
    QCOMPARE(column(*home.model(), AccountListModel::IdRole), (QStringList{u"new"_s, u"old"_s}));
    // The card puts "Added " in front of what relativeDate() gives: an age of 0 is "today", and 8
    // days make one whole week.
    QCOMPARE(column(*home.model(), AccountListModel::AddedTextRole),
             (QStringList{u"Added today"_s, u"Added 1 week ago"_s}));
}

void TestHome::searchFilter_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("ids");
    // The ages in searchFilter() are 1, 2 and 3 days for mail, bank and work, which gives this
    // order.
    QTest::newRow("empty shows all, newest first") << "" << QStringList{"mail", "bank", "work"};
    QTest::newRow("issuer: git finds GitHub under Work") << "git" << QStringList{"work"};
    QTest::newRow("typed in upper case") << "GIT" << QStringList{"work"};
    QTest::newRow("label") << "alice" << QStringList{"bank"};
    QTest::newRow("service") << "mai" << QStringList{"mail"};
    // "Mail" and "Bank" contain an a, while "Work" and its issuer "GitHub" do not. With two hits
    // the row can check that filtering keeps the newest first.
    QTest::newRow("several matches keep their order") << "a" << QStringList{"mail", "bank"};
    QTest::newRow("no match") << "zzz" << QStringList{};
}

void TestHome::searchFilter()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, ids);
    HomeFixture h;
    h.add(u"work"_s, u"Work"_s, rfcSecret, u"GitHub"_s, std::nullopt, 3 * msPerDay);
    h.add(u"bank"_s, u"Bank"_s, rfcSecret, std::nullopt, u"Alice@example.org"_s, 2 * msPerDay);
    h.add(u"mail"_s, u"Mail"_s, rfcSecret, u"Google"_s, std::nullopt, 1 * msPerDay);
    HomeController home(h.ctx, h.services(), h.clients(), h.pages);
    // Qt's model tester listens to the model's signals and fails the test when rows inserted,
    // removed or reset do not agree with the row count. It has to exist before the model changes,
    // here before the search text is set.
    QAbstractItemModelTester tester(home.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);

    home.setSearchText(typed);
    QCOMPARE(column(*home.model(), AccountListModel::IdRole), ids);
    // The empty state follows the filtered list, not the vault: a search without hits shows it
    // although three accounts are stored.
    QCOMPARE(home.showEmptyState(), ids.isEmpty());
    QCOMPARE(home.searchHasNoHits(), ids.isEmpty());   // the vault itself is not empty
    QCOMPARE(home.accountCount(), 3);   // the badge counts every record

    // Enter copies the first hit's code with no row selected, and nothing when there
    // is none; a selected row copies that row's code.
    home.copyMatch(-1);
    // The raw code has no space between its groups, which is the form that belongs on the
    // clipboard. The fixture's clock stands still, so asking the model for the code again here
    // cannot land in a later step than the copy did.
    QStringList expected = ids.isEmpty() ? QStringList() : QStringList{home.model()->rawCode(ids.first())};
    QCOMPARE(h.clipboard.texts, expected);
    // The last row. With one hit that is row 0, so the same code is expected a second time. With
    // no hits it is -1 again, and the clipboard has to stay empty.
    home.copyMatch(ids.size() - 1);
    if (!ids.isEmpty())
        expected.append(home.model()->rawCode(ids.last()));
    QCOMPARE(h.clipboard.texts, expected);
}

// The desktop opened the app with an otpauth link: the add page opens filled from it.
void TestHome::startLinkFillsTheAddPage()
{
    HomeFixture h;
    HomeController home(h.ctx, h.services(), h.clients(), h.pages);
    // What the scripted add page returns when it closes: an invalid value, as when the user leaves
    // without adding an account.
    h.navigator.results.enqueue(QVariant());
    home.addAccountFromLink(
        u"otpauth://hotp/Bank:ops@example.com?secret=GEZDGNBVGY3TQOJQ&issuer=Bank&counter=4&digits=8"_s);

    // The call above returns without a flow to wait for, so the test polls for the page.
    QTRY_COMPARE(h.navigator.pages.size(), 1);
    QCOMPARE(h.navigator.pages.at(0).route, Ui::Route::AddAccount);
    // The cast gives null for a controller of another type, so the check has to come before the
    // page is read.
    const auto *page = qobject_cast<AddAccountController *>(h.navigator.pages.at(0).controller.get());
    QVERIFY(page);
    // "Bank" stands both before the colon and in the issuer parameter, and becomes the service.
    // What follows the colon becomes the label.
    QTRY_COMPARE(page->service(), u"Bank"_s);
    QCOMPARE(page->accountLabel(), u"ops@example.com"_s);
    QCOMPARE(page->secret(), u"GEZDGNBVGY3TQOJQ"_s);
}

// Links handed over while the add page is open go to that page, not to new pages:
// a flood of 300 opens one page and asks one question at a time.
void TestHome::linksWhileTheAddPageIsOpenGoToIt()
{
    HomeFixture h;
    // These two keep a page or a question open until the test ends it. The scripted ones in
    // HomeFixture answer from a queue straight away, so no second link could ever meet an open
    // page.
    HeldNavigator navigator;
    HeldDialogHost dialogs;
    const UiContext ctx{h.fx.clock, dialogs, navigator, h.messenger, h.clipboard, h.theme, h.auth, h.urls,
                        h.files, h.lock};
    // The add page has to ask through the held dialogs too, so it needs a factory built on this
    // context. The one in the fixture would ask through h.dialogs.
    PagesFixture pages(h, ctx, h.sync);
    HomeController home(ctx, h.services(), h.clients(), pages.pages);

    home.addAccountFromLink(u"otpauth://totp/Work:bob?secret=GEZDGNBVGY3TQOJQ&issuer=Work"_s);
    QCOMPARE(navigator.pages.size(), 1);
    QVERIFY(navigator.pageOpen());
    auto *page = qobject_cast<AddAccountController *>(navigator.pages.at(0).controller.get());
    QVERIFY(page);
    QCOMPARE(page->service(), u"Work"_s);

    // With the link above this makes 300. The number in the label, user0 to user298, shows later
    // which of the links got through.
    for (int i = 0; i < 299; ++i)
        home.addAccountFromLink(u"otpauth://totp/Mail:user%1?secret=JBFHX9CSUMMI2IFV&issuer=Mail"_s.arg(i));
    QCOMPARE(navigator.pages.size(), 1);
    QCOMPARE(dialogs.asked.size(), 1);   // the second link; the newest waits behind it
    dialogs.answer(true);
    QCOMPARE(page->accountLabel(), u"user0"_s);
    // Answering the first question brings up the next at once. The links for user1 to user297 were
    // each replaced while they waited, so this question is about user298 and no third one follows.
    QCOMPARE(dialogs.asked.size(), 2);
    dialogs.answer(true);
    QCOMPARE(page->accountLabel(), u"user298"_s);
    QVERIFY(!dialogs.waiting());

    // Once the page is gone, the next link opens a page again.
    page->close();
    QVERIFY(!navigator.pageOpen());
    home.addAccountFromLink(u"otpauth://totp/Bank:ops?secret=JBFHX9CSUMMI2IFV&issuer=Bank"_s);
    QCOMPARE(navigator.pages.size(), 2);
    const auto *next = qobject_cast<AddAccountController *>(navigator.pages.at(1).controller.get());
    QVERIFY(next);
    QCOMPARE(next->service(), u"Bank"_s);
    // Closes the second page as well, so that no add flow is still waiting on it when the
    // controller is destroyed.
    navigator.pop(QVariant());
}

void TestHome::hideAndShow()
{
    HomeFixture h;
    // One second older than b, so b is row 0 and a is row 1 in the checks below.
    h.add(u"a"_s, u"A"_s, rfcSecret, std::nullopt, std::nullopt, 1000);
    h.add(u"b"_s, u"B"_s, otherSecret);
    HomeController home(h.ctx, h.services(), h.clients(), h.pages);
    QAbstractItemModelTester tester(home.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Reads the model anew on each call, so the checks see the state after the latest toggle.
    const auto codes = [&] { return column(*home.model(), AccountListModel::CodeRole); };

    home.actions()->toggleHidden(u"a"_s);
    QCOMPARE(codes().at(1), u"*** ***"_s);
    QVERIFY(codes().at(0) != u"*** ***"_s);

    // One code is hidden already. The button hides the rest and does not flip each row, which
    // would have shown a again. Its label then names what the next press will do.
    home.toggleAllHidden();
    QCOMPARE(home.hideAllLabel(), u"Show codes"_s);
    QCOMPARE(codes(), (QStringList{u"*** ***"_s, u"*** ***"_s}));

    home.actions()->toggleHidden(u"b"_s);
    QVERIFY(codes().at(0) != u"*** ***"_s);

    // The rows are as they were before the first press, a hidden and b shown, yet this press shows
    // both: the button goes by its own last state and not by the flags of the rows.
    home.toggleAllHidden();
    QCOMPARE(home.hideAllLabel(), u"Hide codes"_s);
    QVERIFY(!codes().contains(u"*** ***"_s));
}

void TestHome::accountAddedLaterStartsShown()
{
    HomeFixture h;
    h.add(u"a"_s, u"A"_s, rfcSecret, std::nullopt, std::nullopt, 1000);
    HomeController home(h.ctx, h.services(), h.clients(), h.pages);
    // Hides the one account there is. The flag has to survive the reload below for a, but must not
    // be passed on to an account that arrives later.
    home.toggleAllHidden();

    // The add screen stored a new account and closed with true.
    h.add(u"b"_s, u"B"_s, otherSecret);
    // The add page reports with true that it stored an account. The home then reads the vault
    // again and shows the success message; with an invalid value, as at the end of this test, it
    // shows none.
    h.navigator.results.enqueue(true);
    WAIT_FOR_FLOW(home.addAccountFlow());

    QCOMPARE(h.navigator.pages.size(), 1);
    QCOMPARE(h.navigator.pages.at(0).route, Ui::Route::AddAccount);
    QVERIFY(h.navigator.pages.at(0).controller);
    QCOMPARE(column(*home.model(), AccountListModel::IdRole), (QStringList{u"b"_s, u"a"_s}));
    QCOMPARE(roleOf(*home.model(), u"a"_s, AccountListModel::HiddenRole).toBool(), true);
    QCOMPARE(roleOf(*home.model(), u"b"_s, AccountListModel::HiddenRole).toBool(), false);
    // The role is not masked, so its six digits prove that the new card has a real code.
    QCOMPARE(roleOf(*home.model(), u"b"_s, AccountListModel::RawCodeRole).toString().size(), 6);
    QCOMPARE(home.accountCount(), 2);

    // The backup reminder of the first load, then the success queued behind any bar.
    QCOMPARE(h.messenger.shown.size(), 2);
    QCOMPARE(h.messenger.shown.at(0).text, BackupReminder::text());
    const Message &added = h.messenger.shown.at(1);
    QCOMPARE(added.text, u"Success. Account added."_s);
    QCOMPARE(added.kind, Message::Kind::Success);
    QCOMPARE(added.showIcon, false);
    // False here, unlike the backup reminder, which takes the place of the bar on screen: the
    // success message waits its turn.
    QCOMPARE(added.replaceCurrent, false);

    // Leaving the add screen without adding changes nothing.
    h.navigator.results.enqueue(QVariant());
    WAIT_FOR_FLOW(home.addAccountFlow());
    QCOMPARE(h.messenger.shown.size(), 2);
}

void TestHome::rename_data()
{
    QTest::addColumn<QVariant>("answer");
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("syncPreferenceKept");   // on from a session that has ended
    // The answer stands for what the dialog returns: text when confirmed, an invalid value when
    // cancelled. Rows with an empty message expect no bar and an unchanged record, and that
    // includes a title that is equal or blank once trimmed.
    QTest::newRow("new title, trimmed") << QVariant(u"  Work Mail  "_s) << "Work Mail" << "Account title updated"
                                        << false;
    QTest::newRow("new title after a sign-out that kept sync on")
        << QVariant(u"Work Mail"_s) << "Work Mail" << "Account title updated" << true;
    QTest::newRow("same title") << QVariant(u"Work"_s) << "Work" << "" << false;
    QTest::newRow("same title after trimming") << QVariant(u" Work "_s) << "Work" << "" << false;
    QTest::newRow("blank") << QVariant(u"   "_s) << "Work" << "" << false;
    QTest::newRow("cancelled") << QVariant() << "Work" << "" << false;
}

void TestHome::rename()
{
    QFETCH(QVariant, answer);
    QFETCH(QString, service);
    QFETCH(QString, message);
    QFETCH(bool, syncPreferenceKept);
    HomeFixture h;
    // The preference alone, with no session behind it. The rename must not take it for a working
    // sync: the row expects the plain success message and not one about a pending upload.
    if (syncPreferenceKept)
        h.fx.core->preferences().setBool(u"sync_to_cloud_enabled"_s, true);
    h.add(u"a"_s, u"Work"_s, rfcSecret, u"GitHub"_s);
    // A full copy of the record. Only its title is changed before the comparison below, so a
    // rename that touched any other compared field would fail.
    const OTPAccount before = *h.stored(u"a"_s);
    HomeController home(h.ctx, h.services(), h.clients(), h.pages);
    h.messenger.shown.clear();   // the first load's backup reminder

    h.dialogs.answers.enqueue(answer);
    WAIT_FOR_FLOW(home.actions()->editTitleFlow(u"a"_s));

    QCOMPARE(h.dialogs.requests.size(), 1);
    const QVariantMap asked = h.dialogs.requests.at(0).args;
    QCOMPARE(asked.value("title").toString(), u"Edit Account Title"_s);
    QCOMPARE(asked.value("label").toString(), u"Title"_s);
    QCOMPARE(asked.value("hint").toString(), u"Enter account title"_s);
    QCOMPARE(asked.value("initialText").toString(), u"Work"_s);

    OTPAccount expected = before;
    expected.service = service;
    QCOMPARE(*h.stored(u"a"_s), expected);   // same id, secret and dates
    QCOMPARE(roleOf(*home.model(), u"a"_s, AccountListModel::ServiceRole).toString(), service);
    QCOMPARE(h.messenger.lastText(), message);
    if (!message.isEmpty())
        QCOMPARE(h.messenger.shown.last().kind, Message::Kind::Success);
}

void TestHome::localDelete_data()
{
    QTest::addColumn<QVariant>("choice");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<QString>("message");
    QTest::newRow("this device only") << QVariant(u"local"_s) << true << "Account deleted from this device";
    QTest::newRow("cancel") << QVariant(u"cancel"_s) << false << "";
    QTest::newRow("tapped outside") << QVariant() << false << "";
    // "signin" is what the dialog returns for its second choice while there is no session, as
    // everywhereResult below shows. The next row gives the plain "everywhere" and expects the same
    // refusal, so the flow does not rely on the dialog alone.
    QTest::newRow("everywhere needs sign-in")
        << QVariant(u"signin"_s) << false << "Sign in first to delete synced accounts everywhere.";
    QTest::newRow("everywhere while offline")
        << QVariant(u"everywhere"_s) << false << "Sign in first to delete synced accounts everywhere.";
}

void TestHome::localDelete()
{
    QFETCH(QVariant, choice);
    QFETCH(bool, removed);
    QFETCH(QString, message);
    HomeFixture h;
    h.add(u"a"_s, u"Work"_s, rfcSecret, std::nullopt, std::nullopt, 1000);
    h.add(u"b"_s, u"Bank"_s, otherSecret);
    HomeController home(h.ctx, h.services(), h.clients(), h.pages);
    h.messenger.shown.clear();   // the first load's backup reminder
    QAbstractItemModelTester tester(home.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Sets the hidden flag so that the test can check it is dropped with the account. A flag left
    // behind would hide a later account with the same id.
    home.actions()->toggleHidden(u"a"_s);

    h.dialogs.answers.enqueue(choice);
    WAIT_FOR_FLOW(home.actions()->deleteFlow(u"a"_s));

    QCOMPARE(h.dialogs.requests.size(), 1);
    QCOMPARE(h.dialogs.requests.at(0).kind, Ui::DialogKind::DeleteChoice);
    const QVariantMap args = h.dialogs.requests.at(0).args;
    QCOMPARE(args.value("title").toString(), u"Delete \"Work\""_s);
    QCOMPARE(args.value("text").toString(), u"Where should this account be deleted?"_s);
    QCOMPARE(args.value("localTitle").toString(), u"This device only"_s);
    // Offline there is no copy anywhere else: the choice says so and offers a backup.
    QCOMPARE(args.value("localLine").toString(), u"There is no cloud copy to restore it from, so this cannot be "
                                                 u"undone. Export first to keep a backup."_s);
    QCOMPARE(args.value("exportLabel").toString(), u"Export first"_s);
    QCOMPARE(args.value("everywhereTitle").toString(), u"Everywhere (Sign in required)"_s);
    QCOMPARE(args.value("everywhereLine").toString(), u"Cloud deletion is not available while using offline mode."_s);
    QCOMPARE(args.value("everywhereResult").toString(), u"signin"_s);

    QCOMPARE(h.stored(u"a"_s).has_value(), !removed);
    QVERIFY(h.stored(u"b"_s).has_value());
    QCOMPARE(column(*home.model(), AccountListModel::IdRole).contains(u"a"_s), !removed);
    QCOMPARE(home.accountCount(), removed ? 1 : 2);
    // Without a delete the flag has to stay as set above, so it follows the account in both
    // directions.
    QCOMPARE(home.model()->isHidden(u"a"_s), !removed);   // the hidden flag goes with it
    QCOMPARE(h.messenger.lastText(), message);
    // The finished delete and the refusal both show as warnings.
    if (!message.isEmpty())
        QCOMPARE(h.messenger.shown.last().kind, Message::Kind::Warning);
}

// A copy of the data folder taken after the delete gives the account away nowhere:
// not in the box's older frames (it was renamed twice) nor in an older box that
// held the same record. The other account stays where it was.
void TestHome::localDeleteLeavesNoSecret()
{
    HomeFixture h;
    h.add(u"a"_s, u"Work"_s, rfcSecret);
    h.add(u"b"_s, u"Bank"_s, otherSecret);
    // Taken before the renames, because the sealed text in it is what the test searches the files
    // for.
    const OTPAccount gone = *h.stored(u"a"_s);
    // Each rename writes the record again under the same id, so the box file now holds several
    // frames with the same sealed secret. Removing just the newest entry would leave the others
    // readable on disk.
    h.fx.core->vault().rename(gone, u"Work 2"_s);
    h.fx.core->vault().rename(gone, u"Work 3"_s);
    // Puts the same record into the box "otp_accounts" as well, a different file from the user's
    // own box. A delete has to reach that one too.
    h.fx.core->recordStore()
        .openTypedBox<OTPAccount>(u"otp_accounts"_s, VaultRepository::otpAccountTypeId)
        .put(gone.id, gone);
    const QByteArray sealed = gone.secret.toUtf8();
    const QByteArray kept = h.stored(u"b"_s)->secret.toUtf8();
    const QString folder = h.fx.supportDir();
    // The box of the user and the older box. This shows that the search does find the sealed text,
    // without which the empty results after the delete would prove nothing.
    QCOMPARE(filesHolding(folder, sealed).size(), 2);

    HomeController home(h.ctx, h.services(), h.clients(), h.pages);
    h.dialogs.answers.enqueue(u"local"_s);
    WAIT_FOR_FLOW(home.actions()->deleteFlow(u"a"_s));

    QVERIFY(!h.stored(u"a"_s));
    QCOMPARE(filesHolding(folder, sealed), QStringList());
    // The unsealed key must not be on disk either, under no file name in the folder.
    QCOMPARE(filesHolding(folder, rfcSecret.toUtf8()), QStringList());
    // Box files carry the box name in lower case. The other account's secret is still there and in
    // that one file, so cleaning up neither lost it nor left a spare copy beside it.
    QCOMPARE(filesHolding(folder, kept), QStringList{h.fx.core->vault().vaultBoxName().toLower() + u".box"_s});
}

void TestHome::deleteEverywhere_data()
{
    QTest::addColumn<bool>("serviceFails");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<QString>("message");
    QTest::newRow("deleted") << false << true << "Account deleted from all devices";
    QTest::newRow("service fails") << true << false << "Failed to delete from cloud try again";
}

void TestHome::deleteEverywhere()
{
    QFETCH(bool, serviceFails);
    QFETCH(bool, removed);
    QFETCH(QString, message);
    CloudHome h;
    h.signIn();
    h.add(u"a"_s, u"Work"_s, rfcSecret);
    auto home = h.open();
    QCOMPARE(home->accountCount(), 1);
    // Set after the home has loaded, so that loading runs against a working service and only the
    // delete meets the 500.
    if (serviceFails)
        h.service.fail("POST", "sync/delete-account/", FakeAccountService::Fault::status_(500));
    h.messenger.shown.clear();

    // Two answers in the order of the dialogs: the choice, then the second question that a delete
    // everywhere adds.
    h.dialogs.answers.enqueue(u"everywhere"_s);
    h.dialogs.answers.enqueue(true);
    WAIT_FOR_FLOW(home->actions()->deleteFlow(u"a"_s));

    QCOMPARE(h.dialogs.requests.size(), 2);
    QCOMPARE(h.dialogs.requests.at(1).kind, Ui::DialogKind::PermanentDelete);
    const QVariantMap permanent = h.dialogs.requests.at(1).args;
    QCOMPARE(permanent.value("title").toString(), u"PERMANENT DELETION"_s);
    QCOMPARE(permanent.value("text").toString(),
             u"This action is IRREVERSIBLE and will delete \"Work\" from ALL your devices and the cloud."_s);
    QCOMPARE(permanent.value("confirmLabel").toString(), u"Delete Forever"_s);

    // First the notice that work has begun, then the outcome. Both have the Error kind, even when
    // the delete succeeds.
    QCOMPARE(h.messenger.shown.size(), 2);
    QCOMPARE(h.messenger.shown.at(0).text, u"Deleting everywhere"_s);
    QCOMPARE(h.messenger.shown.at(0).kind, Message::Kind::Neutral);
    QCOMPARE(h.messenger.shown.at(1).text, message);
    QCOMPARE(h.messenger.shown.at(1).kind, Message::Kind::Error);
    // When the service refuses, the account stays on this device too, so the user can try again.
    QCOMPARE(h.stored(u"a"_s).has_value(), !removed);
    QCOMPARE(home->accountCount(), removed ? 0 : 1);
    // A tombstone is how the fake service notes that an id was deleted for all devices, so it
    // appears only when the request went through.
    QCOMPARE(h.service.user(u"alice"_s)->tombstones.contains(u"a"_s), removed);
}

void TestHome::syncAsksBeforeRemovingMany_data()
{
    QTest::addColumn<QVariant>("answer");
    QTest::addColumn<int>("left");
    QTest::addColumn<bool>("askedAgain");
    // "Remove" leaves 10 - 6 = 4. False and an invalid value both keep all ten, but false is a
    // decision that holds for later syncs, while an invalid value means nobody answered.
    QTest::newRow("remove") << QVariant(true) << 4 << false;
    QTest::newRow("keep them") << QVariant(false) << 10 << false;
    QTest::newRow("dismissed") << QVariant() << 10 << true;
}

void TestHome::syncAsksBeforeRemovingMany()
{
    QFETCH(QVariant, answer);
    QFETCH(int, left);
    QFETCH(bool, askedAgain);
    CloudHome h;
    RemovalQuestion question(h.dialogs);
    // The vault service gets the address of a local object, so `question` has to stay alive while
    // syncs can run on this fixture.
    h.cloud->vault.setRemovalGuard(&question);
    h.signIn();
    for (int i = 0; i < 10; ++i)
        h.add(QString::number(i), u"Service "_s + QString::number(i), rfcSecret);
    // Loading signed in with sync on brings the ten accounts and the cloud together before the
    // other device's deletions are put in place.
    auto home = h.open();
    QCOMPARE(home->accountCount(), 10);
    // Six of them were deleted everywhere from another device.
    h.service.updateUser(u"alice"_s, [](FakeAccountService::User &u) {
        // The ids of six of the ten accounts added above. The dialog has to name both numbers.
        u.tombstones = QStringList{"0", "1", "2", "3", "4", "5"};
    });

    h.dialogs.answers.enqueue(answer);
    WAIT_FOR_FLOW(home->syncNowFlow());

    QCOMPARE(h.dialogs.requests.size(), 1);
    const ScriptedDialogHost::Request asked = h.dialogs.requests.constFirst();
    QCOMPARE(asked.kind, Ui::DialogKind::Confirm);
    QCOMPARE(asked.args.value("title").toString(), u"Remove 6 accounts?"_s);
    QCOMPARE(asked.args.value("text").toString(),
             u"6 of the 10 accounts on this device were deleted from your cloud vault. Remove them here too, or keep "
             "them on this device only?"_s);
    QCOMPARE(asked.args.value("cancelLabel").toString(), u"Keep them"_s);
    QCOMPARE(asked.args.value("confirmLabel").toString(), u"Remove"_s);
    QCOMPARE(asked.args.value("confirmTone").toString(), u"danger"_s);
    QCOMPARE(home->accountCount(), left);
    // Account 0 is one of the six, so this checks that the right ones went and not just the right
    // number.
    QCOMPARE(h.stored(u"0"_s).has_value(), left == 10);

    // The next sync asks again only when the question went unanswered.
    if (askedAgain)
        h.dialogs.answers.enqueue(QVariant());
    WAIT_FOR_FLOW(home->syncNowFlow());
    // After "Remove" nothing is left to ask about, and after "Keep them" the decision is
    // remembered, so a second sync stays silent in both cases.
    QCOMPARE(h.dialogs.requests.size(), askedAgain ? 2 : 1);
    QCOMPARE(home->accountCount(), left);
}

namespace {

// Where the account is when its delete dialog opens.
enum class HomeCloud {
    Offline,           // never signed in
    SyncOnUploaded,    // sync on, uploaded
    SyncOnNotUploaded, // sync on, every upload failed
    SyncOffUploaded,   // uploaded while sync was on, then sync turned off here
    SyncOffNever,      // signed in with sync off from the start: never uploaded
};

} // namespace

void TestHome::deleteChoiceFollowsSession_data()
{
    QTest::addColumn<int>("cloud");   // HomeCloud
    QTest::addColumn<QString>("localLine");
    QTest::addColumn<QString>("everywhereResult");
    QTest::addColumn<QString>("confirmTitle");   // the confirmation before a local delete; none when empty
    QTest::addColumn<QString>("message");

    // Expected in the three rows where the cloud holds no copy, whether or not there is a session.
    const QString noRestore = u"There is no cloud copy to restore it from, so this cannot be undone. Export first "
                              u"to keep a backup."_s;
    // The two final messages differ in the same way: this one says that a copy lives on elsewhere,
    // the next one that the account is gone.
    const QString elsewhere = u"Account removed from this device only"_s;
    const QString gone = u"Account deleted from this device"_s;
    QTest::newRow("offline") << int(HomeCloud::Offline) << noRestore << "signin" << "" << gone;
    // With sync on and a copy in the cloud the next sync can bring the account back, so a warning
    // has to be confirmed first.
    QTest::newRow("sync on, in the cloud")
        << int(HomeCloud::SyncOnUploaded) << "Cloud sync is ON. This account may come back when you sync!"
        << "everywhere" << "Sync Warning" << elsewhere;
    // Being signed in with sync on does not prove there is a copy. When no upload has worked, the
    // choice warns as it does offline, and the confirmation asks about a final loss.
    QTest::newRow("sync on, never uploaded")
        << int(HomeCloud::SyncOnNotUploaded) << noRestore << "everywhere" << "Delete for good?" << gone;
    // Sync is off, so nothing brings the account back by itself, and the copy in the cloud is
    // untouched. There is nothing to confirm.
    QTest::newRow("sync off, in the cloud") << int(HomeCloud::SyncOffUploaded)
                                            << "Local only. Other devices keep the account." << "everywhere" << ""
                                            << elsewhere;
    QTest::newRow("sync off, never uploaded") << int(HomeCloud::SyncOffNever) << noRestore << "everywhere" << ""
                                              << gone;
}

void TestHome::deleteChoiceFollowsSession()
{
    QFETCH(int, cloud);
    QFETCH(QString, localLine);
    QFETCH(QString, everywhereResult);
    QFETCH(QString, confirmTitle);
    QFETCH(QString, message);
    const HomeCloud where = HomeCloud(cloud);
    CloudHome h;
    // Four of the five cases have a session, and signIn() gets false just for the one where sync
    // was off from the start.
    if (where != HomeCloud::Offline)
        h.signIn(where != HomeCloud::SyncOffNever);
    // Set before the home opens, so that the loading cannot upload the account either.
    if (where == HomeCloud::SyncOnNotUploaded)
        h.service.fail("POST", "sync/sync/", FakeAccountService::Fault::status_(500));
    h.add(u"a"_s, u"Work"_s, rfcSecret);
    auto home = h.open();
    // Asks for the upload explicitly and checks its result, so the case does not depend on what
    // loading happened to send.
    if (where == HomeCloud::SyncOnUploaded || where == HomeCloud::SyncOffUploaded)
        QVERIFY(WAIT_FOR_FLOW(h.cloud->vault.syncAccounts()));
    if (where == HomeCloud::SyncOnNotUploaded)
        QVERIFY(!WAIT_FOR_FLOW(h.cloud->vault.syncAccounts()));
    // Only the preference changes, and only after the upload, so the cloud copy remains.
    if (where == HomeCloud::SyncOffUploaded)
        h.fx.core->preferences().setBool(u"sync_to_cloud_enabled"_s, false);

    h.dialogs.answers.enqueue(u"local"_s);
    // A second answer is queued just for the rows that expect a confirmation. The number of
    // requests below shows whether one was asked.
    if (!confirmTitle.isEmpty())
        h.dialogs.answers.enqueue(true);
    WAIT_FOR_FLOW(home->actions()->deleteFlow(u"a"_s));

    QCOMPARE(h.dialogs.requests.size(), confirmTitle.isEmpty() ? 1 : 2);
    const QVariantMap args = h.dialogs.requests.at(0).args;
    QCOMPARE(args.value("localLine").toString(), localLine);
    // Export is offered exactly where the account cannot be fetched back. Otherwise the dialog
    // gets no such label.
    QCOMPARE(args.value("exportLabel").toString(), localLine.startsWith(u"There is no cloud copy"_s) ? u"Export first"_s : QString());
    QCOMPARE(args.value("everywhereResult").toString(), everywhereResult);
    if (!confirmTitle.isEmpty())
        QCOMPARE(h.dialogs.requests.at(1).args.value("title").toString(), confirmTitle);
    QVERIFY(!h.stored(u"a"_s));
    QCOMPARE(h.messenger.lastText(), message);
}

void TestHome::deleteOffersExportFirst()
{
    // Export first writes the backup behind the app PIN; the choice then comes back.
    HomeFixture h;
    h.add(u"a"_s, u"Work"_s, rfcSecret);
    HomeController home(h.ctx, h.services(), h.clients(), h.pages);
    h.messenger.shown.clear();   // the first load's backup reminder
    QTemporaryDir folder;
    const QString path = folder.filePath(u"corvantix-links.txt"_s);
    h.files.answers.enqueue(path);
    // With a PIN set, the export has to ask for it before anything is written. The order of the
    // dialogs is checked below.
    QVERIFY(h.biometric.setAppPin(u"2468"_s));
    int choices = 0;
    // A function replaces the queue of answers here, because two of the dialogs carry a form that
    // must be filled in and submitted before there is a result to return.
    h.dialogs.responder = [&](const ScriptedDialogHost::Request &request) -> QVariant {
        // The choice comes back after the export, so it is answered by count: "export" the first
        // time, then "cancel". The same answer each time would go round without end.
        if (request.kind == Ui::DialogKind::DeleteChoice)
            return ++choices == 1 ? u"export"_s : u"cancel"_s;
        // The form travels in the arguments as a plain QObject. The casts below find out which
        // dialog this is, and both give null for a dialog without a form.
        QObject *form = request.args.value(u"form"_s).value<QObject *>();
        if (auto *enter = qobject_cast<EnterPinForm *>(form))
            return enter->submit(u"2468"_s) ? QVariant(true) : QVariant(false);
        if (auto *exporting = qobject_cast<ExportAccountsForm *>(form)) {
            exporting->setFormatIndex(int(ExportAccountsForm::Format::LinkList));
            WAIT_FOR_FLOW(exporting->submitFlow(QString(), QString()));
            // A form that is still open has not finished its export. That is returned as a
            // dismissed dialog, so a failed export cannot pass for a finished one.
            return exporting->isOpen() ? QVariant() : QVariant(true);
        }
        return {};
    };

    WAIT_FOR_FLOW(home.actions()->deleteFlow(u"a"_s));

    QList<Ui::DialogKind> kinds;
    for (const ScriptedDialogHost::Request &request : std::as_const(h.dialogs.requests))
        kinds.append(request.kind);
    QCOMPARE(kinds, QList<Ui::DialogKind>({Ui::DialogKind::DeleteChoice, Ui::DialogKind::EnterPin,
                                           Ui::DialogKind::ExportAccounts, Ui::DialogKind::DeleteChoice}));
    QCOMPARE(h.messenger.lastText(), u"Exported 1 account."_s);
    QFile backup(path);
    QVERIFY(backup.open(QIODevice::ReadOnly));
    // The link list is plain text with one otpauth link for the account, so the start of the file
    // shows that the chosen format was written.
    QVERIFY(backup.readAll().startsWith("otpauth://totp/"));
    QVERIFY(h.stored(u"a"_s));   // cancelled after the export: the account stays
}

void TestHome::manualSync_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("syncOn");
    QTest::addColumn<bool>("uploadFails");
    QTest::addColumn<QString>("message");   // empty: the sync service's last error
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("loginPages");
    QTest::newRow("offline") << false << false << false << "Sign in to enable automatic cross-platform sync."
                             << int(Message::Kind::Warning) << 1;
    QTest::newRow("sync off") << true << false << false << "Sync is disabled. Enable it in Settings -> Sync to Cloud"
                              << int(Message::Kind::Warning) << 0;
    QTest::newRow("synced") << true << true << false << "Sync completed!" << int(Message::Kind::Success) << 0;
    QTest::newRow("upload fails") << true << true << true << "" << int(Message::Kind::Warning) << 0;
}

void TestHome::manualSync()
{
    QFETCH(bool, signedIn);
    QFETCH(bool, syncOn);
    QFETCH(bool, uploadFails);
    QFETCH(QString, message);
    QFETCH(int, kind);
    QFETCH(int, loginPages);
    CloudHome h;
    if (signedIn)
        h.signIn(syncOn);
    h.add(u"a"_s, u"Work"_s, rfcSecret);
    auto home = h.open();
    // Set after loading, so the upload that fails is the one started by hand.
    if (uploadFails)
        h.service.fail("POST", "sync/sync/", FakeAccountService::Fault::status_(500));
    h.messenger.shown.clear();
    QSignalSpy syncing(home.get(), &HomeController::syncingChanged);

    // Starts the sync without a flow to wait on. The bar with the outcome is the sign that it is
    // over.
    home->syncNow();
    QTRY_VERIFY_WITH_TIMEOUT(!h.messenger.shown.isEmpty(), 5000);

    // The text of a failed upload comes from the clients, so it is not written out in the table
    // but read back here. `message` is the copy made by QFETCH and can be changed.
    if (message.isEmpty()) {
        QVERIFY(h.cloud->lastError().has_value());
        message = *h.cloud->lastError();
    }
    QCOMPARE(h.messenger.lastText(), message);
    QCOMPARE(int(h.messenger.shown.last().kind), kind);
    QCOMPARE(h.navigator.pages.size(), loginPages);
    QVERIFY(!home->syncing());
    // One signal when the sync starts and one when it ends. Offline or with sync off this is not
    // checked, since no sync takes place.
    if (signedIn && syncOn)
        QCOMPARE(syncing.count(), 2);   // on, then off
    if (message == u"Sync completed!"_s) {
        const auto cloudCopy = h.service.user(u"alice"_s);
        QVERIFY(cloudCopy->hasVault);
    }
}

void TestHome::titleSync_data()
{
    QTest::addColumn<bool>("syncOn");
    QTest::addColumn<bool>("uploadFails");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("kind");
    QTest::newRow("sync off") << false << false << "Account title updated" << int(Message::Kind::Success);
    QTest::newRow("synced") << true << false << "Account title updated" << int(Message::Kind::Success);
    QTest::newRow("upload fails") << true << true << "Title updated locally. Cloud sync pending."
                                  << int(Message::Kind::Warning);
}

void TestHome::titleSync()
{
    QFETCH(bool, syncOn);
    QFETCH(bool, uploadFails);
    QFETCH(QString, message);
    QFETCH(int, kind);
    CloudHome h;
    h.signIn(syncOn);
    h.add(u"a"_s, u"Work"_s, rfcSecret);
    auto home = h.open();
    if (uploadFails)
        h.service.fail("POST", "sync/sync/", FakeAccountService::Fault::status_(500));
    // Signing in and loading may have uploaded already, so the rename is judged by the increase
    // and not by the total.
    const int uploadsBefore = h.service.count(u"POST"_s, u"/api/sync/sync/"_s);

    h.dialogs.answers.enqueue(u"Office"_s);
    WAIT_FOR_FLOW(home->actions()->editTitleFlow(u"a"_s));

    QCOMPARE(h.stored(u"a"_s)->service, u"Office"_s);   // kept locally either way
    QCOMPARE(h.messenger.lastText(), message);
    QCOMPARE(int(h.messenger.shown.last().kind), kind);
    // The fake service counts a request even when it answers with 500, so the row with the failing
    // upload also expects an increase. With sync off there must be no request at all.
    QCOMPARE(h.service.count(u"POST"_s, u"/api/sync/sync/"_s) > uploadsBefore, syncOn);
}

void TestHome::loginOpener_data()
{
    QTest::addColumn<QString>("action");
    // The avatar and the bell open the login page in its plain form. The two ways that begin with
    // the wish to sync ask it to return to the home screen.
    QTest::addColumn<bool>("returnToCaller");
    QTest::newRow("avatar") << "avatar" << false;
    QTest::newRow("notifications") << "notifications" << false;
    QTest::newRow("sign in to sync") << "signin" << true;
    QTest::newRow("sync while offline") << "sync" << true;
}

void TestHome::loginOpener()
{
    QFETCH(QString, action);
    QFETCH(bool, returnToCaller);
    // Nobody is signed in on this fixture, so all four actions have to lead to the login page.
    HomeFixture h;
    HomeController home(h.ctx, h.services(), h.clients(), h.pages);

    if (action == u"avatar"_s)
        home.header()->openAvatar();
    else if (action == u"notifications"_s)
        home.header()->openNotifications();
    else if (action == u"signin"_s)
        home.header()->signInToSync();
    else
        home.syncNow();

    QCOMPARE(h.navigator.pages.size(), 1);
    QCOMPARE(h.navigator.pages.at(0).route, Ui::Route::Login);
    auto *login = qobject_cast<LoginController *>(h.navigator.pages.at(0).controller.get());
    QVERIFY(login);
    QCOMPARE(login->returnToCaller(), returnToCaller);
    // Opening for sync hides the bar on screen first.
    QCOMPARE(h.messenger.hides, returnToCaller ? 1 : 0);
}

void TestHome::loginForSyncReloads()
{
    CloudHome h;
    // Stored before the sign-in, so it goes into the offline vault, the one the home shows at
    // first.
    h.add(u"a"_s, u"Work"_s, rfcSecret);
    auto home = h.open();
    QCOMPARE(home->header()->displayName(), u"Offline vault"_s);
    QVERIFY(!home->header()->signedIn());

    // The login page signs in while it is open, then closes.
    h.signIn();
    h.add(u"b"_s, u"Bank"_s, otherSecret);   // lands in the signed-in user's box
    h.service.addNotification({"", "alice", "login", "Signed in", "m", "", "", false, 1000, {}});
    // The session is already in place when the flow starts. The scripted page closes at once, and
    // what the flow does on its return is what the checks below see.
    WAIT_FOR_FLOW(home->openLoginForSyncFlow());

    // Name, accounts and unread count come from different places, and each of them was different
    // or empty before the login page was opened.
    QCOMPARE(home->header()->displayName(), u"alice"_s);
    QVERIFY(column(*home->model(), AccountListModel::IdRole).contains(u"b"_s));
    QCOMPARE(home->header()->unreadCount(), 1);
}

void TestHome::headerPagesReloadOnReturn_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<Ui::Route>("route");
    QTest::addColumn<bool>("photo");    // the header shows the new photo afterwards
    QTest::addColumn<bool>("unread");   // and the new unread count
    // Settings opens the profile page and the notifications of its own.
    QTest::newRow("settings") << "settings" << Ui::Route::Settings << true << true;
    QTest::newRow("notifications") << "notifications" << Ui::Route::Notifications << false << true;
    QTest::newRow("avatar") << "avatar" << Ui::Route::Profile << true << false;
}

void TestHome::headerPagesReloadOnReturn()
{
    QFETCH(QString, action);
    QFETCH(Ui::Route, route);
    QFETCH(bool, photo);
    QFETCH(bool, unread);
    CloudHome h;
    h.signIn();
    auto home = h.open();
    QCOMPARE(home->header()->unreadCount(), 0);
    QCOMPARE(home->header()->photoUrl(), QString());

    // What the page changes while it is open shows once it closes.
    h.service.addNotification({"", "alice", "login", "Signed in", "m", "", "", false, 1000, {}});
    h.service.updateUser(u"alice"_s, [](FakeAccountService::User &u) { u.profilePhotoPath = u"/media/profile_photos/new.png"_s; });
    if (action == u"settings"_s)
        home->header()->openSettings();
    else if (action == u"notifications"_s)
        home->header()->openNotifications();
    else
        home->header()->openAvatar();

    QCOMPARE(h.navigator.pages.size(), 1);
    QCOMPARE(h.navigator.pages.at(0).route, route);
    // The reload runs in the background after the page closes, so the test polls for the parts
    // that are expected to change.
    if (unread)
        QTRY_COMPARE(home->header()->unreadCount(), 1);
    if (photo)
        QTRY_VERIFY(home->header()->photoUrl().endsWith(u"/media/profile_photos/new.png"_s));
    // Also covers the parts that must not change: coming back from notifications does not fetch
    // the photo, and coming back from the profile does not fetch the count.
    QCOMPARE(home->header()->unreadCount(), unread ? 1 : 0);
    QCOMPARE(home->header()->photoUrl().isEmpty(), !photo);
}

void TestHome::pageShownReloadsTheVault()
{
    // A page above home (settings' import or clear, even one opened by the home a
    // sign-in replaced) changes the vault; home shows it once it is on top again.
    HomeFixture h;
    h.add(QStringLiteral("kept"), QStringLiteral("Kept"), rfcSecret);
    HomeController home(h.ctx, h.services(), h.clients(), h.pages);
    h.add(QStringLiteral("imported"), QStringLiteral("Imported"), rfcSecret);
    // The list does not follow the box by itself, which is why returning to the home has to read
    // the vault again.
    QCOMPARE(home.model()->rowCount(), 1);
    home.pageShown();
    QCOMPARE(home.model()->rowCount(), 2);
    // Empties the box without going through the controller. The second reload shows that accounts
    // disappear from the list as well as appear.
    h.fx.core->vault().getUserBox().clear();
    home.pageShown();
    QCOMPARE(home.model()->rowCount(), 0);
}

void TestHome::pageShownReloadsTheHeader()
{
    // The page above may have been opened by an earlier home (a sign-in replaces
    // it): its new photo and the entries read there show once home is on top again.
    CloudHome h;
    h.signIn();
    h.service.addNotification({"", "alice", "login", "Signed in", "m", "", "", false, 1000, {}});
    auto home = h.open();
    QTRY_COMPARE(home->header()->unreadCount(), 1);
    QCOMPARE(home->header()->photoUrl(), QString());

    h.service.updateUser(u"alice"_s, [](FakeAccountService::User &u) { u.profilePhotoPath = u"/media/profile_photos/new.png"_s; });
    // Goes straight to the notification service and not through the header, so the header cannot
    // know about it. The result is the number of entries marked, here the one added above.
    QCOMPARE(WAIT_FOR_FLOW(h.cloud->notifications.markAllNotificationsRead()), std::optional<int>(1));
    home->pageShown();

    QTRY_VERIFY(home->header()->photoUrl().endsWith(u"/media/profile_photos/new.png"_s));
    QTRY_COMPARE(home->header()->unreadCount(), 0);
    QCOMPARE(home->header()->unreadBadge(), QString());
}

void TestHome::clockWarningFollowsTheClock_data()
{
    QTest::addColumn<ClockSync>("atStart");
    QTest::addColumn<ClockSync>("onReturn");

    QTest::newRow("fixed while away") << ClockSync::NotSynchronised << ClockSync::Synchronised;
    QTest::newRow("lost while away") << ClockSync::Synchronised << ClockSync::NotSynchronised;
    QTest::newRow("unknown, then known wrong") << ClockSync::Unknown << ClockSync::NotSynchronised;
    // An unknown state is no reason to warn, so the bar goes away when the clock service can no
    // longer be asked.
    QTest::newRow("service gone") << ClockSync::NotSynchronised << ClockSync::Unknown;
}

void TestHome::clockWarningFollowsTheClock()
{
    // Asked at start and on every return to home; only "not synchronised" warns.
    struct AnsweringClock final : ClockSyncSource
    {
        ClockSync answer = ClockSync::Unknown;
        int asked = 0;
        // A coroutine that is finished as soon as it is awaited. It counts the questions, so the
        // test can tell how often the screen asked.
        QCoro::Task<ClockSync> clockSync() override
        {
            ++asked;
            co_return answer;
        }
    } source;
    QFETCH(ClockSync, atStart);
    QFETCH(ClockSync, onReturn);

    HomeFixture h;
    // A copy, so that the source can be set for this one home. `source` is declared before the
    // controller and outlives it, as the pointer requires.
    HomeServices services = h.services();
    services.clockSync = &source;
    source.answer = atStart;
    HomeController home(h.ctx, services, h.clients(), h.pages);
    ClockWarning &warning = *home.clockWarning();
    // The answer comes through a coroutine, so the state is polled for. The text is compared in
    // all rows, since it is set even while the warning is not shown.
    QTRY_COMPARE(warning.visible(), atStart == ClockSync::NotSynchronised);
    QCOMPARE(warning.text(), u"Your clock is not synchronised. Codes may be wrong."_s);

    source.answer = onReturn;
    home.pageShown();
    QTRY_COMPARE(warning.visible(), onReturn == ClockSync::NotSynchronised);
    // Once at start and once on return: the screen does not keep asking in between.
    QCOMPARE(source.asked, 2);
}

void TestHome::unreadBadge_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("badge");
    QTest::newRow("none") << 0 << "";
    QTest::newRow("five") << 5 << "5";
    QTest::newRow("99") << 99 << "99";
    // From 100 on the number gives way to "99+", so the badge has at most three characters.
    QTest::newRow("100") << 100 << "99+";
    QTest::newRow("150") << 150 << "99+";
}

void TestHome::unreadBadge()
{
    QFETCH(int, count);
    QFETCH(QString, badge);
    QCOMPARE(HomeHeader::unreadBadgeFor(count), badge);
}

void TestHome::unreadCountFromService()
{
    CloudHome h;
    h.signIn();
    // The one `true` marks this entry as read, so two of the three are counted.
    h.service.addNotification({"", "alice", "login", "Signed in", "m1", "", "", true, 1000, {}});
    h.service.addNotification({"", "alice", "account_added", "New", "m2", "", "", false, 2000, {}});
    h.service.addNotification({"", "alice", "app_pin_changed", "PIN", "m3", "", "", false, 3000, {}});
    auto home = h.open();   // loading ends with the count known
    QCOMPARE(home->header()->unreadCount(), 2);
    QCOMPARE(home->header()->unreadBadge(), u"2"_s);
}

namespace {

// alice signed in on `h` with the account "local", while the cloud copy holds
// "remote", uploaded by another device first.
void signInBesideAnotherDevice(CloudHome &h)
{
    // A complete second device with a fake service of its own. It produces a real sealed vault,
    // which is then copied over to the service of `h`.
    CloudHome other;
    other.signIn();
    other.add(u"remote"_s, u"Mail"_s, otherSecret);
    // Inside a helper a failed QVERIFY leaves only the helper. The callers therefore ask
    // currentTestFailed() before they go on.
    QVERIFY(WAIT_FOR_FLOW(other.cloud->vault.syncAccounts()));
    h.signIn();
    // Takes over just the three fields that make up the vault copy. The content stays sealed; `h`
    // can open it because both devices sign alice in through the same signIn().
    h.service.updateUser(u"alice"_s, [&other](FakeAccountService::User &u) {
        const auto source = other.service.user(u"alice"_s);
        u.hasVault = source->hasVault;
        u.encryptedContent = source->encryptedContent;
        u.vaultVersion = source->vaultVersion;
    });
    // Added after the sign-in, so it is in alice's box, and not uploaded yet. The two sides
    // therefore each hold an account the other lacks.
    h.add(u"local"_s, u"Work"_s, rfcSecret);
}

} // namespace

void TestHome::loadMergesCloudCopy()
{
    CloudHome h;
    signInBesideAnotherDevice(h);
    if (QTest::currentTestFailed())
        return;
    auto home = h.open();

    // Both accounts have to be there after loading: the merge adds the remote one and must not
    // replace the local vault with it.
    QVERIFY(home->loadError().isEmpty());
    const QStringList ids = column(*home->model(), AccountListModel::IdRole);
    QVERIFY2(ids.contains(u"local"_s), qPrintable(ids.join(u',')));
    QVERIFY2(ids.contains(u"remote"_s), qPrintable(ids.join(u',')));
}

void TestHome::localCodesShowWhileTheServiceIsSlow_data()
{
    QTest::addColumn<QString>("slowPath");

    QTest::newRow("the profile") << u"profile/my_profile/"_s;
    QTest::newRow("the cloud copy") << u"sync/get-data/"_s;
    QTest::newRow("the unread count") << u"notifications/"_s;
}

void TestHome::localCodesShowWhileTheServiceIsSlow()
{
    QFETCH(QString, slowPath);
    CloudHome h;
    signInBesideAnotherDevice(h);
    if (QTest::currentTestFailed())
        return;
    // Well within the client's time-out, so the answer still comes and is merged.
    h.service.fail("GET", slowPath.toStdString(), FakeAccountService::Fault::delay(300));

    // Built directly and not with open(), which would wait until the slow answer is in. No event
    // loop has run when the next checks are made, so the local codes have to be ready when the
    // constructor returns.
    HomeController home(*h.cloudCtx, h.services(), h.clients(), h.cloudPages->pages);
    QVERIFY(!home.loading());
    QVERIFY(home.loadError().isEmpty());
    QVERIFY(home.cloudLoading());
    QCOMPARE(column(*home.model(), AccountListModel::IdRole), QStringList{u"local"_s});
    QCOMPARE(column(*home.model(), AccountListModel::RawCodeRole).constFirst().size(), 6);

    // Once the delayed answer is in, the merge has to happen as usual: showing the local codes
    // early must not cost the cloud copy.
    QTRY_VERIFY_WITH_TIMEOUT(!home.cloudLoading(), 10000);
    const QStringList ids = column(*home.model(), AccountListModel::IdRole);
    QVERIFY2(ids.contains(u"local"_s) && ids.contains(u"remote"_s), qPrintable(ids.join(u',')));
}

void TestHome::profileInHeader()
{
    CloudHome h;
    h.signIn();
    h.service.updateUser(u"alice"_s, [](FakeAccountService::User &u) { u.profilePhotoPath = u"/media/profile_photos/me.jpg"_s; });
    auto home = h.open();
    QCOMPARE(home->header()->displayName(), u"alice"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!home->header()->photoUrl().isEmpty(), 5000);
    // The address is built from the API's base URL, but photos lie beside /api/ and not below it,
    // as the last check makes sure.
    QCOMPARE(home->header()->photoUrl(), ProfileRecord::photoUrl(h.cloud->api.http().baseUrl(), u"/media/profile_photos/me.jpg"_s));
    QVERIFY(home->header()->photoUrl().endsWith(u"/media/profile_photos/me.jpg"_s));
    QVERIFY(!home->header()->photoUrl().contains(u"/api/"_s));
}

void TestHome::backupReminder_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<int>("accounts");
    QTest::addColumn<qint64>("lastShownAgoMs");   // -1: never shown
    QTest::addColumn<bool>("shown");
    const qint64 day = msPerDay;
    QTest::newRow("offline, never shown") << false << 1 << qint64(-1) << true;
    // Exactly one day counts as due again. The next row, one millisecond less, does not.
    QTest::newRow("shown a day ago") << false << 1 << day << true;
    QTest::newRow("shown just under a day ago") << false << 1 << day - 1 << false;
    QTest::newRow("empty vault") << false << 0 << qint64(-1) << false;
    QTest::newRow("signed in") << true << 1 << qint64(-1) << false;
}

void TestHome::backupReminder()
{
    QFETCH(bool, signedIn);
    QFETCH(int, accounts);
    QFETCH(qint64, lastShownAgoMs);
    QFETCH(bool, shown);
    CloudHome h;
    if (signedIn)
        h.signIn();
    for (int i = 0; i < accounts; ++i)
        h.add(QString::number(i), u"Work"_s, rfcSecret);
    const QString key = u"offline_backup_reminder_last_shown"_s;
    // With -1 nothing is written, so the key is missing, as on a device that has not shown the
    // reminder yet.
    if (lastShownAgoMs >= 0)
        h.fx.core->preferences().setInt(key, h.fx.clock.nowMs() - lastShownAgoMs);
    const std::optional<qint64> before = h.fx.core->preferences().getInt(key);
    auto home = h.open();

    QCOMPARE(home->reminder()->visible(), shown);
    // Showing the reminder stores the current time, which starts the next day of silence. When it
    // is not shown, the stored value stays as it was, or missing.
    QCOMPARE(h.fx.core->preferences().getInt(key), shown ? std::optional<qint64>(h.fx.clock.nowMs()) : before);
    const auto reminders = [&h] {
        return std::count_if(h.messenger.shown.cbegin(), h.messenger.shown.cend(),
                             [](const Message &m) { return m.text == BackupReminder::text(); });
    };
    QCOMPARE(reminders(), shown ? 1 : 0);
    if (shown) {
        // A floating bar in the primary colour for 5 s, in place of the bar showing.
        const Message &bar = h.messenger.shown.constLast();
        QCOMPARE(bar.kind, Message::Kind::Primary);
        QCOMPARE(bar.durationMs, 5000);
        QCOMPARE(bar.replaceCurrent, true);
        QCOMPARE(bar.actionText, u"Sign in"_s);
    }
    // At most once: a second check right away shows nothing new.
    home->reminder()->showIfNeeded();
    // The time stored by the first check is now 0 ms old, so this second check finds nothing due.
    QCOMPARE(reminders(), shown ? 1 : 0);
}

void TestHome::reminderSignIn()
{
    HomeFixture h;
    h.add(u"a"_s, u"Work"_s, rfcSecret);
    HomeController home(h.ctx, h.services(), h.clients(), h.pages);
    QVERIFY(home.reminder()->visible());
    QCOMPARE(h.messenger.shown.size(), 1);

    // The bar's button.
    h.messenger.shown.constLast().onAction();
    QVERIFY(!home.reminder()->visible());
    QCOMPARE(h.navigator.pages.size(), 1);
    auto *login = qobject_cast<LoginController *>(h.navigator.pages.at(0).controller.get());
    // The reminder's button opens the login page in the form that comes back to the home screen,
    // as the sync actions do.
    QVERIFY(login && login->returnToCaller());
}

void TestHome::photoUrl_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("url");
    QTest::newRow("already under media") << "/media/p/me.jpg" << "https://cvx.example/media/p/me.jpg";
    // The service may store the path with or without the leading media folder, and both forms have
    // to lead to the same address.
    QTest::newRow("bare path") << "p/me.jpg" << "https://cvx.example/media/p/me.jpg";
    // One leading "media/" is taken off and one put on, so a folder inside that is itself called
    // media is kept.
    QTest::newRow("only the first media goes") << "/media/media/me.jpg" << "https://cvx.example/media/media/me.jpg";
}

void TestHome::photoUrl()
{
    QFETCH(QString, path);
    QFETCH(QString, url);
    QCOMPARE(ProfileRecord::photoUrl(QUrl(u"https://cvx.example/api/"_s), path), url);
}

void TestHome::qrSecret_data()
{
    QTest::addColumn<QString>("storedForm");   // empty: sealed from the plain secret
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("expected");     // empty: no secret, error shown
    // Typed in lower case with spaces and padding, and sealed like that. The QR page has to get
    // the cleaned form.
    QTest::newRow("sealed") << "" << "jbsw y3dp ehpk 3pxp==" << "JBFHX9CSUMMI2IFV";
    QTest::newRow("old plain record with spaces") << "JBSW Y3DP EHPK 3PXP" << "" << "JBFHX9CSUMMI2IFV";
    QTest::newRow("old plain record, lower case") << "jbswy3dpehpk3pxp" << "" << "JBFHX9CSUMMI2IFV";
    QTest::newRow("unreadable") << "!!not-a-secret!!" << "" << "";
    // A marker and not a secret: qrSecret() sees it and seals the plain text for a different user.
    QTest::newRow("sealed for another user") << "SEALED_OTHER" << "JBFHX9CSUMMI2IFV" << "";
}

void TestHome::qrSecret()
{
    QFETCH(QString, storedForm);
    QFETCH(QString, plain);
    QFETCH(QString, expected);
    HomeFixture h;
    const QDateTime created = QDateTime::fromMSecsSinceEpoch(h.fx.clock.nowMs(), Qt::UTC);
    if (storedForm.isEmpty()) {
        h.add(u"a"_s, u"Work"_s, plain, u"GitHub"_s, u"me"_s);
    } else if (storedForm == u"SEALED_OTHER") {
        // Opens to non-Base32 bytes with the current user's key.
        h.store(OTPAccount(u"a"_s, u"Work"_s, EncryptionService::encryptSecret(plain, u"someone-else"_s), u"GitHub"_s,
                           created, u"me"_s));
    } else {
        // Puts the text into the record unsealed, as the rows for old records and the unreadable
        // one need it.
        h.store(OTPAccount(u"a"_s, u"Work"_s, storedForm, u"GitHub"_s, created, u"me"_s));
    }
    // Takes the place of the fixture's pages, so the test can see the secret without a QR page
    // being built.
    RecordingPages pages;
    HomeController home(h.ctx, h.services(), h.clients(), pages);
    h.messenger.shown.clear();   // the first load's backup reminder

    WAIT_FOR_FLOW(home.actions()->showQrFlow(u"a"_s));

    if (expected.isEmpty()) {
        QCOMPARE(pages.qrSecrets, QStringList());
        // Without a readable secret no page is opened at all, so no empty or wrong QR code can
        // appear.
        QVERIFY(h.navigator.pages.isEmpty());
        QCOMPARE(h.messenger.lastText(), u"Could not unlock the Base32 secret for this account."_s);
        QCOMPARE(h.messenger.shown.last().kind, Message::Kind::Error);
    } else {
        QCOMPARE(pages.qrSecrets, QStringList{expected});
        QCOMPARE(h.navigator.pages.size(), 1);
        QCOMPARE(h.navigator.pages.at(0).route, Ui::Route::ShowQr);
        QVERIFY(h.messenger.shown.isEmpty());
    }
}

void TestHome::copyPutsDigitsWithoutSpace()
{
    HomeFixture h;
    h.fx.clock.set(59'000);   // RFC 6238: 94287082 at 59 s
    h.add(u"a"_s, u"Work"_s, rfcSecret);
    h.add(u"empty"_s, u"Empty"_s, QString());
    HomeController home(h.ctx, h.services(), h.clients(), h.pages);

    // Six digits are the last six of the eight-digit value: 94287082 modulo 1,000,000 is 287082.
    // The card splits them 3 + 3.
    QCOMPARE(roleOf(*home.model(), u"a"_s, AccountListModel::CodeRole).toString(), u"287 082"_s);
    home.actions()->toggleHidden(u"a"_s);   // copying works while hidden too
    home.actions()->copyCode(u"a"_s);
    QCOMPARE(h.clipboard.texts, QStringList{u"287082"_s});
    QCOMPARE(h.messenger.lastText(), u"Copied to clipboard"_s);
    QCOMPARE(h.messenger.shown.last().kind, Message::Kind::Success);

    // An empty secret has no code: its card shows two groups of hyphens.
    QCOMPARE(roleOf(*home.model(), u"empty"_s, AccountListModel::CodeRole).toString(), u"--- ---"_s);
}

void TestHome::cardsFollowCodeSettings_data()
{
    using T = OtpParameters::Type;
    using A = OtpParameters::Algorithm;
    QTest::addColumn<OtpParameters>("parameters");
    QTest::addColumn<QString>("code");      // the card at 59 s
    QTest::addColumn<QString>("copied");
    QTest::addColumn<int>("secondsLeft");
    QTest::addColumn<double>("progress");
    QTest::addColumn<bool>("alert");
    QTest::addColumn<bool>("counterBased");
    // RFC 6238 appendix B: 94287082 at 59 s (SHA-1, 8 digits).
    QTest::newRow("8 digits") << parameters(T::Totp, A::Sha1, 8, 30) << u"9428 7082"_s << u"94287082"_s << 1
                              << 1 / 30.0 << true << false;
    // 59 s into a 60 s period is still step 0, so the code is the one for counter 0, 755224. With
    // 30 s periods it would be step 1 and 287082.
    QTest::newRow("60 s period: the countdown follows it")
        << parameters(T::Totp, A::Sha1, 6, 60) << u"755 224"_s << u"755224"_s << 1 << 1 / 60.0 << true << false;
    // With a period this short the usual limit of 5 s would cover the whole step and the card
    // would be red all the time, so there is no alert.
    QTest::newRow("5 s period never turns red")
        << parameters(T::Totp, A::Sha1, 6, 5) << u"481 090"_s << u"481090"_s << 1 << 1 / 5.0 << false << false;
    // RFC 4226 appendix D: counter 3 gives 969429, whatever the time.
    QTest::newRow("counter-based: no countdown")
        << parameters(T::Hotp, A::Sha1, 6, 30, 3) << u"969 429"_s << u"969429"_s << 0 << 0.0 << false << true;
    QTest::newRow("Steam: five characters") << OtpParameters::steam() << u"PV9M4"_s << u"PV9M4"_s << 1 << 1 / 30.0
                                            << true << false;
}

void TestHome::cardsFollowCodeSettings()
{
    QFETCH(OtpParameters, parameters);
    HomeFixture h;
    h.fx.clock.set(59'000);
    // Built by hand and not with add(), because the parameters have to be in the record before it
    // is stored.
    OTPAccount account = OTPAccount::withPlainSecret(u"a"_s, u"Work"_s, rfcSecret, std::nullopt,
                                                     h.fx.clock.now(), std::nullopt,
                                                     h.fx.core->otp().getCurrentUserId());
    account.parameters = parameters;
    h.store(account);
    HomeController home(h.ctx, h.services(), h.clients(), h.pages);

    const QAbstractItemModel &model = *home.model();
    QCOMPARE(roleOf(model, u"a"_s, AccountListModel::CodeRole).toString(), row<QString>("code"));
    QCOMPARE(roleOf(model, u"a"_s, AccountListModel::SecondsLeftRole).toInt(), row<int>("secondsLeft"));
    QCOMPARE(roleOf(model, u"a"_s, AccountListModel::ProgressRole).toDouble(), row<double>("progress"));
    QCOMPARE(roleOf(model, u"a"_s, AccountListModel::AlertRole).toBool(), row<bool>("alert"));
    QCOMPARE(roleOf(model, u"a"_s, AccountListModel::CounterBasedRole).toBool(), row<bool>("counterBased"));
    // The copied text has no group space whatever the number of digits, and it works for
    // counter-based and Steam codes too.
    home.actions()->copyCode(u"a"_s);
    QCOMPARE(h.clipboard.texts, QStringList{row<QString>("copied")});
}

void TestHome::nextCode_data()
{
    QTest::addColumn<bool>("syncOn");
    QTest::addColumn<bool>("uploadFails");
    QTest::addColumn<QString>("message");   // empty: none
    QTest::newRow("sync off: stored only") << false << false << QString();
    QTest::newRow("sync on: uploaded quietly") << true << false << QString();
    QTest::newRow("sync on, upload fails") << true << true << u"Counter updated locally. Cloud sync pending."_s;
}

void TestHome::nextCode()
{
    QFETCH(bool, syncOn);
    QFETCH(bool, uploadFails);
    QFETCH(QString, message);
    CloudHome h;
    h.signIn(syncOn);
    OTPAccount hotp = OTPAccount::withPlainSecret(u"h"_s, u"Bank"_s, rfcSecret, std::nullopt, h.fx.clock.now(),
                                                  std::nullopt, h.fx.core->otp().getCurrentUserId());
    // Counter 0 gives 755224, so the step to counter 1 shows up as a different code.
    hotp.parameters = parameters(OtpParameters::Type::Hotp, OtpParameters::Algorithm::Sha1, 6, 30, 0);
    h.store(hotp);
    h.add(u"t"_s, u"Work"_s, rfcSecret);
    auto home = h.open();
    QCOMPARE(roleOf(*home->model(), u"h"_s, AccountListModel::CodeRole).toString(), u"755 224"_s);
    if (uploadFails)
        h.service.fail("POST", "sync/sync/", FakeAccountService::Fault::status_(500));
    const int uploadsBefore = h.service.count(u"POST"_s, u"/api/sync/sync/"_s);
    const qsizetype messagesBefore = h.messenger.shown.size();

    // Counts the stored counter up by one, reads the card anew and, with sync on, uploads. The
    // counter is kept on the device even when the upload fails.
    WAIT_FOR_FLOW(home->actions()->nextCodeFlow(u"h"_s));

    // RFC 4226 appendix D: counter 1 gives 287082.
    QCOMPARE(h.stored(u"h"_s)->parameters.counter, 1);
    QCOMPARE(roleOf(*home->model(), u"h"_s, AccountListModel::CodeRole).toString(), u"287 082"_s);
    QCOMPARE(h.service.count(u"POST"_s, u"/api/sync/sync/"_s) > uploadsBefore, syncOn);
    // A successful step is quiet: the new code on the card is answer enough. Only a failed upload
    // brings a message.
    QCOMPARE(h.messenger.shown.size() > messagesBefore, !message.isEmpty());
    if (!message.isEmpty())
        QCOMPARE(h.messenger.lastText(), message);

    // A time-based account has no counter to move.
    const OTPAccount before = *h.stored(u"t"_s);
    WAIT_FOR_FLOW(home->actions()->nextCodeFlow(u"t"_s));
    // The whole record is compared, so the call must not touch a time-based account in any way.
    QCOMPARE(*h.stored(u"t"_s), before);
}

void TestHome::invalidStoredSecret_data()
{
    QTest::addColumn<QString>("plainSecret");   // sealed for the current user, as an older version stored it
    QTest::addColumn<bool>("invalid");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("copyMessage");   // empty: copied

    const QString invalidText = u"This account's secret is invalid; no code to copy."_s;
    // Base32 uses A to Z and 2 to 7, so nothing of "0000" is left. The same holds for the 1, the 8
    // and the dots in the next row.
    QTest::newRow("zeros") << u"0000"_s << true << u"Invalid secret"_s << invalidText;
    QTest::newRow("only characters outside the alphabet") << u"... 1 ... 8"_s << true << u"Invalid secret"_s
                                                          << invalidText;
    // One letter carries 5 bits, fewer than the 8 of a byte, so there is no key although the
    // letter itself is allowed.
    QTest::newRow("one letter: no key byte") << u"A."_s << true << u"Invalid secret"_s << invalidText;
    // A stored secret keeps the codes it always gave: stray characters are dropped.
    QTest::newRow("stray dot at the end") << u"GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ."_s << false << u"287 082"_s
                                          << QString();
    // 0, 1, 8 and 9 lie outside the alphabet. With them and the spaces gone the two halves join
    // into the full test key, hence the known code.
    QTest::newRow("digits outside the alphabet inside") << u"GEZDGNBVGY3TQOJQ 0189 GEZDGNBVGY3TQOJQ"_s << false
                                                        << u"287 082"_s << QString();
    // An empty secret is not an invalid one: the card shows hyphens, and copying gives a message
    // of its own.
    QTest::newRow("empty secret") << QString() << false << u"--- ---"_s
                                  << u"There is no code to copy for this account."_s;
    QTest::newRow("lower case, spaces and padding") << u"gezd gnbv gy3t qojq gezd gnbv gy3t qojq=="_s << false
                                                    << u"287 082"_s << QString();
}

void TestHome::invalidStoredSecret()
{
    QFETCH(QString, plainSecret);
    QFETCH(bool, invalid);
    QFETCH(QString, shown);
    QFETCH(QString, copyMessage);

    HomeFixture h;
    h.fx.clock.set(59'000);
    h.add(u"a"_s, u"Work"_s, plainSecret);
    // A sealed text of only letters and 2-7 would be read as a plain secret.
    QVERIFY(plainSecret.isEmpty() || !Base32Secret::isUnsealed(h.stored(u"a"_s)->secret));
    HomeController home(h.ctx, h.services(), h.clients(), h.pages);
    AccountListModel &model = *home.model();

    QCOMPARE(roleOf(model, u"a"_s, AccountListModel::InvalidSecretRole).toBool(), invalid);
    QCOMPARE(roleOf(model, u"a"_s, AccountListModel::CodeRole).toString(), shown);
    // The setup QR and the export carry the key the codes come from.
    const std::optional<QString> opened =
        VaultRepository::openSecret(*h.stored(u"a"_s), h.fx.core->otp().getCurrentUserId());
    // Where the card shows digits, the opened secret has to be the cleaned key, without the stray
    // characters, so that other apps set up from it give the same codes. Where it shows a text or
    // hyphens, there is nothing to open.
    QCOMPARE(opened, shown.at(0).isDigit() ? std::optional<QString>(u"GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"_s)
                                           : std::nullopt);
    if (invalid) {
        // No countdown alarm on a card without a code, even in the last seconds.
        h.fx.clock.set(55'000);
        home.refreshCodes();
        QVERIFY(!roleOf(model, u"a"_s, AccountListModel::AlertRole).toBool());
        home.actions()->toggleHidden(u"a"_s);   // nothing to mask: the card still says why
        QCOMPARE(roleOf(model, u"a"_s, AccountListModel::CodeRole).toString(), shown);
    }

    h.clipboard.texts.clear();
    home.actions()->copyCode(u"a"_s);
    if (copyMessage.isEmpty()) {
        QCOMPARE(h.clipboard.texts, QStringList{u"287082"_s});
        QCOMPARE(h.messenger.lastText(), u"Copied to clipboard"_s);
    } else {
        QCOMPARE(h.clipboard.texts, QStringList());
        QCOMPARE(h.messenger.lastText(), copyMessage);
        QCOMPARE(h.messenger.shown.last().kind, Message::Kind::Error);
    }
}

void TestHome::tickWithinStepNotifiesOnlyCountdown()
{
    HomeFixture h;
    h.fx.clock.set(1'800'000'000'000 + 3'200);   // 27 s left in the step
    h.add(u"a"_s, u"A"_s, rfcSecret, std::nullopt, std::nullopt, 1000);
    h.add(u"b"_s, u"B"_s, otherSecret);
    HomeController home(h.ctx, h.services(), h.clients(), h.pages);
    AccountListModel &model = *home.model();
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QStringList codesBefore = column(model, AccountListModel::RawCodeRole);
    // Both accounts share the one countdown of their period.
    auto *countdown = roleOf(model, u"a"_s, AccountListModel::CountdownRole).value<PeriodCountdown *>();
    QVERIFY(countdown);
    // The same object and not just equal values: cards with the same period share it, so one
    // signal moves them together.
    QCOMPARE(roleOf(model, u"b"_s, AccountListModel::CountdownRole).value<PeriodCountdown *>(), countdown);
    // The spies are set up after the first reads, so they count only what the tick itself causes.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy moved(countdown, &PeriodCountdown::changed);

    // 3.2 s into the step become 4.2 s, so 30 - 4 = 26 s are left.
    h.fx.clock.advance(1000);
    home.refreshCodes();

    // The countdown moves on its object; no row is touched.
    QCOMPARE(reset.count(), 0);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(moved.count(), 1);
    QCOMPARE(countdown->secondsText(), u"26s"_s);
    QCOMPARE(column(model, AccountListModel::RawCodeRole), codesBefore);
    QCOMPARE(column(model, AccountListModel::SecondsLeftRole), (QStringList{u"26"_s, u"26"_s}));

    // A refresh within the same second changes nothing at all.
    home.refreshCodes();
    // The clock has not moved since the last refresh, so the whole seconds are the same and not
    // even the countdown may signal.
    QCOMPARE(changed.count(), 0);
    QCOMPARE(moved.count(), 1);
}

void TestHome::tickAcrossStepNotifiesChangedCodes()
{
    HomeFixture h;
    h.fx.clock.set(1'800'000'000'000 + 29'500);   // last second of a step
    h.add(u"a"_s, u"A"_s, rfcSecret, std::nullopt, std::nullopt, 2000);
    h.add(u"empty"_s, u"Empty"_s, QString(), std::nullopt, std::nullopt, 1000);   // always "------"
    h.add(u"b"_s, u"B"_s, otherSecret);
    OTPAccount minute = OTPAccount::withPlainSecret(u"m"_s, u"M"_s, rfcSecret, std::nullopt,
                                                    h.fx.clock.now().addMSecs(-3000), std::nullopt,
                                                    h.fx.core->otp().getCurrentUserId());
    // The fourth account has a 60 s period and shares its key with a. It shows that a turn of the
    // 30 s step leaves other periods alone.
    minute.parameters = parameters(OtpParameters::Type::Totp, OtpParameters::Algorithm::Sha1, 6, 60);
    h.store(minute);
    HomeController home(h.ctx, h.services(), h.clients(), h.pages);
    AccountListModel &model = *home.model();
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(column(model, AccountListModel::IdRole), (QStringList{u"b"_s, u"empty"_s, u"a"_s, u"m"_s}));
    // The cards on screen read rows 0, 2 and 3 (60 s: its step turns at 1'800'000'000'040).
    const auto codeOf = [&](int row) { return model.index(row, 0).data(AccountListModel::RawCodeRole).toString(); };
    // These reads matter beyond keeping the old codes: reading a row's code is what makes the
    // model notify that row at the next turn. Row 1 is left unread on purpose.
    const QString bBefore = codeOf(0);
    const QString aBefore = codeOf(2);
    const QString mBefore = codeOf(3);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // 29.5 s become 30.5 s, so the 30 s accounts enter a new step while the 60 s one is half-way
    // through its own.
    h.fx.clock.advance(1000);
    home.refreshCodes();

    // Only rows read for the step that passed, with the code roles only: the row no
    // card read and the 60 s account, whose step goes on, are left alone.
    QCOMPARE(rowsWith(changed, AccountListModel::CodeRole), (QSet<int>{0, 2}));
    QCOMPARE(rowsWith(changed, AccountListModel::RawCodeRole), (QSet<int>{0, 2}));
    QCOMPARE(rolesIn(changed), (QSet<int>{AccountListModel::CodeRole, AccountListModel::RawCodeRole,
                                          AccountListModel::InvalidSecretRole}));
    QVERIFY(codeOf(0) != bBefore);
    QVERIFY(codeOf(2) != aBefore);
    QCOMPARE(codeOf(3), mBefore);
    QCOMPARE(codeOf(1), u"------"_s);
    // The same number for two reasons: the 30 s accounts have just begun a step, 30 - 0, and the
    // 60 s one has 60 - 30 left.
    QCOMPARE(column(model, AccountListModel::SecondsLeftRole), (QStringList{u"30"_s, u"30"_s, u"30"_s, u"30"_s}));

    // Re-read rows are notified again at the next turn; copying needs no card.
    changed.clear();
    // Now 60.5 s, where both periods turn. All four codes were read above, so all four rows are
    // named, even the one whose hyphens stay the same: the notice goes by the step, not by a
    // changed text.
    h.fx.clock.advance(30'000);
    home.refreshCodes();
    QCOMPARE(rowsWith(changed, AccountListModel::CodeRole), (QSet<int>{0, 1, 2, 3}));
    h.fx.clock.advance(30'000);
    home.refreshCodes();
    // No card has read a code since the last turn. Copying has to work out the current one itself
    // and not hand over one from an earlier step.
    home.actions()->copyCode(u"a"_s);
    QCOMPARE(h.clipboard.texts.size(), 1);
    QCOMPARE(h.clipboard.texts.constFirst(), h.fx.core->otp().generateOTP(h.stored(u"a"_s)->secret));
}

void TestHome::loadErrorAndRetry()
{
    HomeFixture h;
    h.add(u"a"_s, u"Work"_s, rfcSecret);
    // A value that is no account record makes the vault unreadable.
    h.fx.core->vault().getUserBox().raw().put(BoxKey(u"junk"_s), Value(u"not a record"_s));
    HomeController home(h.ctx, h.services(), h.clients(), h.pages);

    QVERIFY(!home.loading());
    QCOMPARE(home.loadError(), u"Failed to load your saved codes."_s);
    // An error must not look like an empty vault, which would tell the user that the accounts are
    // gone.
    QVERIFY(!home.showEmptyState());

    h.fx.core->vault().getUserBox().raw().remove(BoxKey(u"junk"_s));
    QSignalSpy loading(&home, &HomeController::loadingChanged);
    home.retry();
    // The retry goes through the loading state again and has left it by the time retry() returns,
    // so the local load needs no waiting here.
    QVERIFY(loading.count() >= 1);
    QVERIFY(!home.loading());
    QCOMPARE(home.loadError(), QString());
    QCOMPARE(column(*home.model(), AccountListModel::IdRole), QStringList{u"a"_s});
}

void TestHome::deleteConfirmation_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("upper case") << "DELETE" << true;
    QTest::newRow("lower case") << "delete" << true;
    QTest::newRow("mixed case") << "DeLeTe" << true;
    QTest::newRow("first five letters") << "DELET" << false;
    // Case is ignored but the text is not trimmed: a space at the end is enough to keep the button
    // off.
    QTest::newRow("with a space") << "DELETE " << false;
    QTest::newRow("empty") << "" << false;
}

void TestHome::deleteConfirmation()
{
    QFETCH(QString, typed);
    QFETCH(bool, enabled);
    QCOMPARE(AccountActions::isDeleteConfirmation(typed), enabled);
}

QTEST_GUILESS_MAIN(TestHome)
#include "tst_home.moc"

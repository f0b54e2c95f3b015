// The home screen's controller and list model, driven without drawing: codes and
// countdown, relative dates, search, masking, rename, delete, QR secret, copy, and
// the model's change notifications.

#include "main/appcore.h"
#include "main/uicontext.h"
#include "providers/authprovider.h"
#include "providers/themeprovider.h"
#include "screens/home/accountlistmodel.h"
#include "screens/home/homecontroller.h"
#include "services/encryptionservice.h"
#include "services/otpservice.h"
#include "services/vaultlocator.h"
#include "support/corefixture.h"
#include "support/uifixture.h"
#include "support/scriptedui.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest/QTest>
#include <ctime>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 msPerDay = 24LL * 60 * 60 * 1000;
// RFC 6238's SHA-1 seed, Base32: at 59 s it gives 287082.
const QString rfcSecret = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
const QString otherSecret = QStringLiteral("JBSWY3DPEHPK3PXP");

// A home screen over a real core in a temporary folder and recording UI seams.
struct HomeFixture : UiFixture
{

    // Stores an account sealed for the current user, as the add screen does.
    void add(const QString &id, const QString &service, const QString &plainSecret,
             std::optional<QString> issuer = std::nullopt, std::optional<QString> label = std::nullopt,
             qint64 ageMs = 0)
    {
        const QString userId = fx.core->otp().getCurrentUserId();
        store(OTPAccount::withPlainSecret(id, service, plainSecret, std::move(issuer),
                                          QDateTime::fromMSecsSinceEpoch(fx.clock.nowMs() - ageMs, Qt::UTC),
                                          std::move(label), userId));
    }
    // Stores the record as given: the secret is taken as the stored form.
    void store(const OTPAccount &account) { fx.core->vault().getUserBox().put(account.id, account); }
    [[nodiscard]] std::optional<OTPAccount> stored(const QString &id) { return fx.core->vault().getUserBox().get(id); }
};

QStringList column(const QAbstractItemModel &model, int role)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out.append(model.index(row, 0).data(role).toString());
    return out;
}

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
    QSet<int> roles;
    for (const QList<QVariant> &args : spy) {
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
        for (int row = args.at(0).toModelIndex().row(); row <= args.at(1).toModelIndex().row(); ++row)
            rows.insert(row);
    }
    return rows;
}

// Records the Base32 secret handed to the QR page instead of building its controller.
class RecordingHome final : public HomeController
{
public:
    using HomeController::HomeController;
    QStringList qrSecrets;

protected:
    QObject *makeShowQrController(QString base32Secret, const OTPAccount &) override
    {
        qrSecrets.append(base32Secret);
        return new QObject;
    }
};

} // namespace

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
    void hideAndShow();
    void accountAddedLaterStartsShown();
    void rename_data();
    void rename();
    void localDelete_data();
    void localDelete();
    void deleteEverywhereWhenSignedIn();
    void qrSecret_data();
    void qrSecret();
    void copyPutsDigitsWithoutSpace();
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
    QTest::newRow("six digits split 3 + 3") << "123456" << false << "123 456";
    QTest::newRow("leading zeros kept") << "012345" << false << "012 345";
    QTest::newRow("no code yet as two groups") << "------" << false << "--- ---";
    QTest::newRow("error unchanged") << "Error" << false << "Error";
    QTest::newRow("hidden masks a code") << "123456" << true << "*** ***";
    QTest::newRow("hidden masks an error") << "Error" << true << "*** ***";
}

void TestHome::codeFormatting()
{
    QFETCH(QString, code);
    QFETCH(bool, hidden);
    QFETCH(QString, shown);
    QCOMPARE(AccountListModel::formatCode(code, hidden), shown);
}

void TestHome::alertState_data()
{
    QTest::addColumn<int>("secondsLeft");
    QTest::addColumn<bool>("alert");
    QTest::newRow("30 s: start of a step") << 30 << false;
    QTest::newRow("6 s: not yet red") << 6 << false;
    QTest::newRow("5 s: red") << 5 << true;
    QTest::newRow("1 s: red") << 1 << true;
}

void TestHome::alertState()
{
    QFETCH(int, secondsLeft);
    QFETCH(bool, alert);
    HomeFixture h;
    h.add(QStringLiteral("a"), QStringLiteral("Work"), rfcSecret);
    HomeController home(h.ctx);
    // A step starts at a multiple of 30 s; secondsLeft s remain (30 - elapsed).
    h.fx.clock.set(1'800'000'000'000 + qint64(30 - secondsLeft) * 1000 + 400);
    home.refreshCodes();

    const QAbstractItemModel &model = *home.model();
    QCOMPARE(roleOf(model, u"a"_s, AccountListModel::SecondsLeftRole).toInt(), secondsLeft);
    QCOMPARE(roleOf(model, u"a"_s, AccountListModel::SecondsTextRole).toString(),
             QString::number(secondsLeft) + u's');
    QCOMPARE(roleOf(model, u"a"_s, AccountListModel::AlertRole).toBool(), alert);
    QCOMPARE(roleOf(model, u"a"_s, AccountListModel::ProgressRole).toDouble(), secondsLeft / 30.0);
}

void TestHome::relativeDate_data()
{
    QTest::addColumn<qint64>("ageMs");
    QTest::addColumn<QString>("text");
    QTest::newRow("0 days") << qint64(0) << "today";
    QTest::newRow("just under 1 day") << msPerDay - 1 << "today";
    QTest::newRow("1 day") << msPerDay << "yesterday";
    QTest::newRow("6 days") << 6 * msPerDay << "6 days ago";
    QTest::newRow("7 days") << 7 * msPerDay << "1 week ago";
    QTest::newRow("8 days") << 8 * msPerDay << "1 week ago";
    QTest::newRow("14 days") << 14 * msPerDay << "2 weeks ago";
    QTest::newRow("29 days") << 29 * msPerDay + 5000 << "4 weeks ago";
    QTest::newRow("30 days: the date, no leading zeros") << 30 * msPerDay << "5/3/2024";
    QTest::newRow("400 days: the date") << 400 * msPerDay << "5/3/2024";
}

void TestHome::relativeDate()
{
    QFETCH(qint64, ageMs);
    QFETCH(QString, text);
    const QDateTime created(QDate(2024, 3, 5), QTime(10, 0), Qt::UTC);
    QCOMPARE(AccountListModel::relativeDate(created, created.toMSecsSinceEpoch() + ageMs), text);
}

void TestHome::relativeDateInLocalTime_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("text");
    // 4 March 2024, 20:00 UTC: already 5 March in Auckland, still 4 March in Los Angeles.
    QTest::newRow("UTC") << QByteArray("UTC") << "4/3/2024";
    QTest::newRow("Auckland, ahead of UTC") << QByteArray("Pacific/Auckland") << "5/3/2024";
    QTest::newRow("Los Angeles, behind UTC") << QByteArray("America/Los_Angeles") << "4/3/2024";
}

void TestHome::relativeDateInLocalTime()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, text);
    const QByteArray previous = qgetenv("TZ");
    qputenv("TZ", zone);
    tzset();
    const QDateTime created(QDate(2024, 3, 4), QTime(20, 0), Qt::UTC);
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
    HomeController home(h.ctx);
    // Newest first, whatever the order they were stored in.
    QCOMPARE(column(*home.model(), AccountListModel::IdRole), (QStringList{u"new"_s, u"old"_s}));
    QCOMPARE(column(*home.model(), AccountListModel::AddedTextRole),
             (QStringList{u"Added today"_s, u"Added 1 week ago"_s}));
}

void TestHome::searchFilter_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("ids");
    QTest::newRow("empty shows all, newest first") << "" << QStringList{"mail", "bank", "work"};
    QTest::newRow("issuer: git finds GitHub under Work") << "git" << QStringList{"work"};
    QTest::newRow("typed in upper case") << "GIT" << QStringList{"work"};
    QTest::newRow("label") << "alice" << QStringList{"bank"};
    QTest::newRow("service") << "mai" << QStringList{"mail"};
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
    HomeController home(h.ctx);
    QAbstractItemModelTester tester(home.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);

    home.setSearchText(typed);
    QCOMPARE(column(*home.model(), AccountListModel::IdRole), ids);
    QCOMPARE(home.showEmptyState(), ids.isEmpty());
    QCOMPARE(home.accountCount(), 3);   // the badge counts every record
}

void TestHome::hideAndShow()
{
    HomeFixture h;
    h.add(u"a"_s, u"A"_s, rfcSecret, std::nullopt, std::nullopt, 1000);
    h.add(u"b"_s, u"B"_s, otherSecret);
    HomeController home(h.ctx);
    QAbstractItemModelTester tester(home.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    const auto codes = [&] { return column(*home.model(), AccountListModel::CodeRole); };

    home.toggleHidden(u"a"_s);
    QCOMPARE(codes().at(1), u"*** ***"_s);
    QVERIFY(codes().at(0) != u"*** ***"_s);

    home.toggleAllHidden();
    QCOMPARE(home.hideAllLabel(), u"Show codes"_s);
    QCOMPARE(codes(), (QStringList{u"*** ***"_s, u"*** ***"_s}));

    home.toggleHidden(u"b"_s);
    QVERIFY(codes().at(0) != u"*** ***"_s);

    home.toggleAllHidden();
    QCOMPARE(home.hideAllLabel(), u"Hide codes"_s);
    QVERIFY(!codes().contains(u"*** ***"_s));
}

void TestHome::accountAddedLaterStartsShown()
{
    HomeFixture h;
    h.add(u"a"_s, u"A"_s, rfcSecret, std::nullopt, std::nullopt, 1000);
    HomeController home(h.ctx);
    home.toggleAllHidden();

    // The add screen stored a new account and closed with true.
    h.add(u"b"_s, u"B"_s, otherSecret);
    h.navigator.results.enqueue(true);
    QCoro::waitFor(home.addAccountFlow());

    QCOMPARE(h.navigator.pages.size(), 1);
    QCOMPARE(h.navigator.pages.at(0).name, u"screens/addaccount/AddAccountPage.qml"_s);
    QVERIFY(h.navigator.pages.at(0).controller);
    QCOMPARE(column(*home.model(), AccountListModel::IdRole), (QStringList{u"b"_s, u"a"_s}));
    QCOMPARE(roleOf(*home.model(), u"a"_s, AccountListModel::HiddenRole).toBool(), true);
    QCOMPARE(roleOf(*home.model(), u"b"_s, AccountListModel::HiddenRole).toBool(), false);
    QCOMPARE(roleOf(*home.model(), u"b"_s, AccountListModel::RawCodeRole).toString().size(), 6);
    QCOMPARE(home.accountCount(), 2);

    QCOMPARE(h.messenger.shown.size(), 1);
    const Message &added = h.messenger.shown.at(0);
    QCOMPARE(added.text, u"Success. Account added."_s);
    QCOMPARE(added.kind, Message::Kind::Success);
    QCOMPARE(added.showIcon, false);
    QCOMPARE(added.replaceCurrent, false);

    // Leaving the add screen without adding changes nothing.
    h.navigator.results.enqueue(QVariant());
    QCoro::waitFor(home.addAccountFlow());
    QCOMPARE(h.messenger.shown.size(), 1);
}

void TestHome::rename_data()
{
    QTest::addColumn<QVariant>("answer");
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("message");
    QTest::newRow("new title, trimmed") << QVariant(u"  Work Mail  "_s) << "Work Mail" << "Account title updated";
    QTest::newRow("same title") << QVariant(u"Work"_s) << "Work" << "";
    QTest::newRow("same title after trimming") << QVariant(u" Work "_s) << "Work" << "";
    QTest::newRow("blank") << QVariant(u"   "_s) << "Work" << "";
    QTest::newRow("cancelled") << QVariant() << "Work" << "";
}

void TestHome::rename()
{
    QFETCH(QVariant, answer);
    QFETCH(QString, service);
    QFETCH(QString, message);
    HomeFixture h;
    h.add(u"a"_s, u"Work"_s, rfcSecret, u"GitHub"_s);
    const OTPAccount before = *h.stored(u"a"_s);
    HomeController home(h.ctx);

    h.dialogs.answers.enqueue(answer);
    QCoro::waitFor(home.editTitleFlow(u"a"_s));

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
    QTest::newRow("this device only") << QVariant(u"local"_s) << true << "Account removed from this device only";
    QTest::newRow("cancel") << QVariant(u"cancel"_s) << false << "";
    QTest::newRow("tapped outside") << QVariant() << false << "";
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
    HomeController home(h.ctx);
    QAbstractItemModelTester tester(home.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    home.toggleHidden(u"a"_s);

    h.dialogs.answers.enqueue(choice);
    QCoro::waitFor(home.deleteFlow(u"a"_s));

    QCOMPARE(h.dialogs.requests.size(), 1);
    QCOMPARE(h.dialogs.requests.at(0).kind, u"screens/home/DeleteChoiceDialog.qml"_s);
    const QVariantMap args = h.dialogs.requests.at(0).args;
    QCOMPARE(args.value("title").toString(), u"Delete \"Work\""_s);
    QCOMPARE(args.value("text").toString(), u"Where should this account be deleted?"_s);
    QCOMPARE(args.value("localTitle").toString(), u"This device only"_s);
    QCOMPARE(args.value("localLine").toString(), u"Local only. Other devices keep the account."_s);
    QCOMPARE(args.value("everywhereTitle").toString(), u"Everywhere (Sign in required)"_s);
    QCOMPARE(args.value("everywhereLine").toString(), u"Cloud deletion is not available while using offline mode."_s);
    QCOMPARE(args.value("everywhereResult").toString(), u"signin"_s);

    QCOMPARE(h.stored(u"a"_s).has_value(), !removed);
    QVERIFY(h.stored(u"b"_s).has_value());
    QCOMPARE(column(*home.model(), AccountListModel::IdRole).contains(u"a"_s), !removed);
    QCOMPARE(home.accountCount(), removed ? 1 : 2);
    QCOMPARE(home.model()->isHidden(u"a"_s), !removed);   // the hidden flag goes with it
    QCOMPARE(h.messenger.lastText(), message);
    if (!message.isEmpty())
        QCOMPARE(h.messenger.shown.last().kind, Message::Kind::Warning);
}

void TestHome::deleteEverywhereWhenSignedIn()
{
    HomeFixture h;
    h.add(u"a"_s, u"Work"_s, rfcSecret);
    h.auth.setUserData(u"alice"_s, u"alice@example.org"_s, u"7"_s);
    HomeController home(h.ctx);

    h.dialogs.answers.enqueue(u"everywhere"_s);
    h.dialogs.answers.enqueue(true);
    QCoro::waitFor(home.deleteFlow(u"a"_s));

    QCOMPARE(h.dialogs.requests.size(), 2);
    const QVariantMap choice = h.dialogs.requests.at(0).args;
    QCOMPARE(choice.value("everywhereTitle").toString(), u"Everywhere (Permanent)"_s);
    QCOMPARE(choice.value("everywhereLine").toString(), u"Removed from all devices & cloud. Cannot be undone!"_s);
    QCOMPARE(choice.value("everywhereResult").toString(), u"everywhere"_s);
    QCOMPARE(h.dialogs.requests.at(1).kind, u"screens/home/PermanentDeleteDialog.qml"_s);
    const QVariantMap permanent = h.dialogs.requests.at(1).args;
    QCOMPARE(permanent.value("title").toString(), u"PERMANENT DELETION"_s);
    QCOMPARE(permanent.value("text").toString(),
             u"This action is IRREVERSIBLE and will delete \"Work\" from ALL your devices and the cloud."_s);
    QCOMPARE(permanent.value("confirmLabel").toString(), u"Delete Forever"_s);

    // Without a sync service the cloud deletion cannot succeed; the account stays.
    QCOMPARE(h.messenger.shown.size(), 2);
    QCOMPARE(h.messenger.shown.at(0).text, u"Deleting everywhere"_s);
    QCOMPARE(h.messenger.shown.at(0).kind, Message::Kind::Neutral);
    QCOMPARE(h.messenger.shown.at(1).text, u"Failed to delete from cloud try again"_s);
    QCOMPARE(h.messenger.shown.at(1).kind, Message::Kind::Error);
    QVERIFY(h.stored(u"a"_s));
    QCOMPARE(home.accountCount(), 1);
}

void TestHome::qrSecret_data()
{
    QTest::addColumn<QString>("storedForm");   // empty: sealed from the plain secret
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("expected");     // empty: no secret, error shown
    QTest::newRow("sealed") << "" << "jbsw y3dp ehpk 3pxp==" << "JBSWY3DPEHPK3PXP";
    QTest::newRow("old plain record with spaces") << "JBSW Y3DP EHPK 3PXP" << "" << "JBSWY3DPEHPK3PXP";
    QTest::newRow("old plain record, lower case") << "jbswy3dpehpk3pxp" << "" << "JBSWY3DPEHPK3PXP";
    QTest::newRow("unreadable") << "!!not-a-secret!!" << "" << "";
    QTest::newRow("sealed for another user") << "SEALED_OTHER" << "JBSWY3DPEHPK3PXP" << "";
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
        h.store(OTPAccount(u"a"_s, u"Work"_s, storedForm, u"GitHub"_s, created, u"me"_s));
    }
    RecordingHome home(h.ctx);

    QCoro::waitFor(home.showQrFlow(u"a"_s));

    if (expected.isEmpty()) {
        QCOMPARE(home.qrSecrets, QStringList());
        QVERIFY(h.navigator.pages.isEmpty());
        QCOMPARE(h.messenger.lastText(), u"Could not unlock the Base32 secret for this account."_s);
        QCOMPARE(h.messenger.shown.last().kind, Message::Kind::Error);
    } else {
        QCOMPARE(home.qrSecrets, QStringList{expected});
        QCOMPARE(h.navigator.pages.size(), 1);
        QCOMPARE(h.navigator.pages.at(0).name, u"screens/showqr/ShowQrPage.qml"_s);
        QVERIFY(h.messenger.shown.isEmpty());
    }
}

void TestHome::copyPutsDigitsWithoutSpace()
{
    HomeFixture h;
    h.fx.clock.set(59'000);   // RFC 6238: 94287082 at 59 s
    h.add(u"a"_s, u"Work"_s, rfcSecret);
    h.add(u"empty"_s, u"Empty"_s, QString());
    HomeController home(h.ctx);

    QCOMPARE(roleOf(*home.model(), u"a"_s, AccountListModel::CodeRole).toString(), u"287 082"_s);
    home.toggleHidden(u"a"_s);   // copying works while hidden too
    home.copyCode(u"a"_s);
    QCOMPARE(h.clipboard.texts, QStringList{u"287082"_s});
    QCOMPARE(h.messenger.lastText(), u"Copied to clipboard"_s);
    QCOMPARE(h.messenger.shown.last().kind, Message::Kind::Success);

    // An empty secret has no code: its card shows two groups of hyphens.
    QCOMPARE(roleOf(*home.model(), u"empty"_s, AccountListModel::CodeRole).toString(), u"--- ---"_s);
}

void TestHome::tickWithinStepNotifiesOnlyCountdown()
{
    HomeFixture h;
    h.fx.clock.set(1'800'000'000'000 + 3'200);   // 27 s left in the step
    h.add(u"a"_s, u"A"_s, rfcSecret, std::nullopt, std::nullopt, 1000);
    h.add(u"b"_s, u"B"_s, otherSecret);
    HomeController home(h.ctx);
    AccountListModel &model = *home.model();
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QStringList codesBefore = column(model, AccountListModel::RawCodeRole);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    h.fx.clock.advance(1000);
    home.refreshCodes();

    QCOMPARE(reset.count(), 0);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(rolesIn(changed), (QSet<int>{AccountListModel::SecondsLeftRole, AccountListModel::SecondsTextRole,
                                          AccountListModel::ProgressRole, AccountListModel::AlertRole}));
    QCOMPARE(column(model, AccountListModel::RawCodeRole), codesBefore);
    QCOMPARE(column(model, AccountListModel::SecondsLeftRole), (QStringList{u"26"_s, u"26"_s}));

    // A refresh within the same second changes nothing at all.
    changed.clear();
    home.refreshCodes();
    QCOMPARE(changed.count(), 0);
}

void TestHome::tickAcrossStepNotifiesChangedCodes()
{
    HomeFixture h;
    h.fx.clock.set(1'800'000'000'000 + 29'500);   // last second of a step
    h.add(u"a"_s, u"A"_s, rfcSecret, std::nullopt, std::nullopt, 2000);
    h.add(u"empty"_s, u"Empty"_s, QString(), std::nullopt, std::nullopt, 1000);   // always "------"
    h.add(u"b"_s, u"B"_s, otherSecret);
    HomeController home(h.ctx);
    AccountListModel &model = *home.model();
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(column(model, AccountListModel::IdRole), (QStringList{u"b"_s, u"empty"_s, u"a"_s}));
    const QStringList codesBefore = column(model, AccountListModel::RawCodeRole);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    h.fx.clock.advance(1000);
    home.refreshCodes();

    const QStringList codesAfter = column(model, AccountListModel::RawCodeRole);
    QVERIFY(codesAfter.at(0) != codesBefore.at(0));
    QCOMPARE(codesAfter.at(1), u"------"_s);
    QVERIFY(codesAfter.at(2) != codesBefore.at(2));
    // Only the rows whose code changed, with the code roles; the countdown over all.
    QCOMPARE(rowsWith(changed, AccountListModel::CodeRole), (QSet<int>{0, 2}));
    QCOMPARE(rowsWith(changed, AccountListModel::RawCodeRole), (QSet<int>{0, 2}));
    QCOMPARE(rowsWith(changed, AccountListModel::SecondsLeftRole), (QSet<int>{0, 1, 2}));
    QCOMPARE(column(model, AccountListModel::SecondsLeftRole), (QStringList{u"30"_s, u"30"_s, u"30"_s}));
    QVERIFY(!rolesIn(changed).contains(AccountListModel::ServiceRole));
}

void TestHome::loadErrorAndRetry()
{
    HomeFixture h;
    h.add(u"a"_s, u"Work"_s, rfcSecret);
    // A value that is no account record makes the vault unreadable.
    h.fx.core->vault().getUserBox().raw().put(BoxKey(u"junk"_s), Value(u"not a record"_s));
    HomeController home(h.ctx);

    QVERIFY(!home.loading());
    QCOMPARE(home.loadError(), u"Failed to load your saved codes."_s);
    QVERIFY(!home.showEmptyState());

    h.fx.core->vault().getUserBox().raw().remove(BoxKey(u"junk"_s));
    QSignalSpy loading(&home, &HomeController::loadingChanged);
    home.retry();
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
    QTest::newRow("with a space") << "DELETE " << false;
    QTest::newRow("empty") << "" << false;
}

void TestHome::deleteConfirmation()
{
    QFETCH(QString, typed);
    QFETCH(bool, enabled);
    QCOMPARE(HomeController::isDeleteConfirmation(typed), enabled);
}

QTEST_GUILESS_MAIN(TestHome)
#include "tst_home.moc"

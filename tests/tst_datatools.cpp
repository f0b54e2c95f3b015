// The settings screen's data tools against the fake account service: the import
// dialog over real CSV files, and clearing all accounts on this device or
// everywhere after the e-mailed code.

#include "fakes/fakeaccountservice.h"
#include "screens/settings/deletecodeform.h"
#include "screens/settings/importaccountsform.h"
#include "screens/settings/settingsdatatools.h"
#include "services/vaultaccounts.h"
#include "services/vaultrepository.h"
#include "support/cloudsession.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <QtTest/QTest>

using namespace Qt::StringLiterals;

namespace {

const QString code = u"482913"_s;

// The data tools over a real core with two accounts, the fake account service and
// recording UI seams.
struct DataToolsFixture : CloudUiFixture
{
    int loginsOpened = 0;
    SettingsDataTools tools{ctx, {cloud->api, cloud->vault, fx.core->currentUser(), cloud->notifications,
                                  fx.core->accounts(), [this]() -> QCoro::Task<> {
                                      ++loginsOpened;
                                      co_return;
                                  }}};

    DataToolsFixture() { service.setFixedCode(code); }

    void addAccounts()
    {
        for (const QString &name : {u"GitHub"_s, u"Mail"_s}) {
            const AddAccountResult added =
                fx.core->accounts().addAccount({name, u"me@example.com"_s, name, u"JBSWY3DPEHPK3PXP"_s});
            QCOMPARE(added.status, AddAccountResult::Status::Added);
        }
    }
    QTemporaryDir folder;
    // Writes `text` as the file `name` in the test's folder; answers its path.
    QString writeFile(const QString &name, const QByteArray &text)
    {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            qFatal("cannot write the test file");
        return file.fileName();
    }
    // Opens the import dialog and runs `script` on its form while it is open; the
    // dialog closes when the form asks to, or after the script.
    void runImportDialog(const std::function<void(ImportAccountsForm *form)> &script)
    {
        dialogs.responder = [&script](const ScriptedDialogHost::Request &request) -> QVariant {
            auto *form = qobject_cast<ImportAccountsForm *>(request.args.value(u"form"_s).value<QObject *>());
            if (!form)
                return {};
            script(form);
            return form->isOpen() ? QVariant() : QVariant(true);
        };
        QCoro::waitFor(tools._showImportAccountsDialog());
    }
    [[nodiscard]] qsizetype accountCount() const { return fx.core->vault().accountsNewestFirst().size(); }
    [[nodiscard]] int requests(const char *method, const char *path) const
    {
        return service.count(QString::fromLatin1(method), u"/api/"_s + QString::fromLatin1(path));
    }
    [[nodiscard]] QStringList messageTexts() const
    {
        QStringList texts;
        for (const Message &message : messenger.shown)
            texts.append(message.text);
        return texts;
    }
    // Answers the code dialog by typing each text in turn until the form answers;
    // nothing typed, or no answer, is "Cancel".
    QStringList codeDialogTexts;   // the code dialog's title and confirm button
    void typeCodes(const QStringList &typed)
    {
        dialogs.responder = [this, typed](const ScriptedDialogHost::Request &request) -> QVariant {
            auto *form = qobject_cast<DeleteCodeForm *>(request.args.value(u"form"_s).value<QObject *>());
            if (!form)
                return {};
            codeDialogTexts = {form->title(), form->acceptText()};
            for (const QString &text : typed) {
                const std::optional<bool> verified = QCoro::waitFor(form->submitFlow(text));
                if (verified)
                    return *verified;
            }
            return false;
        };
    }
};

} // namespace

class TestDataTools final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void importDialogStates_data();
    void importDialogStates();
    void importStoresNewAccounts_data();
    void importStoresNewAccounts();
    void importSignedInPushes_data();
    void importSignedInPushes();
    void clearLocal_data();
    void clearLocal();
    void clearEverywhere_data();
    void clearEverywhere();
    void everywhereWhileSignedOut_data();
    void everywhereWhileSignedOut();
};

namespace {

const QByteArray threeAccounts = "Service,Account,Secret\n"
                                 "GitHub,me@example.com,jbsw y3dp ehpk 3pxp\n"
                                 "Mail,me@example.com,JBSWY3DPEHPK3PXQ\n"
                                 "Bank,,JBSWY3DPEHPK3PXR\n";
const QByteArray oneAccount = "Chat,JBSWY3DPEHPK3PXS\n";

} // namespace

void TestDataTools::importDialogStates_data()
{
    // Each pick: a file name written with its text, "" for nothing chosen, or a
    // name starting with "missing" for a file that is not there.
    QTest::addColumn<QStringList>("picks");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("readyText");
    QTest::addColumn<QString>("chooseText");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("canImport");

    const QString choose = u"Choose CSV File"_s;
    const QString change = u"Change CSV File"_s;
    QTest::newRow("nothing chosen") << QStringList{u""_s} << QString() << QString() << choose << QString() << false;
    QTest::newRow("upper-case extension")
        << QStringList{u"export.CSV"_s} << u"export.CSV"_s << u"3 accounts ready to import"_s << change
        << QString() << true;
    QTest::newRow("one account") << QStringList{u"one.csv"_s} << u"one.csv"_s << u"1 account ready to import"_s
                                 << change << QString() << true;
    QTest::newRow("cancel keeps the earlier file")
        << QStringList{u"export.csv"_s, u""_s} << u"export.csv"_s << u"3 accounts ready to import"_s << change
        << QString() << true;
    QTest::newRow("text file after a CSV file")
        << QStringList{u"export.csv"_s, u"notes.txt"_s} << QString() << QString() << choose
        << u"Choose a .csv file."_s << false;
    QTest::newRow("no usable rows")
        << QStringList{u"empty.csv"_s} << u"empty.csv"_s << u"0 accounts ready to import"_s << change
        << u"No valid TOTP accounts were found in this CSV file."_s << false;
    QTest::newRow("unreadable after a CSV file")
        << QStringList{u"one.csv"_s, u"missing.csv"_s} << QString() << QString() << choose
        << u"Could not read that CSV file."_s << false;
}

void TestDataTools::importDialogStates()
{
    QFETCH(QStringList, picks);
    QFETCH(QString, fileName);
    QFETCH(QString, readyText);
    QFETCH(QString, chooseText);
    QFETCH(QString, error);
    QFETCH(bool, canImport);
    DataToolsFixture f;
    f.runImportDialog([&](ImportAccountsForm *form) {
        QCOMPARE(form->title(), u"Import Accounts"_s);
        QCOMPARE(form->chooseText(), u"Choose CSV File"_s);
        QVERIFY(!form->canImport());
        for (const QString &pick : picks) {
            if (pick.isEmpty())
                f.files.answers.enqueue(std::nullopt);
            else if (pick.startsWith(u"missing"_s))
                f.files.answers.enqueue(f.folder.filePath(pick));
            else
                f.files.answers.enqueue(f.writeFile(pick, pick.startsWith(u"one"_s)     ? oneAccount
                                                          : pick.startsWith(u"empty"_s) ? QByteArray("Service,Secret\n")
                                                                                        : threeAccounts));
            QCoro::waitFor(form->chooseFileFlow());
            QVERIFY(!form->picking());
        }
        QCOMPARE(form->fileName(), fileName);
        QCOMPARE(form->readyText(), readyText);
        QCOMPARE(form->chooseText(), chooseText);
        QCOMPARE(form->error(), error);
        QCOMPARE(form->canImport(), canImport);
        QVERIFY(form->canChoose());
        QVERIFY(form->isOpen());
    });

    QCOMPARE(f.dialogs.requests.last().kind, Ui::DialogKind::ImportAccounts);
    QCOMPARE(f.files.requests.size(), picks.size());
    QCOMPARE(f.files.requests.first().title, u"Import CSV"_s);
    QVERIFY(f.files.requests.first().nameFilters.isEmpty());
    QVERIFY(f.messenger.shown.isEmpty());
}

void TestDataTools::importStoresNewAccounts_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("warning");
    QTest::addColumn<int>("stored");   // accounts in the vault afterwards, 2 before

    QTest::newRow("three new")
        << QByteArray("Chat,JBSWY3DPEHPK3PXS\nBank,JBSWY3DPEHPK3PXT\nShop,JBSWY3DPEHPK3PXU\n")
        << u"Imported 3 accounts."_s << false << 5;
    QTest::newRow("same service and label twice")
        << QByteArray("Service,Account,Secret\nChat,me@example.com,JBSWY3DPEHPK3PXS\n"
                      "Chat,me@example.com,JBSWY3DPEHPK3PXT\n")
        << u"Imported 1 account, skipped 1 duplicate."_s << false << 3;
    QTest::newRow("only existing accounts, letter case aside")
        << QByteArray("Service,Account,Secret\ngithub,ME@EXAMPLE.COM,JBSWY3DPEHPK3PXP\nMAIL,me@example.com,"
                      "JBSWY3DPEHPK3PXQ\n")
        << u"No new accounts imported."_s << true << 2;
    QTest::newRow("one new, two duplicates")
        << QByteArray("Service,Account,Secret\nGitHub,me@example.com,JBSWY3DPEHPK3PXP\nMail,me@example.com,"
                      "JBSWY3DPEHPK3PXQ\nChat,,JBSWY3DPEHPK3PXS\n")
        << u"Imported 1 account, skipped 2 duplicates."_s << false << 3;
}

void TestDataTools::importStoresNewAccounts()
{
    QFETCH(QByteArray, csv);
    QFETCH(QString, message);
    QFETCH(bool, warning);
    QFETCH(int, stored);
    DataToolsFixture f;
    f.addAccounts();
    bool closed = false;
    f.runImportDialog([&](ImportAccountsForm *form) {
        f.files.answers.enqueue(f.writeFile(u"export.csv"_s, csv));
        QCoro::waitFor(form->chooseFileFlow());
        QVERIFY(form->canImport());
        QCoro::waitFor(form->importFlow());
        closed = !form->isOpen();
    });

    QVERIFY(closed);
    QCOMPARE(f.messenger.lastText(), message);
    QCOMPARE(f.messenger.shown.last().kind, warning ? Message::Kind::Warning : Message::Kind::Success);
    QCOMPARE(f.accountCount(), stored);
    QCOMPARE(f.requests("POST", "notifications/log-event/"), 0);   // signed out: nothing sent
    QCOMPARE(f.requests("POST", "sync/sync/"), 0);
}

void TestDataTools::importSignedInPushes_data()
{
    QTest::addColumn<bool>("syncOn");
    QTest::newRow("sync on") << true;
    QTest::newRow("sync off") << false;
}

void TestDataTools::importSignedInPushes()
{
    QFETCH(bool, syncOn);
    DataToolsFixture f;
    f.signIn(syncOn);
    f.addAccounts();
    f.service.fail("POST", "notifications/log-event/", FakeAccountService::Fault::status_(500), 1);
    QList<OTPImportEntry> entries = OTPImportService::parseCsv(QString::fromUtf8(threeAccounts));
    const int uploadsBefore = f.requests("POST", "sync/sync/");

    const _ImportResult result = QCoro::waitFor(f.tools._importOtpEntries(entries));

    QCOMPARE(result.importedCount, 1);   // GitHub and Mail are there already
    QCOMPARE(result.message, u"Imported 1 account, skipped 2 duplicates."_s);
    QCOMPARE(f.accountCount(), 3);   // the failed feed entry keeps the account
    QCOMPARE(f.requests("POST", "notifications/log-event/"), 1);
    QCOMPARE(f.requests("POST", "sync/sync/") - uploadsBefore, syncOn ? 1 : 0);
}

void TestDataTools::clearLocal_data()
{
    QTest::addColumn<QVariantList>("answers");   // choice, then the confirmation
    QTest::addColumn<bool>("cleared");

    QTest::newRow("confirmed") << QVariantList{u"local"_s, true} << true;
    QTest::newRow("confirmation cancelled") << QVariantList{u"local"_s, false} << false;
    QTest::newRow("choice cancelled") << QVariantList{u"cancel"_s} << false;
    QTest::newRow("choice dismissed") << QVariantList{QVariant()} << false;
}

void TestDataTools::clearLocal()
{
    QFETCH(QVariantList, answers);
    QFETCH(bool, cleared);
    DataToolsFixture f;
    f.addAccounts();
    for (const QVariant &answer : answers)
        f.dialogs.answers.enqueue(answer);

    QCoro::waitFor(f.tools._clearAllData());

    const QVariantMap choice = f.dialogs.requests.first().args;
    QCOMPARE(f.dialogs.requests.first().kind, Ui::DialogKind::DeleteChoice);
    QCOMPARE(choice.value(u"title"_s).toString(), u"Clear All Data"_s);
    QCOMPARE(choice.value(u"text"_s).toString(), u"This will permanently delete ALL your OTP accounts."_s);
    QCOMPARE(choice.value(u"localTitle"_s).toString(), u"This device only"_s);
    QCOMPARE(choice.value(u"everywhereTitle"_s).toString(), u"Everywhere (all devices + cloud)"_s);
    QCOMPARE(choice.value(u"everywhereResult"_s).toString(), u"everywhere"_s);
    if (answers.size() > 1) {
        const QVariantMap confirm = f.dialogs.requests.at(1).args;
        QCOMPARE(confirm.value(u"title"_s).toString(), u"Delete local copy?"_s);
        QCOMPARE(confirm.value(u"confirmLabel"_s).toString(), u"Delete Local"_s);
        QCOMPARE(confirm.value(u"confirmTone"_s).toString(), u"warning"_s);
    }
    QCOMPARE(f.accountCount(), cleared ? 0 : 2);
    QCOMPARE(f.navigator.pops, cleared ? 1 : 0);
    if (cleared) {
        QCOMPARE(f.messenger.shown.size(), 1);
        QCOMPARE(f.messenger.shown.first().kind, Message::Kind::Warning);
        QCOMPARE(f.messenger.lastText(), u"All accounts removed from this device. Sync to restore."_s);
    } else {
        QVERIFY(f.messenger.shown.isEmpty());
    }
}

void TestDataTools::clearEverywhere_data()
{
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QString>("failingPath");   // answered 500 by the service
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("verifyRequests");
    QTest::addColumn<bool>("deleted");

    const QString enterCode = u"Enter the 6-digit code"_s;
    const QString invalid = u"Invalid code \u2013 deletion cancelled"_s;
    QTest::newRow("5 digits stay, then trimmed 6 digits delete")
        << QStringList{u"48291"_s, u"  "_s + code + u" "_s} << QString()
        << QStringList{enterCode, u"All accounts deleted everywhere"_s} << 1 << true;
    QTest::newRow("wrong code") << QStringList{u"111111"_s} << QString() << QStringList{invalid} << 1 << false;
    QTest::newRow("cancelled") << QStringList{} << QString() << QStringList{invalid} << 0 << false;
    QTest::newRow("short code, then cancelled")
        << QStringList{u"1234"_s} << QString() << QStringList{enterCode, invalid} << 0 << false;
    QTest::newRow("code not sent")
        << QStringList{} << u"send-delete-otp/"_s
        << QStringList{u"Failed to send verification code. Check your connection."_s} << 0 << false;
    QTest::newRow("server refuses the deletion")
        << QStringList{code} << u"sync/delete-all-accounts/"_s
        << QStringList{u"Failed to delete from cloud \u2013 try again"_s} << 1 << false;
}

void TestDataTools::clearEverywhere()
{
    QFETCH(QStringList, typed);
    QFETCH(QString, failingPath);
    QFETCH(QStringList, messages);
    QFETCH(int, verifyRequests);
    QFETCH(bool, deleted);
    DataToolsFixture f;
    f.signIn();
    f.addAccounts();
    if (!failingPath.isEmpty())
        f.service.fail("POST", failingPath.toStdString(), FakeAccountService::Fault::status_(500));
    f.dialogs.answers.enqueue(u"everywhere"_s);
    f.typeCodes(typed);

    QCoro::waitFor(f.tools._clearAllData());

    QCOMPARE(f.messageTexts(), messages);
    QCOMPARE(f.requests("POST", "send-delete-otp/"), 1);
    QCOMPARE(f.requests("POST", "verify-delete-otp/"), verifyRequests);
    QCOMPARE(f.accountCount(), deleted ? 0 : 2);
    QCOMPARE(f.navigator.pops, deleted ? 1 : 0);
    if (failingPath != u"send-delete-otp/"_s) {
        const ScriptedDialogHost::Request &dialog = f.dialogs.requests.last();
        QCOMPARE(dialog.kind, Ui::DialogKind::DeleteAllCode);
        QCOMPARE(f.codeDialogTexts, QStringList({u"Confirm Deletion"_s, u"Delete Everything"_s}));
    }
    if (deleted)
        QCOMPARE(f.messenger.shown.last().kind, Message::Kind::Error);
    else
        QCOMPARE(f.requests("POST", "sync/delete-all-accounts/"), failingPath == u"sync/delete-all-accounts/"_s ? 1 : 0);
}

void TestDataTools::everywhereWhileSignedOut_data()
{
    QTest::addColumn<bool>("signIn");
    QTest::newRow("got it") << false;
    QTest::newRow("sign in") << true;
}

void TestDataTools::everywhereWhileSignedOut()
{
    QFETCH(bool, signIn);
    DataToolsFixture f;
    f.addAccounts();
    f.dialogs.answers.enqueue(u"everywhere"_s);
    f.dialogs.answers.enqueue(signIn);

    QCoro::waitFor(f.tools._clearAllData());

    const QVariantMap offline = f.dialogs.requests.last().args;
    QCOMPARE(offline.value(u"title"_s).toString(), u"Sign in required"_s);
    QCOMPARE(offline.value(u"cancelLabel"_s).toString(), u"Got it"_s);
    QCOMPARE(offline.value(u"confirmLabel"_s).toString(), u"Sign in"_s);
    QCOMPARE(f.loginsOpened, signIn ? 1 : 0);
    QCOMPARE(f.requests("POST", "send-delete-otp/"), 0);
    QCOMPARE(f.accountCount(), 2);
    QVERIFY(f.messenger.shown.isEmpty());
}

QTEST_MAIN(TestDataTools)
#include "tst_datatools.moc"

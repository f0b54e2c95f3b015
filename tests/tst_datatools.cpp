// The settings screen's data tools against the fake account service: the CSV
// import dialog (its form and its view), the import from another
// app's export file with its preview, the export behind the app PIN read back by
// the import's own readers, and clearing all accounts on this device or everywhere
// after the e-mailed code.

#include "fakes/fakeaccountservice.h"
#include "screens/settings/deletecodeform.h"
#include "screens/settings/exportaccountsform.h"
#include "screens/settings/importaccountsform.h"
#include "screens/settings/importfromappform.h"
#include "screens/settings/settingsdatatools.h"
#include "screens/settings/settingsexport.h"
#include "services/vaultaccounts.h"
#include "services/vaultrepository.h"
#include "support/cloudsession.h"
#include "support/messagebar.h"
#include "support/viewprobe.h"
#include "support/flowwait.h"
#include "support/rawfiles.h"
#include "storage/recordstore.h"
#include "transfer/transferexport.h"
#include "transfer/transferimport.h"
#include "transfer/transferreader.h"
#include "transfer/vaultexport.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QFont>
#include <QQuickItem>
#include <QSignalSpy>
#include <qplatformdefs.h>
#include <QTemporaryDir>
#include <functional>
#include <QtTest/QTest>

using namespace Qt::StringLiterals;

namespace {

// The fixture hands this value to the fake account service, and the rows of clearEverywhere type
// it, once with blanks around it. The wrong code in those rows, 111111, has to stay different from
// it, or the "wrong code" row would delete the accounts.
const QString code = u"482913"_s;

// The data tools over a real core with two accounts, the fake account service and
// recording UI seams.
struct DataToolsFixture : CloudUiFixture
{
    // Raised by the login callback given to the tools below. It is the only trace a sign-in
    // request leaves here, since no login screen is built; everywhereWhileSignedOut compares it
    // with 0 or 1.
    int loginsOpened = 0;
    // Quick keys: the strong default takes seconds under the sanitizers.
    SettingsExport exporter{ctx, fx.core->vault()};
    // The two callbacks capture the fixture itself, so it has to stay where it was built: the
    // tests make one as a local and hand it on by reference. The exporter is declared before the
    // tools because the last callback calls into it; members are built in that order and destroyed
    // in reverse.
    SettingsDataTools tools{ctx,
                            {cloud->api, cloud->vault, fx.core->currentUser(), cloud->notifications,
                             fx.core->accounts(),
                             [this]() -> QCoro::Task<> {
                                 // Stands in for opening the login screen. The co_return is what
                                 // makes the lambda a coroutine yielding a Task; it awaits
                                 // nothing, so the flow that asked for a login goes on without
                                 // user input.
                                 ++loginsOpened;
                                 co_return;
                             },
                             [this] { return exporter._exportAccounts(); }}};

    // The body runs after all members are built, so the service, the exporter and the tools exist
    // when these settings reach them. Both have to be in place before a test asks for a code or
    // encrypts a backup.
    DataToolsFixture()
    {
        service.setFixedCode(code);
        exporter.setEncryptionLimits(EnteCrypt::Limits::interactive());
    }

    // Puts GitHub and Mail in the vault under one label and one secret, which is why so many
    // expected counts start from 2. In tests that sign in, the call comes after the sign-in. A
    // failed check here returns from this helper only; the calling test runs on, already marked as
    // failed.
    void addAccounts()
    {
        for (const QString &name : {u"GitHub"_s, u"Mail"_s}) {
            const AddAccountResult added =
                fx.core->accounts().addAccount({name, u"me@example.com"_s, name, u"JBFHX9CSUMMI2IFV"_s, {}});
            QCOMPARE(added.status, AddAccountResult::Status::Added);
        }
    }
    // Holds the files the pickers hand out and the exports written back. It is a directory of its
    // own, apart from the core's data folder, and is removed with the fixture.
    QTemporaryDir folder;
    // Writes `text` as the file `name` in the test's folder; answers its path.
    QString writeFile(const QString &name, const QByteArray &text)
    {
        // WriteOnly truncates, so writing the same name twice leaves just the newer text;
        // importDialogViewImportsDuplicatesToNothing relies on that for its second export.csv.
        QFile file(folder.filePath(name));
        // A short write counts as a failure too. qFatal ends the whole run, because a half-written
        // input would make the later checks meaningless.
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            qFatal("cannot write the test file");
        // The path is copied out before the local QFile is destroyed; its destructor closes the
        // file and flushes the buffered bytes, so the reader that gets this path finds the full
        // text.
        return file.fileName();
    }
    // Opens the import dialog (`show`: Import Accounts or Import from another app)
    // and runs `script` on its form while it is open; the dialog closes when the
    // form asks to, or after the script.
    template<typename Form>
    void runDialog(QCoro::Task<> (SettingsDataTools::*show)(), const std::function<void(Form *form)> &script)
    {
        // The script is captured by reference, which holds because the flow is waited for before
        // runDialog returns. A test that opens another dialog afterwards has to set a new
        // responder first.
        dialogs.responder = [&script](const ScriptedDialogHost::Request &request) -> QVariant {
            // The dialog's form travels as a QObject pointer in the request's arguments. If the
            // request carries another kind of form, or none, the cast gives null, the script does
            // not run and the dialog counts as dismissed; tests that must know the script ran set
            // a flag in it.
            auto *form = qobject_cast<Form *>(request.args.value(u"form"_s).value<QObject *>());
            if (!form)
                return {};
            script(form);
            // Mirrors how the real dialog ends: a form that closed itself, as after an import,
            // answers true, while one still open is dismissed with an invalid QVariant, as if the
            // user had cancelled.
            return form->isOpen() ? QVariant() : QVariant(true);
        };
        // The member pointer selects which dialog to open, so both import dialogs share this code.
        // The wait keeps events running until the flow has ended, including whatever it does after
        // the dialog closes, such as showing the message the tests compare.
        WAIT_FOR_FLOW((tools.*show)());
    }
    // Tests pass a plain lambda, from which the compiler cannot deduce runDialog's Form parameter.
    // Naming the form type in this signature turns the lambda into the right std::function first,
    // and Form then follows from that.
    void runImportDialog(const std::function<void(ImportAccountsForm *form)> &script)
    {
        runDialog(&SettingsDataTools::_showImportAccountsDialog, script);
    }
    void runFromAppDialog(const std::function<void(ImportFromAppForm *form)> &script)
    {
        runDialog(&SettingsDataTools::showImportFromAppDialog, script);
    }
    [[nodiscard]] qsizetype accountCount() const { return fx.core->vault().accountsNewestFirst().size(); }
    // Takes the path without its "/api/" prefix. Requests answered with an error count as well:
    // clearEverywhere expects one send-delete-otp/ request even in the row where the service
    // answers it with 500.
    [[nodiscard]] int requests(const char *method, const char *path) const
    {
        return service.count(QString::fromLatin1(method), u"/api/"_s + QString::fromLatin1(path));
    }
    // Lists the texts in the order they were shown, so a comparison with a whole list also proves
    // that no extra message appeared.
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
    // The list is captured by value because the responder lives on after this call. It recognises
    // the code dialog by its form; for the choice dialog before it, the test queues an answer in
    // dialogs.answers.
    void typeCodes(const QStringList &typed)
    {
        dialogs.responder = [this, typed](const ScriptedDialogHost::Request &request) -> QVariant {
            auto *form = qobject_cast<DeleteCodeForm *>(request.args.value(u"form"_s).value<QObject *>());
            if (!form)
                return {};
            // Noted down while the dialog is open, before anything is typed, so that the test can
            // compare the texts after the flow has finished.
            codeDialogTexts = {form->title(), form->acceptText()};
            for (const QString &text : typed) {
                // An empty optional means the form kept the dialog open without a verdict, as for
                // the five digits 48291, and the next text is tried. A value ends the dialog: true
                // for a verified code, false for a refused one such as 111111.
                const std::optional<bool> verified = WAIT_FOR_FLOW(form->submitFlow(text));
                if (verified)
                    return *verified;
            }
            // Reached when the list is empty or none of its texts led to a verdict. False is the
            // answer of the Cancel button, and clearEverywhere expects the same "deletion
            // cancelled" message for it as for a wrong code.
            return false;
        };
    }
};

} // namespace

// Qt Test calls the private slots in the order they are declared and runs a test once per row of
// its "_data" slot. Each test builds its own DataToolsFixture, so vault, service, queued answers
// and recorded messages start fresh and no test or row depends on an earlier one.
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
    void importDialogViewDrawsItsTexts();
    void importDialogViewImportsDuplicatesToNothing();
    void fromAppDialogStates_data();
    void fromAppDialogStates();
    void fromAppDialogView();
    void fromAppPreviewRowsAsDrawn_data();
    void fromAppPreviewRowsAsDrawn();
    void clearLocal_data();
    void clearLocal();
    void clearLocalExportsFirst();
    void clearLeavesNoSecret_data();
    void clearLeavesNoSecret();
    void clearAllDataChoiceAsDrawn();
    void clearEverywhere_data();
    void clearEverywhere();
    void everywhereWhileSignedOut_data();
    void everywhereWhileSignedOut();
    void previewOfAMixedLinkList();
    void aegisImportKeepsTheHotpCounter();
    void encryptedFileAsksForItsPassword();
    void exportReadsBack_data();
    void exportReadsBack();
    void exportChecksThePassword_data();
    void exportChecksThePassword();
    void exportNeedsTheAppPin();
    void exportWriteFailureIsReported();
};

namespace {

// The first secret is written in lower case with blanks, yet the tests expect three usable
// accounts, so the parser has to normalise secrets. GitHub and Mail match the accounts of
// addAccounts by service and label, which leaves Bank, with its empty label, as the one new entry
// in importSignedInPushes.
const QByteArray threeAccounts = "Service,Account,Secret\n"
                                 "GitHub,me@example.com,jbsw y3dp ehpk 3pxp\n"
                                 "Mail,me@example.com,JBSWY3DPEHPK3PXQ\n"
                                 "Bank,,JBSWY3DPEHPK3PXR\n";
// No header row and just two columns, service and secret: the parser has to make sense of a bare
// list as well.
const QByteArray oneAccount = "Chat,JBJUE0MAAVFE5YGK\n";

} // namespace

namespace {

// Queues the answer to one file pick: a file name written with its text, "" for
// nothing chosen, a name starting with "missing" for a file that is not there, or
// one starting with "huge" for a file over the import's size limit.
void queuePick(DataToolsFixture &f, const QString &pick)
{
    if (pick.isEmpty()) {
        // An empty optional is how the file picker reports that the user cancelled.
        f.files.answers.enqueue(std::nullopt);
    } else if (pick.startsWith(u"missing"_s)) {
        // The path is handed out but no file is written to it. The name still ends in .csv, so it
        // passes the dialog's name check and the failure comes from reading.
        f.files.answers.enqueue(f.folder.filePath(pick));
    } else if (pick.startsWith(u"huge"_s)) {
        // The file starts with the three valid rows and is then stretched to 16 * 1024 * 1024 + 1
        // = 16777217 bytes. Its beginning would parse, so the row tests the size limit and not bad
        // content.
        QFile file(f.writeFile(pick, threeAccounts));
        if (!file.resize(16 * 1024 * 1024 + 1))   // one byte over the 16 MiB limit
            qFatal("cannot grow the test file");
        f.files.answers.enqueue(file.fileName());
    } else {
        // The start of the name picks the content and the ending stays free. So "notes.txt" holds
        // three valid CSV rows: the CSV dialog must refuse it for its name alone, while the dialog
        // that reads by content must accept it.
        f.files.answers.enqueue(f.writeFile(pick, pick.startsWith(u"one"_s)     ? oneAccount
                                                  : pick.startsWith(u"prose"_s) ? QByteArray("Dear diary,\n")
                                                                                : threeAccounts));
    }
}

// What an import dialog shows after its picks.
struct Shown
{
    // The fields are filled by position in pickAndCheck's callers, and all four are strings, so
    // two swapped values would still compile. Keep this order in step with those calls.
    QString fileName;
    QString readyText;
    QString chooseText;
    QString error;
};

// Picks each file of `picks` in turn through the dialog's picker, then checks what
// the dialog shows.
template<typename Form>
void pickAndCheck(DataToolsFixture &f, Form *form, const QStringList &picks, const Shown &shown)
{
    // Only the state after the last pick is compared. Earlier picks set up what that last one has
    // to keep, as after a cancelled picker, or wipe, as after a file that cannot be read.
    for (const QString &pick : picks) {
        queuePick(f, pick);
        WAIT_FOR_FLOW(form->chooseFileFlow());
        // The form must leave its picking state after each outcome, a cancelled picker and an
        // unreadable file included, or its button would stay unusable.
        QVERIFY(!form->picking());
    }
    // A failing QCOMPARE returns from this helper only. The callers therefore ask
    // QTest::currentTestFailed() before they check anything further.
    QCOMPARE(form->fileName(), shown.fileName);
    QCOMPARE(form->readyText(), shown.readyText);
    QCOMPARE(form->chooseText(), shown.chooseText);
    QCOMPARE(form->error(), shown.error);
}

} // namespace

// An empty readyText means that no file is held, and the button then reads "Choose CSV File"
// again. A readable file without a usable row is the case in between: its name and a count of 0
// stay on show together with the error.
void TestDataTools::importDialogStates_data()
{
    // The "Import Accounts" dialog over a run of picks (see queuePick).
    QTest::addColumn<QStringList>("picks");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("readyText");
    QTest::addColumn<QString>("chooseText");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("entries");

    const QString choose = u"Choose CSV File"_s;
    const QString change = u"Change CSV File"_s;
    // The list holds one empty name, which is one cancelled pick, and not zero picks. The picker
    // is still opened once, and importDialogStates compares the number of picker requests with the
    // length of this list.
    QTest::newRow("nothing chosen") << QStringList{u""_s} << QString() << QString() << choose << QString() << 0;
    QTest::newRow("upper-case extension")
        << QStringList{u"export.CSV"_s} << u"export.CSV"_s << u"3 accounts ready to import"_s << change << QString()
        << 3;
    QTest::newRow("one account") << QStringList{u"one.csv"_s} << u"one.csv"_s << u"1 account ready to import"_s
                                 << change << QString() << 1;
    // The first pick loads three accounts and the second is cancelled; the expected state is that
    // of the first pick, unchanged.
    QTest::newRow("cancel keeps the earlier file")
        << QStringList{u"export.csv"_s, u""_s} << u"export.csv"_s << u"3 accounts ready to import"_s << change
        << QString() << 3;
    QTest::newRow("not .csv")
        << QStringList{u"notes.txt"_s} << QString() << QString() << choose << u"Choose a .csv file."_s << 0;
    // "export.csv.txt" contains ".csv" but does not end in it, so a check that merely searches the
    // name would fail this row. The refusal also has to drop the three entries loaded by the pick
    // before.
    QTest::newRow("not .csv empties the earlier entries")
        << QStringList{u"export.csv"_s, u"export.csv.txt"_s} << QString() << QString() << choose
        << u"Choose a .csv file."_s << 0;
    // Unlike a file that cannot be read, this one was read, so its name stays on show and the
    // button offers a change, while Import stays off because there are no entries.
    QTest::newRow("no valid accounts")
        << QStringList{u"prose.csv"_s} << u"prose.csv"_s << u"0 accounts ready to import"_s << change
        << u"No valid TOTP accounts were found in this CSV file."_s << 0;
    QTest::newRow("unreadable after a CSV file")
        << QStringList{u"one.csv"_s, u"missing.csv"_s} << QString() << QString() << choose
        << u"Could not read that CSV file."_s << 0;
    QTest::newRow("over the size limit")
        << QStringList{u"huge.csv"_s} << QString() << QString() << choose << u"Could not read that CSV file."_s << 0;
}

// Runs the picks inside the open dialog and checks the form there, then checks after closing what
// the dialog asked of its host. The script never imports, so the dialog ends as dismissed and no
// message may appear.
void TestDataTools::importDialogStates()
{
    QFETCH(QStringList, picks);
    QFETCH(QString, fileName);
    QFETCH(QString, readyText);
    QFETCH(QString, chooseText);
    QFETCH(QString, error);
    QFETCH(int, entries);
    DataToolsFixture f;
    f.runImportDialog([&](ImportAccountsForm *form) {
        QCOMPARE(form->title(), u"Import Accounts"_s);
        QCOMPARE(form->text(), u"Scan Google Authenticator transfer QR codes, or choose a CSV export with columns "
                               "such as Service, Account, Secret."_s);
        QCOMPARE(form->chooseText(), u"Choose CSV File"_s);
        QCOMPARE(form->importText(), u"Import"_s);
        QCOMPARE(form->cancelText(), u"Cancel"_s);
        // Checked before the first pick: with no entries there is nothing to import.
        QVERIFY(!form->canImport());
        pickAndCheck(f, form, picks, {fileName, readyText, chooseText, error});
        // pickAndCheck cannot end this lambda when it fails, so its result is asked for here;
        // otherwise the checks below would add failures that only repeat the first.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(form->entries().size(), entries);
        QCOMPARE(form->canImport(), entries > 0);
        QCOMPARE(form->importText(), u"Import"_s);
        QVERIFY(form->canChoose());
        QVERIFY(form->isOpen());
    });

    QCOMPARE(f.dialogs.requests.last().kind, Ui::DialogKind::ImportAccounts);
    // One picker per pick, no more: a refused or unreadable file must not make the dialog open the
    // picker again by itself.
    QCOMPARE(f.files.requests.size(), picks.size());
    for (const FilePickRequest &request : std::as_const(f.files.requests)) {
        QCOMPARE(request.acceptLabel, u"Import CSV"_s);
        // The picker is opened without a filter, so a file with another ending can be chosen. That
        // is why the form has to check the name and has an error line for it.
        QVERIFY(request.nameFilters.isEmpty());
        QVERIFY(!request.save);
    }
    QVERIFY(f.messenger.shown.isEmpty());
}

// The vault holds GitHub and Mail when each import starts, so "stored" is 2 plus what the import
// adds: the first row gives 2 + 3 = 5. The message shows as a warning when nothing was added.
void TestDataTools::importStoresNewAccounts_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("warning");
    QTest::addColumn<int>("stored");   // accounts in the vault afterwards, 2 before
    QTest::addColumn<bool>("chatMeanwhile");   // Chat stored after the preview, before Import

    QTest::newRow("three new")
        << QByteArray("Chat,JBJUE0MAAVFE5YGK\nBank,JBPXU0ITOOLX9EUX\nShop,JBBSN9SEQPTM1YSS\n")
        << u"Imported 3 accounts."_s << false << 5 << false;
    // Both rows name Chat with the same label but different secrets. The first is stored and the
    // second counts as its duplicate, so repeats are looked for within the file as well as in the
    // vault: 2 + 1 = 3.
    QTest::newRow("same service and label twice")
        << QByteArray("Service,Account,Secret\nChat,me@example.com,JBJUE0MAAVFE5YGK\n"
                      "Chat,me@example.com,JBPXU0ITOOLX9EUX\n")
        << u"Imported 1 account, skipped 1 duplicate."_s << false << 3 << false;
    // Here the third account comes from the test itself, which stores Chat between the preview and
    // Import. The import then adds nothing, and the total stays at 3.
    QTest::newRow("stored meanwhile: not stored twice")
        << QByteArray("Service,Account,Secret\nChat,me@example.com,JBJUE0MAAVFE5YGK\n")
        << u"No new accounts imported."_s << true << 3 << true;
    // Mail's secret in this file ends in Q while the vault's ends in P, and it still counts as a
    // duplicate: service and label decide, not the secret.
    QTest::newRow("only duplicates: Import stays on and stores nothing")
        << QByteArray("Service,Account,Secret\nGitHub,me@example.com,JBFHX9CSUMMI2IFV\n"
                      "Mail,me@example.com,JBSWY3DPEHPK3PXQ\n")
        << u"No new accounts imported."_s << true << 2 << false;
    QTest::newRow("letter case: still a duplicate")
        << QByteArray("Service,Account,Secret\nGITHUB,ME@example.COM,JBFHX9CSUMMI2IFV\n")
        << u"No new accounts imported."_s << true << 2 << false;
    // "123" is no Base32 text, since that alphabet has no digit 1. The row is dropped while
    // parsing and does not show up as skipped either, so the message speaks of one account only.
    QTest::newRow("a row without a secret is not counted")
        << QByteArray("Service,Account,Secret\nChat,,JBJUE0MAAVFE5YGK\nBad,,123\n")
        << u"Imported 1 account."_s << false << 3 << false;
    QTest::newRow("one new, two duplicates")
        << QByteArray("Service,Account,Secret\nGitHub,me@example.com,JBFHX9CSUMMI2IFV\nMail,me@example.com,"
                      "JBSWY3DPEHPK3PXQ\nChat,,JBJUE0MAAVFE5YGK\n")
        << u"Imported 1 account, skipped 2 duplicates."_s << false << 3 << false;
}

// Covers a signed-out import from picking the file to the closing message. What is compared
// afterwards is the vault and the messenger, which the flow fills once the dialog has closed.
void TestDataTools::importStoresNewAccounts()
{
    QFETCH(QByteArray, csv);
    QFETCH(QString, message);
    QFETCH(bool, warning);
    QFETCH(int, stored);
    QFETCH(bool, chatMeanwhile);
    DataToolsFixture f;
    f.addAccounts();
    // A failed check inside the script leaves the lambda, not the test. This flag is set on the
    // script's last line, so it also shows that the script ran to its end.
    bool closed = false;
    f.runImportDialog([&](ImportAccountsForm *form) {
        f.files.answers.enqueue(f.writeFile(u"export.csv"_s, csv));
        WAIT_FOR_FLOW(form->chooseFileFlow());
        // Holds for the rows with nothing but duplicates too: the button depends on usable entries
        // in the file, not on how many of them are new.
        QVERIFY(form->canImport());
        // Changes the vault after the file was read. Whatever the form worked out by then is out
        // of date, so importFlow has to compare with the vault again when it stores, or Chat would
        // be there twice.
        if (chatMeanwhile) {
            const AddAccountResult added = f.fx.core->accounts().addAccount(
                {u"Chat"_s, u"me@example.com"_s, u"Chat"_s, u"JBJUE0MAAVFE5YGK"_s, {}});
            QCOMPARE(added.status, AddAccountResult::Status::Added);
        }
        WAIT_FOR_FLOW(form->importFlow());
        closed = !form->isOpen();
    });

    QVERIFY(closed);
    QCOMPARE(f.messenger.lastText(), message);
    QCOMPARE(f.messenger.shown.last().kind, warning ? Message::Kind::Warning : Message::Kind::Success);
    QCOMPARE(f.accountCount(), stored);
    // Neither the activity feed nor the sync may be contacted without a session, even when
    // accounts were stored.
    QCOMPARE(f.requests("POST", "notifications/log-event/"), 0);   // signed out: nothing sent
    QCOMPARE(f.requests("POST", "sync/sync/"), 0);
}

void TestDataTools::importSignedInPushes_data()
{
    QTest::addColumn<bool>("syncOn");
    QTest::newRow("sync on") << true;
    QTest::newRow("sync off") << false;
}

// Calls the import step directly with parsed entries, without a dialog, to look at its effects on
// the service: one feed entry for the stored account and, with sync on, one upload.
void TestDataTools::importSignedInPushes()
{
    QFETCH(bool, syncOn);
    DataToolsFixture f;
    f.signIn(syncOn);
    f.addAccounts();
    // The first feed request is answered with 500, and only that one. The import must neither fail
    // nor take the account back because of it.
    f.service.fail("POST", "notifications/log-event/", FakeAccountService::Fault::status_(500), 1);
    QList<OTPImportEntry> entries = OTPImportService::parseCsv(QString::fromUtf8(threeAccounts));
    // Earlier steps may have uploaded already, since the accounts are added while signed in.
    // Taking the count now leaves only the uploads of the import itself in the difference checked
    // below.
    const int uploadsBefore = f.requests("POST", "sync/sync/");

    const _ImportResult result = WAIT_FOR_FLOW(f.tools._importOtpEntries(entries));

    // Of the three entries GitHub and Mail are in the vault already, so Bank alone is stored: 2 +
    // 1 = 3 accounts, and one feed entry, not three.
    QCOMPARE(result.importedCount, 1);   // GitHub and Mail are there already
    QCOMPARE(result.message, u"Imported 1 account, skipped 2 duplicates."_s);
    QCOMPARE(f.accountCount(), 3);   // the failed feed entry keeps the account
    QCOMPARE(f.requests("POST", "notifications/log-event/"), 1);
    QCOMPARE(f.requests("POST", "sync/sync/") - uploadsBefore, syncOn ? 1 : 0);
}

namespace {

// Runs an item's own action, as a click or a key press would.
bool activate(QQuickItem *root, const QString &name)
{
    // False when the item is absent, hidden or disabled, so QVERIFY(activate(...)) also proves
    // that a user could have pressed it. The call merely starts the item's action; a file pick or
    // an import finishes later, which is why the callers wait with the QTRY macros.
    QQuickItem *item = ViewProbe::itemNamed(root, name);
    return item && item->isVisible() && item->isEnabled() && QMetaObject::invokeMethod(item, "activate");
}

QString textOf(QQuickItem *root, const QString &name)
{
    // For an absent item this gives a text such as "<no readyText>", so a failed comparison names
    // the item that was not found instead of showing an empty string.
    QQuickItem *item = ViewProbe::itemNamed(root, name);
    return item ? item->property("text").toString() : u"<no "_s + name + u">"_s;
}

bool shown(QQuickItem *root, const QString &name)
{
    // isVisible takes the parents into account, so an item inside a hidden box counts as hidden.
    // An absent item gives false too, hence !shown() alone does not prove that the item exists.
    QQuickItem *item = ViewProbe::itemNamed(root, name);
    return item && item->isVisible();
}

bool enabled(QQuickItem *root, const QString &name)
{
    // As with visibility, a disabled parent makes the item count as disabled, and an absent item
    // gives false.
    QQuickItem *item = ViewProbe::itemNamed(root, name);
    return item && item->isEnabled();
}

} // namespace

// One dialog is led through all its states in turn, so each step starts from what the previous
// file left behind. The order of the picks matters: a cancelled picker can only keep a file that
// was chosen before.
void TestDataTools::importDialogViewDrawsItsTexts()
{
    // The real ImportAccountsDialog.qml drawn from the dialog's form as the
    // settings screen makes it: its texts, width and buttons through each state.
    DataToolsFixture f;
    f.addAccounts();
    f.runImportDialog([&](ImportAccountsForm *form) {
        // The probe is declared before the dialog and so outlives it; the window and the engine
        // that draw the item are gone only after the item itself.
        ViewProbe probe(f.theme);
        std::unique_ptr<QQuickItem> dialog = probe.openFormDialog(u"screens/settings/ImportAccountsDialog.qml"_s, form);
        QVERIFY(dialog);
        probe.view.resize(480, 700);   // a narrow window: the reason wraps
        probe.view.show();
        // Focus and layout are settled only once the window is really on screen, so the checks
        // below wait for that.
        QVERIFY(QTest::qWaitForWindowExposed(&probe.view));
        QQuickItem *root = dialog.get();
        QCOMPARE(root->objectName(), u"importAccountsDialog"_s);
        QCOMPARE(root->property("preferredWidth").toReal(), 420.0);
        QCOMPARE(root->property("title").toString(), u"Import Accounts"_s);
        QCOMPARE(textOf(root, u"importText"_s),
                 u"Scan Google Authenticator transfer QR codes, or choose a CSV export with columns such as "
                 "Service, Account, Secret."_s);
        QCOMPARE(textOf(root, u"chooseFileButton"_s), u"Choose CSV File"_s);
        QCOMPARE(textOf(root, u"cancelButton"_s), u"Cancel"_s);
        QCOMPARE(textOf(root, u"importButton"_s), u"Import"_s);
        QVERIFY(!enabled(root, u"importButton"_s));
        QVERIFY(!shown(root, u"chosenFileBox"_s));
        QVERIFY(!shown(root, u"importError"_s));
        QVERIFY(ViewProbe::itemNamed(root, u"chooseFileButton"_s)->hasFocus());   // the first control

        // A CSV file: its name in bold, the count, Change, Import on.
        queuePick(f, u"export.csv"_s);
        QVERIFY(activate(root, u"chooseFileButton"_s));
        // The click returns before the file has been read. QTRY_VERIFY keeps handling events until
        // the box appears, and only then are the other texts compared.
        QTRY_VERIFY(shown(root, u"chosenFileBox"_s));
        QCOMPARE(f.files.requests.last().acceptLabel, u"Import CSV"_s);
        QVERIFY(f.files.requests.last().nameFilters.isEmpty());
        QCOMPARE(textOf(root, u"chosenFileName"_s), u"export.csv"_s);
        QCOMPARE(ViewProbe::itemNamed(root, u"chosenFileName"_s)->property("font").value<QFont>().bold(), true);
        QCOMPARE(textOf(root, u"readyText"_s), u"3 accounts ready to import"_s);
        QCOMPARE(textOf(root, u"chooseFileButton"_s), u"Change CSV File"_s);
        QVERIFY(enabled(root, u"importButton"_s));
        QVERIFY(!shown(root, u"importError"_s));

        // Cancelled picker: all stays.
        queuePick(f, QString());
        QVERIFY(activate(root, u"chooseFileButton"_s));
        // A cancelled pick changes nothing on screen, so there is no text to wait for. The test
        // waits for the second picker request and then for the picking state to end; without that
        // the checks below could pass before the picker had answered.
        QTRY_COMPARE(f.files.requests.size(), 2);
        QTRY_VERIFY(!form->picking());
        QCOMPARE(textOf(root, u"readyText"_s), u"3 accounts ready to import"_s);
        QVERIFY(enabled(root, u"importButton"_s));

        // One account: "account" without the "s".
        queuePick(f, u"one.csv"_s);
        QVERIFY(activate(root, u"chooseFileButton"_s));
        // The file box is visible already from the previous file, so waiting for it would prove
        // nothing; the changed text is what shows that the new file was read.
        QTRY_COMPARE(textOf(root, u"readyText"_s), u"1 account ready to import"_s);

        // Not a .csv name: the earlier file and its entries go, the line in red.
        queuePick(f, u"notes.txt"_s);
        QVERIFY(activate(root, u"chooseFileButton"_s));
        QTRY_VERIFY(shown(root, u"importError"_s));
        QCOMPARE(textOf(root, u"importError"_s), u"Choose a .csv file."_s);
        QVERIFY(!shown(root, u"chosenFileBox"_s));
        QCOMPARE(textOf(root, u"chooseFileButton"_s), u"Choose CSV File"_s);
        QVERIFY(!enabled(root, u"importButton"_s));

        // A CSV file without a usable row.
        queuePick(f, u"prose.csv"_s);
        QVERIFY(activate(root, u"chooseFileButton"_s));
        QTRY_COMPARE(textOf(root, u"importError"_s), u"No valid TOTP accounts were found in this CSV file."_s);
        // The box stays for a file that was read but holds no account, in contrast to the refused
        // name above and the unreadable file below.
        QVERIFY(shown(root, u"chosenFileBox"_s));
        QCOMPARE(textOf(root, u"readyText"_s), u"0 accounts ready to import"_s);
        QVERIFY(!enabled(root, u"importButton"_s));

        // A file that cannot be read.
        queuePick(f, u"missing.csv"_s);
        QVERIFY(activate(root, u"chooseFileButton"_s));
        QTRY_COMPARE(textOf(root, u"importError"_s), u"Could not read that CSV file."_s);
        QVERIFY(!shown(root, u"chosenFileBox"_s));
        QVERIFY(!enabled(root, u"importButton"_s));

        // Cancel closes it without an answer.
        QSignalSpy finished(root, SIGNAL(finished(QVariant)));
        // Cancel has to report at once, as the next line compares without waiting. The signal's
        // null value is what tells it apart from a finished import, which sends true.
        QVERIFY(activate(root, u"cancelButton"_s));
        QCOMPARE(finished.size(), 1);
        QVERIFY(finished.first().first().isNull());
    });
    // The dialog read several valid files, but without Import nothing of them may reach the vault.
    QCOMPARE(f.accountCount(), 2);
    QVERIFY(f.messenger.shown.isEmpty());
}

void TestDataTools::importDialogViewImportsDuplicatesToNothing()
{
    // Through the real view: a file holding only accounts the vault has keeps
    // Import on; Import stores nothing, closes the dialog and says so in orange.
    // Then a file with a new account and a repeat of it is stored and said in green.
    DataToolsFixture f;
    f.addAccounts();
    // Each call builds a new form, view and dialog, while the fixture stays the same. The second
    // import therefore meets the vault and the messages the first one left.
    const auto importThroughTheView = [&f](const QByteArray &csv) {
        f.runImportDialog([&](ImportAccountsForm *form) {
            ViewProbe probe(f.theme);
            std::unique_ptr<QQuickItem> dialog =
                probe.openFormDialog(u"screens/settings/ImportAccountsDialog.qml"_s, form);
            QVERIFY(dialog);
            QSignalSpy finished(dialog.get(), SIGNAL(finished(QVariant)));
            f.files.answers.enqueue(f.writeFile(u"export.csv"_s, csv));
            QVERIFY(activate(dialog.get(), u"chooseFileButton"_s));
            QTRY_VERIFY(shown(dialog.get(), u"chosenFileBox"_s));
            // The button must be on even though the first file holds nothing new; the user learns
            // that from the message, not from a dead button.
            QVERIFY(enabled(dialog.get(), u"importButton"_s));
            QVERIFY(activate(dialog.get(), u"importButton"_s));
            QTRY_COMPARE(finished.size(), 1);
            // The dialog answers true for an import that stored nothing as well: the import ran to
            // its end, which is what closes the dialog.
            QCOMPARE(finished.first().first().toBool(), true);
            QVERIFY(!form->isOpen());
        });
    };

    // The second row differs from the stored Mail account in the letter case of service and label
    // and in its secret, and still has to count as a duplicate.
    importThroughTheView("Service,Account,Secret\nGitHub,me@example.com,JBFHX9CSUMMI2IFV\n"
                         "mail,ME@EXAMPLE.COM,JBSWY3DPEHPK3PXQ\n");
    QCOMPARE(f.accountCount(), 2);
    QCOMPARE(f.messenger.shown.size(), 1);
    QCOMPARE(f.messenger.lastText(), u"No new accounts imported."_s);
    QCOMPARE(f.messenger.shown.last().kind, Message::Kind::Warning);

    // Two rows with the same service and label but different secrets: the first is stored, the
    // second skipped, which makes 2 + 1 = 3 accounts.
    importThroughTheView("Service,Account,Secret\nChat,bob,JBJUE0MAAVFE5YGK\nChat,bob,JBPXU0ITOOLX9EUX\n");
    QCOMPARE(f.accountCount(), 3);
    QCOMPARE(f.messenger.lastText(), u"Imported 1 account, skipped 1 duplicate."_s);
    QCOMPARE(f.messenger.shown.last().kind, Message::Kind::Success);
}

// The vault is empty in these rows, so all usable entries are new and the count of duplicates
// stays 0. readyText doubles as the sign of a preview: fromAppDialogStates expects one exactly
// where this column is not empty.
void TestDataTools::fromAppDialogStates_data()
{
    // The "Import from another app" dialog reads any export by its content (see queuePick).
    QTest::addColumn<QStringList>("picks");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("readyText");
    QTest::addColumn<QString>("chooseText");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("canImport");

    const QString choose = u"Choose File"_s;
    const QString change = u"Change File"_s;
    QTest::newRow("nothing chosen") << QStringList{u""_s} << QString() << QString() << choose << QString() << false;
    QTest::newRow("upper-case extension")
        << QStringList{u"export.CSV"_s} << u"export.CSV"_s << u"3 new, 0 duplicates, 0 refused"_s << change << QString() << true;
    QTest::newRow("one account") << QStringList{u"one.csv"_s} << u"one.csv"_s << u"1 new, 0 duplicates, 0 refused"_s << change << QString()
                                 << true;
    QTest::newRow("cancel keeps the earlier file")
        << QStringList{u"export.csv"_s, u""_s} << u"export.csv"_s << u"3 new, 0 duplicates, 0 refused"_s << change << QString() << true;
    // The same file that the CSV dialog refuses for its name. Here it is recognised by its rows,
    // and its ending plays no part.
    QTest::newRow("read by content, not by name")
        << QStringList{u"notes.txt"_s} << u"notes.txt"_s << u"3 new, 0 duplicates, 0 refused"_s << change << QString() << true;
    // A file that is no export clears the earlier preview along with its name. The CSV dialog
    // differs there: it keeps the name of a .csv file in which it found no account.
    QTest::newRow("not an export after a CSV file")
        << QStringList{u"export.csv"_s, u"prose.txt"_s} << QString() << QString() << choose
        << u"This file is not an export this app can read."_s << false;
    QTest::newRow("unreadable after a CSV file")
        << QStringList{u"one.csv"_s, u"missing.csv"_s} << QString() << QString() << choose
        << u"Could not read that file."_s << false;
}

// Shares pickAndCheck with the CSV dialog's test, so both forms need the same picking methods and
// texts. What only this form has, the preview and the password step, is checked after it.
void TestDataTools::fromAppDialogStates()
{
    QFETCH(QStringList, picks);
    QFETCH(QString, fileName);
    QFETCH(QString, readyText);
    QFETCH(QString, chooseText);
    QFETCH(QString, error);
    QFETCH(bool, canImport);
    DataToolsFixture f;
    f.runFromAppDialog([&](ImportFromAppForm *form) {
        QCOMPARE(form->title(), u"Import from another app"_s);
        QCOMPARE(form->chooseText(), u"Choose File"_s);
        QVERIFY(!form->canImport());
        pickAndCheck(f, form, picks, {fileName, readyText, chooseText, error});
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(form->canImport(), canImport);
        QCOMPARE(form->hasPreview(), !readyText.isEmpty());
        // A plain file must not ask for a password; encryptedFileAsksForItsPassword covers the
        // file that does.
        QVERIFY(!form->needsPassword());
        QVERIFY(form->canChoose());
        QVERIFY(form->isOpen());
    });

    QCOMPARE(f.dialogs.requests.last().kind, Ui::DialogKind::ImportFromApp);
    QCOMPARE(f.files.requests.size(), picks.size());
    QCOMPARE(f.files.requests.first().title, u"Import File"_s);
    QVERIFY(!f.files.requests.first().save);
    QVERIFY(f.files.requests.first().nameFilters.isEmpty());
    QVERIFY(f.messenger.shown.isEmpty());
}

void TestDataTools::fromAppDialogView()
{
    // The real ImportFromAppDialog.qml: its own title, the preview of each entry,
    // "Import N" for the new ones only; the shared parts drawn as in the CSV dialog.
    const QByteArray links = "otpauth://totp/GitHub:me%40example.com?secret=JBFHX9CSUMMI2IFV&issuer=GitHub\n"
                             "otpauth://totp/Chat:bob?secret=JBJUE0MAAVFE5YGK&issuer=Chat\n";
    DataToolsFixture f;
    f.addAccounts();
    f.runFromAppDialog([&](ImportFromAppForm *form) {
        ViewProbe probe(f.theme);
        std::unique_ptr<QQuickItem> dialog = probe.openFormDialog(u"screens/settings/ImportFromAppDialog.qml"_s, form);
        QVERIFY(dialog);
        QQuickItem *root = dialog.get();
        QCOMPARE(root->objectName(), u"importFromAppDialog"_s);
        QCOMPARE(root->property("title").toString(), u"Import from another app"_s);
        QCOMPARE(textOf(root, u"chooseFileButton"_s), u"Choose File"_s);
        QVERIFY(!shown(root, u"passwordBox"_s));
        QVERIFY(!enabled(root, u"importButton"_s));

        f.files.answers.enqueue(f.writeFile(u"links.txt"_s, links));
        QVERIFY(activate(root, u"chooseFileButton"_s));
        QTRY_VERIFY(shown(root, u"importPreviewList"_s));
        QCOMPARE(textOf(root, u"chosenFileName"_s), u"links.txt"_s);
        // GitHub is in the vault from addAccounts and its label, written me%40example.com in the
        // link, decodes to the stored one, so it is the duplicate and Chat is new.
        QCOMPARE(textOf(root, u"readyText"_s), u"1 new, 1 duplicate, 0 refused"_s);
        // The list shows both entries, the duplicate too, while the button counts only what will
        // be stored: "Import 1".
        QCOMPARE(ViewProbe::itemNamed(root, u"importPreviewList"_s)->property("count").toInt(), 2);
        QCOMPARE(textOf(root, u"importButton"_s), u"Import 1"_s);
        QVERIFY(activate(root, u"importButton"_s));
        QTRY_VERIFY(!form->isOpen());
    });
    QCOMPARE(f.accountCount(), 3);
    QCOMPARE(f.messenger.lastText(), u"Imported 1 account, skipped 1 duplicate."_s);
    QCOMPARE(f.messenger.shown.last().kind, Message::Kind::Success);
}

namespace {

// Where the accounts are when Clear All Data opens.
enum class CloudState {
    Offline,          // never signed in: no cloud copy at all
    Synced,           // signed in, every account uploaded
    PartlyUploaded,   // signed in, one account added after the last upload
    CopyUnreadable,   // signed in and uploaded, but the service fails to answer now
};

// The order makes the state: sign in, add two accounts, upload them, and only then add Bank or
// break the service. A failed check leaves only this helper, with the test already marked as
// failed.
void prepareCloud(DataToolsFixture &f, CloudState state)
{
    if (state != CloudState::Offline)
        f.signIn();
    f.addAccounts();
    if (state == CloudState::Offline)
        return;
    QVERIFY(WAIT_FOR_FLOW(f.cloud->vault.syncAccounts()));
    if (state == CloudState::PartlyUploaded) {
        // Bank is added after the upload and no sync follows, so the cloud copy holds two of the
        // three accounts and could not bring them all back.
        const AddAccountResult added =
            f.fx.core->accounts().addAccount({u"Bank"_s, u"me@example.com"_s, u"Bank"_s, u"JBSWY3DPEHPK3PXR"_s, {}});
        QCOMPARE(added.status, AddAccountResult::Status::Added);
    }
    // Set last, so that the sync above still gets its answers. From here on the tools cannot read
    // the cloud copy, and must then promise nothing about restoring.
    if (state == CloudState::CopyUnreadable)
        f.service.fail("GET", "sync/get-data/", FakeAccountService::Fault::status_(500));
}

// clearLocal expects this line only when the cloud copy holds all accounts on the device, and the
// next one in all other cases.
const QString restoreLine = u"Other devices keep their copies. You can re-sync from cloud later."_s;
const QString noRestoreLine =
    u"There is no cloud copy to restore them from, so this cannot be undone. Export first to keep a backup."_s;

} // namespace

void TestDataTools::fromAppPreviewRowsAsDrawn_data()
{
    // One entry of a link list, as the preview draws it: the kind on its badge (none
    // when the file names no kind) and the whole outcome line inside its row.
    QTest::addColumn<QByteArray>("link");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<QString>("outcome");

    QTest::newRow("new") << QByteArray("otpauth://totp/Chat:bob?secret=JBJUE0MAAVFE5YGK&issuer=Chat") << u"TOTP"_s
                         << u"New"_s;
    // The link has three slashes, so the place where the kind belongs is empty and there is
    // nothing to put on the badge. Only the start of the outcome is given here, because the test
    // compares with startsWith.
    QTest::newRow("refused, no kind") << QByteArray("otpauth:///Shop:bob?secret=JBJUE0MAAVFE5YGK&issuer=Shop") << u""_s
                                      << u"Refused: "_s;
    // The reason is long enough to wrap in the narrow window, which is what the layout checks in
    // the test need.
    QTest::newRow("refused, long reason, no label")
        << QByteArray("otpauth://hotp/Bank?secret=JBPXU0ITOOLX9EUX&issuer=Bank&counter=-1") << u"HOTP"_s
        << u"Refused: Bad link: The counter must be a whole number, 0 or more."_s;
    // An unsupported kind appears on the badge as the link spells it, in lower case, unlike the
    // known kinds TOTP and HOTP.
    QTest::newRow("refused, kind not made here")
        << QByteArray("otpauth://motp/Old:bob?secret=JBBSN9SEQPTM1YSS&issuer=Old") << u"motp"_s
        << u"Refused: Bad link: Unsupported code type: motp."_s;
}

// Draws the real dialog with a single entry and measures its row, to catch an outcome text that
// spills out of the row or is cut off when it wraps.
void TestDataTools::fromAppPreviewRowsAsDrawn()
{
    QFETCH(QByteArray, link);
    QFETCH(QString, badge);
    QFETCH(QString, outcome);

    DataToolsFixture f;
    f.runFromAppDialog([&](ImportFromAppForm *form) {
        ViewProbe probe(f.theme);
        std::unique_ptr<QQuickItem> dialog = probe.openFormDialog(u"screens/settings/ImportFromAppDialog.qml"_s, form);
        QVERIFY(dialog);
        probe.view.resize(480, 700);   // a narrow window: the reason wraps
        probe.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&probe.view));
        f.files.answers.enqueue(f.writeFile(u"links.txt"_s, link + '\n'));
        QVERIFY(activate(dialog.get(), u"chooseFileButton"_s));
        QTRY_VERIFY(shown(dialog.get(), u"importPreviewList"_s));
        QQuickItem *row = nullptr;
        // The list creates its rows only after it becomes visible, so the lookup is repeated until
        // one is found. The assignment stands inside the macro on purpose: each attempt stores its
        // result in the variable used below.
        QTRY_VERIFY((row = ViewProbe::itemNamed(dialog.get(), u"previewRow"_s)));

        QQuickItem *type = ViewProbe::itemNamed(row, u"previewType"_s);
        QVERIFY(type);
        QCOMPARE(type->isVisible(), !badge.isEmpty());
        if (!badge.isEmpty())
            QCOMPARE(type->childItems().value(0)->property("text").toString(), badge);

        QQuickItem *line = ViewProbe::itemNamed(row, u"previewOutcome"_s);
        QVERIFY(line);
        QVERIFY2(line->property("text").toString().startsWith(outcome), qPrintable(line->property("text").toString()));
        // Brings the text's own rectangle into the row's coordinates, so that margins and nesting
        // in between are counted. In a row 40 high, for example, a text from 24 to 52 would fail
        // because 52 is more than 40.
        const QRectF drawn = line->mapRectToItem(row, QRectF(0, 0, line->width(), line->height()));
        QVERIFY2(drawn.top() >= 0 && drawn.bottom() <= row->height(),
                 qPrintable(u"%1..%2 in a row of %3"_s.arg(drawn.top()).arg(drawn.bottom()).arg(row->height())));
        // implicitHeight is what the wrapped text needs. A smaller real height would mean cut-off
        // lines even though the text lies within the row.
        QCOMPARE(line->height(), line->property("implicitHeight").toReal());
    });
}

// "restorable" describes the cloud copy, not the outcome, so it is true in the cancelled row as
// well: the wording is chosen before the user answers. A row with one answer ends at the choice,
// and no confirmation may follow.
void TestDataTools::clearLocal_data()
{
    QTest::addColumn<int>("state");              // CloudState
    QTest::addColumn<QVariantList>("answers");   // choice, then the confirmation
    QTest::addColumn<bool>("cleared");
    QTest::addColumn<bool>("restorable");        // the cloud copy brings every account back

    QTest::newRow("offline, confirmed") << int(CloudState::Offline) << QVariantList{u"local"_s, true} << true << false;
    QTest::newRow("offline, confirmation cancelled")
        << int(CloudState::Offline) << QVariantList{u"local"_s, false} << false << false;
    QTest::newRow("offline, choice cancelled") << int(CloudState::Offline) << QVariantList{u"cancel"_s} << false
                                               << false;
    // An invalid answer is a dialog closed without pressing anything. It has to have the same
    // effect as the explicit "cancel" of the row above: nothing is deleted.
    QTest::newRow("offline, choice dismissed") << int(CloudState::Offline) << QVariantList{QVariant()} << false
                                               << false;
    QTest::newRow("all in the cloud, confirmed")
        << int(CloudState::Synced) << QVariantList{u"local"_s, true} << true << true;
    QTest::newRow("all in the cloud, confirmation cancelled")
        << int(CloudState::Synced) << QVariantList{u"local"_s, false} << false << true;
    // Two of three accounts are in the cloud. One that could not come back is enough for the
    // stronger warning.
    QTest::newRow("one never uploaded, confirmed")
        << int(CloudState::PartlyUploaded) << QVariantList{u"local"_s, true} << true << false;
    QTest::newRow("cloud copy not answering, confirmed")
        << int(CloudState::CopyUnreadable) << QVariantList{u"local"_s, true} << true << false;
}

// Follows "This device only" from the choice through the confirmation to the emptied vault. Both
// dialogs and the closing message have to tell the same story about the cloud copy, so all of them
// are derived from the one "restorable" value.
void TestDataTools::clearLocal()
{
    QFETCH(int, state);
    QFETCH(QVariantList, answers);
    QFETCH(bool, cleared);
    QFETCH(bool, restorable);
    DataToolsFixture f;
    prepareCloud(f, CloudState(state));
    // Two accounts, or three where Bank was added after the upload; taken now so that the later
    // checks fit all states.
    const qsizetype before = f.accountCount();
    for (const QVariant &answer : answers)
        f.dialogs.answers.enqueue(answer);

    WAIT_FOR_FLOW(f.tools._clearAllData());

    const QVariantMap choice = f.dialogs.requests.first().args;
    QCOMPARE(f.dialogs.requests.first().kind, Ui::DialogKind::DeleteChoice);
    QCOMPARE(choice.value(u"title"_s).toString(), u"Clear All Data"_s);
    QCOMPARE(choice.value(u"text"_s).toString(), u"This will permanently delete ALL your OTP accounts."_s);
    QCOMPARE(choice.value(u"localTitle"_s).toString(), u"This device only"_s);
    QCOMPARE(choice.value(u"localLine"_s).toString(), restorable ? restoreLine : noRestoreLine);
    // The offer to export first appears only where the clear could not be undone.
    QCOMPARE(choice.value(u"exportLabel"_s).toString(), restorable ? QString() : u"Export first"_s);
    QCOMPARE(choice.value(u"everywhereTitle"_s).toString(), u"Everywhere (all devices + cloud)"_s);
    QCOMPARE(choice.value(u"everywhereResult"_s).toString(), u"everywhere"_s);
    // Two queued answers mean that the confirmation was opened, so the second request exists only
    // in those rows.
    if (answers.size() > 1) {
        const QVariantMap confirm = f.dialogs.requests.at(1).args;
        QCOMPARE(confirm.value(u"title"_s).toString(),
                 restorable ? u"Delete local copy?"_s : u"Delete all accounts for good?"_s);
        QCOMPARE(confirm.value(u"text"_s).toString(),
                 restorable ? u"All accounts will be removed from this device. You can re-sync from cloud later."_s
                            : u"All accounts will be removed from this device. There is no cloud copy to restore "
                              u"them from, so this cannot be undone."_s);
        QCOMPARE(confirm.value(u"confirmLabel"_s).toString(), u"Delete Local"_s);
        QCOMPARE(confirm.value(u"confirmTone"_s).toString(), restorable ? u"warning"_s : u"danger"_s);
    }
    QCOMPARE(f.accountCount(), cleared ? 0 : before);
    // The settings screen is left once after a clear and stays open when the user backed out.
    QCOMPARE(f.navigator.pops, cleared ? 1 : 0);
    if (cleared) {
        QCOMPARE(f.messenger.shown.size(), 1);
        QCOMPARE(f.messenger.shown.first().kind, Message::Kind::Warning);
        QCOMPARE(f.messenger.lastText(), restorable ? u"All accounts removed from this device. Sync to restore."_s
                                                    : u"All accounts deleted from this device."_s);
    } else {
        QVERIFY(f.messenger.shown.isEmpty());
    }
    if (restorable && cleared) {
        // The promise holds: the next sync brings every account back.
        QVERIFY(WAIT_FOR_FLOW(f.cloud->vault.syncAccounts()));
        // The accounts are read back from the fake service, so this compares the text shown to the
        // user with what a sync really does.
        QCOMPARE(f.accountCount(), before);
    }
}

// The responder plays the user through five dialogs in a row: it exports at the first choice and
// deletes at the second. The deletion must not start by itself after the export.
void TestDataTools::clearLocalExportsFirst()
{
    // Export first writes the backup behind the app PIN, then the choice comes back.
    DataToolsFixture f;
    f.addAccounts();
    const QString path = f.folder.filePath(u"corvantix-links.txt"_s);
    f.files.answers.enqueue(path);
    // The export asks for the app PIN, so one has to be set for the PIN dialog to accept the 2468
    // typed below.
    QVERIFY(f.biometric.setAppPin(u"2468"_s));
    int choices = 0;
    f.dialogs.responder = [&](const ScriptedDialogHost::Request &request) -> QVariant {
        if (request.kind == Ui::DialogKind::DeleteChoice) {
            // The same choice dialog opens twice, and the count tells the two apart. Without it
            // the responder would choose the export again each time the choice came back.
            if (++choices == 1)
                return u"export"_s;
            f.dialogs.answers.enqueue(true);   // the confirmation after the second choice
            return u"local"_s;
        }
        QObject *form = request.args.value(u"form"_s).value<QObject *>();
        // submit answers whether the PIN was right; that result closes the PIN dialog and decides
        // whether the export goes on.
        if (auto *enter = qobject_cast<EnterPinForm *>(form))
            return enter->submit(u"2468"_s) ? QVariant(true) : QVariant(false);
        if (auto *exporting = qobject_cast<ExportAccountsForm *>(form)) {
            exporting->setFormatIndex(int(ExportAccountsForm::Format::LinkList));
            // A link list is not encrypted, so it needs no password and both fields stay empty.
            WAIT_FOR_FLOW(exporting->submitFlow(QString(), QString()));
            return exporting->isOpen() ? QVariant() : QVariant(true);
        }
        return {};
    };

    WAIT_FOR_FLOW(f.tools._clearAllData());

    QList<Ui::DialogKind> kinds;
    for (const ScriptedDialogHost::Request &request : std::as_const(f.dialogs.requests))
        kinds.append(request.kind);
    // The whole order is compared: PIN, export, then the choice again and its confirmation. An
    // export that went straight on to deleting would miss the second choice here.
    QCOMPARE(kinds, QList<Ui::DialogKind>({Ui::DialogKind::DeleteChoice, Ui::DialogKind::EnterPin,
                                           Ui::DialogKind::ExportAccounts, Ui::DialogKind::DeleteChoice,
                                           Ui::DialogKind::Confirm}));
    QCOMPARE(f.messageTexts(), QStringList({u"Exported 2 accounts."_s, u"All accounts deleted from this device."_s}));
    QCOMPARE(f.accountCount(), 0);
    // The backup holds what the clear took away.
    const TransferFile file = TransferImport::readFile(path);
    // Read after the vault was emptied, so the two accounts can only come from the file.
    QCOMPARE(file.entries.size(), 2);
}

void TestDataTools::clearLeavesNoSecret_data()
{
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("confirmed") << true;
    QTest::newRow("confirmation cancelled") << false;
}

// After a confirmed clear a copy of the data folder holds none of the secrets:
// not the vault box's old frames, not an older box with the same records, not the
// copy kept of the vault box when it was found damaged. Until the user confirms,
// everything stays; the damaged copy of a box that holds no accounts always does.
void TestDataTools::clearLeavesNoSecret()
{
    QFETCH(bool, confirmed);
    DataToolsFixture f;
    f.addAccounts();
    RecordStore &store = f.fx.core->recordStore();
    VaultRepository &vault = f.fx.core->vault();
    const QList<OTPAccount> accounts = vault.accountsNewestFirst();
    // Builds a second box with the record type of the vault, under a name other than the vault's
    // own, so that the clear has to look beyond the box in use.
    TypedBox<OTPAccount> older = store.openTypedBox<OTPAccount>(u"otp_accounts"_s, VaultRepository::otpAccountTypeId);
    older.put(accounts.first().id, accounts.first());
    const QString folder = f.fx.supportDir();
    // Box files carry the box name in lower case, so the name has to be lowered to find the file
    // on disk.
    const QString vaultFile = vault.vaultBoxName().toLower() + u".box"_s;
    // Both copies get the same ending and differ only in the box they come from. The clear has to
    // remove the copy of the vault box and leave the one of the settings box.
    const QString damagedCopy = vaultFile + u".damaged-20240101-000000-000"_s;
    const QString otherCopy = u"settings.box.damaged-20240101-000000-000"_s;
    QVERIFY(QFile::copy(QDir(folder).filePath(vaultFile), QDir(folder).filePath(damagedCopy)));
    QVERIFY(QFile::copy(QDir(folder).filePath(u"settings.box"_s), QDir(folder).filePath(otherCopy)));
    // The vault stores secrets sealed, so the files are searched for the sealed text; the plain
    // one would not be found even before the clear.
    const QByteArray sealed = accounts.first().secret.toUtf8();
    // The starting point: the sealed secret is in exactly these three files. Without this check
    // the empty list expected after the clear would prove nothing.
    QCOMPARE(filesHolding(folder, sealed), (QStringList{u"otp_accounts.box"_s, vaultFile, damagedCopy}));

    f.dialogs.answers.enqueue(u"local"_s);
    f.dialogs.answers.enqueue(confirmed);
    WAIT_FOR_FLOW(f.tools._clearAllData());

    // When the confirmation is cancelled the same three files must still hold it, so no file may
    // be cleaned before the user has agreed.
    QCOMPARE(filesHolding(folder, sealed),
             confirmed ? QStringList() : (QStringList{u"otp_accounts.box"_s, vaultFile, damagedCopy}));
    // Holds in both rows: the plain secret must not be in a file of the data folder whether the
    // clear took place or not.
    QCOMPARE(filesHolding(folder, "JBFHX9CSUMMI2IFV"), QStringList());
    QVERIFY(QFile::exists(QDir(folder).filePath(otherCopy)));
    QCOMPARE(QFile::exists(QDir(folder).filePath(damagedCopy)), !confirmed);
}

void TestDataTools::clearAllDataChoiceAsDrawn()
{
    DataToolsFixture f;
    // The choice is dismissed at once. The flow runs only to obtain the arguments the tools give
    // the dialog, and the real dialog is then drawn from those.
    f.dialogs.answers.enqueue(QVariant());
    WAIT_FOR_FLOW(f.tools._clearAllData());

    ViewProbe v(f.theme);
    const std::unique_ptr<QQuickItem> dialog =
        v.openDialog(u"screens/home/DeleteChoiceDialog.qml"_s, f.dialogs.requests.first().args);
    QVERIFY(dialog);
    v.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&v.view));
    // Logs the name that was not found, so the output tells which part of the dialog a failing
    // line was looking for.
    const auto part = [&dialog](const QString &name) {
        QQuickItem *item = ViewProbe::itemNamed(dialog.get(), name);
        if (!item)
            qWarning("no %s", qPrintable(name));
        return item;
    };
    QCOMPARE(part(u"dialogCard"_s)->property("radius").toReal(), 20.0);
    // A red warning icon beside the title.
    QQuickItem *mark = part(u"dialogTitleIcon"_s);
    QVERIFY(mark->isVisible());
    QCOMPARE(mark->property("name").toString(), u"warning"_s);
    // Compared with the theme's own danger colour and not with a fixed value, so a new palette
    // does not break the test.
    QCOMPARE(mark->property("color").value<QColor>(), v.theme.property("danger").value<QColor>());
    QCOMPARE(part(u"deleteLocalTileIcon"_s)->property("name").toString(), u"phone"_s);
    QCOMPARE(part(u"deleteEverywhereTileIcon"_s)->property("name").toString(), u"cloud-off"_s);
    QVERIFY(part(u"deleteLocalTileChevron"_s)->isVisible());
    QVERIFY(part(u"deleteEverywhereTileChevron"_s)->isVisible());
}

// "messages" lists all bars in order and "verifyRequests" the codes that reached the service.
// Texts the form turns down itself show a message but send nothing.
void TestDataTools::clearEverywhere_data()
{
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QString>("failingPath");   // answered 500 by the service
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("verifyRequests");
    QTest::addColumn<bool>("deleted");

    const QString enterCode = u"Enter the 6-digit code"_s;
    const QString invalid = u"Invalid code \u2013 deletion cancelled"_s;
    // 48291 has five digits and is stopped in the form. The second text has blanks around it, is
    // trimmed to 482913 and accepted, so the service sees one verification and not two.
    QTest::newRow("5 digits stay, then trimmed 6 digits delete")
        << QStringList{u"48291"_s, u"  "_s + code + u" "_s} << QString()
        << QStringList{enterCode, u"All accounts deleted everywhere"_s} << 1 << true;
    QTest::newRow("wrong code") << QStringList{u"111111"_s} << QString() << QStringList{invalid} << 1 << false;
    QTest::newRow("cancelled") << QStringList{} << QString() << QStringList{invalid} << 0 << false;
    QTest::newRow("short code, then cancelled")
        << QStringList{u"1234"_s} << QString() << QStringList{enterCode, invalid} << 0 << false;
    // Nothing is typed because the code dialog must not open when no code was sent; the only
    // message is the one about sending.
    QTest::newRow("code not sent")
        << QStringList{} << u"send-delete-otp/"_s
        << QStringList{u"Failed to send verification code. Check your connection."_s} << 0 << false;
    // The code is right, so it is verified once, and then the deletion itself is answered with
    // 500. The accounts on this device have to survive that.
    QTest::newRow("server refuses the deletion")
        << QStringList{code} << u"sync/delete-all-accounts/"_s
        << QStringList{u"Failed to delete from cloud \u2013 try again"_s} << 1 << false;
}

// Runs "Everywhere" while signed in. The vault on the device is emptied only after the service has
// accepted the deletion, so in all failing rows both accounts are still there.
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
    // The choice takes the queued answer and the code dialog this responder, so both have to be
    // set before the flow starts.
    f.typeCodes(typed);

    WAIT_FOR_FLOW(f.tools._clearAllData());

    QCOMPARE(f.messageTexts(), messages);
    QCOMPARE(f.requests("POST", "send-delete-otp/"), 1);
    QCOMPARE(f.requests("POST", "verify-delete-otp/"), verifyRequests);
    QCOMPARE(f.accountCount(), deleted ? 0 : 2);
    QCOMPARE(f.navigator.pops, deleted ? 1 : 0);
    // Without a sent code there is no code dialog to compare, so that row is left out.
    if (failingPath != u"send-delete-otp/"_s) {
        const ScriptedDialogHost::Request &dialog = f.dialogs.requests.last();
        QCOMPARE(dialog.kind, Ui::DialogKind::DeleteAllCode);
        QCOMPARE(f.codeDialogTexts, QStringList({u"Confirm Deletion"_s, u"Delete Everything"_s}));
    }
    // Each failure is the plain red bar; the deletion itself floats, red.
    for (qsizetype i = 0; i < f.messenger.shown.size() - (deleted ? 1 : 0); ++i)
        QCOMPARE(plainBarProblem(f.theme, f.messenger.shown.at(i), false), QString());
    if (deleted)
        QCOMPARE(drawnBarProblem(f.theme, f.messenger.shown.last(), "dangerFill", false), QString());
    else
        QCOMPARE(f.requests("POST", "sync/delete-all-accounts/"), failingPath == u"sync/delete-all-accounts/"_s ? 1 : 0);
}

void TestDataTools::everywhereWhileSignedOut_data()
{
    QTest::addColumn<bool>("signIn");
    QTest::newRow("got it") << false;
    QTest::newRow("sign in") << true;
}

// Without a session there is no address to send a code to, so the flow stops at a notice. Its
// confirm button opens the login and its cancel button only closes it.
void TestDataTools::everywhereWhileSignedOut()
{
    QFETCH(bool, signIn);
    DataToolsFixture f;
    f.addAccounts();
    f.dialogs.answers.enqueue(u"everywhere"_s);
    f.dialogs.answers.enqueue(signIn);

    WAIT_FOR_FLOW(f.tools._clearAllData());

    const QVariantMap offline = f.dialogs.requests.last().args;
    QCOMPARE(offline.value(u"title"_s).toString(), u"Sign in required"_s);
    QCOMPARE(offline.value(u"cancelLabel"_s).toString(), u"Got it"_s);
    QCOMPARE(offline.value(u"confirmLabel"_s).toString(), u"Sign in"_s);
    QCOMPARE(f.loginsOpened, signIn ? 1 : 0);
    // Even after "Sign in" nothing is sent or deleted: the user has to choose the deletion again
    // once signed in.
    QCOMPARE(f.requests("POST", "send-delete-otp/"), 0);
    QCOMPARE(f.accountCount(), 2);
    QVERIFY(f.messenger.shown.isEmpty());
}

namespace {

// One preview row as "service | label | type | outcome text | outcome".
QStringList rowTexts(const QVariantList &rows)
{
    // One string per row makes a failed comparison show the whole row. The outcome appears twice,
    // as the text the user reads and as the plain key, and an empty field leaves its place empty
    // between the bars.
    QStringList texts;
    for (const QVariant &row : rows) {
        const QVariantMap map = row.toMap();
        texts.append(QStringList{map.value(u"service"_s).toString(), map.value(u"label"_s).toString(),
                                 map.value(u"type"_s).toString(), map.value(u"outcomeText"_s).toString(),
                                 map.value(u"outcome"_s).toString()}
                         .join(u" | "_s));
    }
    return texts;
}

} // namespace

// Puts all outcomes in one file: of five links two are new, one is a duplicate and two are
// refused. A refused link must not stop the others from being imported.
void TestDataTools::previewOfAMixedLinkList()
{
    // GitHub is in the vault already; Shop's secret is not Base32; mOTP is not made here.
    const QByteArray links = "otpauth://totp/GitHub:me%40example.com?secret=JBFHX9CSUMMI2IFV&issuer=GitHub\n"
                             "otpauth://totp/Chat:bob?secret=JBJUE0MAAVFE5YGK&issuer=Chat\n"
                             "otpauth://hotp/Bank:bob?secret=JBPXU0ITOOLX9EUX&issuer=Bank&counter=7\n"
                             "otpauth://totp/Shop:bob?secret=not-base32!&issuer=Shop\n"
                             "otpauth://motp/Old:bob?secret=JBBSN9SEQPTM1YSS&issuer=Old\n";
    DataToolsFixture f;
    f.addAccounts();
    bool closed = false;
    f.runFromAppDialog([&](ImportFromAppForm *form) {
        f.files.answers.enqueue(f.writeFile(u"links.txt"_s, links));
        WAIT_FOR_FLOW(form->chooseFileFlow());
        // The rows keep the order of the file, and me%40example.com is shown decoded.
        QCOMPARE(rowTexts(form->rows()),
                 QStringList({u"GitHub | me@example.com | TOTP | Duplicate | duplicate"_s,
                              u"Chat | bob | TOTP | New | new"_s, u"Bank | bob | HOTP | New | new"_s,
                              u"Shop | bob | TOTP | Refused: Bad link: The secret is not valid Base32. | refused"_s,
                              u"Old | bob | motp | Refused: Bad link: Unsupported code type: motp. | refused"_s}));
        // 2 + 1 + 2 accounts for all five lines, so no link disappears without a trace. The button
        // below counts the two new ones only.
        QCOMPARE(form->readyText(), u"2 new, 1 duplicate, 2 refused"_s);
        QCOMPARE(form->importText(), u"Import 2"_s);
        QVERIFY(form->error().isEmpty());
        QVERIFY(form->canImport());
        WAIT_FOR_FLOW(form->importFlow());
        closed = !form->isOpen();
    });

    QVERIFY(closed);
    QCOMPARE(f.messenger.lastText(), u"Imported 2 accounts, skipped 1 duplicate, 2 refused entries."_s);
    QCOMPARE(f.messenger.shown.last().kind, Message::Kind::Success);
    QStringList services;
    for (const OTPAccount &account : f.fx.core->vault().accountsNewestFirst())
        services.append(account.service);
    // Sorted so that the comparison does not hang on the order in which the vault lists the
    // accounts. Mail is not in the file; it comes from addAccounts and has to be left alone.
    services.sort();
    QCOMPARE(services, QStringList({u"Bank"_s, u"Chat"_s, u"GitHub"_s, u"Mail"_s}));
}

void TestDataTools::aegisImportKeepsTheHotpCounter()
{
    // Slots and params are null, which marks an unencrypted file. The counter of 42 and the 8
    // digits differ from the usual 0 and 6, so values lost on the way and replaced by defaults
    // would show.
    const QByteArray aegis = R"({"version": 1, "header": {"slots": null, "params": null},
        "db": {"version": 3, "entries": [
            {"type": "hotp", "uuid": "0b5c2f8e-1a8d-4c1e-9d3f-5e7a9b1c3d5f", "name": "bob", "issuer": "Bank",
             "note": "", "favorite": false, "icon": null,
             "info": {"secret": "JBPXU0ITOOLX9EUX", "algo": "SHA256", "digits": 8, "counter": 42},
             "groups": []}],
        "groups": []}})";
    DataToolsFixture f;
    f.runFromAppDialog([&](ImportFromAppForm *form) {
        f.files.answers.enqueue(f.writeFile(u"aegis-export.json"_s, aegis));
        WAIT_FOR_FLOW(form->chooseFileFlow());
        QCOMPARE(rowTexts(form->rows()), QStringList{u"Bank | bob | HOTP | New | new"_s});
        WAIT_FOR_FLOW(form->importFlow());
    });

    const QList<OTPAccount> stored = f.fx.core->vault().accountsNewestFirst();
    // The vault was empty, so the one account is the imported one; the check also guards the calls
    // to first() below.
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first().parameters.type, OtpParameters::Type::Hotp);
    QCOMPARE(stored.first().parameters.counter, 42);
    QCOMPARE(stored.first().parameters.digits, 8);
    QCOMPARE(f.messenger.lastText(), u"Imported 1 account."_s);
}

// Leads the form through its password step: a locked file, a wrong password, then the right one.
// The file is picked once only, so the form has to keep it between attempts.
void TestDataTools::encryptedFileAsksForItsPassword()
{
    const QString password = u"correct horse"_s;
    OTPImportEntry chat{u"Chat"_s, u"JBJUE0MAAVFE5YGK"_s, u"Chat"_s, u"bob"_s, {}};
    // Sealed with the app's own export code, with the interactive limits to keep the key
    // derivation short.
    const QByteArray sealed =
        TransferExport::enteEncrypted({chat}, password, EnteCrypt::Limits::interactive());
    DataToolsFixture f;
    f.runFromAppDialog([&](ImportFromAppForm *form) {
        f.files.answers.enqueue(f.writeFile(u"backup.txt"_s, sealed));
        WAIT_FOR_FLOW(form->chooseFileFlow());
        // The name can be shown at once, but the entries are unknown until the file is opened, so
        // there is no preview and no import yet.
        QVERIFY(form->needsPassword());
        QVERIFY(!form->hasPreview());
        QVERIFY(!form->canImport());
        QCOMPARE(form->fileName(), u"backup.txt"_s);
        QCOMPARE(form->passwordLabel(), u"Password"_s);
        QCOMPARE(form->passwordText(), u"This file is encrypted. Enter the password it was exported with."_s);
        QCOMPARE(form->openText(), u"Open"_s);

        // One letter off at the end. The error belongs to the password field, and the general
        // error line stays empty because the file itself is fine.
        WAIT_FOR_FLOW(form->openFileFlow(u"correct horsf"_s));
        QCOMPARE(form->passwordError(), u"Wrong password."_s);
        QVERIFY(form->needsPassword());
        QVERIFY(form->canOpen());
        QVERIFY(form->error().isEmpty());
        QVERIFY(!form->canImport());

        WAIT_FOR_FLOW(form->openFileFlow(password));
        QVERIFY(form->passwordError().isEmpty());
        // The password step goes away once the file is open, and from here on the form behaves as
        // it does for a plain file.
        QVERIFY(!form->needsPassword());
        QCOMPARE(rowTexts(form->rows()), QStringList{u"Chat | bob | TOTP | New | new"_s});
        QCOMPARE(form->readyText(), u"1 new, 0 duplicates, 0 refused"_s);
        QCOMPARE(form->importText(), u"Import 1"_s);
        WAIT_FOR_FLOW(form->importFlow());
    });
    QCOMPARE(f.accountCount(), 1);
    QCOMPARE(f.messenger.lastText(), u"Imported 1 account."_s);
}

namespace {

// Answers the app PIN with `pin` (stored as the PIN beforehand) and runs `script`
// on the export dialog; the dialog closes when the form asks to, or after it.
void answerExport(DataToolsFixture &f, const QString &pin, std::function<void(ExportAccountsForm *form)> script)
{
    // The stored PIN is 2468 in all tests; `pin` is only what gets typed. Passing something else,
    // as exportNeedsTheAppPin does with 1111, plays the wrong PIN.
    QVERIFY(f.biometric.setAppPin(u"2468"_s));
    // Both values are kept inside the responder, as it is called only later, when the test starts
    // the export and this function has returned.
    f.dialogs.responder = [pin, script = std::move(script)](const ScriptedDialogHost::Request &request) -> QVariant {
        QObject *form = request.args.value(u"form"_s).value<QObject *>();
        if (auto *enter = qobject_cast<EnterPinForm *>(form))
            return enter->submit(pin) ? QVariant(true) : QVariant(false);
        // Requests with neither of the two forms are dismissed, so an unexpected dialog cannot be
        // confirmed by accident.
        auto *exporting = qobject_cast<ExportAccountsForm *>(form);
        if (!exporting)
            return {};
        script(exporting);
        return exporting->isOpen() ? QVariant() : QVariant(true);
    };
}

} // namespace

// "format" is the index in the dialog's list, so the rows have to follow the order of the names
// compared in exportReadsBack. "warned" is true for the two formats that are not encrypted.
void TestDataTools::exportReadsBack_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("suggestedName");
    QTest::addColumn<int>("readAs");   // TransferFile::Format
    QTest::addColumn<bool>("warned");

    QTest::newRow("encrypted backup") << 0 << u"corvantix-backup.txt"_s
                                      << int(TransferFile::Format::EnteEncrypted) << false;
    QTest::newRow("Aegis JSON") << 1 << u"corvantix-backup.json"_s << int(TransferFile::Format::AegisPlain) << true;
    QTest::newRow("otpauth links") << 2 << u"corvantix-links.txt"_s << int(TransferFile::Format::LinkList) << true;
}

// Writes the vault in each format and reads the file back with the import's readers, so that
// writer and reader are held to the same idea of the format.
void TestDataTools::exportReadsBack()
{
    QFETCH(int, format);
    QFETCH(QString, suggestedName);
    QFETCH(int, readAs);
    QFETCH(bool, warned);
    const QString password = u"correct horse"_s;
    DataToolsFixture f;
    f.addAccounts();
    // An HOTP account with counter 5 joins the two TOTP ones, because a format that drops the kind
    // or the counter would go unnoticed with those alone.
    const AddAccountResult hotp = f.fx.core->accounts().addAccount(
        {u"Bank"_s, u"bob"_s, u"Bank"_s, u"JBPXU0ITOOLX9EUX"_s, OtpParameters{OtpParameters::Type::Hotp, OtpParameters::Algorithm::Sha1, 6, 30, 5}});
    QCOMPARE(hotp.status, AddAccountResult::Status::Added);
    const QString path = f.folder.filePath(suggestedName);
    f.files.answers.enqueue(path);
    QStringList texts;
    answerExport(f, u"2468"_s, [&](ExportAccountsForm *form) {
        QCOMPARE(form->title(), u"Export Accounts"_s);
        QCOMPARE(form->formatNames(), QStringList({u"Encrypted backup (recommended)"_s,
                                                   u"Aegis JSON (unencrypted)"_s, u"otpauth links (unencrypted)"_s}));
        QVERIFY(form->encrypted());   // the recommended one comes first
        form->setFormatIndex(format);
        QCOMPARE(form->encrypted(), !warned);
        // The passwords are handed over for all three formats; for the unencrypted ones the
        // read-back below needs none.
        WAIT_FOR_FLOW(form->submitFlow(password, password));
        QVERIFY(!form->busy());
        QVERIFY(form->error().isEmpty());
        // The form must not go on holding the password after the export is done.
        QVERIFY(form->password().isEmpty());
    });

    WAIT_FOR_FLOW(f.exporter._exportAccounts());

    QCOMPARE(f.dialogs.requests.first().kind, Ui::DialogKind::EnterPin);
    QCOMPARE(f.dialogs.requests.last().kind, Ui::DialogKind::ExportAccounts);
    QCOMPARE(f.files.requests.size(), 1);
    QVERIFY(f.files.requests.first().save);
    QCOMPARE(f.files.requests.first().suggestedName, suggestedName);
    QCOMPARE(f.messenger.lastText(), u"Exported 3 accounts."_s);
    QCOMPARE(f.messenger.shown.last().kind, Message::Kind::Success);
    QT_STATBUF status;
    QCOMPARE(QT_STAT(QFile::encodeName(path).constData(), &status), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others, as the file may hold plain secrets.
    QCOMPARE(status.st_mode & 0777, 0600u);

    TransferFile file = TransferImport::readFile(path);
    QCOMPARE(int(file.format), readAs);
    // readFile only recognises an encrypted backup. Its entries come from opening the raw bytes
    // with the password, which replaces the first result.
    if (file.isEncrypted()) {
        QFile sealed(path);
        QVERIFY(sealed.open(QIODevice::ReadOnly));
        file = TransferImport::open(sealed.readAll(), file.format, password);
    }
    QVERIFY2(file.error.isEmpty(), qPrintable(file.error));
    QList<OTPImportEntry> readBack;
    for (const TransferEntry &entry : std::as_const(file.entries))
        readBack.append(entry.account);
    // Compares whole entries, in order, with what the exporter collects from the vault, so a lost
    // counter, label or digit count fails here.
    QCOMPARE(readBack, VaultExport::collect(f.fx.core->vault()).accounts);
}

void TestDataTools::exportChecksThePassword_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("error");

    // Seven characters, one short of the limit of 8. Both fields are the same, so only the length
    // can be at fault.
    QTest::newRow("seven characters") << u"horse12"_s << u"horse12"_s << u"Use at least 8 characters."_s;
    // The confirmation differs by a blank at its end, so passwords have to be compared as typed
    // and not trimmed.
    QTest::newRow("confirmation differs") << u"correct horse"_s << u"correct horse "_s
                                          << u"The passwords do not match."_s;
}

void TestDataTools::exportChecksThePassword()
{
    QFETCH(QString, password);
    QFETCH(QString, confirmation);
    QFETCH(QString, error);
    DataToolsFixture f;
    f.addAccounts();
    answerExport(f, u"2468"_s, [&](ExportAccountsForm *form) {
        WAIT_FOR_FLOW(form->submitFlow(password, confirmation));
        QCOMPARE(form->error(), error);
        QVERIFY(form->isOpen());
        // Switching to a format without a password makes the old complaint pointless, so the form
        // has to drop it.
        form->setFormatIndex(int(ExportAccountsForm::Format::LinkList));
        QVERIFY(form->error().isEmpty());   // a new choice starts over
    });

    WAIT_FOR_FLOW(f.exporter._exportAccounts());

    // The password is checked before the user is asked where to save, so no picker was opened and
    // no file written.
    QVERIFY(f.files.requests.isEmpty());
    QVERIFY(f.messenger.shown.isEmpty());
}

void TestDataTools::exportNeedsTheAppPin()
{
    // A wrong PIN leaves the "Enter PIN" dialog open until the user cancels it.
    DataToolsFixture f;
    f.addAccounts();
    // Set only if the export form appears, which must not happen after a wrong PIN.
    bool exportShown = false;
    answerExport(f, u"1111"_s, [&](ExportAccountsForm *) { exportShown = true; });

    WAIT_FOR_FLOW(f.exporter._exportAccounts());

    // A single request: the PIN dialog is neither opened again nor followed by the export dialog.
    QCOMPARE(f.dialogs.requests.size(), 1);
    QCOMPARE(f.dialogs.requests.first().kind, Ui::DialogKind::EnterPin);
    QVERIFY(!exportShown);
    QVERIFY(f.files.requests.isEmpty());
}

void TestDataTools::exportWriteFailureIsReported()
{
    DataToolsFixture f;
    f.addAccounts();
    // The folder "gone" is not created, so the picker's answer is a path that cannot be written.
    f.files.answers.enqueue(f.folder.filePath(u"gone/corvantix-links.txt"_s));
    answerExport(f, u"2468"_s, [&](ExportAccountsForm *form) {
        form->setFormatIndex(int(ExportAccountsForm::Format::LinkList));
        WAIT_FOR_FLOW(form->submitFlow({}, {}));
    });

    WAIT_FOR_FLOW(f.exporter._exportAccounts());

    // One message only, so the failure is not followed by a report of success.
    QCOMPARE(f.messenger.shown.size(), 1);
    QCOMPARE(f.messenger.shown.last().kind, Message::Kind::Error);
    QCOMPARE(f.messenger.lastText(), u"The folder "_s + f.folder.filePath(u"gone"_s) + u" does not exist."_s);
    // Neither the file nor its folder may be created to make the export work.
    QVERIFY(!QFile::exists(f.folder.filePath(u"gone/corvantix-links.txt"_s)));
}

// The tests draw real QML dialogs, so they need a GUI application object, which this macro creates
// before running the slots. The moc include after it is needed because the Q_OBJECT class is
// defined in a source file and not in a header.
QTEST_MAIN(TestDataTools)
#include "tst_datatools.moc"

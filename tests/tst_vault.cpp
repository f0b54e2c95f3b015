// The current user and vault-box rules, adding by hand and importing entries.
#include "sealing/encryptionservice.h"
#include "services/currentuser.h"
#include "services/otpservice.h"
#include "services/securestorageservice.h"
#include "services/vaultaccounts.h"
#include "services/vaultrepository.h"
#include "storage/recordstore.h"
#include "storage/storeerror.h"
#include "support/corefixture.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/resource.h>
#endif

using namespace Qt::StringLiterals;

// Qt Test carries column values in QVariant, so the type has to be known to the meta-type system.
// The optional columns of emptyStoredNameCounts use it to tell a key that was never written from
// one written as an empty string.
Q_DECLARE_METATYPE(std::optional<QString>)

class TestVault final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs each private slot as a test and pairs it by name with the slot ending in _data,
    // which fills the table first. Rename both together, or the test runs without its rows and
    // QFETCH fails.
    void currentUserRules_data();
    void currentUserRules();
    void emptyStoredNameCounts_data();
    void emptyStoredNameCounts();
    void addRefusesDuplicates_data();
    void addRefusesDuplicates();
    void addFormChecks_data();
    void addFormChecks();
    void addSealsWithTheCurrentUser();
    void addNeverOverwritesWithinOneMillisecond();
    void importCountsAndMessages_data();
    void importCountsAndMessages();
    void importSealsWithOwnerAndNumbersIds();
    void importSkipsTakenIds();
    void importMessageCountsSkippedRows_data();
    void importMessageCountsSkippedRows();
#ifdef Q_OS_LINUX
    // The guard has to match the one around the definition, since moc refers to each declared slot
    // and one without a body would not link.
    void importIsOneWrite();
#endif
    void listIsNewestFirst();
};

void TestVault::currentUserRules_data()
{
    QTest::addColumn<QString>("currentUser");
    QTest::addColumn<QString>("localVaultUser");
    QTest::addColumn<QString>("boxName");
    QTest::addColumn<QString>("userId");

    // With neither name known the two fallbacks differ: the box ends in "default" while the
    // sealing id is "default_user". In the other rows the box name is the user id behind
    // "otp_accounts_".
    QTest::newRow("nobody ever signed in") << QString() << QString() << "otp_accounts_default" << "default_user";
    QTest::newRow("after sign-out the last user's vault stays")
        << QString() << "Alice" << "otp_accounts_Alice" << "Alice";
    QTest::newRow("signed-in user wins") << "Bob" << "Alice" << "otp_accounts_Bob" << "Bob";
}

void TestVault::currentUserRules()
{
    QFETCH(QString, currentUser);
    QFETCH(QString, localVaultUser);
    QFETCH(QString, boxName);
    QFETCH(QString, userId);

    CoreFixture fx;
    // An empty column means the key is not written at all. A key that exists with an empty value
    // is the subject of emptyStoredNameCounts.
    if (!currentUser.isEmpty())
        QVERIFY(fx.core->secureStorage().write(QStringLiteral("current_user"), currentUser));
    if (!localVaultUser.isEmpty())
        QVERIFY(fx.core->secureStorage().write(QStringLiteral("local_vault_user"), localVaultUser));

    // vaultBoxName() keeps the letter case of the user name, for example "otp_accounts_Alice",
    // although the file checked below is "otp_accounts_alice.box".
    QCOMPARE(fx.core->vault().vaultBoxName(), boxName);
    QCOMPARE(fx.core->vault().sealingUserId(), userId);

    // Box files are filed under the lower-case name.
    const AddAccountResult added = fx.core->accounts().addAccount({"GitHub", "me@example.com", {}, "JBFHX9CSUMMI2IFV", {}});
    QCOMPARE(added.status, AddAccountResult::Status::Added);
    QVERIFY(QFile::exists(fx.supportDir() + QLatin1Char('/') + boxName.toLower() + QStringLiteral(".box")));
}

void TestVault::emptyStoredNameCounts_data()
{
    QTest::addColumn<std::optional<QString>>("currentUser");
    QTest::addColumn<std::optional<QString>>("localVaultUser");
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("boxName");

    // current_user is present but empty, so the rule moves on to local_vault_user and both the id
    // and the box come from "Alice".
    QTest::newRow("empty current_user over a named local vault")
        << std::optional<QString>(u""_s) << std::optional<QString>(u"Alice"_s) << u"Alice"_s << u"otp_accounts_Alice"_s;
    // Here current_user is missing and the second name is empty, so both steps fail and the
    // default id and default box apply.
    QTest::newRow("empty local_vault_user alone")
        << std::optional<QString>() << std::optional<QString>(u""_s) << u"default_user"_s << u"otp_accounts_default"_s;
}

// A protected value written empty reads as absent, so the next name in the rule
// counts; the code generator and the vault agree on it.
void TestVault::emptyStoredNameCounts()
{
    QFETCH(std::optional<QString>, currentUser);
    QFETCH(std::optional<QString>, localVaultUser);
    QFETCH(QString, userId);
    QFETCH(QString, boxName);

    CoreFixture fx;
    // The test is on the optional, not on its text: an engaged empty string is written to storage,
    // and only nullopt leaves the key out.
    if (currentUser)
        QVERIFY(fx.core->secureStorage().write(u"current_user"_s, *currentUser));
    if (localVaultUser)
        QVERIFY(fx.core->secureStorage().write(u"local_vault_user"_s, *localVaultUser));

    CurrentUser &user = fx.core->currentUser();
    QCOMPARE(user.userId(), userId);
    QCOMPARE(user.vaultBoxName(), boxName);
    // The code generator has to arrive at the same id as the vault, because secrets are sealed
    // under that id and would not open under another.
    QCOMPARE(fx.core->otp().getCurrentUserId(), userId);

    // What is added under that user gives codes.
    QCOMPARE(fx.core->accounts().addAccount({u"GitHub"_s, {}, {}, u"JBFHX9CSUMMI2IFV"_s, {}}).status,
             AddAccountResult::Status::Added);
    const QList<OTPAccount> stored = fx.core->vault().accountsNewestFirst();
    QCOMPARE(stored.size(), 1);
    // The stored secret is the sealed form, so a Code status shows that it was opened with the id
    // under which the add sealed it.
    QCOMPARE(fx.core->otp().generate(stored.constFirst().secret).status, OTPService::Result::Status::Code);
}

void TestVault::addRefusesDuplicates_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("message");   // empty: accepted

    // Existing: "GitHub" / "Me@Example.com" and "Drop Box" without a label.
    QTest::newRow("same service in lower case with trailing space, label in upper case")
        << "github " << "ME@EXAMPLE.COM" << R"(An account for "github" and "ME@EXAMPLE.COM" already exists)";
    QTest::newRow("same service, another label") << "GitHub" << "work@example.com" << QString();
    // The outer blanks go and the inner run of space, tab, space counts as one blank, so the name
    // matches "Drop Box" regardless of case. A label of blanks counts as no label. The message
    // quotes the trimmed input with its inner blanks kept, so the expected text holds a real tab
    // character; an editor that turns tabs into spaces would break this row.
    QTest::newRow("no label twice names only the service; inner blanks fold")
        << "  drop \t box" << "   " << R"(An account for "drop 	 box" already exists)";
    // Runs of blanks shrink to one but do not vanish: "dropbox" and "drop box" stay two different
    // services.
    QTest::newRow("blanks are not removed altogether") << "dropbox" << "" << QString();
}

void TestVault::addRefusesDuplicates()
{
    QFETCH(QString, service);
    QFETCH(QString, label);
    QFETCH(QString, message);

    CoreFixture fx;
    VaultAccounts &accounts = fx.core->accounts();
    QCOMPARE(accounts.addAccount({"GitHub", "Me@Example.com", {}, "JBFHX9CSUMMI2IFV", {}}).status,
             AddAccountResult::Status::Added);
    // Account ids come from the clock in milliseconds, so moving it on gives each account its own
    // time and keeps the id collision rule out of this test.
    fx.clock.advance(1);
    QCOMPARE(accounts.addAccount({"Drop Box", {}, {}, "JBFHX9CSUMMI2IFV", {}}).status, AddAccountResult::Status::Added);
    fx.clock.advance(1);

    const AddAccountResult result = accounts.addAccount({service, label, {}, "JBFHX9CSUMMI2IFV", {}});
    if (message.isEmpty()) {
        QCOMPARE(result.status, AddAccountResult::Status::Added);
        // Two accounts exist beforehand, so an accepted one makes three; a refused one must leave
        // the two untouched.
        QCOMPARE(fx.core->vault().accountsNewestFirst().size(), 3);
    } else {
        QCOMPARE(result.status, AddAccountResult::Status::Duplicate);
        QCOMPARE(result.message, message);
        QCOMPARE(fx.core->vault().accountsNewestFirst().size(), 2);
    }
}

void TestVault::addFormChecks_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("secret");
    // The status travels as a plain int, so the table needs no meta-type for the enum; the test
    // casts the result the same way before comparing.
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("storedService");

    using S = AddAccountResult::Status;
    QTest::newRow("empty service is required") << "" << "JBSWY3DP" << int(S::ServiceRequired) << QString();
    // A secret made only of white space counts as missing. In the refused rows storedService is
    // never compared, because nothing is stored.
    QTest::newRow("blank secret is required") << "GitHub" << " \t " << int(S::SecretRequired) << QString();
    // The form does not trim the service for its own check, so blanks pass and
    // are stored trimmed, as an empty service.
    QTest::newRow("blank service passes the form") << "   " << "JBSWY3DP" << int(S::Added) << "";
    QTest::newRow("service is trimmed") << "  GitHub  " << "JBSWY3DP" << int(S::Added) << "GitHub";
}

void TestVault::addFormChecks()
{
    QFETCH(QString, service);
    QFETCH(QString, secret);
    QFETCH(int, status);
    QFETCH(QString, storedService);

    CoreFixture fx;
    const AddAccountResult result = fx.core->accounts().addAccount({service, {}, {}, secret, {}});
    QCOMPARE(int(result.status), status);
    const QList<OTPAccount> stored = fx.core->vault().accountsNewestFirst();
    // A refused form must leave the vault empty as well as report the right status.
    QCOMPARE(stored.size(), status == int(AddAccountResult::Status::Added) ? 1 : 0);
    if (!stored.isEmpty())
        QCOMPARE(stored.first().service, storedService);
}

void TestVault::addSealsWithTheCurrentUser()
{
    CoreFixture fx;
    // The user has to be written before the add, because the secret is sealed under the id that
    // holds at that moment.
    QVERIFY(fx.core->secureStorage().write(QStringLiteral("current_user"), QStringLiteral("Alice")));
    const AddAccountResult result =
        fx.core->accounts().addAccount({" GitHub ", " me@example.com ", "  ", "jbsw y3dp ehpk 3pxp", {}});
    QCOMPARE(result.status, AddAccountResult::Status::Added);

    // Closing and opening again makes the checks below work on what was persisted, not on objects
    // left over from the add.
    fx.close();
    fx.open();
    const QList<OTPAccount> stored = fx.core->vault().accountsNewestFirst();
    QCOMPARE(stored.size(), 1);
    OTPAccount account = stored.first();
    // The id is the time of the add in milliseconds. The comparison holds because the clock is not
    // advanced in this test.
    QCOMPARE(account.id, QString::number(fx.clock.nowMs()));
    QCOMPARE(account.service, QStringLiteral("GitHub"));
    QCOMPARE(account.accountLabel, std::optional<QString>(QStringLiteral("me@example.com")));
    QCOMPARE(account.issuer, std::nullopt);
    // White space goes, letter case stays; the record holds only the sealed form.
    QCOMPARE(EncryptionService::decryptSecret(account.secret, QStringLiteral("Alice")), QStringLiteral("jbakq3syrdoz7pza"));
    // Needed besides the decryption check, which compares only the opened text and says nothing
    // about the form kept in the record.
    QVERIFY(account.secret != QStringLiteral("jbakq3syrdoz7pza"));
    // Lower case still yields the code of the upper-case secret.
    QCOMPARE(fx.core->otp().generateOTP(account.secret), fx.core->otp().generateOTP(QStringLiteral("JBFHX9CSUMMI2IFV")));
}

void TestVault::addNeverOverwritesWithinOneMillisecond()
{
    CoreFixture fx;   // the clock stands still
    QCOMPARE(fx.core->accounts().addAccount({"GitHub", {}, {}, "JBSWY3DP", {}}).status, AddAccountResult::Status::Added);
    QCOMPARE(fx.core->accounts().addAccount({"GitLab", {}, {}, "JBSWY3DP", {}}).status, AddAccountResult::Status::Added);
    // Both adds see the same millisecond, from which the id is made. If the second took the same
    // id, it would replace "GitHub" under that key and leave one account.
    QCOMPARE(fx.core->vault().accountsNewestFirst().size(), 2);
}

void TestVault::importCountsAndMessages_data()
{
    QTest::addColumn<QList<OTPImportEntry>>("entries");
    QTest::addColumn<int>("imported");
    QTest::addColumn<QString>("message");

    // Mind the field order: an import entry has the secret second and the label fourth, while the
    // form passed to addAccount has the label second and the secret fourth.
    const OTPImportEntry gitlab{"GitLab", "JBFHX9CSUMMI2IFV", "GitLab", QStringLiteral("me@example.com"), {}};
    const OTPImportEntry aws{"AWS", "JBFHX9CSUMMI2IFV", "AWS", std::nullopt, {}};
    // Existing: "GitHub" / "Me@Example.com" and "Dropbox" without a label.
    const OTPImportEntry githubOtherCase{"GITHUB", "JBFHX9CSUMMI2IFV", "GITHUB", QStringLiteral("me@example.COM"), {}};
    const OTPImportEntry dropboxNoLabel{"dropbox", "JBFHX9CSUMMI2IFV", "dropbox", std::nullopt, {}};

    // GitLab is not in the vault, so the second entry can only be a duplicate of the first:
    // entries are also compared with those accepted earlier in the same import.
    QTest::newRow("two identical pairs import one") << QList{gitlab, gitlab} << 1
                                                    << "Imported 1 account, skipped 1 duplicate.";
    QTest::newRow("plural counts") << QList{gitlab, aws, githubOtherCase, dropboxNoLabel} << 2
                                   << "Imported 2 accounts, skipped 2 duplicates.";
    QTest::newRow("no duplicates mentioned when none") << QList{aws} << 1 << "Imported 1 account.";
    // Both entries are duplicates, yet with nothing imported the message leaves out the duplicate
    // count.
    QTest::newRow("only existing accounts") << QList{githubOtherCase, dropboxNoLabel} << 0
                                            << "No new accounts imported.";
    // The element type is spelled out because it cannot be deduced from empty braces.
    QTest::newRow("empty list") << QList<OTPImportEntry>{} << 0 << "No new accounts imported.";
}

void TestVault::importCountsAndMessages()
{
    QFETCH(QList<OTPImportEntry>, entries);
    QFETCH(int, imported);
    QFETCH(QString, message);

    CoreFixture fx;
    VaultAccounts &accounts = fx.core->accounts();
    QCOMPARE(accounts.addAccount({"GitHub", "Me@Example.com", {}, "JBSWY3DP", {}}).status, AddAccountResult::Status::Added);
    fx.clock.advance(1);
    QCOMPARE(accounts.addAccount({"Dropbox", {}, {}, "JBSWY3DP", {}}).status, AddAccountResult::Status::Added);
    fx.clock.advance(1);

    const _ImportResult result = accounts._importOtpEntries(entries);
    QCOMPARE(result.importedCount, imported);
    QCOMPARE(result.message, message);
    // Ties the reported count to what is really in the vault: the 2 accounts added by hand plus
    // the imported ones.
    QCOMPARE(fx.core->vault().accountsNewestFirst().size(), 2 + imported);
}

void TestVault::importSealsWithOwnerAndNumbersIds()
{
    CoreFixture fx;
    // Only the local vault name is set, so this import runs for a user who is signed out and must
    // still go to Carol's box.
    QVERIFY(fx.core->secureStorage().write(QStringLiteral("local_vault_user"), QStringLiteral("Carol")));
    const QList<OTPImportEntry> entries{{"GitLab", "JBFHX9CSUMMI2IFV", "GitLab", std::nullopt, {}},
                                        {"AWS", "GEZDGNBVGY3TQOJQ====", "AWS", QStringLiteral("ops@example.com"), {}}};
    QCOMPARE(fx.core->accounts()._importOtpEntries(entries).importedCount, 2);

    TypedBox<OTPAccount> box = fx.core->vault().getUserBox();
    QCOMPARE(box.raw().name(), QStringLiteral("otp_accounts_carol"));
    const QString now = QString::number(fx.clock.nowMs());
    // Imported ids are the time of the import, an underscore and the position of the entry counted
    // from 0, which keeps entries of one import apart although they share a millisecond.
    std::optional<OTPAccount> first = box.get(now + QStringLiteral("_0"));
    std::optional<OTPAccount> second = box.get(now + QStringLiteral("_1"));
    // Both lookups must have found a record before the optionals are dereferenced below.
    QVERIFY(first && second);
    QCOMPARE(first->issuer, std::optional<QString>(QStringLiteral("GitLab")));
    QCOMPARE(second->accountLabel, std::optional<QString>(QStringLiteral("ops@example.com")));
    // The padding signs come back too, so the secret passes through sealing unchanged and opens
    // with the owner's id.
    QCOMPARE(second->getSecret(QStringLiteral("Carol")), QStringLiteral("GEZDGNBVGY3TQOJQ===="));
}

void TestVault::importSkipsTakenIds()
{
    CoreFixture fx;
    const QString now = QString::number(fx.clock.nowMs());
    // Puts a record straight into the box under the id that the first import entry would get.
    // Without the collision rule the import would overwrite "Old".
    fx.core->vault().getUserBox().put(now + QStringLiteral("_0"),
                                      OTPAccount(now + QStringLiteral("_0"), QStringLiteral("Old"), QStringLiteral("JBSWY3DP"),
                                                 std::nullopt, fx.clock.now(), std::nullopt));
    const QList<OTPImportEntry> entries{{"GitLab", "JBFHX9CSUMMI2IFV", "GitLab", std::nullopt, {}},
                                        {"AWS", "JBFHX9CSUMMI2IFV", "AWS", std::nullopt, {}}};
    QCOMPARE(fx.core->accounts()._importOtpEntries(entries).importedCount, 2);

    TypedBox<OTPAccount> box = fx.core->vault().getUserBox();
    QCOMPARE(box.get(now + QStringLiteral("_0"))->service, QStringLiteral("Old"));
    // A taken id moves the time on by one millisecond and keeps the position. With the clock at
    // 1000, "1000_0" is taken, so GitLab gets "1001_0".
    QCOMPARE(box.get(QString::number(fx.clock.nowMs() + 1) + QStringLiteral("_0"))->service, QStringLiteral("GitLab"));
    // The shift does not carry over to the next entry: AWS starts again from the original time and
    // gets "1000_1" in the same example.
    QCOMPARE(box.get(now + QStringLiteral("_1"))->service, QStringLiteral("AWS"));
}

void TestVault::importMessageCountsSkippedRows_data()
{
    // In the first row GitHub is a duplicate despite the case of its label, and GitLab is accepted
    // although its secret is in lower case with blanks. The AWS and Bank secrets contain 0, 1, 8
    // or 9, which are not Base32 digits, so they make up the 2 invalid rows.
    QTest::addColumn<QString>("csv");
    QTest::addColumn<int>("imported");
    QTest::addColumn<QString>("message");

    // Existing: "GitHub" / "me@example.com".
    QTest::newRow("duplicate and invalid secrets")
        << "Service,Account,Secret\nGitHub,ME@example.com,JBFHX9CSUMMI2IFV\nGitLab,,jbsw y3dp ehpk 3pxp\n"
           "AWS,,JBSWY3DP 1890\nBank,,0000\n"
        << 1 << "Imported 1 account, skipped 1 duplicate, 2 rows without a valid secret.";
    // 4,097 characters is one over the limit. Only the row with the long field is dropped; the
    // GitLab row before it is still imported.
    QTest::newRow("a long field")
        << "Service,Account,Secret\nGitLab,,JBFHX9CSUMMI2IFV\nAWS," + QString(4097, u'x') + ",JBFHX9CSUMMI2IFV\n"
        << 1 << "Imported 1 account, skipped 1 row with a field over 4,096 characters.";
    // The GitHub row is a duplicate and goes unmentioned, as in the import of entries, but the row
    // with the bad secret is still reported.
    QTest::newRow("nothing new still names the skipped rows")
        << "Service,Account,Secret\nGitHub,me@example.com,JBFHX9CSUMMI2IFV\nAWS,,0000\n"
        << 0 << "No new accounts imported. Skipped 1 row without a valid secret.";
    // 100,001 data rows are one over the limit. This refuses the whole file, so not even the first
    // row is stored, and the message replaces the usual counts.
    QTest::newRow("too many rows stores nothing")
        << "Service,Secret\n" + QStringLiteral("A,JBFHX9CSUMMI2IFV\n").repeated(100'001) << 0
        << "This CSV file has more than 100,000 rows.";
}

void TestVault::importMessageCountsSkippedRows()
{
    QFETCH(QString, csv);
    QFETCH(int, imported);
    QFETCH(QString, message);

    CoreFixture fx;
    VaultAccounts &accounts = fx.core->accounts();
    QCOMPARE(accounts.addAccount({"GitHub", "me@example.com", {}, "JBSWY3DP", {}}).status, AddAccountResult::Status::Added);
    // The parser gets only the text and cannot know the vault, so duplicates of stored accounts
    // are found in importCsv, which reports them together with the rows skipped for other reasons.
    const _ImportResult result = accounts.importCsv(OTPImportService::parseCsvChecked(csv));
    QCOMPARE(result.message, message);
    QCOMPARE(result.importedCount, imported);
    QCOMPARE(fx.core->vault().accountsNewestFirst().size(), 1 + imported);
}

#ifdef Q_OS_LINUX
// The whole import is one append: when the file may grow by little more than one
// record, the write of all three fails and none is stored; row-by-row writes would
// have stored the first.
void TestVault::importIsOneWrite()
{
    const QList<OTPImportEntry> entries{{"GitLab", "JBFHX9CSUMMI2IFV", "GitLab", std::nullopt, {}},
                                        {"AWS", "GEZDGNBVGY3TQOJQ", "AWS", std::nullopt, {}},
                                        {"Bank", "MZXW6YTBOI", "Bank", std::nullopt, {}}};
    CoreFixture fx;
    VaultAccounts &accounts = fx.core->accounts();
    QCOMPARE(accounts.addAccount({"GitHub", {}, {}, "JBSWY3DP", {}}).status, AddAccountResult::Status::Added);
    // Path and size are taken after one account has been added, so the file exists and its size
    // can serve as the measure for a record.
    const QString path = fx.core->vault().getUserBox().raw().filePath();
    const qint64 before = QFileInfo(path).size();
    const qint64 oneRecord = before;   // one frame of a similar record

    rlimit old{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Growing a file past the limit raises SIGXFSZ, which by default ends the process. Ignored, it
    // lets the write fail with an error that the store can turn into a StoreError. This must come
    // before the limit is lowered.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Leaves room for one and a half records. If the file has 200 bytes, the limit is 500: one
    // more record of about 200 fits, three of about 600 do not. Only the soft limit is changed, so
    // it can be raised again without privileges.
    small.rlim_cur = rlim_t(before + oneRecord + oneRecord / 2);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    // QVERIFY and QCOMPARE return from the function on failure, so the outcome is only noted here
    // and checked after the limit and the signal handler are restored. Both apply to the whole
    // process and would otherwise disturb the tests that follow.
    bool threw = false;
    try {
        (void)accounts._importOtpEntries(entries);
    } catch (const StoreError &) {
        threw = true;
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(threw);
    // A write that crosses the limit may put down some bytes before it fails, so an unchanged size
    // also shows that no partial record stays at the end of the file.
    QCOMPARE(QFileInfo(path).size(), before);
    // Asked of the same open vault, so the failed entries must not linger in its list either.
    QCOMPARE(fx.core->vault().accountsNewestFirst().size(), 1);

    // With room, the same import stores all three.
    QCOMPARE(accounts._importOtpEntries(entries).importedCount, 3);
    // One account from before plus three. Had the failed import left any entry behind, this one
    // would have skipped it as a duplicate.
    QCOMPARE(fx.core->vault().accountsNewestFirst().size(), 4);
}
#endif

void TestVault::listIsNewestFirst()
{
    CoreFixture fx;
    for (const char *service : {"Old", "Middle", "New"}) {
        QCOMPARE(fx.core->accounts().addAccount({QString::fromLatin1(service), {}, {}, "JBSWY3DP", {}}).status,
                 AddAccountResult::Status::Added);
        // Gives each account a time of its own, a minute apart; with equal times the order would
        // not be settled by age.
        fx.clock.advance(60'000);
    }
    QStringList order;
    for (const OTPAccount &account : fx.core->vault().accountsNewestFirst())
        order << account.service;
    // The extra parentheses keep the commas in the braces from being read as further macro
    // arguments.
    QCOMPARE(order, (QStringList{"New", "Middle", "Old"}));
}

// Provides a main() with a QCoreApplication and no GUI, so the test needs no display. The moc file
// is included below it because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestVault)
#include "tst_vault.moc"

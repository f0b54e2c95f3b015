// Automatic encrypted backups through the real vault services: each change of the
// vault writes one backup, changes in a row make one, the count is kept without
// touching other files, every backup opens with an independent reader (Python's
// cryptography) and with our own import, and a full disk or a vanished folder gives
// the warning with the system's reason while the vault keeps every account.

#include "fakes/fakeaccountservice.h"
#include "main/appcore.h"
#include "screens/home/backupwarning.h"
#include "sealing/encryptionservice.h"
#include "services/securestorageservice.h"
#include "services/vaultaccounts.h"
#include "services/vaultrepository.h"
#include "storage/preferencestore.h"
#include "storage/recordstore.h"
#include "support/accountclients.h"
#include "support/corefixture.h"
#include "support/flowwait.h"
#include "account/synckeystore.h"
#include "transfer/backupfolder.h"
#include "transfer/backupservice.h"
#include "transfer/transferimport.h"
#include "transfer/vaultexport.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest/QTest>
#include <memory>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <csignal>
#include <sys/resource.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

namespace {

// The kPassword constant seals the backups, while kUserPassword belongs to the account session and
// feeds the sync key, so the two must not be mixed up.
const QString kPassword = u"blue tulip 7 ferry"_s;
const QString kUser = u"bob"_s;
const QString kUserPassword = u"correct horse"_s;

// "type issuer name secret algorithm digits period" per account, as both readers print them.
QStringList linesOf(const QList<OTPImportEntry> &accounts)
{
    QStringList out;
    for (const OTPImportEntry &a : accounts) {
        const OtpParameters &p = a.parameters;
        // An entry without an issuer shows its service name instead, and the last column holds the
        // counter for HOTP and the period for the other types. The Bank account added further
        // down, with issuer "Big Bank", 8 digits and counter 7, therefore ends in 8 and 7 and
        // shows Big Bank, not Bank.
        out << QStringList{OtpParameters::typeName(p.type), a.issuer.isEmpty() ? a.service : a.issuer,
                           a.accountLabel.value_or(QString()), a.secret, OtpParameters::algorithmName(p.algorithm),
                           QString::number(p.digits),
                           QString::number(p.type == OtpParameters::Type::Hotp ? p.counter : p.period)}
                   .join(u'\t');
    }
    return out;
}

// Gives an empty array when the file can't be opened, so a missing file compares unequal to its
// expected content instead of stopping the test.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A vault over a real core, a backup folder and the service, as the app composes them.
struct BackupFixture
{
    // Member order matters: members are destroyed in reverse, so the spy goes first, then the
    // service, and the core it was built on goes last. The folder path also needs the temporary
    // directory to be initialized before it.
    CoreFixture fx;
    QTemporaryDir folderDir;
    QString folder = folderDir.path() + u"/backups"_s;
    std::unique_ptr<BackupService> backups;
    std::unique_ptr<QSignalSpy> written;

    BackupFixture()
    {
        QDir().mkpath(folder);
        start();
    }

    // Runs from the constructor and again by hand once a test has reopened the core. The spy is
    // new each time, so counts passed to waitForBackups start from zero after every call.
    void start()
    {
        backups = std::make_unique<BackupService>(fx.core->recordStore(), fx.core->vault(), fx.core->secureStorage(),
                                                  fx.core->preferences(), fx.clock);
        written = std::make_unique<QSignalSpy>(backups.get(), &BackupService::written);
    }

    // Folder and password chosen, and the first backup written.
    void setUp(const QString &password = kPassword)
    {
        // QtTest's checking macros leave a function with a plain return when they fail, so the
        // helpers that use them have to return void.
        QVERIFY(backups->setFolder(folder));
        // The password is taken in the background and its outcome arrives as the signal's first
        // argument. The spy has to exist before the call, or an early signal would be missed.
        QSignalSpy set(backups.get(), &BackupService::passwordSet);
        backups->setPassword(password);
        QTRY_COMPARE_WITH_TIMEOUT(set.size(), 1, 30000);
        QVERIFY(set.first().first().toBool());
        // This first backup counts as number 1, so a test that goes on to make one change waits
        // for 2.
        waitForBackups(1);
    }

    // Waits until `count` backups in all have ended since the service started.
    void waitForBackups(int count)
    {
        // The count must match exactly: one backup too many fails the comparison just as one too
        // few does. Failed attempts are counted too, so callers check lastOk separately. The
        // second wait lets the writing finish before the folder is looked at.
        QTRY_COMPARE_WITH_TIMEOUT(written->size(), count, 30000);
        QTRY_VERIFY(!backups->writing());
    }

    // Reads the success flag from the second argument of the latest signal. At least one backup
    // must have ended, since last() needs a non-empty spy.
    [[nodiscard]] bool lastOk() const { return written->last().at(1).toBool(); }

    [[nodiscard]] QStringList ours() const { return BackupFolder::backups(folder); }
    // Relies on the list being ordered oldest first and holding at least one backup.
    [[nodiscard]] QString newest() const { return QDir(folder).filePath(ours().last()); }

    // The accounts made here share one secret and the default parameters, so only service and
    // label tell them apart.
    void add(const QString &service, const QString &label = QString())
    {
        const AddAccountResult added = fx.core->accounts().addAccount(
            NewAccountInput{service, label, QString(), u"JBSWY3DPEHPK3PXP"_s, OtpParameters{}});
        QCOMPARE(added.status, AddAccountResult::Status::Added);
    }

    // The expected side of the comparisons. It uses the same line format as importedLines and
    // pythonLines, so comparing the lists checks the order of accounts as well as their fields.
    [[nodiscard]] QStringList vaultLines() const { return linesOf(VaultExport::collect(fx.core->vault()).accounts); }

    [[nodiscard]] QString idOf(const QString &service) const
    {
        // With two accounts of the same service the newest wins. An unknown service gives an empty
        // id, so callers must name one that is in the vault.
        for (const OTPAccount &a : fx.core->vault().accountsNewestFirst()) {
            if (a.service == service)
                return a.id;
        }
        return {};
    }
};

// The backup opened with our own import.
QStringList importedLines(const QString &path, const QString &password)
{
    const QByteArray bytes = fileBytes(path);
    const TransferFile read = TransferImport::open(bytes, TransferFile::Format::AegisEncrypted, password);
    // A failure comes back as a single "error: ..." line. Account lines are joined by tabs, so
    // this can't be mistaken for a vault, and the test for a wrong password compares against it
    // directly.
    if (!read.error.isEmpty())
        return {u"error: "_s + read.error};
    QList<OTPImportEntry> accounts;
    for (const TransferEntry &entry : read.entries)
        accounts << entry.account;
    return linesOf(accounts);
}

// The backup opened by the Python reader; its exit code in `code`.
QStringList pythonLines(const QString &path, const QString &password, int &code)
{
    QProcess reader;
    // The system's interpreter, which has Debian's python3-cryptography.
    const QString python = QFileInfo::exists(u"/usr/bin/python3"_s) ? u"/usr/bin/python3"_s : u"python3"_s;
    reader.start(python, {QStringLiteral(CORVANTIX_AEGIS_READER), path});
    // This return leaves the exit code as the caller set it. Callers start from -1, so an
    // interpreter that won't start never looks like success.
    if (!reader.waitForStarted(10000))
        return {u"python3 did not start"_s};
    // The password goes through standard input, which keeps it off the command line. Closing the
    // channel then gives the reader an end of input.
    reader.write(password.toUtf8() + '\n');
    reader.closeWriteChannel();
    reader.waitForFinished(60000);
    code = reader.exitCode();
    const QString out = QString::fromUtf8(reader.readAllStandardOutput());
    // The error output is handed back in place of accounts so that the caller can print it as the
    // failure message.
    if (code != 0)
        return {QString::fromUtf8(reader.readAllStandardError())};
    return out.split(u'\n', Qt::SkipEmptyParts);
}

// A session of Bob on the fake service, as a finished sign-in leaves it.
void signIn(FakeAccountService &service, AccountClientSet &clients, SecureStorageService &secure)
{
    // Adding the user only when absent lets a test prepare Bob on the service beforehand.
    if (!service.user(kUser))
        service.addUser(kUser, u"bob@example.org"_s, kUserPassword);
    const auto [access, refresh] =
        service.createSession(kUser, clients.api.getOrCreateDeviceId(), clients.api.getCurrentDeviceLabel());
    secure.write(u"access_token"_s, access);
    secure.write(u"refresh_token"_s, refresh);
    secure.write(u"current_user"_s, kUser);
    secure.write(u"local_vault_user"_s, kUser);
    secure.write(u"user_id"_s, u"1"_s);
    // This must be the same derivation that seedCloud encrypts with, or the client couldn't read
    // the seeded vault.
    secure.write(u"encryption_key"_s, SyncKeyStore::deriveSyncKey(kUser, kUserPassword));
    clients.api.updateAuthHeader();
}

void seedCloud(FakeAccountService &service, const Json &payload)
{
    // Stores the accounts as one encrypted JSON text, at vault version 1. Bob must already exist
    // on the service, so signIn comes first.
    service.updateUser(kUser, [&](FakeAccountService::User &u) {
        u.hasVault = true;
        u.encryptedContent = EncryptionService::simpleEncrypt(QString::fromStdString(payload.dump()),
                                                              SyncKeyStore::deriveSyncKey(kUser, kUserPassword));
        u.vaultVersion = 1;
    });
}

Json cloudEntry(const QString &id, const QString &service, const QString &secret)
{
    // Issuer and label are null, as for an entry that never had them. The fixed creation date goes
    // with the sync row of the table, which expects Zoom last in a newest-first list.
    return Json{{"id", id.toStdString()}, {"service", service.toStdString()}, {"secret", secret.toStdString()},
                {"issuer", nullptr}, {"account_label", nullptr}, {"createdAt", "2024-01-02T03:04:05.678"}};
}

// Lowers the largest file this process may write, with SIGXFSZ ignored so the
// write fails with EFBIG instead of ending the program; restored when it goes.
class FileSizeLimit final
{
public:
    // The old limit is saved before anything changes, and the signal is ignored before the limit
    // drops, so no write can meet the low limit while the signal would still end the program. Only
    // the soft limit is lowered; with the hard limit untouched, an ordinary process may raise it
    // again.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = m_old;
        lowered.rlim_cur = bytes;
        m_set = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit()
    {
        // Undone in the same order as it was set up: the limit rises while the signal is still
        // ignored, and only then does the old handler return.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    // A copy would restore the process-wide limit and handler a second time, possibly in the
    // middle of another object's scope.
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    // Tests must check this, because with the limit not applied the write would succeed and prove
    // nothing about a full disk.
    [[nodiscard]] bool set() const { return m_set; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = SIG_DFL;
    bool m_set = false;
};

} // namespace

// Each test builds its own BackupFixture, so no vault, folder or clock carries over from one to
// the next.
class TestBackups final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void eachChangeWritesOne_data();
    void eachChangeWritesOne();
    void changesInARowMakeOne();
    void otherBoxesAndNoOpSyncsWriteNone();
    void keepsTheCountAndOtherFiles();
    void opensWithAnIndependentReader();
    void newPasswordMakesANewSlot();
    void backupNowWritesAtOnce();
    void fullDiskWarnsAndLosesNothing();
    void vanishedFolderWarnsAndLosesNothing();
};

void TestBackups::eachChangeWritesOne_data()
{
    // The change names must match the branches in eachChangeWritesOne; an unknown one would change
    // nothing and the wait for a second backup would time out. Rows start from GitLab, GitHub,
    // newest first, so the rename row shows that a renamed account keeps its place.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("servicesAfter");   // in the backup, newest first

    QTest::newRow("add") << u"add"_s << QStringList{u"Dropbox"_s, u"GitLab"_s, u"GitHub"_s};
    QTest::newRow("rename") << u"rename"_s << QStringList{u"GitLab"_s, u"GitHub Enterprise"_s};
    QTest::newRow("delete") << u"delete"_s << QStringList{u"GitLab"_s};
    QTest::newRow("import") << u"import"_s << QStringList{u"Slack"_s, u"Proton"_s, u"GitLab"_s, u"GitHub"_s};
    QTest::newRow("sync that brings an account") << u"sync"_s << QStringList{u"GitLab"_s, u"GitHub"_s, u"Zoom"_s};
    // Emptying the vault is a change like the others and must leave a backup with no accounts.
    QTest::newRow("clear") << u"clear"_s << QStringList{};
}

void TestBackups::eachChangeWritesOne()
{
    QFETCH(QString, change);
    QFETCH(QStringList, servicesAfter);

    BackupFixture f;
    FakeAccountService service;
    AccountClientSet clients(f.fx, QUrl(service.apiBase()), 2000ms);
    signIn(service, clients, f.fx.core->secureStorage());
    f.add(u"GitHub"_s);
    // Gives GitLab a later time than GitHub, which makes the newest-first order certain.
    f.fx.clock.advance(1000);
    f.add(u"GitLab"_s);
    // Backups are set up only after both accounts exist, so their addition causes no backups of
    // its own and the count starts at 1.
    f.setUp();
    const QStringList before = f.ours();
    QCOMPARE(before.size(), 1);

    f.fx.clock.advance(60'000);
    if (change == u"add") {
        f.add(u"Dropbox"_s);
    } else if (change == u"rename") {
        f.fx.core->vault().rename(*f.fx.core->vault().getUserBox().get(f.idOf(u"GitHub"_s)), u"GitHub Enterprise"_s);
    } else if (change == u"delete") {
        f.fx.core->vault().remove(f.idOf(u"GitHub"_s));
    } else if (change == u"import") {
        const QList<OTPImportEntry> entries{{u"Slack"_s, u"GEZDGNBVGY3TQOJQ"_s, QString(), u"me"_s, {}},
                                            {u"Proton"_s, u"JBSWY3DPEHPK3PXP"_s, QString(), u"me"_s, {}}};
        QCOMPARE(f.fx.core->accounts().importEntries(entries, {}).importedCount, 2);
    } else if (change == u"sync") {
        seedCloud(service, Json::array({cloudEntry(u"9"_s, u"Zoom"_s, u"GEZDGNBVGY3TQOJQ"_s)}));
        QVERIFY(WAIT_FOR_FLOW(clients.vault.syncAccounts()));
    } else if (change == u"clear") {
        clients.vault.deleteAllLocalOnly();
    }

    // One from setUp and exactly one for the change, however many records the change touched. The
    // import adds two accounts and still makes a single backup.
    f.waitForBackups(2);
    QVERIFY(f.lastOk());
    const QStringList after = f.ours();
    QCOMPARE(after.size(), 2);
    QCOMPARE(after.first(), before.first());
    // On Unix, Qt also reports the current user's rights under the User flags, so these are masked
    // out. What remains must be exactly read and write for the owner, with nothing for group or
    // others.
    QCOMPARE(QFile::permissions(f.newest()) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // The new backup holds the vault as it is now, nothing more and nothing less.
    QStringList services;
    // Field 1 is the issuer column, which falls back to the service name. Checking against the
    // table as well as the vault catches a change that went wrong in both vault and backup.
    for (const QString &line : importedLines(f.newest(), kPassword))
        services << line.section(u'\t', 1, 1);
    QCOMPARE(services, servicesAfter);
    QCOMPARE(importedLines(f.newest(), kPassword), f.vaultLines());
    QCOMPARE(f.backups->lastWrittenMs(), f.fx.clock.nowMs());
    QCOMPARE(f.backups->lastError(), std::nullopt);
}

void TestBackups::changesInARowMakeOne()
{
    BackupFixture f;
    f.setUp();
    // The five accounts are added with no wait in between. Together with the one from setUp that
    // makes two backups, and the second must already hold all five.
    for (const QString &name : {u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"E"_s})
        f.add(name);
    f.waitForBackups(2);
    QVERIFY(!f.backups->pending());
    QCOMPARE(f.ours().size(), 2);
    QCOMPARE(importedLines(f.newest(), kPassword).size(), 5);
}

void TestBackups::otherBoxesAndNoOpSyncsWriteNone()
{
    BackupFixture f;
    FakeAccountService service;
    AccountClientSet clients(f.fx, QUrl(service.apiBase()), 2000ms);
    signIn(service, clients, f.fx.core->secureStorage());
    f.add(u"GitHub"_s);
    f.setUp();

    // A sync that only uploads changes nothing here.
    QVERIFY(WAIT_FOR_FLOW(clients.vault.syncAccounts()));
    // Looked at right after the sync, with no waiting: a change that counted would show as
    // pending.
    QVERIFY(!f.backups->pending());
    // Another box in the same record store, to show that only the vault's own changes count.
    f.fx.core->recordStore().openBox(u"settings"_s).put(BoxKey(u"note"_s), Value(u"x"_s));
    QVERIFY(!f.backups->pending());

    // Turned off, changes are not backed up at all.
    f.backups->turnOff();
    f.add(u"GitLab"_s);
    QVERIFY(!f.backups->pending());
    QCOMPARE(f.ours().size(), 1);
}

void TestBackups::keepsTheCountAndOtherFiles()
{
    BackupFixture f;
    const QDir dir(f.folder);
    // Near misses of a backup's name: no time stamp, an extra suffix, and different letter case.
    // Each must survive the pruning with its content unchanged.
    const QStringList others{u"notes.txt"_s, u"corvantix-backup-manual.json"_s,
                             u"corvantix-backup-20200101T000000.000Z.json.bak"_s, u"Corvantix-Backup-x.JSON"_s};
    for (const QString &name : others) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    // Named like ours but a folder and a link: never listed, never removed.
    QVERIFY(dir.mkdir(u"corvantix-backup-20000101T000000.000Z.json"_s));
    QVERIFY(QFile::link(dir.filePath(u"notes.txt"_s), dir.filePath(u"corvantix-backup-20000102T000000.000Z.json"_s)));

    QVERIFY(f.backups->setKeepCount(3));
    f.setUp();
    QStringList names{f.ours().last()};
    for (int i = 0; i < 4; ++i) {
        // Moves the clock so that each backup gets a later stamp and the order of names is the
        // order of writing.
        f.fx.clock.advance(1000);
        f.add(u"Service "_s + QString::number(i));
        f.waitForBackups(2 + i);
        names << f.ours().last();
    }
    // Five backups are written in all, one by setUp and four by the loop. With a keep count of 3
    // the first two must be gone, which leaves names from index 2 on.
    QCOMPARE(f.ours(), names.mid(2));
    for (const QString &name : others)
        QCOMPARE(fileBytes(dir.filePath(name)), QByteArray("keep me"));
    QVERIFY(QFileInfo(dir.filePath(u"corvantix-backup-20000101T000000.000Z.json"_s)).isDir());
    QVERIFY(QFileInfo(dir.filePath(u"corvantix-backup-20000102T000000.000Z.json"_s)).isSymLink());
    // No temporary file is left behind.
    QCOMPARE(dir.entryList({u".*"_s}, QDir::Files | QDir::Hidden), QStringList{});
}

void TestBackups::opensWithAnIndependentReader()
{
    BackupFixture f;
    f.add(u"GitHub"_s, u"alice@example.com"_s);
    // This account differs from the defaults in type, counter, algorithm and digits, and has an
    // issuer apart from its service, so a field dropped or swapped on the way shows up in the
    // comparison.
    NewAccountInput hotp{u"Bank"_s, u"bob"_s, u"Big Bank"_s, u"GEZDGNBVGY3TQOJQ"_s, OtpParameters{}};
    hotp.parameters.type = OtpParameters::Type::Hotp;
    hotp.parameters.counter = 7;
    hotp.parameters.algorithm = OtpParameters::Algorithm::Sha256;
    hotp.parameters.digits = 8;
    QCOMPARE(f.fx.core->accounts().addAccount(hotp).status, AddAccountResult::Status::Added);
    // Letters outside ASCII in both service and label check that the text encoding survives the
    // export and both readers.
    f.add(QString::fromUtf16(u"Z\u00fcrich \u00e9 Co"), u"c\u00e9line"_s);
    f.setUp();

    // The format's own parameters, in the clear in the slot.
    const Json file = Json::parse(fileBytes(f.newest()).toStdString());
    const Json &slot = file["header"]["slots"][0];
    QCOMPARE(slot["type"].get<int>(), 1);
    // The values n, r and p are scrypt's cost settings. With n at 2 to the 15th and r at 8,
    // deriving the key takes 128 * 32768 * 8 bytes, or 32 MiB, and a reader needs the same three
    // values to reach the same key.
    QCOMPARE(slot["n"].get<int>(), 32768);
    QCOMPARE(slot["r"].get<int>(), 8);
    QCOMPARE(slot["p"].get<int>(), 1);
    QVERIFY(!fileBytes(f.newest()).contains("GEZDGNBVGY3TQOJQ"));

    int code = -1;
    const QStringList python = pythonLines(f.newest(), kPassword, code);
    QVERIFY2(code == 0, qPrintable(python.join(u'\n')));
    QCOMPARE(python, f.vaultLines());
    QCOMPARE(python.size(), 3);
    QCOMPARE(importedLines(f.newest(), kPassword), python);

    pythonLines(f.newest(), u"wrong password"_s, code);
    // The reader's exit code 3 stands for a wrong password, which keeps this case apart from a
    // crash or a file it can't parse.
    QCOMPARE(code, 3);
}

void TestBackups::newPasswordMakesANewSlot()
{
    BackupFixture f;
    f.add(u"GitHub"_s);
    f.setUp();
    const QString first = f.newest();
    const QString newPassword = u"another long phrase"_s;
    QSignalSpy set(f.backups.get(), &BackupService::passwordSet);
    f.backups->setPassword(newPassword);
    QTRY_COMPARE_WITH_TIMEOUT(set.size(), 1, 30000);
    // The new password alone causes this backup; no account has changed since the first.
    f.waitForBackups(2);
    const QString second = f.newest();
    // The clock isn't advanced in this test, yet the second backup must get a name of its own and
    // not replace the first.
    QVERIFY(second != first);

    const auto slotOf = [](const QString &path) {
        return Json::parse(fileBytes(path).toStdString())["header"]["slots"][0];
    };
    QVERIFY(slotOf(first)["uuid"] != slotOf(second)["uuid"]);
    QVERIFY(slotOf(first)["salt"] != slotOf(second)["salt"]);
    QCOMPARE(importedLines(second, newPassword), f.vaultLines());
    QCOMPARE(importedLines(second, kPassword), QStringList{u"error: Wrong password."_s});
    // Changing the password doesn't touch older files: each backup carries its own slot and goes
    // on opening with the password it was made with.
    QCOMPARE(importedLines(first, kPassword), f.vaultLines());

    // A later backup reuses the slot, with a fresh nonce for the database.
    f.add(u"GitLab"_s);
    f.waitForBackups(3);
    // An equal slot means the same wrapped key is used again, which lets later backups be written
    // without asking for the password. The nonce must then differ each time, since repeating one
    // under the same AES-GCM key would break the encryption.
    QCOMPARE(slotOf(f.newest()), slotOf(second));
    const auto paramsOf = [](const QString &path) {
        return Json::parse(fileBytes(path).toStdString())["header"]["params"]["nonce"];
    };
    QVERIFY(paramsOf(f.newest()) != paramsOf(second));

    // Neither password is kept anywhere in the data folder.
    for (const QFileInfo &info : QDir(f.fx.supportDir()).entryInfoList(QDir::Files | QDir::Hidden)) {
        const QByteArray bytes = fileBytes(info.filePath());
        QVERIFY2(!bytes.contains(kPassword.toUtf8()) && !bytes.contains(newPassword.toUtf8()),
                 qPrintable(info.fileName()));
    }
}

void TestBackups::backupNowWritesAtOnce()
{
    BackupFixture f;
    f.add(u"GitHub"_s);
    // An explicit request fails when backups aren't set up, whereas backupIfSetUp reports success,
    // so its callers can go on.
    QVERIFY(!WAIT_FOR_FLOW(f.backups->backupNow()));
    // What a removal of many waits for: without backups there is nothing to keep.
    QVERIFY(WAIT_FOR_FLOW(f.backups->backupIfSetUp()));
    QCOMPARE(f.ours(), QStringList{});

    f.setUp();
    f.fx.clock.advance(1000);
    // No account has changed here, so the backup comes from the request alone. The flow ends once
    // the file is written, so the folder can be checked without waitForBackups.
    QVERIFY(WAIT_FOR_FLOW(f.backups->backupNow()));
    QCOMPARE(f.ours().size(), 2);
    QCOMPARE(importedLines(f.newest(), kPassword), f.vaultLines());
    f.fx.clock.advance(1000);
    QVERIFY(WAIT_FOR_FLOW(f.backups->backupIfSetUp()));
    QCOMPARE(f.ours().size(), 3);
}

void TestBackups::fullDiskWarnsAndLosesNothing()
{
    BackupFixture f;
    QList<OTPImportEntry> entries;
    // Sixty accounts make the backup large enough to exceed the limit chosen below.
    for (int i = 0; i < 60; ++i)
        entries.append({u"Service %1"_s.arg(i), u"JBSWY3DPEHPK3PXP"_s, QString(), u"user%1@example.com"_s.arg(i), {}});
    QCOMPARE(f.fx.core->accounts().importEntries(entries, {}).importedCount, 60);
    f.setUp();
    const QStringList before = f.ours();
    BackupWarning warning(f.backups.get());
    QVERIFY(!warning.visible());

    // Room for the vault box and the preferences to grow, not for a backup.
    const QString boxPath = f.fx.core->vault().getUserBox().raw().filePath();
    // The limit applies to each file, not to the folder's total, so it is worked out from the
    // largest file in the data folder. If that were 20000 bytes, the limit would be 24096 and the
    // existing backup would have to be larger than 26144 for the test to mean anything.
    qint64 largest = 0;
    for (const QFileInfo &info : QDir(f.fx.supportDir()).entryInfoList(QDir::Files | QDir::Hidden))
        largest = qMax(largest, info.size());
    const qint64 limit = largest + 4096;
    QVERIFY2(QFileInfo(f.newest()).size() > limit + 2048, "the backup must need more room than the limit gives");
    {
        // The scope covers both the change and the wait, because the backup is written later than
        // the add. Leaving it lifts the limit before the vault is opened again.
        const FileSizeLimit full(rlim_t(limit + 0));
        QVERIFY(full.set());
        f.add(u"Added while full"_s);
        f.waitForBackups(2);
    }
    QVERIFY(!f.lastOk());
    const QString reason = qt_error_string(EFBIG);
    QCOMPARE(f.backups->lastError(), reason);
    QVERIFY(warning.visible());
    QCOMPARE(warning.text(), BackupWarning::textFor(reason));
    QVERIFY(warning.text().contains(u"File too large"_s));
    // The folder is as it was: no partial backup, no temporary file.
    QCOMPARE(f.ours(), before);
    // Counts hidden files too, which the list of backups alone wouldn't reveal.
    QCOMPARE(QDir(f.folder).entryList(QDir::Files | QDir::Hidden).size(), before.size());

    // Nothing of the vault was lost or held back: the account is on disk.
    f.backups.reset();
    f.fx.close();
    f.fx.open();
    QCOMPARE(f.fx.core->vault().accountsNewestFirst().size(), 61);
    QVERIFY(QFileInfo(boxPath).exists());

    // With room again, the next change is backed up and the warning goes.
    f.start();
    BackupWarning after(f.backups.get());
    // The new service hasn't tried a backup yet, so a visible warning means that the earlier
    // failure outlives a restart.
    QVERIFY(after.visible());
    f.add(u"Added with room"_s);
    // Counts from the new spy, so this is 1 and not 3. The folder and password aren't set again,
    // so both must have been kept in a usable form.
    f.waitForBackups(1);
    QVERIFY(f.lastOk());
    QVERIFY(!after.visible());
    QCOMPARE(importedLines(f.newest(), kPassword).size(), 62);
}

void TestBackups::vanishedFolderWarnsAndLosesNothing()
{
    BackupFixture f;
    f.add(u"GitHub"_s);
    f.setUp();
    BackupWarning warning(f.backups.get());
    QVERIFY(QDir(f.folder).removeRecursively());

    f.add(u"GitLab"_s);
    f.waitForBackups(2);
    QVERIFY(!f.lastOk());
    const QString reason = qt_error_string(ENOENT);
    QCOMPARE(f.backups->lastError(), reason);
    QVERIFY(warning.visible());
    QVERIFY(warning.text().contains(u"No such file or directory"_s));
    QVERIFY(!QFileInfo::exists(f.folder));   // never made again behind the user's back
    QCOMPARE(f.fx.core->vault().accountsNewestFirst().size(), 2);

    // Making the same path again is enough; the folder needn't be chosen a second time.
    QVERIFY(QDir().mkpath(f.folder));
    f.add(u"Dropbox"_s);
    f.waitForBackups(3);
    QVERIFY(f.lastOk());
    QVERIFY(!warning.visible());
    // The new backup holds the whole vault, so GitLab, whose own backup failed, is in it as well.
    QCOMPARE(importedLines(f.newest(), kPassword), f.vaultLines());
}

// Runs on QCoreApplication, which supplies the event loop the waits need without requiring a
// display.
QTEST_GUILESS_MAIN(TestBackups)
#include "tst_backups.moc"

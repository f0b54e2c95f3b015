// The data folder is the user's own and its files are never reached through a link;
// a folder that cannot be written still opens the vault, for reading; and a write
// that fails says why in the system's words. "Another user" is real: the tests run
// as root and hand folders of their own temporary folder to nobody (65534).
#include "clicommands.h"
#include "main/appcore.h"
#include "models/otpaccount.h"
#include "platform/clock.h"
#include "platform/privatefiles.h"
#include "services/vaultaccounts.h"
#include "services/vaultrepository.h"
#include "storage/jsonpreferencestore.h"
#include "storage/recordstore.h"
#include "storage/storeerror.h"
#include "support/corefixture.h"
#include "support/fakeplatform.h"
#include "support/logcapture.h"
#include "transfer/exportfile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>
#include <functional>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr uid_t nobody = 65534;
const QString secret = u"JBSWY3DPEHPK3PXP"_s;

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the test file");
}

// The message AppCore refuses `folders` with, or empty when it opens.
QString refusal(const Folders &folders)
{
    const FixedClock clock{1'718'000'000'000};
    const FakeHostInfo host;
    SeededRandomSource random;
    try {
        AppCore core(Platform{clock, folders, host, random});
    } catch (const StoreError &error) {
        return error.message();
    }
    return {};
}

// A folder for the data folder at `path`, wherever it is.
class FixedFolders final : public Folders
{
public:
    explicit FixedFolders(QString path) : m_path(std::move(path)) {}
    [[nodiscard]] QString applicationSupport() const override { return m_path; }
    [[nodiscard]] QString temporary() const override { return m_path; }
    [[nodiscard]] QString documents() const override { return m_path; }
    [[nodiscard]] QString downloads() const override { return m_path; }

private:
    QString m_path;
};

// Files grow no further than `bytes` while it lives, as on a full disk; the signal
// a process gets for that is ignored, so the write fails with EFBIG instead.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_before);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_before;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_before{};
    void (*m_oldHandler)(int) = nullptr;
};

const QString tooLarge = QString::fromLocal8Bit(std::strerror(EFBIG));

// A data folder with one account in it, closed.
struct VaultOnDisk
{
    CoreFixture fx;
    QString accountId;

    VaultOnDisk()
    {
        const AddAccountResult added = fx.core->accounts().addAccount({u"GitHub"_s, u"me"_s, {}, secret, {}});
        if (added.status != AddAccountResult::Status::Added)
            qFatal("cannot add the test account");
        accountId = fx.core->vault().accountsNewestFirst().constFirst().id;
        fx.close();
    }
};

} // namespace

class TestDataFolder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QCOMPARE(::geteuid(), uid_t(0)); }   // chown to another user needs root

    void foreignFolder_data();
    void foreignFolder();
    void cliRefusesAForeignFolder();
    void linksAreNeverFollowed_data();
    void linksAreNeverFollowed();
    void exportRefusesALink();
    void unwritableFolderOpensReadOnly();
    void readOnlyBoxIsNeverRepairedOrCreated();
    void writeErrorsNameTheirCause_data();
    void writeErrorsNameTheirCause();
};

void TestDataFolder::foreignFolder_data()
{
    // Below the test's own folder: "parent" and the data folder "parent/data".
    QTest::addColumn<bool>("dataExists");
    QTest::addColumn<int>("parentMode");
    QTest::addColumn<bool>("parentForeign");
    QTest::addColumn<int>("dataMode");
    QTest::addColumn<bool>("dataForeign");
    QTest::addColumn<QString>("refused");   // what the message names; empty: it opens

    QTest::newRow("own folder") << true << 0755 << false << 0700 << false << QString();
    QTest::newRow("own folder others may read (tightened)") << true << 0755 << false << 0755 << false << QString();
    QTest::newRow("folder of another user") << true << 0755 << false << 0700 << true
                                            << u"parent/data\" belongs to another user"_s;
    QTest::newRow("own folder others can write") << true << 0755 << false << 0777 << false
                                                 << u"other users can write to \"%1/parent/data\""_s;
    QTest::newRow("own folder the group can write") << true << 0755 << false << 0770 << false
                                                    << u"other users can write to \"%1/parent/data\""_s;
    QTest::newRow("created in a folder of another user") << false << 0755 << true << 0 << false
                                                         << u"parent\" belongs to another user"_s;
    QTest::newRow("created in a folder others can write") << false << 0777 << false << 0 << false
                                                          << u"other users can write to \"%1/parent\""_s;
    QTest::newRow("own folder in a folder others can write") << true << 0777 << false << 0700 << false
                                                             << u"other users can write to \"%1/parent\""_s;
    QTest::newRow("created in a sticky folder everyone can write, as /tmp")
        << false << 01777 << false << 0 << false << QString();
}

// Refused before anything is created there or read from it; a folder of our own
// opens, 0700.
void TestDataFolder::foreignFolder()
{
    QFETCH(bool, dataExists);
    QFETCH(int, parentMode);
    QFETCH(bool, parentForeign);
    QFETCH(int, dataMode);
    QFETCH(bool, dataForeign);
    QFETCH(QString, refused);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QCOMPARE(::chmod(encoded(root.path()).constData(), 0755), 0);
    const QString parent = root.filePath(u"parent"_s);
    const QString data = parent + u"/data"_s;
    QVERIFY(QDir().mkpath(dataExists ? data : parent));
    if (dataExists) {
        // An account planted by whoever else can write there.
        writeBytes(data + u"/planted.txt"_s, "x");
        QCOMPARE(::chmod(encoded(data).constData(), mode_t(dataMode)), 0);
        if (dataForeign)
            QCOMPARE(::chown(encoded(data).constData(), nobody, nobody), 0);
    }
    QCOMPARE(::chmod(encoded(parent).constData(), mode_t(parentMode)), 0);
    if (parentForeign)
        QCOMPARE(::chown(encoded(parent).constData(), nobody, nobody), 0);

    const QString message = refusal(FixedFolders(data));

    if (refused.isEmpty()) {
        QCOMPARE(message, QString());
        struct stat st {};
        QCOMPARE(::stat(encoded(data).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0700));
        return;
    }
    QVERIFY2(message.startsWith(u"The data folder \"%1\" is not used: "_s.arg(data)), qPrintable(message));
    QVERIFY2(message.contains(refused.contains(u"%1"_s) ? refused.arg(root.path()) : refused), qPrintable(message));
    QVERIFY2(message.endsWith(u"Choose a folder of your own (for example with --data-dir)."_s), qPrintable(message));
    // Nothing was created or changed there.
    QCOMPARE(QFileInfo::exists(data), dataExists);
    if (dataExists) {
        QCOMPARE(QDir(data).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{u"planted.txt"_s});
        struct stat st {};
        QCOMPARE(::stat(encoded(data).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(dataMode));
    }
}

void TestDataFolder::cliRefusesAForeignFolder()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString data = root.filePath(u"data"_s);
    QVERIFY(QDir().mkpath(data));
    QCOMPARE(::chown(encoded(data).constData(), nobody, nobody), 0);

    const FakeHostInfo host;
    SeededRandomSource random;
    QString inText, outText, errText;
    QTextStream in(&inText), out(&outText), err(&errText);
    const int code = runCli({u"--data-dir"_s, data, u"codes"_s}, CliEnvironment{host, random, in, out, err});
    out.flush();
    err.flush();

    QCOMPARE(code, 1);
    QCOMPARE(outText, QString());
    QCOMPARE(errText, u"corvantix-cli: The data folder \"%1\" is not used: \"%1\" belongs to another user. Choose a "
                      u"folder of your own (for example with --data-dir).\n"_s.arg(data));
    QVERIFY(QDir(data).isEmpty());
}

void TestDataFolder::linksAreNeverFollowed_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("named");
    QTest::newRow("vault box") << u"otp_accounts.box"_s << u"Box \"otp_accounts\""_s;
    QTest::newRow("lock") << u"passwords.lock"_s << u"The lock of box \"passwords\""_s;
    QTest::newRow("preferences") << u"preferences.json"_s << u"The preference file"_s;
}

// A link in place of one of the folder's files (to the user's ~/.profile, say)
// stops the start with a message naming it; the file it points to is neither read
// nor changed, and a dangling link is not created through.
void TestDataFolder::linksAreNeverFollowed()
{
    QFETCH(QString, file);
    QFETCH(QString, named);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString profile = root.filePath(u"profile"_s);
    writeBytes(profile, "export PATH=/usr/bin\n");
    const QString data = root.filePath(u"data"_s);
    QVERIFY(QDir().mkpath(data));
    const QString link = data + u'/' + file;

    for (const bool dangling : {false, true}) {
        const QString target = dangling ? root.filePath(u"missing"_s) : profile;
        QFile::remove(link);
        QVERIFY(QFile::link(target, link));
        const QString message = refusal(FixedFolders(data));
        QCOMPARE(message, u"%1 is not used: \"%2\" is a symbolic link, which is never followed"_s.arg(named, link));
        QCOMPARE(fileBytes(profile), QByteArray("export PATH=/usr/bin\n"));
        QVERIFY(!QFileInfo::exists(root.filePath(u"missing"_s)));
        QVERIFY(QFileInfo(link).isSymLink());
    }
}

void TestDataFolder::exportRefusesALink()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString profile = root.filePath(u"profile"_s);
    writeBytes(profile, "mine");
    const QString link = root.filePath(u"export.json"_s);
    QVERIFY(QFile::link(profile, link));

    const std::optional<QString> problem = ExportFile::write(link, "secrets");

    QCOMPARE(problem.value_or(QString()),
             u"The export file is not used: \"%1\" is a symbolic link, which is never followed."_s.arg(link));
    QCOMPARE(fileBytes(profile), QByteArray("mine"));
    // A plain file is written as before.
    QCOMPARE(ExportFile::write(root.filePath(u"plain.json"_s), "secrets"), std::nullopt);
}

// Nothing can be written (here: no file may grow past 0 bytes, as on a full disk):
// the vault still opens with its codes and says why it is read only; every change
// is refused with that reason and leaves the files as they were. Export goes
// elsewhere and still works once that place can be written.
void TestDataFolder::unwritableFolderOpensReadOnly()
{
    VaultOnDisk disk;
    const QString support = disk.fx.supportDir();
    const QByteArray boxBefore = fileBytes(support + u"/otp_accounts_default.box"_s);
    const QStringList filesBefore = QDir(support).entryList(QDir::Files | QDir::Hidden);
    {
        FileSizeLimit full(0);
        disk.fx.open();
    }
    AppCore &core = *disk.fx.core;
    QCOMPARE(core.readOnlyReason(), tooLarge);
    QCOMPARE(core.recordStore().readOnlyReason(), tooLarge);
    const QList<OTPAccount> accounts = core.vault().accountsNewestFirst();
    QCOMPARE(accounts.size(), 1);
    QCOMPARE(VaultRepository::openSecret(accounts.first(), core.vault().sealingUserId()), secret);

    // Every change says why it cannot be kept, even once the disk has room again:
    // the vault stays read only until the next start.
    const auto refusedChange = [&](const std::function<void()> &change) {
        try {
            change();
        } catch (const ReadOnlyStoreError &error) {
            QCOMPARE(error.writeCause(), tooLarge);
            QCOMPARE(error.explained(u"Could not delete the account."_s),
                     u"Could not delete the account. The data folder cannot be written: %1."_s.arg(tooLarge));
            return;
        }
        QFAIL("the change was not refused");
    };
    refusedChange([&] { core.vault().remove(disk.accountId); });
    refusedChange([&] { core.vault().rename(accounts.first(), u"Renamed"_s); });
    refusedChange([&] { core.vault().getUserBox().raw().clear(); });
    refusedChange([&] {
        core.accounts().addAccount({u"Mail"_s, u"me"_s, {}, secret, {}});
    });
    QCOMPARE(core.vault().accountsNewestFirst().size(), 1);
    QCOMPARE(fileBytes(support + u"/otp_accounts_default.box"_s), boxBefore);
    QCOMPARE(QDir(support).entryList(QDir::Files | QDir::Hidden), filesBefore);   // no lock or probe left behind

    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    QCOMPARE(ExportFile::write(elsewhere.filePath(u"export.txt"_s), "otpauth://totp/GitHub?secret=" + secret.toUtf8()),
             std::nullopt);
}

// Read only, a box file that is missing stays missing and a damaged one is shown as
// far as it reads, neither repaired nor copied.
void TestDataFolder::readOnlyBoxIsNeverRepairedOrCreated()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    {
        RecordStore store(root.path());
        store.openBox(u"kept"_s).put(QString(u"a"_s), Value(u"1"_s));
        store.openBox(u"kept"_s).put(QString(u"b"_s), Value(u"2"_s));   // the damaged last frame
    }
    QString path = root.filePath(u"kept.box"_s);
    QByteArray damaged = fileBytes(path);
    damaged[damaged.size() - 1] = char(damaged.back() ^ 0x55);   // the last frame's checksum
    writeBytes(path, damaged);

    RecordStore store(root.path());
    store.setReadOnly(tooLarge);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Box \"kept\" is damaged at byte \\d+ .*not repaired: "
                                                          u"the data folder cannot be written \\(%1\\)$"_s.arg(tooLarge)));
    Box &kept = store.openBox(u"kept"_s);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(std::get<QString>(*kept.get(QString(u"a"_s))), u"1"_s);
    QCOMPARE(store.openBox(u"never_written"_s).size(), 0);
    QCOMPARE(fileBytes(path), damaged);
    QCOMPARE(QDir(root.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"kept.box"_s});
}

void TestDataFolder::writeErrorsNameTheirCause_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("an account added") << u"add"_s;
    QTest::newRow("the box compacted") << u"compact"_s;
    QTest::newRow("a preference stored") << u"preference"_s;
}

// The disk fills while the vault is open: the change fails with the system's words
// for why, and the box still holds what it held, whole.
void TestDataFolder::writeErrorsNameTheirCause()
{
    QFETCH(QString, what);
    VaultOnDisk disk;
    disk.fx.open();
    AppCore &core = *disk.fx.core;
    QCOMPARE(core.readOnlyReason(), QString());
    const QString boxPath = disk.fx.supportDir() + u"/otp_accounts_default.box"_s;
    const QByteArray boxBefore = fileBytes(boxPath);
    QCOMPARE(core.vault().accountsNewestFirst().size(), 1);   // the box open and locked

    if (what == u"preference") {
        const qint64 size = QFileInfo(disk.fx.supportDir() + u"/preferences.json"_s).size();
        LogCapture log;
        {
            FileSizeLimit full(rlim_t(size + 16));
            QVERIFY(!core.preferences().setString(u"long"_s, QString(4096, u'x')));
        }
        QCOMPARE(log.lines().size(), 1);
        QVERIFY2(log.lines().first().endsWith(u"preferences.json (%1)"_s.arg(tooLarge)), qPrintable(log.lines().first()));
        QVERIFY(!core.preferences().contains(u"long"_s));
        return;
    }
    QString message;
    QString cause;
    {
        FileSizeLimit full(rlim_t(boxBefore.size() / 2));
        try {
            if (what == u"add")
                core.vault().put(OTPAccount(u"2"_s, u"Mail"_s, u"sealed"_s, {}, QDateTime::currentDateTimeUtc(), {}));
            else
                core.vault().getUserBox().raw().compact();
        } catch (const StoreError &error) {
            message = error.message();
            cause = error.writeCause();
        }
    }
    QVERIFY2(!message.contains(u"Unknown error"_s), qPrintable(message));
    QCOMPARE(cause, tooLarge);
    QVERIFY2(message.endsWith(u": "_s + tooLarge), qPrintable(message));
    QCOMPARE(fileBytes(boxPath), boxBefore);
    QCOMPARE(core.vault().accountsNewestFirst().size(), 1);
    // With room again the same box takes the change.
    core.vault().put(OTPAccount(u"2"_s, u"Mail"_s, u"sealed"_s, {}, QDateTime::currentDateTimeUtc(), {}));
    disk.fx.close();
    disk.fx.open();
    QCOMPARE(disk.fx.core->vault().accountsNewestFirst().size(), 2);
}

QTEST_GUILESS_MAIN(TestDataFolder)
#include "tst_datafolder.moc"

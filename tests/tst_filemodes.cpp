// Nobody else on the computer can read the vault: under a loose umask (022) every
// operation leaves the data folder 0700 and every file the program wrote 0600, and
// a start tightens what an earlier version left open.
#include "fakes/syncfixture.h"
#include "platform/privatefiles.h"
#include "services/otpimportservice.h"
#include "services/vaultaccounts.h"
#include "services/vaultrepository.h"
#include "storage/recordstore.h"
#include "support/flowwait.h"

#include <QCoroTask>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t modeOf(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return mode_t(-1);
    return st.st_mode & 07777;
}

QString octal(mode_t mode)
{
    return QStringLiteral("%1").arg(uint(mode), 4, 8, QLatin1Char('0'));
}

// Every file and folder below `root` (the root included) that group or others may
// use, as "path mode"; links are not followed.
QStringList openToOthers(const QString &root)
{
    QStringList out;
    if (modeOf(root) & 077)
        out << root + u' ' + octal(modeOf(root));
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileInfo().isSymLink())
            continue;
        if (modeOf(path) & 077)
            out << QDir(root).relativeFilePath(path) + u' ' + octal(modeOf(path));
    }
    return out;
}

// Paths below `root` whose file name matches `pattern` (a wildcard).
QStringList matching(const QString &root, const QString &pattern)
{
    QStringList out;
    QDirIterator it(root, {pattern}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    return out;
}

void writeBytes(const QString &path, const QByteArray &bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QFile file(path);
    QVERIFY2(file.open(mode), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

constexpr auto password = "correct-horse-9";

void signIn(SyncFixture &f)
{
    f.service.addUser(QStringLiteral("alice"), QStringLiteral("alice@example.com"), QString::fromLatin1(password));
    QVERIFY(WAIT_FOR_FLOW(f.sync->auth.send2FACode(QStringLiteral("alice"), QString::fromLatin1(password))));
    const QString code = f.service.lastEmailedCode(QStringLiteral("alice"));
    QVERIFY(WAIT_FOR_FLOW(f.sync->auth.verify2FACode(QStringLiteral("alice"), code)));
    QVERIFY(WAIT_FOR_FLOW(f.sync->auth.login(QStringLiteral("alice"), QString::fromLatin1(password))));
    QCOMPARE(f.stored(QStringLiteral("current_user")), std::optional<QString>(QStringLiteral("alice")));
}

void addAccount(AppCore &core, const QString &service)
{
    const AddAccountResult added = core.accounts().addAccount(
        NewAccountInput{service, QStringLiteral("me@example.com"), service, QStringLiteral("JBSWY3DPEHPK3PXP"), {}});
    QCOMPARE(int(added.status), int(AddAccountResult::Status::Added));
}

using Operation = std::function<void(SyncFixture &)>;

} // namespace

Q_DECLARE_METATYPE(Operation)

class TestFileModes final : public QObject
{
    Q_OBJECT

private:
    mode_t m_umask = 0;

private Q_SLOTS:
    void initTestCase()
    {
        // The usual desktop umask: files 0644 and folders 0755 unless the program
        // says otherwise.
        m_umask = ::umask(022);
    }
    void cleanupTestCase() { ::umask(m_umask); }

    void nothingIsOpenToOthers_data();
    void nothingIsOpenToOthers();
    void startTightensWhatWasLeftOpen();
    void processUmaskIsPrivate();
};

void TestFileModes::nothingIsOpenToOthers_data()
{
    QTest::addColumn<Operation>("operation");
    // Wildcards of files the operation must have written (so the row tests something).
    QTest::addColumn<QStringList>("written");

    QTest::newRow("first start") << Operation([](SyncFixture &) {})
                                 << QStringList{"otp_accounts.box", "passwords.box", "settings.box", "*.lock"};
    QTest::newRow("add") << Operation([](SyncFixture &f) { addAccount(*f.fx.core, QStringLiteral("GitHub")); })
                         << QStringList{"otp_accounts_default.box", "otp_accounts_default.lock"};
    QTest::newRow("import") << Operation([](SyncFixture &f) {
        const QList<OTPImportEntry> entries = OTPImportService::parseCsv(
            QStringLiteral("Service,Account,Secret\nGitHub,a@example.com,JBSWY3DPEHPK3PXP\n"
                           "GitLab,b@example.com,GEZDGNBVGY3TQOJQ\n"));
        QCOMPARE(entries.size(), 2);
        QCOMPARE(f.fx.core->accounts()._importOtpEntries(entries).importedCount, 2);
    }) << QStringList{"otp_accounts_default.box"};
    QTest::newRow("compaction") << Operation([](SyncFixture &f) {
        addAccount(*f.fx.core, QStringLiteral("GitHub"));
        f.fx.core->recordStore().openBox(f.fx.core->vault().vaultBoxName()).compact();
        // Enough dead frames for an automatic compaction.
        Box &settings = f.fx.core->recordStore().openBox(QStringLiteral("settings"));
        for (int i = 0; i < 100; ++i)
            settings.put(BoxKey(QStringLiteral("x")), qint64(i));
    }) << QStringList{"otp_accounts_default.box"};
    QTest::newRow("damaged box repaired") << Operation([](SyncFixture &f) {
        addAccount(*f.fx.core, QStringLiteral("GitHub"));
        const QString box = f.fx.supportDir() + QStringLiteral("/otp_accounts_default.box");
        f.sync.reset();
        f.fx.close();
        writeBytes(box, QByteArray("torn write"), QIODevice::Append);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Box \"otp_accounts_default\" is damaged")));
        f.fx.open();
        f.makeSync();
        QCOMPARE(f.fx.core->vault().accountsNewestFirst().size(), 1);
    }) << QStringList{"otp_accounts_default.box", "otp_accounts_default.box.damaged-*"};
    QTest::newRow("damaged preferences set aside") << Operation([](SyncFixture &f) {
        const QString prefs = f.fx.supportDir() + QStringLiteral("/preferences.json");
        f.sync.reset();
        f.fx.close();
        writeBytes(prefs, QByteArray("{not json"));
        QVERIFY(QFile::setPermissions(prefs, QFile::permissions(prefs) | QFileDevice::ReadOther));
        // Start-up tightens the file before it is read; the copy must be private either way.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Made 1 file or folder")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Preference file is damaged")));
        f.fx.open();
        f.makeSync();
    }) << QStringList{"preferences.json.damaged-*"};
    QTest::newRow("sign-in") << Operation([](SyncFixture &f) { signIn(f); })
                             << QStringList{"preferences.json"};
    QTest::newRow("backup codes saved") << Operation([](SyncFixture &f) {
        signIn(f);
        const std::optional<QString> pdf = WAIT_FOR_FLOW(f.sync->backupCodes.downloadBackupCodesPdf());
        QVERIFY(pdf);
        QCOMPARE(octal(modeOf(*pdf)), octal(0600));
    }) << QStringList{"preferences.json"};
}

void TestFileModes::nothingIsOpenToOthers()
{
    QFETCH(Operation, operation);
    QFETCH(QStringList, written);

    SyncFixture f;
    operation(f);
    if (QTest::currentTestFailed())
        return;

    const QString support = f.fx.supportDir();
    for (const QString &pattern : written)
        QVERIFY2(!matching(support, pattern).isEmpty(), qPrintable(pattern));
    QCOMPARE(openToOthers(support), QStringList());
    QCOMPARE(octal(modeOf(support)), octal(0700));
    for (const QString &file : QDir(support).entryList(QDir::Files | QDir::Hidden))
        QCOMPARE(file + u' ' + octal(modeOf(support + u'/' + file)), file + u' ' + octal(0600));
}

// An earlier version (or a loose umask) left the folder and its files open: a start
// takes group and other bits away, never adds any, does not follow links, and says
// how many it changed in one line.
void TestFileModes::startTightensWhatWasLeftOpen()
{
    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    const QString outsideFile = outside.filePath(QStringLiteral("elsewhere.txt"));
    writeBytes(outsideFile, "not ours");
    QCOMPARE(::chmod(QFile::encodeName(outsideFile).constData(), 0644), 0);
    QCOMPARE(::chmod(QFile::encodeName(outside.path()).constData(), 0755), 0);

    CoreFixture fx;
    const QString support = fx.supportDir();
    fx.close();

    struct Entry
    {
        QString path;   // below the data folder; empty: the folder itself
        bool folder;
        mode_t before;
        mode_t after;
    };
    const QList<Entry> entries{
        {QString(), true, 0755, 0700},
        {QStringLiteral("otp_accounts.box"), false, 0644, 0600},
        {QStringLiteral("preferences.json"), false, 0640, 0600},
        {QStringLiteral("old_box.lock"), false, 0666, 0600},   // left by a crash
        {QStringLiteral("settings.box.damaged-20240101-000000-000"), false, 0604, 0600},
        {QStringLiteral("passwords.box"), false, 0600, 0600},  // already private
        {QStringLiteral("read-only.box"), false, 0400, 0400},  // never loosened
        {QStringLiteral("odd"), false, 0751, 0700},
        {QStringLiteral("favicons"), true, 0775, 0700},
        {QStringLiteral("favicons/data8"), true, 0755, 0700},
        {QStringLiteral("favicons/data8/a"), true, 0755, 0700},
        {QStringLiteral("favicons/data8/a/icon.d"), false, 0644, 0600},
        {QStringLiteral("favicons/prepared"), true, 0700, 0700},
    };
    for (const Entry &e : entries) {
        const QString path = e.path.isEmpty() ? support : support + u'/' + e.path;
        if (e.folder)
            QVERIFY(QDir().mkpath(path));
        else if (!QFile::exists(path))   // the boxes of the first start stay as they are
            writeBytes(path, e.path.endsWith(QLatin1String(".json")) ? "{}" : "");
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), e.before), 0);
    }
    // Links to other places are left alone, and so are their targets.
    QVERIFY(QFile::link(outsideFile, support + QStringLiteral("/link-to-file")));
    QVERIFY(QFile::link(outside.path(), support + QStringLiteral("/favicons/link-to-folder")));

    // The folder, four files beside the boxes, "odd", and in favicons/ three
    // folders and a file.
    QTest::ignoreMessage(QtWarningMsg,
                         "Made 10 files and folders in the data folder private: group or others had access");
    fx.open();
    for (const Entry &e : entries) {
        const QString path = e.path.isEmpty() ? support : support + u'/' + e.path;
        QCOMPARE(e.path + u' ' + octal(modeOf(path)), e.path + u' ' + octal(e.after));
    }
    QCOMPARE(octal(modeOf(outsideFile)), octal(0644));
    QCOMPARE(octal(modeOf(outside.path())), octal(0755));

    // A second start finds nothing to change and says nothing.
    fx.close();
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^Made ")));
    fx.open();
}

// The app and the CLI set this first thing, for what Qt and libraries create on
// their own (QLockFile, the favicon disk cache).
void TestFileModes::processUmaskIsPrivate()
{
    PrivateFiles::restrictProcessUmask();
    const mode_t now = ::umask(022);
    QCOMPARE(octal(now), octal(077));
}

QTEST_GUILESS_MAIN(TestFileModes)
#include "tst_filemodes.moc"

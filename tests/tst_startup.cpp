// Opening the data folder the way every start does.
#include "services/securestorageservice.h"
#include "storage/jsonpreferencestore.h"
#include "storage/recordstore.h"
#include "storage/storeerror.h"
#include "support/corefixture.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// Starts a whole core on a fixture folder and checks what a start leaves behind: open boxes,
// registered adapters, migrated preferences and a refusal to open the folder twice. The fixture
// opens its core when it is built, so a case that needs an older folder closes it, rewrites the
// file and opens again to run the start code over that data. The last case needs no core; it feeds
// rows of arguments and environment values to the static folder override.
class TestStartup final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstStartCreatesTheThreeBoxes();
    void adapterRegistrationMayRepeat();
    void protectedPreferencesAreMigratedAtStart();
    void secondOpenOfTheSameFolderIsRefused();
    void dataDirOverride_data();
    void dataDirOverride();
};

void TestStartup::firstStartCreatesTheThreeBoxes()
{
    CoreFixture fx;
    // The name doubles as the failure message, so a failed run says which box was missing.
    for (const char *name : {"otp_accounts", "passwords", "settings"}) {
        QVERIFY2(fx.core->recordStore().isBoxOpen(QString::fromLatin1(name)), name);
        QVERIFY(QFile::exists(fx.supportDir() + QStringLiteral("/%1.box").arg(QString::fromLatin1(name))));
    }
    // The per-user vault box waits for its first use.
    QVERIFY(!fx.core->recordStore().isBoxOpen(QStringLiteral("otp_accounts_default")));
}

void TestStartup::adapterRegistrationMayRepeat()
{
    CoreFixture fx;
    // The core is already started when this second registration runs, so it has to accept adapters
    // that are present.
    AppCore::registerAdapters(fx.core->recordStore(), fx.clock);
    QVERIFY(fx.core->recordStore().isAdapterRegistered(0));
    QVERIFY(fx.core->recordStore().isAdapterRegistered(1));
}

void TestStartup::protectedPreferencesAreMigratedAtStart()
{
    CoreFixture fx;
    // Closing first makes the next open read the file written below, so the migration meets plain
    // values.
    fx.close();
    // An older version left two session values in the clear.
    const QString prefsPath = fx.supportDir() + QStringLiteral("/preferences.json");
    {
        // The enclosing block destroys the QFile, which flushes and closes it before the core
        // reads the same path.
        QFile file(prefsPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"access_token": "plain-token", "current_user": "Alice", "theme_mode": "dark"})");
    }
    fx.open();

    QFile file(prefsPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject stored = QJsonDocument::fromJson(file.readAll()).object();
    QVERIFY(stored.value(QStringLiteral("access_token")).toString().startsWith(QStringLiteral("cvx1:")));
    QVERIFY(stored.value(QStringLiteral("current_user")).toString().startsWith(QStringLiteral("cvx1:")));
    QCOMPARE(stored.value(QStringLiteral("theme_mode")).toString(), QStringLiteral("dark"));   // plain keys stay
    // Reading through the secure storage returns the original text, so the prefixed form on disk
    // still holds the value.
    QCOMPARE(fx.core->secureStorage().read(QStringLiteral("current_user")), std::optional<QString>(QStringLiteral("Alice")));
}

void TestStartup::secondOpenOfTheSameFolderIsRefused()
{
    CoreFixture fx;
    FixedClock clock;
    bool refused = false;
    try {
        // Both cores get the same folders object, and the first is still open, so the constructor
        // itself has to throw.
        AppCore second(Platform{clock, fx.folders, fx.host, fx.random});
    } catch (const BoxInUseError &e) {
        refused = true;
        QVERIFY2(e.message().contains(QStringLiteral("in use")), qPrintable(e.message()));
    }
    QVERIFY(refused);
}

void TestStartup::dataDirOverride_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("environment");
    QTest::addColumn<QString>("expected");

    QTest::newRow("argument") << QStringList{"--data-dir", "/tmp/a"} << QString() << "/tmp/a";
    QTest::newRow("argument with =") << QStringList{"--data-dir=/tmp/b"} << QString() << "/tmp/b";
    QTest::newRow("environment") << QStringList{} << "/tmp/c" << "/tmp/c";
    QTest::newRow("argument wins") << QStringList{"--data-dir", "/tmp/a"} << "/tmp/c" << "/tmp/a";
    // QString comparison treats null and empty as equal, so either result passes here.
    QTest::newRow("neither") << QStringList{} << QString() << QString();
}

void TestStartup::dataDirOverride()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, environment);
    QFETCH(QString, expected);

    // A value inherited from the calling shell would otherwise decide the rows that expect none.
    if (environment.isEmpty())
        qunsetenv("CORVANTIX_DATA_DIR");
    else
        qputenv("CORVANTIX_DATA_DIR", environment.toUtf8());
    QCOMPARE(SystemFolders::dataDirOverride(arguments), expected);
    // A failed QCOMPARE returns before this line, but the next row sets or clears the variable
    // itself.
    qunsetenv("CORVANTIX_DATA_DIR");
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"

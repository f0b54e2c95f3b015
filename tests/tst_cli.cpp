// corvantix-cli: the vault from a terminal, in-process and as a real process.
#include "clicommands.h"
#include "fakes/fakeaccountservice.h"
#include "main/appcore.h"
#include "platform/clock.h"
#include "support/fakeplatform.h"
#include "terminaltext.h"

#include <QJsonArray>
#include <algorithm>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// RFC 6238's SHA-1 seed "12345678901234567890" in Base32.
const QString rfcSecret = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");

struct CliRun
{
    int code = 0;
    QString out;
    QString err;
};

} // namespace

class TestCli final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void codesAsJsonNewestFirst();
    void codesTableIsAligned();
    void addFollowsTheFormRules_data();
    void addFollowsTheFormRules();
    void addReadsTheSecretFromStdin();
    void importPrintsTheSummary();
    void importRefusesAnOversizedFile();
    void terminalEscapes_data();
    void terminalEscapes();
    void namesCannotDriveTheTerminal();
    void loginTakesTheRecoveryCodeFromStdin_data();
    void loginTakesTheRecoveryCodeFromStdin();
    void usageErrors_data();
    void usageErrors();
    void realProcessReportsABusyVault();

private:
    CliRun run(QStringList arguments, const QString &input = {});

    std::unique_ptr<QTemporaryDir> m_dir;
    FakeHostInfo m_host;
    SeededRandomSource m_random;
};

void TestCli::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

CliRun TestCli::run(QStringList arguments, const QString &input)
{
    arguments.prepend(m_dir->path());
    arguments.prepend(QStringLiteral("--data-dir"));
    QString inText = input;
    QString outText;
    QString errText;
    QTextStream in(&inText);
    QTextStream out(&outText);
    QTextStream err(&errText);
    const int code = runCli(arguments, CliEnvironment{m_host, m_random, in, out, err});
    out.flush();
    err.flush();
    return {code, outText, errText};
}

void TestCli::codesAsJsonNewestFirst()
{
    QCOMPARE(run({"--at", "50", "add", "--service", "Old", "--secret", rfcSecret}).code, 0);
    const CliRun added = run({"--at", "55", "add", "--service", "New", "--label", "me@example.com", "--issuer",
                              "New Inc", "--secret", rfcSecret.toLower()});
    QCOMPARE(added.code, 0);
    QCOMPARE(added.out, QStringLiteral("55000\n"));

    const CliRun codes = run({"--at", "59", "codes", "--json"});
    QCOMPARE(codes.code, 0);
    const QJsonArray list = QJsonDocument::fromJson(codes.out.toUtf8()).array();
    QCOMPARE(list.size(), 2);
    const QJsonObject newest = list.at(0).toObject();
    QCOMPARE(newest.value("id").toString(), QStringLiteral("55000"));
    QCOMPARE(newest.value("service").toString(), QStringLiteral("New"));
    QCOMPARE(newest.value("issuer").toString(), QStringLiteral("New Inc"));
    QCOMPARE(newest.value("account_label").toString(), QStringLiteral("me@example.com"));
    QCOMPARE(newest.value("code").toString(), QStringLiteral("287082"));   // RFC 6238 at 59 s
    QCOMPARE(newest.value("seconds_left").toInt(), 1);
    const QJsonObject oldest = list.at(1).toObject();
    QVERIFY(oldest.value("account_label").isNull());
    QVERIFY(oldest.value("issuer").isNull());
    // Key order is part of the output's contract.
    const QString text = codes.out;
    QVERIFY(text.indexOf("\"id\"") < text.indexOf("\"service\"") && text.indexOf("\"service\"") < text.indexOf("\"issuer\"")
            && text.indexOf("\"issuer\"") < text.indexOf("\"account_label\"")
            && text.indexOf("\"account_label\"") < text.indexOf("\"code\"")
            && text.indexOf("\"code\"") < text.indexOf("\"seconds_left\""));
}

void TestCli::codesTableIsAligned()
{
    QCOMPARE(run({"--at", "1111111109", "add", "--service", "GitHub", "--label", "me@example.com", "--secret", rfcSecret}).code, 0);
    QCOMPARE(run({"--at", "1111111110", "add", "--service", "AWS", "--secret", rfcSecret}).code, 0);
    const CliRun table = run({"--at", "1111111111", "codes"});
    QCOMPARE(table.code, 0);
    const QStringList lines = table.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.at(0).startsWith(QStringLiteral("SERVICE")));
    QVERIFY2(lines.at(2).contains(QStringLiteral("050 471")), qPrintable(table.out));   // RFC: 14050471
    const qsizetype codeColumn = lines.at(0).indexOf(QStringLiteral("CODE"));
    for (const QString &line : lines.mid(1))
        QCOMPARE(line.indexOf(QRegularExpression(QStringLiteral("\\d{3} \\d{3}"))), codeColumn);
}

void TestCli::addFollowsTheFormRules_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("err");

    QTest::newRow("duplicate names service and label")
        << QStringList{"add", "--service", "github ", "--label", "ME@example.com", "--secret", "JBSWY3DP"} << 1
        << "An account for \"github\" and \"ME@example.com\" already exists\n";
    QTest::newRow("blank secret") << QStringList{"add", "--service", "Other", "--secret", "  "} << 1
                                  << "Secret key: Required\n";
    QTest::newRow("empty service") << QStringList{"add", "--service", "", "--secret", "JBSWY3DP"} << 1
                                   << "Service name: Required\n";
    QTest::newRow("new account") << QStringList{"add", "--service", "GitLab", "--secret", "JBSW Y3DP"} << 0
                                 << QString();
    QTest::newRow("digits outside the alphabet")
        << QStringList{"add", "--service", "Other", "--secret", "JBSWY3DP 1890"} << 1 << "Invalid secret key\n";
    QTest::newRow("zeros") << QStringList{"add", "--service", "Other", "--secret", "0000"} << 1
                           << "Invalid secret key\n";
    QTest::newRow("lower case with padding")
        << QStringList{"add", "--service", "Other", "--secret", "jbswy3dp===="} << 0 << QString();
}

void TestCli::addFollowsTheFormRules()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QString, err);

    QCOMPARE(run({"add", "--service", "GitHub", "--label", "me@example.com", "--secret", "JBSWY3DP"}).code, 0);
    const CliRun result = run(arguments);
    QCOMPARE(result.code, code);
    QCOMPARE(result.err, err);
}

void TestCli::addReadsTheSecretFromStdin()
{
    QCOMPARE(run({"--at", "59", "add", "--service", "GitHub", "--secret-stdin"}, rfcSecret + QLatin1Char('\n')).code, 0);
    const CliRun codes = run({"--at", "59", "codes", "--json"});
    QCOMPARE(QJsonDocument::fromJson(codes.out.toUtf8()).array().at(0).toObject().value("code").toString(),
             QStringLiteral("287082"));
}

void TestCli::importPrintsTheSummary()
{
    QCOMPARE(run({"add", "--service", "GitHub", "--label", "me@example.com", "--secret", "JBSWY3DP"}).code, 0);
    const QString csv = m_dir->filePath(QStringLiteral("export.csv"));
    QFile file(csv);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("Service,Account,Secret\n"
               "GitHub,ME@example.com,JBSWY3DPEHPK3PXP\n"
               "GitLab,me@example.com,jbsw y3dp ehpk 3pxp\n"
               "AWS,,GEZDGNBVGY3TQOJQ\n"
               "Broken,x@example.com,short\n");
    file.close();

    const CliRun result = run({"import", csv});
    QCOMPARE(result.err, QString());
    QCOMPARE(result.out, QStringLiteral("Imported 2 accounts, skipped 1 duplicate, 1 row without a valid secret.\n"));
    QCOMPARE(result.code, 0);

    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("Service,Secret\nA,0000\nB,JBSWY3DP 1890\n");
    file.close();
    const CliRun nothing = run({"import", csv});
    QCOMPARE(nothing.code, 1);
    QCOMPARE(nothing.err, QStringLiteral("No valid TOTP accounts were found in this CSV file. "
                                         "Skipped 2 rows without a valid secret.\n"));

    const CliRun missing = run({"import", m_dir->filePath(QStringLiteral("nope.csv"))});
    QCOMPARE(missing.code, 1);
    QCOMPARE(missing.err, QStringLiteral("Could not read that CSV file.\n"));
}

void TestCli::importRefusesAnOversizedFile()
{
    const QString csv = m_dir->filePath(QStringLiteral("big.csv"));
    QFile file(csv);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("Service,Secret\nGitHub,JBSWY3DPEHPK3PXP\n");
    QVERIFY(file.resize(16 * 1024 * 1024 + 1));
    file.close();

    const CliRun result = run({"import", csv});
    QCOMPARE(result.code, 1);
    QCOMPARE(result.err, QStringLiteral("This CSV file is larger than 16 MiB.\n"));
    QCOMPARE(run({"codes"}).out, QStringLiteral("The vault is empty.\n"));
}

void TestCli::terminalEscapes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    QTest::newRow("escape sequence") << QStringLiteral("\x1b]0;owned\x07GitHub") << QStringLiteral("\\x1b]0;owned\\x07GitHub");
    QTest::newRow("new line, tab, carriage return") << QStringLiteral("a\nb\tc\rd") << QStringLiteral("a\\nb\\tc\\rd");
    QTest::newRow("NUL and DEL") << QStringView(u"a\u0000b\u007f", 4).toString() << QStringLiteral("a\\x00b\\x7f");
    QTest::newRow("C1 control sequence introducer") << QString::fromUtf16(u"\u009b2J") << QStringLiteral("\\x9b2J");
    QTest::newRow("bidi override") << QString::fromUtf16(u"\u202egpj.exe") << QStringLiteral("\\u202egpj.exe");
    QTest::newRow("bidi isolate") << QString::fromUtf16(u"a\u2066b\u2069") << QStringLiteral("a\\u2066b\\u2069");
    QTest::newRow("other text stays") << QString::fromUtf16(u"Z\u00fcrich \u2014 \u6771\u4eac") << QString::fromUtf16(u"Z\u00fcrich \u2014 \u6771\u4eac");
    QTest::newRow("backslash stays") << QStringLiteral("a\\x1b") << QStringLiteral("a\\x1b");
}

void TestCli::terminalEscapes()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(TerminalText::escaped(text), shown);
}

void TestCli::namesCannotDriveTheTerminal()
{
    const QString nasty = QString::fromUtf16(u"Git\u001b[2JHub\u009b31m\u202e\nX");
    QCOMPARE(run({"--at", "59", "add", "--service", nasty, "--label", nasty, "--issuer", nasty, "--secret", rfcSecret}).code,
             0);
    const auto unsafe = [](const QString &text) {
        return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
            const char16_t u = c.unicode();
            return (u < 0x20 && u != u'\n') || (u >= 0x7f && u <= 0x9f) || u == 0x202e;
        });
    };

    const CliRun table = run({"--at", "59", "codes"});
    QVERIFY2(!unsafe(table.out), qPrintable(table.out));
    QCOMPARE(table.out.count(QLatin1Char('\n')), 2);
    QVERIFY2(table.out.contains(QStringLiteral("Git\\x1b[2JHub\\x9b31m\\u202e\\nX")), qPrintable(table.out));

    // JSON stays valid and gives the names back exactly.
    const CliRun json = run({"--at", "59", "codes", "--json"});
    QVERIFY2(!unsafe(json.out), qPrintable(json.out));
    QJsonParseError error{};
    const QJsonArray list = QJsonDocument::fromJson(json.out.toUtf8(), &error).array();
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonObject account = list.at(0).toObject();
    QCOMPARE(account.value("service").toString(), nasty);
    QCOMPARE(account.value("account_label").toString(), nasty);
    QCOMPARE(account.value("issuer").toString(), nasty);

    // Echoed in an error too.
    const CliRun duplicate = run({"add", "--service", nasty, "--label", nasty, "--secret", rfcSecret});
    QCOMPARE(duplicate.code, 1);
    QVERIFY2(!unsafe(duplicate.err), qPrintable(duplicate.err));
    QCOMPARE(duplicate.err.count(QLatin1Char('\n')), 1);
}

void TestCli::loginTakesTheRecoveryCodeFromStdin_data()
{
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<QString>("input");   // "<recovery>" stands for an unused recovery code
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("codeUsed");

    QTest::newRow("password, then the recovery code")
        << QStringList{"--password-stdin", "--recovery-code-stdin"} << "pw secret\n <recovery> \n" << 0
        << "Signed in as bob.\n" << true;
    QTest::newRow("the recovery code alone, password asked first")
        << QStringList{"--recovery-code-stdin"} << "pw secret\n<recovery>\n" << 0 << "Signed in as bob.\n" << true;
    QTest::newRow("no second line: nothing is sent")
        << QStringList{"--password-stdin", "--recovery-code-stdin"} << "pw secret\n" << 1
        << "A recovery code is required.\n" << false;
    QTest::newRow("an unknown recovery code")
        << QStringList{"--password-stdin", "--recovery-code-stdin"} << "pw secret\nAAAAAAAAAA\n" << 1
        << "Invalid recovery code.\n" << false;
}

void TestCli::loginTakesTheRecoveryCodeFromStdin()
{
    QFETCH(QStringList, flags);
    QFETCH(QString, input);
    QFETCH(int, code);
    QFETCH(QString, output);
    QFETCH(bool, codeUsed);

    FakeAccountService service;
    service.addUser(QStringLiteral("bob"), QStringLiteral("bob@example.com"), QStringLiteral("pw secret"));
    const QString recovery = service.recoveryCodes(QStringLiteral("bob")).constFirst();
    const QByteArray previousBase = qgetenv("CORVANTIX_ACCOUNT_API_BASE");
    qputenv("CORVANTIX_ACCOUNT_API_BASE", service.apiBase().toUtf8());
    const CliRun result = run(QStringList{"login", "bob"} + flags, QString(input).replace("<recovery>", recovery));
    qputenv("CORVANTIX_ACCOUNT_API_BASE", previousBase);

    QCOMPARE(result.code, code);
    QVERIFY2((code == 0 ? result.out : result.err).endsWith(output), qPrintable(result.out + result.err));
    QCOMPARE(!service.recoveryCodes(QStringLiteral("bob")).contains(recovery), codeUsed);
    QVERIFY(!(result.out + result.err).contains(recovery));
    if (output.startsWith(QLatin1String("A recovery code")))
        QVERIFY(service.received().isEmpty());
}

void TestCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("no command") << QStringList{};
    QTest::newRow("unknown command") << QStringList{"export"};
    QTest::newRow("add without service") << QStringList{"add", "--secret", "JBSWY3DP"};
    QTest::newRow("add with both secret sources") << QStringList{"add", "--service", "A", "--secret", "X", "--secret-stdin"};
    QTest::newRow("codes with an argument") << QStringList{"codes", "extra"};
    QTest::newRow("json on add") << QStringList{"add", "--service", "A", "--secret", "X", "--json"};
    QTest::newRow("import without a file") << QStringList{"import"};
    QTest::newRow("--at not a number") << QStringList{"--at", "soon", "codes"};
    QTest::newRow("option without value") << QStringList{"codes", "--at"};
    QTest::newRow("unknown option") << QStringList{"codes", "--yaml"};
    QTest::newRow("recovery code from stdin and a code")
        << QStringList{"login", "bob", "--recovery-code-stdin", "--code", "123456"};
    QTest::newRow("recovery code from stdin and as an argument")
        << QStringList{"login", "bob", "--recovery-code-stdin", "--recovery-code", "ABCDEFGHIJ"};
}

void TestCli::usageErrors()
{
    QFETCH(QStringList, arguments);
    const CliRun result = run(arguments);
    QCOMPARE(result.code, 2);
    QVERIFY(result.err.contains(QStringLiteral("usage:")));
    QVERIFY(result.out.isEmpty());
}

void TestCli::realProcessReportsABusyVault()
{
    QProcess cli;
    cli.start(QStringLiteral(CORVANTIX_CLI_BINARY),
              {"--data-dir", m_dir->path(), "--at", "59", "add", "--service", "GitHub", "--secret", rfcSecret});
    QVERIFY(cli.waitForFinished(30'000));
    QCOMPARE(cli.exitCode(), 0);

    // While another process holds the vault, the CLI says so and fails.
    FixedClock clock;
    SystemFolders folders(m_dir->path());
    AppCore holder(Platform{clock, folders, m_host, m_random});
    cli.start(QStringLiteral(CORVANTIX_CLI_BINARY), {"--data-dir", m_dir->path(), "codes"});
    QVERIFY(cli.waitForFinished(30'000));
    QCOMPARE(cli.exitCode(), 1);
    const QString err = QString::fromUtf8(cli.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("in use")), qPrintable(err));
    QCOMPARE(err.count(QLatin1Char('\n')), 1);
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"

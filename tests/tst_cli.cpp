// corvantix-cli: the vault from a terminal, in-process and as a real process.
#include "clicommands.h"
#include "fakes/fakeaccountservice.h"
#include "fakes/trickleserver.h"
#include "migration.pb.h"
#include "main/appcore.h"
#include "platform/clock.h"
#include "support/fakeplatform.h"
#include "support/memorykeyring.h"
#include "terminaltext.h"
#include "transfer/transferexport.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <algorithm>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>
#include <qrencode.h>
#include <vector>

namespace {

// RFC 6238's SHA-1 seed "12345678901234567890" in Base32.
const QString rfcSecret = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");

// RFC 6238's SHA-256 seed "12345678901234567890123456789012" in Base32.
const QString rfcSecret256 = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZA");

const QString aliceLink =
    QStringLiteral("otpauth://totp/Example:alice@example.com?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ&issuer=Example");

// Mode 0600 as QFile reports it: the owner's bits appear twice, as owner and user.
constexpr QFileDevice::Permissions kPrivateFile{QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                                                | QFileDevice::WriteUser};

// What one run of runCli() left behind. The tests expect code 0 for success, 1 for a command that
// was understood but refused or failed, and 2 for a wrong command line.
struct CliRun
{
    int code = 0;
    QString out;
    QString err;
};

// One code of a transfer export: part `index` of `size`, one TOTP account of
// Corp named `name` with the RFC key.
QString transferLink(int size, int index, const std::string &name)
{
    cvx::migration::Payload payload;
    payload.set_version(1);
    payload.set_batch_size(size);
    // Parts count from 0 here but from 1 in the CLI's messages: with index 0 of 3 scanned, it
    // reports parts 2 and 3 as missing.
    payload.set_batch_index(index);
    // The batch id is the same in each link, so codes drawn into separate images still belong to
    // one export.
    payload.set_batch_id(77);
    auto *account = payload.add_accounts();
    // The payload takes the raw 20 key bytes, not Base32 text. rfcSecret is the Base32 form of
    // these same bytes, so the imported accounts must show the RFC's codes.
    account->set_secret("12345678901234567890");
    account->set_name(name);
    account->set_issuer("Corp");
    account->set_type(cvx::migration::Payload::OTP_TYPE_TOTP);
    std::string bytes;
    payload.SerializeToString(&bytes);
    // Base64 can contain "+", "/" and "=", which have their own meaning in a link's query; a bare
    // "+" may be read as a space. Percent-encoding keeps the payload intact.
    return QStringLiteral("otpauth-migration://offline?data=")
        + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(QByteArray::fromStdString(bytes).toBase64())));
}

// libqrencode allocates a QRcode and wants it back through QRcode_free(). With this deleter the
// vector in qrImage() owns its codes and releases them on return.
struct QrcodeDeleter
{
    void operator()(QRcode *code) const { QRcode_free(code); }
};

// The QR codes of `texts` side by side, black on white, 4 pixels per module and
// the four-module quiet zone around each; no text gives a blank page.
QImage qrImage(const QStringList &texts)
{
    constexpr int kPixels = 4;
    constexpr int kQuietZone = 4;
    // Works in two passes, because the image needs its final size before a pixel can be set. The
    // first makes the codes, adds up their widths and keeps the largest height; the second paints
    // them from left to right.
    std::vector<std::unique_ptr<QRcode, QrcodeDeleter>> codes;
    int width = 0;
    int height = 200;
    for (const QString &text : texts) {
        const QByteArray bytes = text.toUtf8();
        // Version 0 lets the library choose the smallest symbol that holds the text, so codes in
        // one image can differ in size. The 8-bit form takes the UTF-8 bytes as they are, up to
        // the terminating null.
        const auto &code = codes.emplace_back(QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_M));
        if (!code)
            qFatal("no QR code for %s", bytes.constData());
        // A symbol of 21 modules, for example, takes (21 + 2 * 4) * 4 = 116 pixels. Neighbouring
        // codes do not share a quiet zone, so eight light modules lie between them.
        width += (code->width + 2 * kQuietZone) * kPixels;
        height = std::max(height, (code->width + 2 * kQuietZone) * kPixels);
    }
    // The lower bound of 200 gives an empty list a real page of 200 by 200 pixels; with a width of
    // 0 the image would be null.
    QImage image(std::max(width, 200), height, QImage::Format_RGB32);
    image.fill(Qt::white);
    int left = 0;
    for (const auto &code : codes) {
        for (int y = 0; y < code->width * kPixels; ++y) {
            for (int x = 0; x < code->width * kPixels; ++x) {
                // Integer division maps a pixel back to its module: x = 7 falls in module 1. The
                // library stores one byte per module, row by row, and the lowest bit alone says
                // whether the module is dark; the higher bits describe its role in the symbol.
                if (code->data[(y / kPixels) * code->width + x / kPixels] & 1)
                    image.setPixel(left + kQuietZone * kPixels + x, kQuietZone * kPixels + y, qRgb(0, 0, 0));
            }
        }
        left += (code->width + 2 * kQuietZone) * kPixels;
    }
    return image;
}

// Whether `actual` has every key of `expected` with the same value.
bool hasFields(const QJsonObject &actual, const QJsonObject &expected)
{
    // The check goes one way: keys that `actual` has beyond `expected` are ignored, so a row lists
    // just the fields it is about. An empty `expected` matches any object, and a null in it asks
    // for a key that is present and null.
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        if (!actual.contains(it.key()) || actual.value(it.key()) != it.value())
            return false;
    }
    return true;
}

// A row's JSON has to parse for the row to check anything: other text gives an empty object here,
// and hasFields() matches that with every account.
QJsonObject jsonObject(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

} // namespace

// Apart from terminalEscapes() and realProcessReportsABusyVault(), the tests drive the CLI in this
// process through run() and look at the result with vault() or storedAccounts(), which are CLI
// runs themselves. The vault is in the folder of m_dir, so it carries over from one run to the
// next within a test, much as it would between real commands.
class TestCli final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void codesAsJsonNewestFirst();
    void codesTableIsAligned();
    void codesFollowEachKind_data();
    void codesFollowEachKind();
    void addTakesLinksAndCodeSettings_data();
    void addTakesLinksAndCodeSettings();
    void nextGivesTheFollowingCodes();
    void nextRefuses_data();
    void nextRefuses();
    void scanAddsTheAccountsOfItsCodes_data();
    void scanAddsTheAccountsOfItsCodes();
    void scanRefusesWhatItCannotRead_data();
    void scanRefusesWhatItCannotRead();
    void addFollowsTheFormRules_data();
    void addFollowsTheFormRules();
    void addReadsTheSecretFromStdin();
    void importReadsEachKindOfFile_data();
    void importReadsEachKindOfFile();
    void importPreviewsWithoutStoring();
    void importRefusesWholeFiles_data();
    void importRefusesWholeFiles();
    void importRefusesAnOversizedFile();
    void importOpensEncryptedFiles_data();
    void importOpensEncryptedFiles();
    void exportThenImportGivesTheSameAccounts_data();
    void exportThenImportGivesTheSameAccounts();
    void exportRefuses_data();
    void exportRefuses();
    void exportReplacesAFileAsPrivate();
    void terminalEscapes_data();
    void terminalEscapes();
    void namesCannotDriveTheTerminal();
    void loginTakesTheRecoveryCodeFromStdin_data();
    void loginTakesTheRecoveryCodeFromStdin();
    void statusFollowsTheSession();
    void usageErrors_data();
    void usageErrors();
    void realProcessReportsABusyVault();
    void syncEndsWhenTheServiceTrickles();
    void encryptionWithAPassword();
    void encryptionWithTheKeyring_data();
    void encryptionWithTheKeyring();

private:
    CliRun run(QStringList arguments, const QString &input = {});
    QJsonArray vault();
    // The vault's accounts as "service/label type ALGORITHM digits 30s|#counter",
    // with the code at 59 s when `withCodes`, sorted.
    QStringList storedAccounts(bool withCodes = false);
    // `content` in a file of the data folder (or at `name` when it is a path).
    QString writeFile(const QString &name, const QByteArray &content);

    // The CLI's data folder. Putting a new QTemporaryDir here deletes the old folder with its
    // vault, which init() and the export round trip use to start empty.
    std::unique_ptr<QTemporaryDir> m_dir;
    FakeHostInfo m_host;
    SeededRandomSource m_random;
    // Copied into the environment of each run. Only syncEndsWhenTheServiceTrickles() sets it, and
    // init() clears it so that the short limit does not reach the next test.
    std::optional<std::chrono::milliseconds> m_requestDeadline;
    // Kept outside run() so that a key stored by one run is there for the next, and so that a test
    // can lock or empty the keyring between two runs.
    MemoryKeyring m_keyring;
};

// QtTest calls this before each test function and again before each data row, so a row never sees
// the vault, the deadline or the keyring of the one before. m_host and m_random are not reset and
// live as long as the test object.
void TestCli::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_requestDeadline.reset();
    m_keyring = MemoryKeyring();
}

CliRun TestCli::run(QStringList arguments, const QString &input)
{
    // Prepending twice puts the words in reverse order: the path goes in first and ends up behind
    // --data-dir. A call of run({"codes"}) becomes --data-dir, the folder, codes.
    arguments.prepend(m_dir->path());
    arguments.prepend(QStringLiteral("--data-dir"));
    // The streams read from and write to strings of this call. Standard input therefore ends after
    // `input`: a command that wants one line more meets the end of the input instead of waiting
    // for a terminal.
    QString inText = input;
    QString outText;
    QString errText;
    QTextStream in(&inText);
    QTextStream out(&outText);
    QTextStream err(&errText);
    // Encrypted exports with light key limits: a sanitizer build makes the strong ones slow.
    CliEnvironment env{m_host, m_random, in, out, err, EnteCrypt::Limits::interactive()};
    env.requestDeadline = m_requestDeadline;
    env.keyring = &m_keyring;
    const int code = runCli(arguments, env);
    // Pushes out whatever the streams still hold before the two strings are copied into the
    // result.
    out.flush();
    err.flush();
    return {code, outText, errText};
}

void TestCli::codesAsJsonNewestFirst()
{
    // Added at 50 s and so the older of the two; the newest-first order must put it second
    // although it was stored first.
    QCOMPARE(run({"--at", "50", "add", "--service", "Old", "--secret", rfcSecret}).code, 0);
    const CliRun added = run({"--at", "55", "add", "--service", "New", "--label", "me@example.com", "--issuer",
                              "New Inc", "--secret", rfcSecret.toLower()});
    QCOMPARE(added.code, 0);
    // `add` prints the new account's id, which is the time of adding in milliseconds: 55 s gives
    // 55000. Other tests trim this line to get an id for `next`.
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
    // 59 s is the last second of the step that runs from 30 to 59: 30 - 59 % 30 = 1.
    QCOMPARE(newest.value("seconds_left").toInt(), 1);
    const QJsonObject oldest = list.at(1).toObject();
    // A label or issuer that was not given is written as null. The key stays in the object, which
    // the order check below also relies on.
    QVERIFY(oldest.value("account_label").isNull());
    QVERIFY(oldest.value("issuer").isNull());
    // Key order is part of the output's contract.
    const QString text = codes.out;
    // QJsonObject does not keep the order in which keys were written, so the order has to be read
    // from the raw text. indexOf() finds the first place, which means the keys compared are those
    // of the first account in the list.
    QVERIFY(text.indexOf("\"id\"") < text.indexOf("\"service\"") && text.indexOf("\"service\"") < text.indexOf("\"issuer\"")
            && text.indexOf("\"issuer\"") < text.indexOf("\"account_label\"")
            && text.indexOf("\"account_label\"") < text.indexOf("\"type\"")
            && text.indexOf("\"type\"") < text.indexOf("\"algorithm\"")
            && text.indexOf("\"algorithm\"") < text.indexOf("\"digits\"")
            && text.indexOf("\"digits\"") < text.indexOf("\"period\"")
            && text.indexOf("\"period\"") < text.indexOf("\"code\"")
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
    // The RFC's table has eight digits, 14050471, and an account with six digits shows the last
    // six of them, 050471. The zero in front has to survive, and the table splits the code into
    // two groups of three.
    QVERIFY2(lines.at(2).contains(QStringLiteral("050 471")), qPrintable(table.out));   // RFC: 14050471
    // The two services differ in length and one account has no label, so the codes start below
    // their heading only when the cells in front of them are padded.
    const qsizetype codeColumn = lines.at(0).indexOf(QStringLiteral("CODE"));
    for (const QString &line : lines.mid(1))
        QCOMPARE(line.indexOf(QRegularExpression(QStringLiteral("\\d{3} \\d{3}"))), codeColumn);
}

// Reads the vault at 59 s, where a default account with rfcSecret shows 287082, so results do not
// depend on the real time. The exit code is not looked at: a run that prints no JSON gives an
// empty array, just like an empty vault.
QJsonArray TestCli::vault()
{
    return QJsonDocument::fromJson(run({"--at", "59", "codes", "--json"}).out.toUtf8()).array();
}

QStringList TestCli::storedAccounts(bool withCodes)
{
    QStringList accounts;
    for (const QJsonValue &account : vault()) {
        const QString label = account["account_label"].toString();
        // A missing label is written as "-", and the last part depends on the type: "Bank/bob hotp
        // SHA512 6 #7" has its counter there, "AWS/- totp SHA1 6 30s" its period.
        QString text = account["service"].toString() + QLatin1Char('/') + (label.isEmpty() ? QStringLiteral("-") : label)
            + QLatin1Char(' ') + account["type"].toString() + QLatin1Char(' ') + account["algorithm"].toString()
            + QLatin1Char(' ') + QString::number(account["digits"].toInt()) + QLatin1Char(' ')
            + (account["type"] == QLatin1String("hotp") ? QStringLiteral("#%1").arg(account["counter"].toInt())
                                                        : QStringLiteral("%1s").arg(account["period"].toInt()));
        if (withCodes)
            text += QLatin1Char(' ') + account["code"].toString();
        accounts << text;
    }
    // The CLI lists accounts by the time they were added. Sorting by text lets a test compare them
    // with a fixed list whatever the order of adding was.
    accounts.sort();
    return accounts;
}

QString TestCli::writeFile(const QString &name, const QByteArray &content)
{
    // An absolute path is taken as it stands, which lets exportReplacesAFileAsPrivate() write
    // outside the data folder.
    const QString path = QDir::isAbsolutePath(name) ? name : m_dir->filePath(name);
    QFile file(path);
    // A short write counts as a failure too. qFatal() ends the whole program, because a test that
    // went on would blame the CLI for a file that was never there.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        qFatal("cannot write the test file %s", qPrintable(path));
    return path;
}

// Each row adds one account with `settings`, then reads it at time `at` in both output forms. The
// table groups six digits as 3 + 3 and eight as 4 + 4, and leaves Steam's five characters in one
// piece. LEFT shows seconds or the counter: at 100 s with a period of 60 the step ends at 120, so
// 20 s are left, while a counter-based account shows "#1".
void TestCli::codesFollowEachKind_data()
{
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QString>("at");
    QTest::addColumn<QString>("fields");   // JSON object: every key must match
    QTest::addColumn<QString>("row");      // code and LEFT as the table shows them

    QTest::newRow("default totp")
        << QStringList{} << rfcSecret << "59"
        << R"({"type":"totp","algorithm":"SHA1","digits":6,"period":30,"code":"287082","seconds_left":1})"
        << "287 082  1s";
    // RFC 4226: counter 1 gives 287082, whatever the clock says.
    QTest::newRow("hotp at its counter")
        << QStringList{"--type", "hotp", "--counter", "1"} << rfcSecret << "1111111111"
        << R"({"type":"hotp","algorithm":"SHA1","digits":6,"period":30,"counter":1,"code":"287082","seconds_left":null})"
        << "287 082  #1";
    // RFC 6238 SHA-256 at step 1: 46119246; 60 s steps put step 1 at 60..119.
    QTest::newRow("sha256, 8 digits, 60 s")
        << QStringList{"--algorithm", "SHA256", "--digits", "8", "--period", "60"} << rfcSecret256 << "100"
        << R"({"type":"totp","algorithm":"SHA256","digits":8,"period":60,"code":"46119246","seconds_left":20})"
        << "4611 9246  20s";
    // Step 1's HMAC-SHA1 in Steam's 26 characters.
    QTest::newRow("steam")
        << QStringList{"--type", "steam"} << rfcSecret << "59"
        << R"({"type":"steam","algorithm":"SHA1","digits":5,"period":30,"code":"PV9M4","seconds_left":1})"
        << "PV9M4  1s";
}

void TestCli::codesFollowEachKind()
{
    QFETCH(QStringList, settings);
    QFETCH(QString, secret);
    QFETCH(QString, at);
    QFETCH(QString, fields);
    QFETCH(QString, row);

    // No --at is given here: the time of adding plays no part in the code, so it matters only for
    // the two runs that read it.
    const CliRun added = run(QStringList{"add", "--service", "Kind", "--secret", secret} + settings);
    QVERIFY2(added.code == 0, qPrintable(added.err));

    const CliRun json = run({"--at", at, "codes", "--json"});
    QCOMPARE(json.code, 0);
    const QJsonObject account = QJsonDocument::fromJson(json.out.toUtf8()).array().at(0).toObject();
    QVERIFY2(hasFields(account, jsonObject(fields)), qPrintable(json.out));
    // hasFields() would overlook a surplus key, so this checks both directions: a counter-based
    // account has `counter` and the other types must not have it.
    QCOMPARE(account.contains("counter"), account.value("type").toString() == QLatin1String("hotp"));

    const CliRun table = run({"--at", at, "codes"});
    QVERIFY2(table.out.split(QLatin1Char('\n')).at(1).endsWith(row), qPrintable(table.out));
}

void TestCli::addTakesLinksAndCodeSettings_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("err");      // empty: added
    QTest::addColumn<QString>("fields");   // the stored account, as codes --json shows it

    const QString hotpLink = QStringLiteral("otpauth://hotp/ACME:me@example.com?secret=") + rfcSecret
        + QStringLiteral("&issuer=ACME&counter=5&digits=8&algorithm=SHA512");
    QTest::newRow("a link fills every field")
        << QStringList{"--uri", hotpLink} << QString() << QString()
        << R"({"service":"ACME","account_label":"me@example.com","issuer":"ACME","type":"hotp","algorithm":"SHA512","digits":8,"counter":5})";
    QTest::newRow("a link from stdin") << QStringList{"--uri-stdin"} << hotpLink + "\n" << QString()
                                       << R"({"service":"ACME","type":"hotp","counter":5})";
    // Changing the type drops the code settings that came with the link: its SHA512 and 8 digits
    // give way to the defaults SHA1 and 6. The issuer is no code setting and stays ACME.
    QTest::newRow("options win over the link")
        << QStringList{"--uri", hotpLink, "--service", "Work", "--label", "other", "--type", "totp", "--period", "45"}
        << QString() << QString()
        << R"({"service":"Work","account_label":"other","issuer":"ACME","type":"totp","algorithm":"SHA1","digits":6,"period":45})";
    // The two secrets give different codes, and 287082 belongs to the one on standard input, so
    // the code shows which was stored.
    QTest::newRow("the secret from stdin wins over the link's")
        << QStringList{"--uri", "otpauth://totp/Site?secret=JBFHX9CSUMMI2IFV", "--secret-stdin"} << rfcSecret + "\n"
        << QString() << R"({"service":"Site","account_label":null,"issuer":null,"code":"287082"})";
    // A link may leave the secret out as far as the syntax goes, so this fails with its own
    // message and not as an unreadable link.
    QTest::newRow("a link without a secret")
        << QStringList{"--uri", "otpauth://totp/Site?issuer=Site"} << QString() << "The link has no secret." << QString();
    QTest::newRow("not a link") << QStringList{"--uri", "https://example.com/"} << QString()
                                << "Not an otpauth link." << QString();
    // The range is the same as for --digits, but the message does not name the option, since the
    // number came from the link.
    QTest::newRow("a link with 12 digits")
        << QStringList{"--uri", "otpauth://totp/Site?secret=JBSWY3DP&digits=12"} << QString()
        << "Digits must be 6 to 10." << QString();

    const QStringList typed{"--service", "Typed", "--secret", rfcSecret};
    // 359152 is the code RFC 4226 lists for counter 2. Time does not end a counter-based code,
    // hence the null in seconds_left.
    QTest::newRow("secret from stdin with settings")
        << QStringList{"--service", "Typed", "--secret-stdin", "--type", "hotp", "--counter", "2"} << rfcSecret + "\n"
        << QString() << R"({"type":"hotp","counter":2,"code":"359152","seconds_left":null})";
    QTest::newRow("names in any letter case") << typed + QStringList{"--type", "TOTP", "--algorithm", "sha256"}
                                              << QString() << QString() << R"({"algorithm":"SHA256"})";
    // The upper end of the range is still accepted; the rows for 5 and 11 digits stand just
    // outside its two ends.
    QTest::newRow("10 digits") << typed + QStringList{"--digits", "10"} << QString() << QString()
                               << R"({"digits":10})";
    QTest::newRow("5 digits") << typed + QStringList{"--digits", "5"} << QString() << "--digits must be 6 to 10"
                              << QString();
    QTest::newRow("11 digits") << typed + QStringList{"--digits", "11"} << QString() << "--digits must be 6 to 10"
                               << QString();
    QTest::newRow("digits in words") << typed + QStringList{"--digits", "six"} << QString()
                                     << "--digits must be 6 to 10" << QString();
    QTest::newRow("unknown type") << typed + QStringList{"--type", "motp"} << QString()
                                  << "--type must be totp, hotp or steam" << QString();
    QTest::newRow("MD5") << typed + QStringList{"--algorithm", "MD5"} << QString()
                         << "--algorithm must be SHA1, SHA256 or SHA512" << QString();
    QTest::newRow("period 0") << typed + QStringList{"--period", "0"} << QString()
                              << "--period must be a whole number of seconds, 1 or more" << QString();
    QTest::newRow("negative counter") << typed + QStringList{"--type", "hotp", "--counter", "-1"} << QString()
                                      << "--counter must be a whole number, 0 or more" << QString();
    // Without --type the account is time-based. A setting that does not fit the type is refused
    // rather than dropped in silence, as the next two rows show for the other types.
    QTest::newRow("counter on a time-based account") << typed + QStringList{"--counter", "3"} << QString()
                                                     << "--counter goes with counter-based (hotp) codes only"
                                                     << QString();
    QTest::newRow("period on a counter-based account") << typed + QStringList{"--type", "hotp", "--period", "60"}
                                                       << QString()
                                                       << "--period does not go with counter-based (hotp) codes"
                                                       << QString();
    QTest::newRow("digits on steam") << typed + QStringList{"--type", "steam", "--digits", "6"} << QString()
                                     << "--digits does not go with Steam codes (SHA1, 5 characters, 30 seconds)"
                                     << QString();
}

void TestCli::addTakesLinksAndCodeSettings()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, input);
    QFETCH(QString, err);
    QFETCH(QString, fields);

    const CliRun result = run(QStringList{"add"} + arguments, input);
    if (!err.isEmpty()) {
        // The whole of standard error is compared, so a refusal prints exactly one line. It is
        // checked before the exit code because the text tells more when a row fails.
        QCOMPARE(result.err, err + QLatin1Char('\n'));
        QCOMPARE(result.code, 1);
        // A refused `add` must not leave a half-filled account behind.
        QCOMPARE(vault().size(), 0);
        return;
    }
    QVERIFY2(result.code == 0, qPrintable(result.err));
    const QJsonArray stored = vault();
    // Exactly one account, so a run that took both the link and the options as accounts of their
    // own would fail here.
    QCOMPARE(stored.size(), 1);
    QVERIFY2(hasFields(stored.at(0).toObject(), jsonObject(fields)),
             qPrintable(QJsonDocument(stored).toJson(QJsonDocument::Compact)));
}

void TestCli::nextGivesTheFollowingCodes()
{
    // Without --counter the account starts at 0. `next` raises the counter before it makes the
    // code, so the first call gives the code of counter 1 and not that of 0.
    const CliRun added = run({"add", "--service", "Bank", "--type", "hotp", "--secret", rfcSecret});
    QCOMPARE(added.code, 0);
    const QString id = added.out.trimmed();

    // RFC 4226 counters 1 and 2; each run stores the counter it used.
    QCOMPARE(run({"next", id}).out, QStringLiteral("287082\n"));
    QCOMPARE(run({"next", id}).out, QStringLiteral("359152\n"));
    // The counter stored is the one last used, not the one to use next, so `codes` shows the same
    // code as the last `next`.
    QCOMPARE(vault().at(0).toObject().value("counter").toInt(), 2);
    QCOMPARE(vault().at(0).toObject().value("code").toString(), QStringLiteral("359152"));
}

void TestCli::nextRefuses_data()
{
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QString>("id");   // empty: the added account's
    QTest::addColumn<QString>("err");

    // An empty id makes the test use the id of the account just added, which cannot be written in
    // the row because it comes from the time of adding.
    QTest::newRow("time-based account") << QStringList{} << QString()
                                        << "Only counter-based (hotp) accounts have a next code; Clock makes totp codes.\n";
    QTest::newRow("steam account") << QStringList{"--type", "steam"} << QString()
                                   << "Only counter-based (hotp) accounts have a next code; Clock makes steam codes.\n";
    QTest::newRow("unknown id") << QStringList{"--type", "hotp"} << "12345"
                                << "No account with the id 12345.\n";
}

void TestCli::nextRefuses()
{
    QFETCH(QStringList, settings);
    QFETCH(QString, id);
    QFETCH(QString, err);

    const CliRun added = run(QStringList{"add", "--service", "Clock", "--secret", rfcSecret} + settings);
    QCOMPARE(added.code, 0);
    // The complete JSON object is kept, counter and code included, so a refusal that still moved
    // the counter would show. Both readings are taken at 59 s, which keeps a time-based code from
    // changing between them.
    const QJsonObject before = vault().at(0).toObject();
    const CliRun result = run({"next", id.isEmpty() ? added.out.trimmed() : id});
    QCOMPARE(result.code, 1);
    QCOMPARE(result.err, err);
    QCOMPARE(result.out, QString());
    QCOMPARE(vault().at(0).toObject(), before);
}

void TestCli::scanAddsTheAccountsOfItsCodes_data()
{
    QTest::addColumn<QList<QStringList>>("images");   // the codes' texts, one list per image
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::addColumn<QStringList>("accounts");   // "service/label", sorted

    QTest::newRow("one account link") << QList<QStringList>{{aliceLink}} << 0 << "Imported 1 account.\n" << QString()
                                      << QStringList{"Example/alice@example.com"};
    // The link is stored although the export beside it is incomplete, and that is enough for exit
    // code 0. Nothing of the export's part is added: bob does not appear among the accounts.
    QTest::newRow("a link beside part of an export")
        << QList<QStringList>{{aliceLink, transferLink(3, 0, "bob")}} << 0 << "Imported 1 account.\n"
        << "Still missing parts 2, 3 of the transfer export.\n" << QStringList{"Example/alice@example.com"};
    // The same incomplete export with nothing beside it stores no account, so the run fails with
    // code 1.
    QTest::newRow("part of an export alone")
        << QList<QStringList>{{transferLink(2, 1, "bob")}} << 1 << QString()
        << "Still missing part 1 of the transfer export.\n" << QStringList{};
    // The second part comes first and in its own image. Parts are therefore gathered over all the
    // images of a run, in whatever order they are given, before any is reported missing.
    QTest::newRow("an export over two images")
        << QList<QStringList>{{transferLink(2, 1, "carol")}, {transferLink(2, 0, "bob")}} << 0
        << "Imported 2 accounts.\n" << QString() << QStringList{"Corp/bob", "Corp/carol"};
    // One bad link costs only itself: the message goes to standard error, and the good one still
    // counts as a success.
    QTest::newRow("a refused link beside a good one")
        << QList<QStringList>{{aliceLink, QStringLiteral("otpauth://totp/Bad?secret=1")}} << 0
        << "Imported 1 account.\n" << "The secret is not valid Base32.\n" << QStringList{"Example/alice@example.com"};
    QTest::newRow("only a refused link") << QList<QStringList>{{QStringLiteral("https://example.com/")}} << 1
                                         << QString() << "This QR code holds no account.\n" << QStringList{};
    // The second copy is a duplicate of an account from the same run, not of one that was in the
    // vault before.
    QTest::newRow("the same link in two images")
        << QList<QStringList>{{aliceLink}, {aliceLink}} << 0 << "Imported 1 account, skipped 1 duplicate.\n"
        << QString() << QStringList{"Example/alice@example.com"};
}

void TestCli::scanAddsTheAccountsOfItsCodes()
{
    QFETCH(QList<QStringList>, images);
    QFETCH(int, code);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(QStringList, accounts);

    QStringList arguments{"scan"};
    for (qsizetype i = 0; i < images.size(); ++i) {
        const QString path = m_dir->filePath(QStringLiteral("codes%1.png").arg(i));
        // The name ends in .png, which tells QImage the format. PNG keeps the modules exact, so
        // reading the code back does not depend on compression.
        QVERIFY(qrImage(images.at(i)).save(path));
        arguments << path;
    }
    const CliRun result = run(arguments);
    // The message comes first in the checks: when a row fails, it says more than a wrong exit code
    // would.
    QCOMPARE(result.err, err);
    QCOMPARE(result.out, out);
    QCOMPARE(result.code, code);

    QStringList stored;
    for (const QJsonValue &account : vault())
        stored << account["service"].toString() + QLatin1Char('/') + account["account_label"].toString();
    // The CLI's order follows the time of adding; the rows list the accounts in text order.
    stored.sort();
    QCOMPARE(stored, accounts);
    // The export's accounts keep the RFC key: the code at 59 s is RFC 6238's.
    for (const QJsonValue &account : vault())
        QCOMPARE(account["code"].toString(), QStringLiteral("287082"));
}

void TestCli::scanRefusesWhatItCannotRead_data()
{
    QTest::addColumn<QByteArray>("content");   // empty: no file at all
    QTest::addColumn<QString>("err");           // how the one line starts; "<IMAGE>" stands for the path

    QImage blank(240, 240, QImage::Format_RGB32);
    blank.fill(Qt::white);
    QByteArray png;
    QBuffer buffer(&png);
    // The image is encoded in memory because a row carries the content of a file, not a path. The
    // test function writes it into its own data folder.
    QVERIFY(buffer.open(QIODevice::WriteOnly) && blank.save(&buffer, "PNG"));
    QTest::newRow("no code") << png << "No QR code found in <IMAGE>.\n";
    // The expected text ends at the colon. What follows comes from reading the image and is left
    // open, which is why the test compares with startsWith().
    QTest::newRow("not an image") << QByteArray("Service,Secret\nA,JBSWY3DP\n")
                                  << "Could not read the image <IMAGE>: ";
    QTest::newRow("no file") << QByteArray() << "Could not read the image <IMAGE>: ";
}

void TestCli::scanRefusesWhatItCannotRead()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, err);

    // A good image beside the bad one: one bad file stores nothing.
    const QString good = m_dir->filePath(QStringLiteral("good.png"));
    QVERIFY(qrImage({aliceLink}).save(good));
    const QString path = m_dir->filePath(QStringLiteral("input.png"));
    // Empty content leaves the file unwritten, so `path` then names a file that does not exist.
    // The QFile is local to this block, and leaving it closes the file before the CLI reads it.
    if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const CliRun result = run({"scan", good, path});
    QCOMPARE(result.code, 1);
    QVERIFY2(result.err.startsWith(QString(err).replace(QStringLiteral("<IMAGE>"), path)), qPrintable(result.err));
    // startsWith() leaves the end of the message open, so this makes sure that the open part does
    // not spread over more lines.
    QCOMPARE(result.err.count(QLatin1Char('\n')), 1);
    QCOMPARE(result.out, QString());
    QCOMPARE(vault().size(), 0);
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
    // 1, 8, 9 and 0 are the digits missing from the Base32 alphabet of A-Z and 2-7. The valid
    // characters in front do not save the secret.
    QTest::newRow("digits outside the alphabet")
        << QStringList{"add", "--service", "Other", "--secret", "JBSWY3DP 1890"} << 1 << "Invalid secret key\n";
    QTest::newRow("zeros") << QStringList{"add", "--service", "Other", "--secret", "0000"} << 1
                           << "Invalid secret key\n";
    // Lower case and padding are taken in. This is also the same key as GitHub's, and it is
    // accepted: duplicates are told by service and label, not by secret.
    QTest::newRow("lower case with padding")
        << QStringList{"add", "--service", "Other", "--secret", "jbswy3dp===="} << 0 << QString();
}

void TestCli::addFollowsTheFormRules()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QString, err);

    // Each row meets a vault that already holds this account, which the duplicate row needs.
    QCOMPARE(run({"add", "--service", "GitHub", "--label", "me@example.com", "--secret", "JBSWY3DP"}).code, 0);
    const CliRun result = run(arguments);
    QCOMPARE(result.code, code);
    QCOMPARE(result.err, err);
}

void TestCli::addReadsTheSecretFromStdin()
{
    // The line end that closes the input is not part of the secret; the code below is right only
    // when the key arrived without it and complete.
    QCOMPARE(run({"--at", "59", "add", "--service", "GitHub", "--secret-stdin"}, rfcSecret + QLatin1Char('\n')).code, 0);
    const CliRun codes = run({"--at", "59", "codes", "--json"});
    QCOMPARE(QJsonDocument::fromJson(codes.out.toUtf8()).array().at(0).toObject().value("code").toString(),
             QStringLiteral("287082"));
}

void TestCli::importReadsEachKindOfFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QStringList>("accounts");   // besides GitHub/me@example.com, as describe() gives them

    // The app's own columns: rows without a usable secret are counted, not shown.
    QTest::newRow("the app's CSV")
        << QByteArray("Service,Account,Secret\n"
                      "GitHub,ME@example.com,JBFHX9CSUMMI2IFV\n"
                      "GitLab,me@example.com,jbsw y3dp ehpk 3pxp\n"
                      "AWS,,GEZDGNBVGY3TQOJQ\n"
                      "Broken,x@example.com,short\n")
        << "Imported 2 accounts, skipped 1 duplicate, 1 unusable row.\n"
        << QStringList{"AWS/- totp SHA1 6 30s", "GitLab/me@example.com totp SHA1 6 30s"};
    // Five entries: three are new, GitHub is the duplicate and the motp entry is refused because
    // the app has no such code type. Digits, period and counter must come from `info`, so the new
    // accounts differ from the defaults: 8 digits and 60 s for alice, counter 7 for bob, and five
    // characters for carol.
    QTest::newRow("an Aegis vault without encryption")
        << QByteArray(R"({"version":1,"header":{"slots":null,"params":null},"db":{"version":3,"entries":[
            {"type":"totp","uuid":"a1","name":"alice@example.com","issuer":"Example","note":"","favorite":false,
             "icon":null,"info":{"secret":"GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ","algo":"SHA256","digits":8,"period":60},
             "groups":[]},
            {"type":"hotp","uuid":"a2","name":"bob","issuer":"Bank","note":"","favorite":false,"icon":null,
             "info":{"secret":"JBFHX9CSUMMI2IFV","algo":"SHA512","digits":6,"counter":7},"groups":[]},
            {"type":"steam","uuid":"a3","name":"carol","issuer":"Steam","note":"","favorite":false,"icon":null,
             "info":{"secret":"JBFHX9CSUMMI2IFV","algo":"SHA1","digits":5,"period":30},"groups":[]},
            {"type":"totp","uuid":"a4","name":"me@example.com","issuer":"GitHub","note":"","favorite":false,"icon":null,
             "info":{"secret":"JBFHX9CSUMMI2IFV","algo":"SHA1","digits":6,"period":30},"groups":[]},
            {"type":"motp","uuid":"a5","name":"dan","issuer":"Old","note":"","favorite":false,"icon":null,
             "info":{"secret":"0123456789abcdef","algo":"MD5","digits":6,"period":10,"pin":"1234"},"groups":[]}],
            "groups":[]}})")
        << "Imported 3 accounts, skipped 1 duplicate, 1 refused entry.\n"
        << QStringList{"Bank/bob hotp SHA512 6 #7", "Example/alice@example.com totp SHA256 8 60s",
                       "Steam/carol steam SHA1 5 30s"};
    // The password manager's columns: the code column holds a bare secret, a Steam
    // link or an otpauth link; a login without one is no account.
    QTest::newRow("a Bitwarden CSV")
        << QByteArray("folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,login_password,login_totp\n"
                      ",,login,Mail,,,0,https://mail.example.com,dan,pw1,GEZDGNBVGY3TQOJQ\n"
                      ",,login,Steam,,,0,,carol,pw2,steam://JBFHX9CSUMMI2IFV\n"
                      ",,login,Shop,,,0,,erin,pw3,otpauth://totp/Shop:erin?secret=JBFHX9CSUMMI2IFV&issuer=Shop&digits=8\n"
                      ",,login,Forum,,,0,,frank,pw4,\n")
        << "Imported 3 accounts.\n"
        << QStringList{"Mail/dan totp SHA1 6 30s", "Shop/erin totp SHA1 8 30s", "Steam/carol steam SHA1 5 30s"};
}

void TestCli::importReadsEachKindOfFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, out);
    QFETCH(QStringList, accounts);

    QCOMPARE(run({"add", "--service", "GitHub", "--label", "me@example.com", "--secret", "JBSWY3DP"}).code, 0);
    // The name has no extension, so the kind of file has to be told from its content.
    const QString path = writeFile(QStringLiteral("export"), content);
    const CliRun result = run({"import", path});
    QCOMPARE(result.err, QString());
    QCOMPARE(result.out, out);
    QCOMPARE(result.code, 0);

    // The account from before the import must still be there, once and unchanged. It is added to
    // the list and sorted in to match storedAccounts().
    accounts << QStringLiteral("GitHub/me@example.com totp SHA1 6 30s");
    accounts.sort();
    QCOMPARE(storedAccounts(), accounts);
}

void TestCli::importPreviewsWithoutStoring()
{
    QCOMPARE(run({"add", "--service", "GitHub", "--label", "me@example.com", "--secret", "JBSWY3DP"}).code, 0);
    // Six links: one names the stored account, three are new and two are refused. The last one has
    // an escape sequence in its name, percent-encoded as %1B%5B2J. The table must show it as
    // visible text and count that text in the column width: "Evil\x1b[2J" is 11 characters, and
    // with two spaces the LABEL column starts at 13.
    const QString path = writeFile(QStringLiteral("links.txt"),
                                   "otpauth://totp/GitHub:ME@example.com?secret=JBFHX9CSUMMI2IFV&issuer=GitHub\n"
                                   "otpauth://hotp/Bank:bob?secret=GEZDGNBVGY3TQOJQ&issuer=Bank&counter=3\n"
                                   "otpauth://totp/Shop?secret=0000\n"
                                   "otpauth://steam/Steam:carol?secret=JBFHX9CSUMMI2IFV&issuer=Steam\n"
                                   "otpauth://motp/Old:dan?secret=0123456789abcdef\n"
                                   "otpauth://totp/Evil%1B%5B2J:x?secret=JBFHX9CSUMMI2IFV&issuer=Evil%1B%5B2J\n");
    const CliRun preview = run({"import", path, "--dry-run"});
    QCOMPARE(preview.err, QString());
    QCOMPARE(preview.code, 0);
    const QStringList lines = preview.out.split(QLatin1Char('\n'));
    QCOMPARE(lines, (QStringList{
                        "SERVICE      LABEL           TYPE   RESULT",
                        "GitHub       ME@example.com  totp   Duplicate",
                        "Bank         bob             hotp   New",
                        "Shop         -               totp   Refused: Bad link: The secret is not valid Base32.",
                        "Steam        carol           steam  New",
                        "Old          dan             motp   Refused: Bad link: Unsupported code type: motp.",
                        "Evil\\x1b[2J  x               totp   New",
                        "3 new, 1 duplicate, 2 refused",
                        "",
                    }));
    // Still the one account added at the start, so the preview stored none of the three it calls
    // new.
    QCOMPARE(storedAccounts(), QStringList{"GitHub/me@example.com totp SHA1 6 30s"});

    // The import itself does what the preview said.
    const CliRun imported = run({"import", path});
    QCOMPARE(imported.out, QStringLiteral("Imported 3 accounts, skipped 1 duplicate, 2 refused entries.\n"));
    // The three new accounts and the one that was there before.
    QCOMPARE(storedAccounts().size(), 4);
}

void TestCli::importRefusesWholeFiles_data()
{
    QTest::addColumn<QByteArray>("content");   // empty: no file at all
    QTest::addColumn<QString>("err");
    QTest::addColumn<QString>("preview");      // what --dry-run shows; empty: it fails with `err` too

    QTest::newRow("no file") << QByteArray() << "Could not read that file.\n" << QString();
    QTest::newRow("not an export") << QByteArray("Dear diary,\nnothing to see here.\n")
                                   << "This file is not an export this app can read.\n" << QString();
    // The file is recognised as an Aegis vault, but `entries` is a number where a list belongs.
    // That makes it a damaged file and not an unknown one, so the message differs from the row
    // above.
    QTest::newRow("a damaged Aegis vault")
        << QByteArray(R"({"version":1,"header":{"slots":null,"params":null},"db":{"version":3,"entries":7}})")
        << "This file is damaged or incomplete.\n" << QString();
    // Read, but nothing in it can be stored: the import fails, the preview shows why.
    QTest::newRow("the app's CSV without a usable row")
        << QByteArray("Service,Secret\nA,0000\nB,JBSWY3DP 1890\n")
        << "No account in this file can be imported. Skipped 2 unusable rows.\n"
        << "0 new, 0 duplicates, 0 refused\nSkipped 2 unusable rows.\n";
    QTest::newRow("links that are all refused")
        << QByteArray("otpauth://totp/Shop?secret=0000\notpauth://motp/Old:dan?secret=0123456789abcdef\n")
        << "No account in this file can be imported. Skipped 2 refused entries.\n"
        << "SERVICE  LABEL  TYPE  RESULT\nShop     -      totp  Refused: Bad link: The secret is not valid Base32.\n"
           "Old      dan    motp  Refused: Bad link: Unsupported code type: motp.\n0 new, 0 duplicates, 2 refused\n";
}

void TestCli::importRefusesWholeFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, err);
    QFETCH(QString, preview);

    // Empty content stands for a path at which no file was written.
    const QString path = content.isEmpty() ? m_dir->filePath(QStringLiteral("nope")) : writeFile("input", content);
    const CliRun result = run({"import", path});
    QCOMPARE(result.code, 1);
    QCOMPARE(result.err, err);
    QCOMPARE(result.out, QString());

    // Here --dry-run stands before the path, in importPreviewsWithoutStoring() after it; both
    // orders have to work.
    const CliRun dryRun = run({"import", "--dry-run", path});
    // A file that can be read gives a successful preview even when it holds nothing to store,
    // because showing the reasons is the preview's job. Importing the same file fails.
    QCOMPARE(dryRun.code, preview.isEmpty() ? 1 : 0);
    QCOMPARE(dryRun.err, preview.isEmpty() ? err : QString());
    QCOMPARE(dryRun.out, preview);
    // Read after both runs, so neither the failed import nor the preview may have stored an
    // account.
    QCOMPARE(run({"codes"}).out, QStringLiteral("The vault is empty.\n"));
}

void TestCli::importRefusesAnOversizedFile()
{
    const QString csv = m_dir->filePath(QStringLiteral("big.csv"));
    QFile file(csv);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file starts as a valid CSV with a usable row, so its size is the one thing that can get
    // it refused.
    file.write("Service,Secret\nGitHub,JBFHX9CSUMMI2IFV\n");
    // resize() sets the length without the test having to write the data: 16 * 1024 * 1024 + 1 =
    // 16,777,217 bytes, one more than the limit in the message.
    QVERIFY(file.resize(16 * 1024 * 1024 + 1));
    file.close();

    const CliRun result = run({"import", csv});
    QCOMPARE(result.code, 1);
    QCOMPARE(result.err, QStringLiteral("This file is larger than 16 MiB.\n"));
    QCOMPARE(run({"codes"}).out, QStringLiteral("The vault is empty.\n"));
}

void TestCli::importOpensEncryptedFiles_data()
{
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::addColumn<int>("stored");

    QTest::newRow("the right password") << QStringList{"--password-stdin"} << "  correct horse\n" << 0
                                        << "Imported 2 accounts.\n" << QString() << 2;
    // A preview has to decrypt the file as well, so it needs the password just like the import. It
    // lists the accounts but leaves the vault empty.
    QTest::newRow("a preview with the right password")
        << QStringList{"--password-stdin", "--dry-run"} << "  correct horse\n" << 0
        << "SERVICE  LABEL  TYPE   RESULT\nBank     bob    hotp   New\nSteam    carol  steam  New\n"
           "2 new, 0 duplicates, 0 refused\n"
        << QString() << 0;
    // The right password is waiting on standard input, but it does not count without the flag that
    // asks for it.
    QTest::newRow("no password") << QStringList{} << "  correct horse\n" << 1 << QString()
                                 << "This file is encrypted: give its password with --password-stdin.\n" << 0;
    // Passwords are not trimmed: the spaces are part of it.
    QTest::newRow("the password trimmed") << QStringList{"--password-stdin"} << "correct horse\n" << 1 << QString()
                                          << "Wrong password.\n" << 0;
    // An input that ends at once gives an empty password, which is answered like any other wrong
    // one.
    QTest::newRow("nothing on stdin") << QStringList{"--password-stdin"} << QString() << 1 << QString()
                                      << "Wrong password.\n" << 0;
}

void TestCli::importOpensEncryptedFiles()
{
    QFETCH(QStringList, flags);
    QFETCH(QString, input);
    QFETCH(int, code);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(int, stored);

    // Values that differ from the defaults: a counter of 9 and Steam's five characters. They must
    // come through the encrypted file and appear as "#9" and "5" in the list below.
    OtpParameters hotp;
    hotp.type = OtpParameters::Type::Hotp;
    hotp.counter = 9;
    OtpParameters steam;
    steam.type = OtpParameters::Type::Steam;
    steam.digits = 5;
    const QList<OTPImportEntry> accounts{
        OTPImportEntry{QStringLiteral("Bank"), rfcSecret, QStringLiteral("Bank"), QStringLiteral("bob"), hotp},
        OTPImportEntry{QStringLiteral("Steam"), rfcSecret, QString(), QStringLiteral("carol"), steam}};
    // The two spaces in front belong to the password. The light key limits match those run() gives
    // the CLI, which keeps the key derivation quick.
    const QString path = writeFile(QStringLiteral("backup.json"),
                                   TransferExport::enteEncrypted(accounts, QStringLiteral("  correct horse"),
                                                                 EnteCrypt::Limits::interactive()));

    const CliRun result = run(QStringList{"import", path} + flags, input);
    QCOMPARE(result.err, err);
    QCOMPARE(result.out, out);
    QCOMPARE(result.code, code);
    QCOMPARE(storedAccounts().size(), stored);
    // The settings are compared just for the row that stored something; in the others the count of
    // 0 says it all.
    if (stored > 0)
        QCOMPARE(storedAccounts(), (QStringList{"Bank/bob hotp SHA1 6 #9", "Steam/carol steam SHA1 5 30s"}));
}

void TestCli::exportThenImportGivesTheSameAccounts_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<bool>("plain");

    QTest::newRow("links") << "links" << QStringList{} << true;
    QTest::newRow("aegis") << "aegis" << QStringList{} << true;
    QTest::newRow("ente") << "ente" << QStringList{"--password-stdin"} << false;
}

void TestCli::exportThenImportGivesTheSameAccounts()
{
    QFETCH(QString, format);
    QFETCH(QStringList, flags);
    QFETCH(bool, plain);

    // Each account carries something a format could lose: a SHA-256 key with 8 digits and a 60 s
    // step, a counter, Steam's own code type, and a name with a non-ASCII letter, a comma and an
    // ampersand. The ampersand separates parameters in a link, so it has to be encoded there. The
    // last secret is typed in lower case with spaces.
    const QList<QStringList> adds{
        {"--service", "Example", "--label", "alice@example.com", "--issuer", "Example", "--secret", rfcSecret256,
         "--algorithm", "SHA256", "--digits", "8", "--period", "60"},
        {"--service", "Bank", "--label", "bob", "--secret", rfcSecret, "--type", "hotp", "--counter", "5",
         "--algorithm", "SHA512"},
        {"--service", "Steam", "--label", "carol", "--secret", rfcSecret, "--type", "steam"},
        {"--service", QString::fromUtf16(u"Z\u00fcrich, Bahn & Co"), "--secret", "jbsw y3dp ehpk 3pxp"},
    };
    for (const QStringList &add : adds)
        QCOMPARE(run(QStringList{"add"} + add).code, 0);
    // Taken with the codes, so a key that changed on the way would show as well as a changed
    // setting.
    const QStringList before = storedAccounts(/*withCodes=*/true);

    // A folder of its own, because the data folder is deleted before the import and the exported
    // file must outlive it.
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("backup"));
    const QString password = QStringLiteral("pass word 1");
    // The password is on standard input in each row, but only the ente row has the flag that asks
    // for it.
    const CliRun exported = run(QStringList{"export", "--format", format, path} + flags, password + '\n');
    QCOMPARE(exported.out, QStringLiteral("Exported 4 accounts to %1.\n").arg(path));
    QCOMPARE(exported.err, plain ? QStringLiteral("Warning: %1 holds your secrets unencrypted. Keep it safe and "
                                                  "delete it when done.\n")
                                       .arg(path)
                                 : QString());
    QCOMPARE(exported.code, 0);
    // Both plain and encrypted exports must be readable by their owner alone.
    QCOMPARE(QFile::permissions(path), kPrivateFile);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Two of the accounts hold rfcSecret. A plain export has to contain it as readable text, and
    // the encrypted one must not, so one comparison with `plain` covers both.
    QCOMPARE(file.readAll().contains(rfcSecret.toUtf8()), plain);

    // Deletes the vault together with its folder and starts with a new one. What is listed
    // afterwards can have come only from the exported file.
    m_dir = std::make_unique<QTemporaryDir>();
    const CliRun imported = run(QStringList{"import", path} + flags, password + '\n');
    QCOMPARE(imported.err, QString());
    QCOMPARE(imported.out, QStringLiteral("Imported 4 accounts.\n"));
    QCOMPARE(storedAccounts(/*withCodes=*/true), before);
}

void TestCli::exportRefuses_data()
{
    QTest::addColumn<QStringList>("arguments");   // "<DIR>" stands for a folder of the test
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("err");

    QTest::newRow("a folder that does not exist")
        << QStringList{"export", "--format", "links", "<DIR>/missing/backup.txt"} << QString()
        << "The folder <DIR>/missing does not exist.\n";
    QTest::newRow("a folder as the file") << QStringList{"export", "--format", "aegis", "<DIR>"} << QString()
                                          << "<DIR> is a folder.\n";
    // The text on standard input would be long enough, but without --password-stdin it is not
    // taken as the password.
    QTest::newRow("an encrypted export without a password")
        << QStringList{"export", "--format", "ente", "<DIR>/backup"} << "long enough\n"
        << "A password of at least 8 characters is required for an encrypted export.\n";
    // One character below the minimum of 8 that the message names.
    QTest::newRow("a password of 7 characters")
        << QStringList{"export", "--format", "ente", "<DIR>/backup", "--password-stdin"} << "1234567\n"
        << "A password of at least 8 characters is required for an encrypted export.\n";
}

void TestCli::exportRefuses()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, input);
    QFETCH(QString, err);

    QCOMPARE(run({"add", "--service", "GitHub", "--secret", rfcSecret}).code, 0);
    QTemporaryDir files;
    // The folder gets its name at run time, so the rows use a marker that is replaced in the
    // arguments here and in the expected message below.
    arguments.replaceInStrings(QStringLiteral("<DIR>"), files.path());
    const CliRun result = run(arguments, input);
    QCOMPARE(result.err, QString(err).replace(QStringLiteral("<DIR>"), files.path()));
    QCOMPARE(result.out, QString());
    QCOMPARE(result.code, 1);
    // A refused export must leave nothing behind. Hidden entries are listed too, so that a
    // temporary file with a dot in front of its name would be found.
    QCOMPARE(QDir(files.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{});
}

void TestCli::exportReplacesAFileAsPrivate()
{
    QCOMPARE(run({"add", "--service", "GitHub", "--secret", rfcSecret}).code, 0);
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("codes.txt"));
    writeFile(path, "old and readable by all\n");
    // The old file starts with mode 0644. Writing over it in place would keep the reading rights
    // of the group and of others, so the export has to replace the mode together with the content.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));

    const CliRun result = run({"export", "--format", "links", path});
    QCOMPARE(result.out, QStringLiteral("Exported 1 account to %1.\n").arg(path));
    QCOMPARE(result.code, 0);
    QCOMPARE(QFile::permissions(path), kPrivateFile);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray links = file.readAll();
    // One account gives one link and one line end. The first characters and the line count
    // together show that nothing of the old text is left.
    QVERIFY2(links.startsWith("otpauth://totp/") && links.contains("secret=" + rfcSecret.toUtf8())
                 && links.count('\n') == 1 && links.endsWith('\n'),
             links.constData());
}

void TestCli::terminalEscapes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    QTest::newRow("escape sequence") << QStringLiteral("\x1b]0;owned\x07GitHub") << QStringLiteral("\\x1b]0;owned\\x07GitHub");
    QTest::newRow("new line, tab, carriage return") << QStringLiteral("a\nb\tc\rd") << QStringLiteral("a\\nb\\tc\\rd");
    // The length is passed because the text has a NUL inside, where a search for the end would
    // stop. The four units are a, NUL, b and DEL.
    QTest::newRow("NUL and DEL") << QStringView(u"a\u0000b\u007f", 4).toString() << QStringLiteral("a\\x00b\\x7f");
    // U+009B is the one-character form of ESC [, so a terminal that knows it would act on a text
    // without any ESC in it.
    QTest::newRow("C1 control sequence introducer") << QString::fromUtf16(u"\u009b2J") << QStringLiteral("\\x9b2J");
    // U+202E makes the text after it run from right to left, so a name could be displayed as
    // something other than what it holds.
    QTest::newRow("bidi override") << QString::fromUtf16(u"\u202egpj.exe") << QStringLiteral("\\u202egpj.exe");
    QTest::newRow("bidi isolate") << QString::fromUtf16(u"a\u2066b\u2069") << QStringLiteral("a\\u2066b\\u2069");
    QTest::newRow("other text stays") << QString::fromUtf16(u"Z\u00fcrich \u2014 \u6771\u4eac") << QString::fromUtf16(u"Z\u00fcrich \u2014 \u6771\u4eac");
    // A backslash is not escaped itself, so this text and one with a real ESC look alike when
    // shown. The escaped form is for reading and cannot be turned back into the original.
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
    // Joins the four kinds of trouble in one name: an escape sequence, its one-character form, a
    // change of writing direction and a line break.
    const QString nasty = QString::fromUtf16(u"Git\u001b[2JHub\u009b31m\u202e\nX");
    QCOMPARE(run({"--at", "59", "add", "--service", nasty, "--label", nasty, "--issuer", nasty, "--secret", rfcSecret}).code,
             0);
    // Finds the characters that must not reach a terminal as they are. The line break is let
    // through because the output needs its own; a break that comes from a name is caught by
    // counting lines.
    const auto unsafe = [](const QString &text) {
        return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
            const char16_t u = c.unicode();
            return (u < 0x20 && u != u'\n') || (u >= 0x7f && u <= 0x9f) || u == 0x202e;
        });
    };

    const CliRun table = run({"--at", "59", "codes"});
    QVERIFY2(!unsafe(table.out), qPrintable(table.out));
    // The heading and one row. The line break inside the name must not start a third line.
    QCOMPARE(table.out.count(QLatin1Char('\n')), 2);
    QVERIFY2(table.out.contains(QStringLiteral("Git\\x1b[2JHub\\x9b31m\\u202e\\nX")), qPrintable(table.out));

    // JSON stays valid and gives the names back exactly.
    const CliRun json = run({"--at", "59", "codes", "--json"});
    // Stricter than JSON itself, which allows U+009B and U+202E unescaped in a string. The output
    // has to escape them as well, because JSON may be printed to a terminal too.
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
    // The names are part of the message, and their line breaks must not split it.
    QCOMPARE(duplicate.err.count(QLatin1Char('\n')), 1);
}

void TestCli::loginTakesTheRecoveryCodeFromStdin_data()
{
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<QString>("input");   // "<recovery>" stands for an unused recovery code
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("codeUsed");

    // The spaces around the recovery code are dropped. The vault file's password in
    // importOpensEncryptedFiles() is treated the other way: there they count.
    QTest::newRow("password, then the recovery code")
        << QStringList{"--password-stdin", "--recovery-code-stdin"} << "pw secret\n <recovery> \n" << 0
        << "Signed in as bob.\n" << true;
    // Without --password-stdin the password is still read first, so the order of the two lines is
    // the same as in the row above.
    QTest::newRow("the recovery code alone, password asked first")
        << QStringList{"--recovery-code-stdin"} << "pw secret\n<recovery>\n" << 0 << "Signed in as bob.\n" << true;
    // Standard input ends after the password. The sign-in must stop there, and the test checks
    // that the service got no request at all.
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
    // The CLI runs in this process, so the environment variable is what points it at the fake
    // service. The old value is written back straight after the run and before the checks, because
    // a failing check leaves the function at once.
    const QByteArray previousBase = qgetenv("CORVANTIX_ACCOUNT_API_BASE");
    qputenv("CORVANTIX_ACCOUNT_API_BASE", service.apiBase().toUtf8());
    const CliRun result = run(QStringList{"login", "bob"} + flags, QString(input).replace("<recovery>", recovery));
    qputenv("CORVANTIX_ACCOUNT_API_BASE", previousBase);

    QCOMPARE(result.code, code);
    // Only the end is compared, which leaves room for text in front of it, such as a prompt for
    // the password.
    QVERIFY2((code == 0 ? result.out : result.err).endsWith(output), qPrintable(result.out + result.err));
    // The service strikes a recovery code off its list once it is used. A sign-in that failed must
    // leave it there for another attempt.
    QCOMPARE(!service.recoveryCodes(QStringLiteral("bob")).contains(recovery), codeUsed);
    // The code must not be repeated on either stream, where it could end up in a log or a
    // scroll-back.
    QVERIFY(!(result.out + result.err).contains(recovery));
    if (output.startsWith(QLatin1String("A recovery code")))
        QVERIFY(service.received().isEmpty());
}

void TestCli::statusFollowsTheSession()
{
    // The sync preference outlives a sign-out; the status says what syncing does now.
    FakeAccountService service;
    service.addUser(QStringLiteral("bob"), QStringLiteral("bob@example.com"), QStringLiteral("pw secret"));
    // Syncing is switched on in the account at the service, so the "on" in the status after
    // signing in comes from there.
    service.updateUser(QStringLiteral("bob"), [](FakeAccountService::User &u) { u.syncEnabled = true; });
    // Fixes the sign-in code in advance, so that --code can give it as a plain argument.
    service.setFixedCode(QStringLiteral("482913"));
    const QByteArray previousBase = qgetenv("CORVANTIX_ACCOUNT_API_BASE");
    qputenv("CORVANTIX_ACCOUNT_API_BASE", service.apiBase().toUtf8());
    const CliRun login = run({"login", "bob", "--password-stdin", "--code", "482913"}, QStringLiteral("pw secret\n"));
    const CliRun signedIn = run({"status"});
    const CliRun logout = run({"logout"});
    const CliRun signedOut = run({"status"});
    // The four runs are finished before the first check, so a failing check cannot leave the
    // variable pointing at the fake service.
    qputenv("CORVANTIX_ACCOUNT_API_BASE", previousBase);

    QCOMPARE(login.code, 0);
    QCOMPARE(signedIn.out, QStringLiteral("Signed in as bob <bob@example.com>\nSync: on\n"));
    QCOMPARE(logout.out, QStringLiteral("Signed out.\n"));
    // Signing out keeps the vault and the name it belongs to. Only the session ends, and with it
    // syncing.
    QCOMPARE(signedOut.out, QStringLiteral("Offline (vault of bob)\nSync: off\n"));
}

void TestCli::syncEndsWhenTheServiceTrickles()
{
    FakeAccountService service;
    service.addUser(QStringLiteral("bob"), QStringLiteral("bob@example.com"), QStringLiteral("pw secret"));
    const QString recovery = service.recoveryCodes(QStringLiteral("bob")).constFirst();
    const QByteArray previousBase = qgetenv("CORVANTIX_ACCOUNT_API_BASE");
    qputenv("CORVANTIX_ACCOUNT_API_BASE", service.apiBase().toUtf8());
    const CliRun login = run({"login", "bob", "--password-stdin", "--recovery-code-stdin"}, "pw secret\n" + recovery + "\n");
    QCOMPARE(login.code, 0);

    // The service now sends its answers one byte a second: never silent for long,
    // and 40 bytes take 40 s. The sync ends at the deadline instead.
    const QByteArray body(40, ' ');
    // The head announces all 40 bytes, so the client has to wait for the rest of the body after
    // the first of them.
    TrickleServer slow(TrickleServer::okHead(body.size()), body);
    // The address is changed after the sign-in, so the session is a working one and only the sync
    // meets the slow server.
    qputenv("CORVANTIX_ACCOUNT_API_BASE", (slow.baseUrl() + QStringLiteral("api/")).toUtf8());
    // Limits the request as a whole to 1.5 s. A limit on silence would not end it, since a new
    // byte arrives every second.
    m_requestDeadline = std::chrono::milliseconds(1500);
    const CliRun sync = run({"sync"});
    qputenv("CORVANTIX_ACCOUNT_API_BASE", previousBase);

    QCOMPARE(sync.code, 1);
    QCOMPARE(sync.err, QStringLiteral("Connection timed out. Check your internet connection, firewall, or proxy on this device.\n"));
    // The timeout ends the sync after a single request: it is not tried again.
    QCOMPARE(slow.requests(), 1);
}

// The rows are command lines that are wrong in themselves: a missing or unknown command, a missing
// or surplus argument, two options that exclude each other, or an option that belongs to another
// command. No vault is set up for them.
void TestCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("no command") << QStringList{};
    QTest::newRow("unknown command") << QStringList{"backup"};
    QTest::newRow("export without a format") << QStringList{"export", "backup.txt"};
    QTest::newRow("export in an unknown format") << QStringList{"export", "--format", "csv", "backup.txt"};
    QTest::newRow("export without a file") << QStringList{"export", "--format", "links"};
    // Refused rather than ignored: someone who gives a password would otherwise take the plain
    // file for an encrypted one.
    QTest::newRow("a password for a plain export")
        << QStringList{"export", "--format", "aegis", "backup.json", "--password-stdin"};
    QTest::newRow("a preview of an export") << QStringList{"export", "--format", "links", "b.txt", "--dry-run"};
    QTest::newRow("import with two files") << QStringList{"import", "a.txt", "b.txt"};
    QTest::newRow("add without service") << QStringList{"add", "--secret", "JBSWY3DP"};
    QTest::newRow("add with both secret sources") << QStringList{"add", "--service", "A", "--secret", "X", "--secret-stdin"};
    QTest::newRow("codes with an argument") << QStringList{"codes", "extra"};
    QTest::newRow("json on add") << QStringList{"add", "--service", "A", "--secret", "X", "--json"};
    QTest::newRow("import without a file") << QStringList{"import"};
    QTest::newRow("scan without an image") << QStringList{"scan"};
    QTest::newRow("next without an id") << QStringList{"next"};
    // Both options would read their value from the same standard input, and both would give a
    // secret.
    QTest::newRow("add with a link from stdin and the secret too")
        << QStringList{"add", "--uri-stdin", "--secret-stdin"};
    QTest::newRow("add with both link sources") << QStringList{"add", "--uri", "otpauth://totp/A?secret=JBSWY3DP", "--uri-stdin"};
    QTest::newRow("code settings on codes") << QStringList{"codes", "--type", "hotp"};
    QTest::newRow("--at not a number") << QStringList{"--at", "soon", "codes"};
    // --at is the last word, so there is nothing left to serve as its value.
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
    // Code 2 lets a script tell a wrong command line from a command that failed, which gives 1.
    // The usage text goes to standard error, and standard output stays empty.
    QCOMPARE(result.code, 2);
    QVERIFY(result.err.contains(QStringLiteral("usage:")));
    QVERIFY(result.out.isEmpty());
}

void TestCli::realProcessReportsABusyVault()
{
    QProcess cli;
    // Starts the built program itself, because a vault held by another process cannot be shown by
    // runs inside this one.
    cli.start(QStringLiteral(CORVANTIX_CLI_BINARY),
              {"--data-dir", m_dir->path(), "--at", "59", "add", "--service", "GitHub", "--secret", rfcSecret});
    // Waits at most 30 s. The first process has to be gone before the vault is opened below, or
    // the two would compete for it.
    QVERIFY(cli.waitForFinished(30'000));
    QCOMPARE(cli.exitCode(), 0);

    // While another process holds the vault, the CLI says so and fails.
    FixedClock clock;
    SystemFolders folders(m_dir->path());
    // Opens the same data folder in this process and holds it until the function returns, so the
    // second process is certain to find the vault taken.
    AppCore holder(Platform{clock, folders, m_host, m_random});
    cli.start(QStringLiteral(CORVANTIX_CLI_BINARY), {"--data-dir", m_dir->path(), "codes"});
    QVERIFY(cli.waitForFinished(30'000));
    QCOMPARE(cli.exitCode(), 1);
    const QString err = QString::fromUtf8(cli.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("in use")), qPrintable(err));
    // The reason is given in one line, without a stack of follow-up errors.
    QCOMPARE(err.count(QLatin1Char('\n')), 1);
}

// A vault encrypted with a password opens only with it, read before anything else
// on standard input; turned off, it reads as before without it.
void TestCli::encryptionWithAPassword()
{
    QCOMPARE(run({"--at", "50", "add", "--service", "GitHub", "--secret", rfcSecret}).code, 0);
    QCOMPARE(run({"encryption", "status"}).out, QStringLiteral("Vault encryption: off\n"));
    // The accounts and codes before encryption; the vault must give the same ones at the end,
    // after it was encrypted and decrypted again.
    const QStringList before = storedAccounts(true);

    // A bare line end is an empty password. It is refused and the vault stays as it was, which is
    // why the next `on` works without a vault password.
    CliRun on = run({"encryption", "on", "--password-stdin"}, QStringLiteral("\n"));
    QCOMPARE(on.code, 1);
    QVERIFY2(on.err.contains(QStringLiteral("a vault password is required")), qPrintable(on.err));
    on = run({"encryption", "on", "--password-stdin"}, QStringLiteral("correct horse\n"));
    QVERIFY2(on.code == 0, qPrintable(on.err));
    QCOMPARE(run({"encryption", "status"}).out,
             QStringLiteral("Vault encryption: on, the key is wrapped with the vault password\n"));
    QCOMPARE(run({"encryption", "on", "--keyring"}).code, 1);

    // Without the password: one clear line and a failure, for every command.
    for (const QStringList &command : {QStringList{"codes"}, QStringList{"status"},
                                       QStringList{"add", "--service", "X", "--secret", rfcSecret},
                                       QStringList{"encryption", "off"}}) {
        // `encryption off` is among the commands, so encryption cannot be taken off without the
        // password. Each run is refused before it prints anything to standard output.
        const CliRun refused = run(command);
        QCOMPARE(refused.code, 1);
        QCOMPARE(refused.err, QStringLiteral("corvantix-cli: the vault is encrypted with a password; give it on the "
                                             "first line of standard input with --vault-password-stdin\n"));
        QVERIFY(refused.out.isEmpty());
    }
    // A password that is given but wrong has its own message, apart from the one for a missing
    // password.
    const CliRun wrong = run({"--vault-password-stdin", "codes"}, QStringLiteral("battery staple\n"));
    QCOMPARE(wrong.code, 1);
    QCOMPARE(wrong.err, QStringLiteral("corvantix-cli: Wrong vault password.\n"));

    // The vault password is the first line, the secret the second.
    const CliRun added = run({"--at", "55", "--vault-password-stdin", "add", "--service", "Second", "--secret-stdin"},
                             QStringLiteral("correct horse\n") + rfcSecret + QLatin1Char('\n'));
    QVERIFY2(added.code == 0, qPrintable(added.err));
    const CliRun codes = run({"--at", "59", "--vault-password-stdin", "codes", "--json"},
                             QStringLiteral("correct horse\n"));
    QCOMPARE(codes.code, 0);
    QCOMPARE(QJsonDocument::fromJson(codes.out.toUtf8()).array().size(), 2);
    QVERIFY(!codes.out.contains(QStringLiteral("Invalid")));

    const CliRun off = run({"--vault-password-stdin", "encryption", "off"}, QStringLiteral("correct horse\n"));
    QVERIFY2(off.code == 0, qPrintable(off.err));
    // The key file goes with the encrypted vault and has to disappear once the vault is plain
    // again.
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("vault-key.json"))));
    // Read without --vault-password-stdin, which works only because encryption is off again.
    QStringList after = storedAccounts(true);
    QCOMPARE(after.size(), 2);
    // Second was added while the vault was encrypted. Taking its line away must leave the list
    // from the start. The size is checked first, because removeAll() does not complain when the
    // line is missing.
    after.removeAll(QStringLiteral("Second/- totp SHA1 6 30s 287082"));
    QCOMPARE(after, before);
}

void TestCli::encryptionWithTheKeyring_data()
{
    QTest::addColumn<Keyring::Status>("later");
    QTest::addColumn<QString>("why");
    QTest::newRow("locked") << Keyring::Status::Locked
                            << "Your vault's key is in the keyring, which did not answer. Unlock your keyring and try "
                               "again.";
    QTest::newRow("gone") << Keyring::Status::NoService
                          << "Your vault's key is in the keyring, which did not answer. Unlock your keyring and try "
                             "again.";
    // Here the keyring does answer, but has no key. Unlocking it would not help, so the reason
    // differs from the two rows above.
    QTest::newRow("emptied") << Keyring::Status::NotFound
                             << "The keyring holds no key for this vault. The vault was left as it is.";
}

// The keyring's key opens the vault without a word; a keyring that does not give it
// leaves the vault unopened, with the reason and a failure.
void TestCli::encryptionWithTheKeyring()
{
    QFETCH(Keyring::Status, later);
    QFETCH(QString, why);
    QCOMPARE(run({"--at", "50", "add", "--service", "GitHub", "--secret", rfcSecret}).code, 0);
    const CliRun on = run({"encryption", "on", "--keyring"});
    QVERIFY2(on.code == 0, qPrintable(on.err));
    // Switching encryption on has put one item into the keyring: the vault's key.
    QCOMPARE(m_keyring.items.size(), 1);
    QCOMPARE(run({"encryption", "status"}).out,
             QStringLiteral("Vault encryption: on, the key is in the desktop keyring\n"));
    // Reads the codes without any password option, so the key must have come from the keyring.
    QCOMPARE(storedAccounts(true), QStringList{QStringLiteral("GitHub/- totp SHA1 6 30s 287082")});

    // Keeps the bytes of the vault file for the comparison at the end. The file object lives
    // inside the lambda, so the file is closed again before the next run.
    const QByteArray boxBefore = [this] {
        QFile box(m_dir->filePath(QStringLiteral("otp_accounts_default.box")));
        return box.open(QIODevice::ReadOnly) ? box.readAll() : QByteArray();
    }();
    // The emptied keyring loses the key itself. In the other rows the key stays where it is and
    // the keyring answers with the status of the row.
    if (later == Keyring::Status::NotFound)
        m_keyring.items.clear();
    else
        m_keyring.status = later;
    // One command that only reads and one that would rewrite the vault, so the check of the vault
    // file below covers a run that had reason to change it.
    for (const QStringList &command : {QStringList{"codes"}, QStringList{"encryption", "off"}}) {
        const CliRun refused = run(command);
        QCOMPARE(refused.code, 1);
        QCOMPARE(refused.err, QStringLiteral("corvantix-cli: the vault is encrypted and its key could not be "
                                             "taken from the keyring: ")
                                  + why + QLatin1Char('\n'));
    }
    QFile box(m_dir->filePath(QStringLiteral("otp_accounts_default.box")));
    QVERIFY(box.open(QIODevice::ReadOnly));
    // Compared byte by byte: a run that cannot get the key must leave the vault and its key file
    // alone, so that both can be opened once the keyring gives the key again.
    QCOMPARE(box.readAll(), boxBefore);
    QVERIFY(QFile::exists(m_dir->filePath(QStringLiteral("vault-key.json"))));
}

// Runs with a QCoreApplication and needs no display: drawing into a QImage and saving it as PNG
// work without a window system.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"

// The JSON preference file and the protected ("cvx1:") values kept in it.
#include "sealing/encryptionservice.h"
#include "services/securestorageservice.h"
#include "storage/jsonpreferencestore.h"
#include "support/fakeplatform.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>

using namespace Qt::StringLiterals;

using EnvTable = QHash<QString, QString>;

namespace {

// The store puts its file under this name in the folder it is given, so file(), the folder
// listings and the breakage steps below all depend on this exact text.
const QString prefsFile = u"preferences.json"_s;

// The check macros return from this helper only, which is why it must be void. After a failure
// here the calling test is marked failed but runs on. The file is closed and flushed on return, so
// a store opened next sees the full content.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives the same empty array as an empty file, so callers that
    // must tell the two apart check for existence separately.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The storage key as a second, independent computation: SHA-256 hex of the key text.
QByteArray storageKeyBytes(const QString &keyText)
{
    // The key is the 64 lowercase hex characters as ASCII text, not the 32 raw digest bytes.
    // Passing the raw digest to keystream() would give a different stream.
    return QCryptographicHash::hash(keyText.toUtf8(), QCryptographicHash::Sha256).toHex();
}

// Block n is SHA-256 over key, nonce, a colon and n in decimal, counted from 0. With blocks = 2
// the inputs end in ":0" and ":1" and the result is 64 bytes. The caller picks enough blocks to
// cover its text.
QByteArray keystream(const QByteArray &keyBytes, const QByteArray &nonce, int blocks)
{
    QByteArray out;
    for (int n = 0; n < blocks; ++n)
        out += QCryptographicHash::hash(keyBytes + nonce + ":" + QByteArray::number(n), QCryptographicHash::Sha256);
    return out;
}

// The key text for FakeHostInfo's defaults.
const QString defaultKeyText = u"plumworth_hollow_cabinet_k9|windows|test-host|tester|/home/tester"_s;

} // namespace

// Qt Test runs each private slot as a test and takes its rows from the slot of the same name with
// "_data" added, so such a pair must be renamed together. The init() slot runs before every test
// and every row.
class TestPreferences final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    // JsonPreferenceStore
    void missingFileIsEmpty();
    void typesRoundTripAcrossReopen();
    void wrongTypeGetterGivesAbsent_data();
    void wrongTypeGetterGivesAbsent();
    void removeIsSaved();
    void writesAtomicallyWithoutLeftovers();
    void damagedFileIsKeptAndStoreStartsEmpty_data();
    void damagedFileIsKeptAndStoreStartsEmpty();
    void failedWriteKeepsContent_data();
    void failedWriteKeepsContent();

    // SecureStorageService
    void storedFormKnownVector();
    void writingTwiceGivesTwoForms();
    void storedFormLayout_data();
    void storedFormLayout();
    void valueFromAnotherMachineOrUser_data();
    void valueFromAnotherMachineOrUser();
    void unreadablePayloadIsKept_data();
    void unreadablePayloadIsKept();
    void legacyPlainValueIsProtectedOnRead();
    void initConvertsEveryPlainKey();
    void deleteSessionDataKeepsPinAndVaultUser();
    void storageKeyText_data();
    void storageKeyText();
    void storeWriteFailurePassesUp();

private:
    // Owns the folder of the current test or row. Replacing it deletes the earlier folder with
    // everything in it, so no store may outlive the test that made it.
    std::unique_ptr<QTemporaryDir> m_dir;
    [[nodiscard]] QString dir() const { return m_dir->path(); }
    // Gives the path only and creates nothing, which lets missingFileIsEmpty() use it to prove the
    // file is absent.
    [[nodiscard]] QString file() const { return m_dir->filePath(prefsFile); }
};

// A new folder for each row keeps a file left by one row from being loaded by the next. If the
// check fails, Qt Test skips the test function, so dir() and file() can rely on a valid folder.
void TestPreferences::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestPreferences::missingFileIsEmpty()
{
    // The store is const and no setter runs, so a file found afterwards could come only from
    // opening or reading.
    const JsonPreferenceStore store(dir());
    QVERIFY(store.keys().isEmpty());
    QVERIFY(!store.getString(u"theme_mode"_s));
    QVERIFY2(!QFile::exists(file()), "reading must not create the file");
}

void TestPreferences::typesRoundTripAcrossReopen()
{
    // The value is 9007199254740993. A trip through a double would round it to 9007199254740992,
    // and the comparison after reopening would fail.
    constexpr qint64 beyondDouble = (qint64(1) << 53) + 1;   // not exact as a double
    {
        // The inner scope destroys this store before the next one opens, so the values checked
        // later must have come from the file.
        JsonPreferenceStore store(dir());
        QVERIFY(store.setString(u"theme_mode"_s, u"dark"_s));
        QVERIFY(store.setString(u"text"_s, u"Grüße \"quoted\" \\ 🙂\n"_s));
        // An empty string is a value, not a removal: after reopening, the getter must hold an
        // empty string, and an absent optional would not compare equal to it.
        QVERIFY(store.setString(u"empty"_s, QString()));
        QVERIFY(store.setBool(u"legal_consent_accepted_v1"_s, true));
        QVERIFY(store.setBool(u"off"_s, false));
        QVERIFY(store.setInt(u"accent_color_index"_s, 0));
        QVERIFY(store.setInt(u"negative"_s, -5));
        QVERIFY(store.setInt(u"device_id"_s, 1700000000123));
        QVERIFY(store.setInt(u"beyond_double"_s, beyondDouble));
        QVERIFY(store.setInt(u"max"_s, std::numeric_limits<qint64>::max()));
        QVERIFY(store.setString(u"theme_mode"_s, u"light"_s));   // overwrite
    }
    const JsonPreferenceStore reopened(dir());
    QCOMPARE(reopened.getString(u"theme_mode"_s), u"light"_s);
    QCOMPARE(reopened.getString(u"text"_s), u"Grüße \"quoted\" \\ 🙂\n"_s);
    QCOMPARE(reopened.getString(u"empty"_s), QString());
    QCOMPARE(reopened.getBool(u"legal_consent_accepted_v1"_s), true);
    // The getter returns an optional, so this tells a stored false from a missing key. The check
    // for the stored 0 works in the same way.
    QCOMPARE(reopened.getBool(u"off"_s), false);
    QCOMPARE(reopened.getInt(u"accent_color_index"_s), 0);
    QCOMPARE(reopened.getInt(u"negative"_s), -5);
    QCOMPARE(reopened.getInt(u"device_id"_s), 1700000000123);
    QCOMPARE(reopened.getInt(u"beyond_double"_s), beyondDouble);
    QCOMPARE(reopened.getInt(u"max"_s), std::numeric_limits<qint64>::max());
    // Eleven setter calls used ten different names, because theme_mode was written twice. A count
    // of 11 would mean the overwrite had added an entry.
    QCOMPARE(reopened.keys().size(), 10);
    QVERIFY(reopened.contains(u"off"_s));

    // Integers are written as JSON integers, not as 1.7e12.
    QVERIFY(readFile(file()).contains("1700000000123"));
}

void TestPreferences::wrongTypeGetterGivesAbsent_data()
{
    // Each row gives the raw JSON and what each of the three getters must return for it. An empty
    // optional means absent, and at most one column per row holds a value. The column types must
    // match those in QFETCH exactly.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<std::optional<QString>>("asString");
    QTest::addColumn<std::optional<bool>>("asBool");
    QTest::addColumn<std::optional<qint64>>("asInt");
    // Text that looks like a number is not converted: "3" is given by getString() and is absent
    // for getInt().
    QTest::newRow("text") << QByteArray(R"({"k": "3"})") << std::optional<QString>(u"3"_s)
                          << std::optional<bool>() << std::optional<qint64>();
    QTest::newRow("text true") << QByteArray(R"({"k": "true"})") << std::optional<QString>(u"true"_s)
                               << std::optional<bool>() << std::optional<qint64>();
    QTest::newRow("bool") << QByteArray(R"({"k": true})") << std::optional<QString>() << std::optional<bool>(true)
                          << std::optional<qint64>();
    QTest::newRow("integer") << QByteArray(R"({"k": 3})") << std::optional<QString>() << std::optional<bool>()
                             << std::optional<qint64>(3);
    // Zero is a present integer and an absent bool, so a getter that turned numbers into truth
    // values would fail here.
    QTest::newRow("zero is no false") << QByteArray(R"({"k": 0})") << std::optional<QString>()
                                      << std::optional<bool>() << std::optional<qint64>(0);
    // A fraction is neither rounded nor cut: 1.5 must not come back as 1.
    QTest::newRow("fraction") << QByteArray(R"({"k": 1.5})") << std::optional<QString>() << std::optional<bool>()
                              << std::optional<qint64>();
    QTest::newRow("null") << QByteArray(R"({"k": null})") << std::optional<QString>() << std::optional<bool>()
                          << std::optional<qint64>();
    QTest::newRow("nested object") << QByteArray(R"({"k": {"a": 1}})") << std::optional<QString>()
                                   << std::optional<bool>() << std::optional<qint64>();
}

void TestPreferences::wrongTypeGetterGivesAbsent()
{
    QFETCH(QByteArray, json);
    QFETCH(std::optional<QString>, asString);
    QFETCH(std::optional<bool>, asBool);
    QFETCH(std::optional<qint64>, asInt);

    // The JSON is written by hand because the setters cannot produce null, a fraction or a nested
    // object.
    writeFile(file(), json);
    JsonPreferenceStore store(dir());
    // The key counts as present even in the rows where all three getters give nothing, so
    // contains() must not be built on the getters.
    QVERIFY(store.contains(u"k"_s));
    QCOMPARE(store.getString(u"k"_s), asString);
    QCOMPARE(store.getBool(u"k"_s), asBool);
    QCOMPARE(store.getInt(u"k"_s), asInt);

    // Values of kinds the store does not write survive a change to another key.
    QVERIFY(store.setBool(u"other"_s, true));
    // Setting the other key rewrites the file. Both sides are parsed before they are compared, so
    // spacing and key order do not matter, just the value.
    const QJsonObject saved = QJsonDocument::fromJson(readFile(file())).object();
    QCOMPARE(saved.value(u"k"_s), QJsonDocument::fromJson(json).object().value(u"k"_s));
}

void TestPreferences::removeIsSaved()
{
    {
        JsonPreferenceStore store(dir());
        QVERIFY(store.setString(u"a"_s, u"1"_s));
        QVERIFY(store.setInt(u"b"_s, 2));
        QVERIFY(store.remove(u"a"_s));
        // Removing a key that was never set counts as success, so callers need not check
        // contains() first.
        QVERIFY(store.remove(u"never_set"_s));
        QVERIFY(!store.contains(u"a"_s));
    }
    const JsonPreferenceStore reopened(dir());
    QCOMPARE(reopened.keys(), QStringList{u"b"_s});
}

void TestPreferences::writesAtomicallyWithoutLeftovers()
{
    JsonPreferenceStore store(dir());
    // Each setter call saves, so this makes many writes to one folder. A temporary file left
    // behind by one of them would show up in the listing below.
    for (int i = 0; i < 20; ++i)
        QVERIFY(store.setInt(u"counter"_s, i));
    QVERIFY(store.remove(u"counter"_s));
    QVERIFY(store.setString(u"theme_mode"_s, u"dark"_s));

    // Hidden entries are listed too, since a temporary file may have a name starting with a dot.
    // The "." and ".." entries are left out so that the list can be compared as a whole.
    const QStringList entries = QDir(dir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QCOMPARE(entries, QStringList{prefsFile});
    const QJsonDocument onDisk = QJsonDocument::fromJson(readFile(file()));
    QCOMPARE(onDisk.object(), QJsonObject({{u"theme_mode"_s, u"dark"_s}}));
}

void TestPreferences::damagedFileIsKeptAndStoreStartsEmpty_data()
{
    QTest::addColumn<QByteArray>("content");
    // The length is given because the text starts with a zero byte. Without it the array would end
    // there and this row would be the same as the empty one.
    QTest::newRow("garbage") << QByteArray("\x00\x01not json at all\xff", 19);
    // This row and the next are valid JSON whose top level is not an object, so successful parsing
    // alone must not be enough to accept a file.
    QTest::newRow("JSON array") << QByteArray(R"(["theme_mode", "dark"])");
    QTest::newRow("JSON text") << QByteArray(R"("dark")");
    QTest::newRow("truncated object") << QByteArray(R"({"theme_mode": "dark", "device_id": 17)");
    // A file of zero bytes counts as damaged and is kept as a copy, unlike a missing file, which
    // is simply an empty store.
    QTest::newRow("empty file") << QByteArray();
}

void TestPreferences::damagedFileIsKeptAndStoreStartsEmpty()
{
    QFETCH(QByteArray, content);
    writeFile(file(), content);

    // This must come before the store is created. Qt Test fails the test if no matching message
    // arrives, so the line also checks that the warning is given.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Preference file is damaged .*kept as "
                                                          u"preferences\\.json\\.damaged-"_s));
    JsonPreferenceStore store(dir());
    QVERIFY(store.keys().isEmpty());

    // The part of the name after "damaged-" is not fixed, so the copy is found by pattern and its
    // content then compared byte for byte.
    const QStringList copies = QDir(dir()).entryList({u"preferences.json.damaged-*"_s}, QDir::Files);
    QCOMPARE(copies.size(), 1);
    QCOMPARE(readFile(QDir(dir()).filePath(copies.first())), content);

    // The store works normally from here, and the copy stays.
    QVERIFY(store.setString(u"theme_mode"_s, u"light"_s));
    QCOMPARE(JsonPreferenceStore(dir()).getString(u"theme_mode"_s), u"light"_s);
    // Comparing with the earlier list shows that neither the save nor the reopening made a second
    // copy or renamed the first.
    QCOMPARE(QDir(dir()).entryList({u"preferences.json.damaged-*"_s}, QDir::Files), copies);
}

void TestPreferences::failedWriteKeepsContent_data()
{
    QTest::addColumn<QString>("breakage");
    // Both hold for root too, which a read-only folder would not.
    QTest::newRow("folder replaced by a file") << u"folder-is-file"_s;
    QTest::newRow("file replaced by a folder") << u"file-is-folder"_s;
}

void TestPreferences::failedWriteKeepsContent()
{
    QFETCH(QString, breakage);
    // This subfolder does not exist yet, so the successful saves below also show that the store
    // creates its folder. A subfolder is used because the test replaces it, which must not happen
    // to m_dir itself.
    const QString folder = m_dir->filePath(u"support"_s);
    JsonPreferenceStore store(folder);
    QVERIFY(store.setString(u"theme_mode"_s, u"dark"_s));
    QVERIFY(store.setInt(u"accent_color_index"_s, 2));

    if (breakage == u"folder-is-file") {
        // The folder must go first, as a file cannot take its name while it exists. After that, no
        // path below that name can be opened or created.
        QVERIFY(QDir(folder).removeRecursively());
        writeFile(folder, "in the way");
    } else {
        // Here the folder stays usable and just the target name is taken: a directory stands where
        // the finished file would have to go.
        QVERIFY(QFile::remove(QDir(folder).filePath(prefsFile)));
        QVERIFY(QDir(folder).mkdir(prefsFile));
    }

    // Each call to ignoreMessage covers one message, so it is repeated before each of the three
    // failing changes. The pattern accepts both wordings because the two rows may fail at
    // different steps.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Cannot (save|create)"_s));
    QVERIFY(!store.setString(u"theme_mode"_s, u"light"_s));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Cannot (save|create)"_s));
    QVERIFY(!store.setBool(u"new_flag"_s, true));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Cannot (save|create)"_s));
    QVERIFY(!store.remove(u"accent_color_index"_s));

    // The three failed calls were an overwrite, an addition and a removal. The store in memory
    // must have undone each one: "dark" and 2 are still there and new_flag is not.
    QCOMPARE(store.getString(u"theme_mode"_s), u"dark"_s);
    QCOMPARE(store.getInt(u"accent_color_index"_s), 2);
    QVERIFY(!store.contains(u"new_flag"_s));
}

// ---- SecureStorageService -------------------------------------------------------

void TestPreferences::storedFormKnownVector()
{
    // Computed independently of this code; existing installations hold this form.
    JsonPreferenceStore store(dir());
    FakeHostInfo host;
    // The fixed seed makes the nonce repeatable, so the whole stored text can be compared.
    // Changing the seed, or the defaults of FakeHostInfo, would invalidate the expected text.
    SeededRandomSource random(1);
    SecureStorageService secure(store, host, random);
    QVERIFY(secure.write(u"access_token"_s, u"abc"_s));
    // After the prefix come 28 Base64 characters with two padding signs, which is 19 bytes: a
    // nonce of 16 and the 3 bytes of "abc".
    QCOMPARE(store.getString(u"access_token"_s), u"cvx1:MFV6n8TpDjNYfaLH7BE2W9M5FA=="_s);
    QCOMPARE(secure._deriveStorageKey(), u"4c5a18af4180f7afd9cfe7f6ffd0c28bf24172dee9d3788c097f0096d27ca8c5"_s);
}

void TestPreferences::writingTwiceGivesTwoForms()
{
    JsonPreferenceStore store(dir());
    FakeHostInfo host;
    // The system source is used so that the two writes draw unrelated nonces. Equal forms would
    // need the same 16 bytes twice.
    SystemRandomSource random;
    SecureStorageService secure(store, host, random);

    QVERIFY(secure.write(u"access_token"_s, u"token-1"_s));
    const QString first = *store.getString(u"access_token"_s);
    QVERIFY(secure.write(u"access_token"_s, u"token-1"_s));
    const QString second = *store.getString(u"access_token"_s);
    QVERIFY(first != second);

    QCOMPARE(secure.read(u"access_token"_s), u"token-1"_s);
    // The older form is put back through the store, bypassing the service. It still opens because
    // each stored form carries the nonce it was made with.
    QVERIFY(store.setString(u"access_token"_s, first));
    QCOMPARE(secure.read(u"access_token"_s), u"token-1"_s);
    // Reading a protected value leaves the stored form alone.
    QCOMPARE(store.getString(u"access_token"_s), first);
}

void TestPreferences::storedFormLayout_data()
{
    // The block count is the UTF-8 length divided by 32, rounded up: 32 bytes need 1 block, 33
    // need 2 and 65 need 3.
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("blocks");
    QTest::newRow("1 byte") << u"x"_s << 1;
    QTest::newRow("32 bytes: one block") << QString(32, u'a') << 1;
    QTest::newRow("33 bytes: two blocks") << QString(33, u'a') << 2;
    QTest::newRow("64 bytes: two blocks") << QString(64, u'b') << 2;
    QTest::newRow("65 bytes: three blocks") << QString(65, u'b') << 3;
    // The text has 31 + 2 + 3 + 4 = 40 bytes. The two bytes of "ü" are numbers 31 and 32 counted
    // from 0, so that character is split between the first and second block.
    QTest::newRow("non-ASCII across a block edge") << (QString(31, u'c') + u"ü東🙂"_s) << 2;
}

void TestPreferences::storedFormLayout()
{
    QFETCH(QString, value);
    QFETCH(int, blocks);

    JsonPreferenceStore store(dir());
    FakeHostInfo host;
    SeededRandomSource random(7);
    SecureStorageService secure(store, host, random);
    QVERIFY(secure.write(u"refresh_token"_s, value));

    const QString stored = *store.getString(u"refresh_token"_s);
    QVERIFY(stored.startsWith(u"cvx1:"_s));
    // The five characters skipped are the prefix "cvx1:". The decoder returns an empty optional on
    // malformed input, which is checked before the payload is used.
    const std::optional<QByteArray> payload = EncryptionService::decodeBase64Strict(stored.mid(5));
    QVERIFY2(payload, "payload must be padded standard Base64");

    const QByteArray plain = value.toUtf8();
    // The payload is the nonce followed by exactly as many bytes as the text has in UTF-8, so a
    // text of 1 byte gives 17.
    QCOMPARE(payload->size(), 16 + plain.size());
    const QByteArray nonce = payload->left(16);
    // A second source with the same seed repeats the first draw. This holds as long as the service
    // takes nothing from its source before the nonce.
    QCOMPARE(nonce, SeededRandomSource(7).bytes(16));

    const QByteArray stream = keystream(storageKeyBytes(defaultKeyText), nonce, blocks);
    // Guards the table's block count: the stream must cover the text with less than one block to
    // spare. For 33 bytes, two blocks leave 64 - 33 = 31.
    QVERIFY(stream.size() >= plain.size() && stream.size() - plain.size() < 32);
    QByteArray expected = plain;
    for (qsizetype i = 0; i < plain.size(); ++i)
        expected[i] = static_cast<char>(plain[i] ^ stream[i]);
    QCOMPARE(payload->mid(16).toHex(), expected.toHex());

    // The steps above rebuild the stored form without using the service to read it. This last
    // check adds the way back through read().
    QCOMPARE(secure.read(u"refresh_token"_s), value);
}

void TestPreferences::valueFromAnotherMachineOrUser_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<EnvTable>("env");
    // These are the user and home of defaultKeyText. Each row changes one part of the key text and
    // leaves the rest, so each part is shown to matter by itself.
    const EnvTable home{{u"USER"_s, u"tester"_s}, {u"HOME"_s, u"/home/tester"_s}};
    QTest::newRow("other host") << u"other-host"_s << home;
    QTest::newRow("other user") << u"test-host"_s
                                << EnvTable{{u"USER"_s, u"mallory"_s}, {u"HOME"_s, u"/home/tester"_s}};
    QTest::newRow("other home") << u"test-host"_s
                                << EnvTable{{u"USER"_s, u"tester"_s}, {u"HOME"_s, u"/srv/tester"_s}};
    // USERNAME takes precedence over USER, so the user part changes from "tester" to "Tester". The
    // difference in case alone gives another key.
    QTest::newRow("USERNAME now set") << u"test-host"_s
                                      << EnvTable{{u"USERNAME"_s, u"Tester"_s}, {u"USER"_s, u"tester"_s},
                                                  {u"HOME"_s, u"/home/tester"_s}};
}

void TestPreferences::valueFromAnotherMachineOrUser()
{
    QFETCH(QString, host);
    QFETCH(EnvTable, env);

    JsonPreferenceStore store(dir());
    // Declared outside the block because the services for the original and the other host, and the
    // last one, all draw from it.
    SeededRandomSource random;
    {
        FakeHostInfo original;
        SecureStorageService secure(store, original, random);
        QVERIFY(secure.write(u"access_token"_s, u"eyJhbGciOiJIUzI1NiJ9.a-copied-bearer-token.sig"_s));
        QVERIFY(secure.write(u"local_vault_user"_s, u"alice"_s));   // stays unread
    }

    FakeHostInfo other;
    other.host = host;
    other.env = env;
    SecureStorageService secure(store, other, random);
    // The raw stored text is remembered so that it can later be compared unchanged with what is on
    // disk.
    const QString before = store.getString(u"access_token"_s).value_or(QString());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Protected preference \"access_token\" could not be "
                                                          u"read \\(.*\\); left in place$"_s));
    QVERIFY(!secure.read(u"access_token"_s));
    // Reported once, however often it is read.
    QVERIFY(!secure.read(u"access_token"_s));
    // The start-up pass over every protected key leaves them too.
    const QString vaultUser = store.getString(u"local_vault_user"_s).value_or(QString());
    // The pattern names the second key because this service has not tried to read it yet. The
    // expectation must be in place before init() runs.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Protected preference \"local_vault_user\""_s));
    secure.init();
    // Absent here, but kept: under the old name it opens again.
    QCOMPARE(JsonPreferenceStore(dir()).getString(u"access_token"_s), before);
    QCOMPARE(JsonPreferenceStore(dir()).getString(u"local_vault_user"_s), vaultUser);
    // A host with the default values leads to the first key again, so a successful read proves
    // that the failed reads and init() did no harm to the stored form.
    FakeHostInfo original;
    SecureStorageService back(store, original, random);
    QCOMPARE(back.read(u"access_token"_s), u"eyJhbGciOiJIUzI1NiJ9.a-copied-bearer-token.sig"_s);
}

void TestPreferences::unreadablePayloadIsKept_data()
{
    QTest::addColumn<QString>("stored");
    // Sixteen bytes are a complete nonce with no text after it, and this counts as unreadable
    // rather than as an empty value.
    QTest::newRow("nonce only (16 bytes)") << u"cvx1:"_s + QString::fromLatin1(QByteArray(16, 'n').toBase64());
    QTest::newRow("15 bytes") << u"cvx1:"_s + QString::fromLatin1(QByteArray(15, 'n').toBase64());
    QTest::newRow("empty payload") << u"cvx1:"_s;
    QTest::newRow("bad Base64") << u"cvx1:@@@@AAAAAAAAAAAAAAAAAAAAAAAA"_s;
    // Twenty bytes encode to 28 characters ending in a single "=", so chopping one character
    // removes the padding and nothing else.
    QString unpadded = QString::fromLatin1(QByteArray(20, 'n').toBase64());
    unpadded.chop(1);
    QTest::newRow("missing padding") << u"cvx1:"_s + unpadded;
    // Twenty-one bytes encode without padding, so the space after the prefix is the one thing
    // wrong here. A decoder that skipped white space would accept it.
    QTest::newRow("white space") << u"cvx1: "_s + QString::fromLatin1(QByteArray(21, 'n').toBase64());
}

void TestPreferences::unreadablePayloadIsKept()
{
    QFETCH(QString, stored);
    JsonPreferenceStore store(dir());
    FakeHostInfo host;
    SeededRandomSource random;
    SecureStorageService secure(store, host, random);
    // Set through the store and not through write(), which would protect the text again instead of
    // leaving it as the malformed form.
    QVERIFY(store.setString(u"user_email"_s, stored));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Protected preference \"user_email\""_s));
    QVERIFY(!secure.read(u"user_email"_s));
    QCOMPARE(JsonPreferenceStore(dir()).getString(u"user_email"_s), stored);
}

// A value without the "cvx1:" prefix counts as plain: read() returns it as it is and replaces it
// in the store with its protected form.
void TestPreferences::legacyPlainValueIsProtectedOnRead()
{
    JsonPreferenceStore store(dir());
    FakeHostInfo host;
    SeededRandomSource random;
    SecureStorageService secure(store, host, random);
    QVERIFY(store.setString(u"access_token"_s, u"plain-legacy-token"_s));

    QCOMPARE(secure.read(u"access_token"_s), u"plain-legacy-token"_s);
    // A separate store reads the file again, which shows that the conversion was already saved
    // when read() returned, not just held in memory.
    const QString converted = *JsonPreferenceStore(dir()).getString(u"access_token"_s);
    QVERIFY(converted.startsWith(u"cvx1:"_s));
    QVERIFY(!converted.contains(u"plain-legacy-token"_s));
    // _decrypt() takes the full stored text, prefix included.
    QCOMPARE(secure._decrypt(converted), u"plain-legacy-token"_s);

    QCOMPARE(secure.read(u"access_token"_s), u"plain-legacy-token"_s);
    QCOMPARE(store.getString(u"access_token"_s), converted);   // converted once only
}

void TestPreferences::initConvertsEveryPlainKey()
{
    JsonPreferenceStore store(dir());
    FakeHostInfo host;
    SeededRandomSource random;
    SecureStorageService secure(store, host, random);

    // The comparison covers order as well as content, so adding or moving a key means changing
    // this list. The extra parentheses keep the macro from splitting the list at its commas.
    QCOMPARE(SecureStorageService::migrationKeys(),
             (QStringList{u"access_token"_s, u"refresh_token"_s, u"current_user"_s, u"local_vault_user"_s,
                          u"user_email"_s, u"user_id"_s, u"encryption_key"_s, u"app_pin_hash"_s}));
    // Each value contains its own key name, such as "plain user_id", so a conversion that mixed up
    // two entries would be noticed.
    for (const QString &key : SecureStorageService::migrationKeys())
        QVERIFY(store.setString(key, u"plain "_s + key));
    QVERIFY(store.setString(u"theme_mode"_s, u"dark"_s));   // a plain preference stays plain
    QVERIFY(store.setInt(u"device_id"_s, 1700000000000));

    secure.init();

    // The stored text is checked directly, because read() would convert a plain value itself and
    // hide a key that init() had skipped.
    for (const QString &key : SecureStorageService::migrationKeys()) {
        QVERIFY2(store.getString(key)->startsWith(u"cvx1:"_s), qPrintable(key));
        QCOMPARE(secure._decrypt(*store.getString(key)), u"plain "_s + key);
    }
    QCOMPARE(store.getString(u"theme_mode"_s), u"dark"_s);
    QCOMPARE(store.getInt(u"device_id"_s), 1700000000000);
}

// Of the eight protected keys, deleteSessionData() removes six and keeps local_vault_user and
// app_pin_hash. Other preferences in the same store are not touched.
void TestPreferences::deleteSessionDataKeepsPinAndVaultUser()
{
    JsonPreferenceStore store(dir());
    FakeHostInfo host;
    SeededRandomSource random;
    SecureStorageService secure(store, host, random);
    for (const QString &key : SecureStorageService::migrationKeys())
        QVERIFY(secure.write(key, u"value of "_s + key));
    QVERIFY(store.setBool(u"sync_to_cloud_enabled"_s, false));

    secure.deleteSessionData();

    QCOMPARE(secure.read(u"local_vault_user"_s), u"value of local_vault_user"_s);
    QCOMPARE(secure.read(u"app_pin_hash"_s), u"value of app_pin_hash"_s);
    for (const QString &key : {u"access_token"_s, u"refresh_token"_s, u"current_user"_s, u"user_email"_s,
                               u"user_id"_s, u"encryption_key"_s}) {
        // The store is asked first, so this shows the entry is really gone and not just
        // unreadable. Reading a removed key then gives an empty optional.
        QVERIFY2(!store.contains(key), qPrintable(key));
        QVERIFY(!secure.read(key));
    }
    QCOMPARE(store.getBool(u"sync_to_cloud_enabled"_s), false);

    // The PIN entry survives the session clean-up but can still be removed by name, and the
    // removal reaches the file.
    QVERIFY(secure.remove(u"app_pin_hash"_s));
    QVERIFY(!JsonPreferenceStore(dir()).contains(u"app_pin_hash"_s));
}

void TestPreferences::storageKeyText_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<EnvTable>("env");
    QTest::addColumn<QString>("keyText");
    // The parts of the key text are joined by "|" in a fixed order: label, platform, host, user,
    // home. The separators stay even when a part is empty.
    const QString label = u"plumworth_hollow_cabinet_k9|windows|"_s;
    QTest::newRow("USERNAME before USER, USERPROFILE before HOME")
        << u"pc"_s
        << EnvTable{{u"USERNAME"_s, u"Win"_s}, {u"USER"_s, u"nix"_s}, {u"USERPROFILE"_s, u"C:\\Users\\Win"_s},
                    {u"HOME"_s, u"/home/nix"_s}}
        << label + u"pc|Win|C:\\Users\\Win"_s;
    QTest::newRow("USER and HOME when the others are unset")
        << u"pc"_s << EnvTable{{u"USER"_s, u"nix"_s}, {u"HOME"_s, u"/home/nix"_s}} << label + u"pc|nix|/home/nix"_s;
    // The choice depends on whether a variable is set, not on its having content. An empty
    // USERNAME therefore hides USER, and the text ends in "pc||", the same as with nothing set.
    QTest::newRow("set but empty still wins")
        << u"pc"_s
        << EnvTable{{u"USERNAME"_s, QString()}, {u"USER"_s, u"nix"_s}, {u"USERPROFILE"_s, QString()},
                    {u"HOME"_s, u"/home/nix"_s}}
        << label + u"pc||"_s;
    QTest::newRow("nothing set") << u"pc"_s << EnvTable{} << label + u"pc||"_s;
    // The key text is hashed as UTF-8, so a conversion through a narrower encoding would give
    // another key. HOME is unset here, which leaves the closing "|".
    QTest::newRow("non-ASCII host and user")
        << u"Küche-PC"_s << EnvTable{{u"USER"_s, u"zoë"_s}} << label + u"Küche-PC|zoë|"_s;
}

void TestPreferences::storageKeyText()
{
    QFETCH(QString, host);
    QFETCH(EnvTable, env);
    QFETCH(QString, keyText);

    JsonPreferenceStore store(dir());
    FakeHostInfo fake;
    fake.host = host;
    // Replaces the whole default table, so USER and HOME are unset unless the row lists them.
    fake.env = env;
    SeededRandomSource random;
    SecureStorageService secure(store, fake, random);
    // The service's result is compared with the helper's separate hash of the expected text, so a
    // wrong order, separator or fallback appears as a different hash.
    QCOMPARE(secure._deriveStorageKey(), QString::fromLatin1(storageKeyBytes(keyText)));
}

void TestPreferences::storeWriteFailurePassesUp()
{
    // A plain file takes the folder's name before the store is created, so no save can succeed.
    // Creating the store and the service must still work.
    const QString blocked = m_dir->filePath(u"blocked"_s);
    writeFile(blocked, "a file where the folder should be");
    JsonPreferenceStore store(blocked);
    FakeHostInfo host;
    SeededRandomSource random;
    SecureStorageService secure(store, host, random);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Cannot (save|create)"_s));
    // The store's failure must reach the caller as false. The read after it shows that the
    // rejected token was not kept in memory either.
    QVERIFY(!secure.write(u"access_token"_s, u"t"_s));
    QVERIFY(!secure.read(u"access_token"_s));
}

// Runs the tests with a core application and no GUI, so no display is needed. The moc file is
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestPreferences)
#include "tst_preferences.moc"

// Encrypted export files of other authenticators opened and sealed, and the
// exports written for them. Key derivation costs are the lowest each format
// allows, so the tests stay quick under the address sanitizer too.
#include "models/otpauthuri.h"
#include "support/otpparameterset.h"
#include "transfer/aegiscrypt.h"
#include "transfer/entecrypt.h"
#include "transfer/exportfile.h"
#include "transfer/transferexport.h"
#include "transfer/twofascrypt.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <csignal>
#include <functional>
#include <sodium.h>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Selects the module under test. The helpers below switch on it, and the Ente case breaks out to
// the return after the switch, so each function returns on every path.
enum class Format { Aegis, TwoFas, Ente };

// Holds a letter outside ASCII and a character outside the Basic Multilingual Plane, so a key
// derived from a lossy encoding of the password would not match one derived from its UTF-8 bytes.
const QString kPassword = u"correct hörse 🐴"_s;
// The cheapest scrypt cost that still runs every step.
const AegisCrypt::ScryptCost kCheapScrypt{1024, 8, 1};

// Plaintext in the shape each format encrypts: an Aegis database object, a 2FAS array of services,
// or for Ente a list of links, one per line.
QByteArray sampleOf(Format format)
{
    switch (format) {
    case Format::Aegis:
        return R"({"version":3,"entries":[{"type":"totp","name":"alice"}],"groups":[]})";
    case Format::TwoFas:
        return R"([{"name":"Example","secret":"JBSWY3DPEHPK3PXP"}])";
    case Format::Ente:
        break;
    }
    return "otpauth://totp/Example:alice?secret=JBFHX9CSUMMI2IFV&issuer=Example\n"
           "otpauth://hotp/Bank:bob?secret=GEZDGNBVGY3TQOJQ&counter=3";
}

// Aegis and Ente take their derivation cost from the caller, so low values go in here.
// TwoFasCrypt::seal has no cost argument to lower.
QByteArray sealAs(Format format, const QByteArray &plain, const QString &password)
{
    switch (format) {
    case Format::Aegis:
        return AegisCrypt::seal(plain, password, kCheapScrypt);
    case Format::TwoFas:
        return TwoFasCrypt::seal(plain, password);
    case Format::Ente:
        break;
    }
    return EnteCrypt::seal(plain, password, EnteCrypt::Limits::interactive());
}

OpenResult openAs(Format format, const QByteArray &file, const QString &password)
{
    switch (format) {
    case Format::Aegis:
        return AegisCrypt::open(file, password);
    case Format::TwoFas:
        return TwoFasCrypt::open(file, password);
    case Format::Ente:
        break;
    }
    return EnteCrypt::open(file, password);
}

// "opened: <plaintext>" or the user's text for the failure, so one comparison shows both.
QString outcome(const OpenResult &result)
{
    // A result without plaintext must hold an OpenFailure; std::get would throw on anything else
    // and fail the test.
    if (const auto *plain = std::get_if<QByteArray>(&result))
        return u"opened: "_s + QString::fromUtf8(*plain);
    return TransferCrypt::failureText(std::get<OpenFailure>(result));
}

// Must build the same prefix as outcome(), since the tests compare the two strings directly.
QString opened(const QByteArray &plain)
{
    return u"opened: "_s + QString::fromUtf8(plain);
}

// Both texts are compared with TransferCrypt::failureText() character by character, so rewording a
// message there means changing it here too.
const QString kWrongPassword = u"Wrong password."_s;
const QString kDamaged = u"This file is damaged or incomplete."_s;

using Edit = std::function<void(QJsonObject &)>;

// Parses the file, lets the edit change the top-level object and writes it back. The bytes may
// differ from the sealed file in layout and key order, but the fields the edit leaves alone keep
// their values.
QByteArray edited(const QByteArray &file, const Edit &edit)
{
    QJsonObject object = QJsonDocument::fromJson(file).object();
    edit(object);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A JSON value reached by a path of object keys and array indexes, changed in place.
void setAt(QJsonObject &root, const QStringList &path, const QJsonValue &value)
{
    // Qt's JSON containers are values, so changing a nested one changes a copy. Each level
    // therefore takes its child out, recurses, stores the result and returns itself. For header,
    // slots, 0, n the new number goes into the slot, the slot into the array, the array into the
    // header and the header into the root.
    std::function<QJsonValue(QJsonValue, qsizetype)> set = [&](QJsonValue node, qsizetype depth) -> QJsonValue {
        if (depth == path.size())
            return value;
        const QString &step = path[depth];
        // The node decides how a step is read: "0" is index 0 in an array but a key named 0 in an
        // object. An array index must already exist, while a missing object key is created.
        if (node.isArray()) {
            QJsonArray array = node.toArray();
            const int index = step.toInt();
            array[index] = set(array[index], depth + 1);
            return array;
        }
        QJsonObject object = node.toObject();
        object[step] = set(object[step], depth + 1);
        return object;
    };
    root = set(root, 0).toObject();
}

// The read-only partner of setAt(), with the same path rules. Lookups run on temporary copies, so
// root stays as it was.
QJsonValue valueAt(const QJsonObject &root, const QStringList &path)
{
    QJsonValue node = root;
    for (const QString &step : path)
        node = node.isArray() ? node.toArray()[step.toInt()] : node.toObject()[step];
    return node;
}

// Captures by value because the edit is stored in a test row and runs after the _data function,
// with its path and value, has gone.
Edit setting(const QStringList &path, const QJsonValue &value)
{
    return [=](QJsonObject &root) { setAt(root, path, value); };
}

// Reaches top-level keys only; nested values are changed through setting().
Edit removing(const QString &key)
{
    return [=](QJsonObject &root) { root.remove(key); };
}

// One bit of a Base64 field's bytes flipped.
QString flippedBase64(const QString &text, qsizetype at = 0)
{
    // Flipping a bit in the decoded bytes keeps the text valid Base64 of the same length, so the
    // damage gets past decoding and has to be caught by authentication. For example AAAA, three
    // zero bytes, becomes AQAA. The decoded data must be longer than the index given.
    QByteArray bytes = QByteArray::fromBase64(text.toLatin1());
    bytes[at] = char(bytes[at] ^ 0x01);
    return QString::fromLatin1(bytes.toBase64());
}

Edit flippingBase64(const QStringList &path)
{
    return [=](QJsonObject &root) { setAt(root, path, flippedBase64(valueAt(root, path).toString())); };
}

// The first part of a 2FAS "ct:salt:nonce" field with one bit flipped.
Edit flipping2FasCiphertext(const QString &key)
{
    return [=](QJsonObject &root) {
        // Salt and nonce are kept as they are, so the key still derives correctly and the failure
        // comes from the ciphertext alone.
        QStringList parts = root[key].toString().split(u':');
        parts[0] = flippedBase64(parts[0]);
        root[key] = parts.join(u':');
    };
}

// Gives two hex digits per byte, so randomHex(12) is 24 characters long. The buffer can start
// uninitialized because randombytes_buf fills all of it.
QString randomHex(int bytes)
{
    QByteArray random(bytes, Qt::Uninitialized);
    randombytes_buf(random.data(), size_t(random.size()));
    return QString::fromLatin1(random.toHex());
}

// A raw slot: its key would come from the phone's key store, never from a password.
QJsonObject rawSlot()
{
    // Key, nonce and tag have plausible sizes, but there is no salt and no scrypt cost, so code
    // that tried to derive a key for this slot would find nothing to work with.
    return QJsonObject{{u"type"_s, 0},
                       {u"uuid"_s, QUuid::createUuid().toString(QUuid::WithoutBraces)},
                       {u"key"_s, randomHex(32)},
                       {u"key_params"_s, QJsonObject{{u"nonce"_s, randomHex(12)}, {u"tag"_s, randomHex(16)}}}};
}

OTPImportEntry account(const QString &issuer, std::optional<QString> label, const QString &secret,
                       const OtpParameters &p)
{
    return OTPImportEntry{issuer, secret, issuer, std::move(label), p};
}

// The accounts every export test writes: each code shape the vault holds, and names
// that need encoding in a link.
QList<OTPImportEntry> sampleAccounts()
{
    using T = OtpParameters::Type;
    using A = OtpParameters::Algorithm;
    // The order matters: the export tests match these accounts to their expected values by index.
    // The first secret is lower case with padding, to show that exports clean it; the second has a
    // colon and a plus sign in its names and a counter of 42; the last has no label at all.
    return {
        account(u"ACME Co"_s, u"john.doe@email.com"_s, u"jbswy3dpehpk3pxp===="_s, parameters(T::Totp, A::Sha256, 8, 60)),
        account(u"Bank: East+West"_s, u"a:b"_s, u"GEZDGNBVGY3TQOJQ"_s, parameters(T::Hotp, A::Sha512, 6, 30, 42)),
        account(u"Steam"_s, u"gamer"_s, u"HXDMVJECJJWSRB3HWIZR4IFUGFTMXBOZ"_s, OtpParameters::steam()),
        account(u"Zürich Wallet, Inc."_s, std::nullopt, u"MFRGGZDFMZTWQ2LK"_s, parameters(T::Totp, A::Sha1, 6, 30)),
    };
}

// Masking with 07777 drops the file type and keeps the permission bits, so a regular file's
// 0100600 becomes 0600. A failed stat gives 0, which matches no mode the tests expect.
mode_t modeOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

// A file that cannot be read looks the same as an empty one, so compare the result with content
// that is not empty.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hidden entries are listed too, so a temporary file left behind by a write shows up in the
// comparison. Sorting by name makes the order predictable.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// QTest::addColumn and QFETCH carry these types through Qt's meta-type system. The macro has to
// stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Format)
Q_DECLARE_METATYPE(Edit)

class TestTransferCrypt final : public QObject
{
    Q_OBJECT

private:
    // Filled once in initTestCase(), so the keys are not derived again for every row. Tests work
    // on copies and must leave this map unchanged, because later tests read it too.
    QMap<Format, QByteArray> m_sealed;   // sampleOf(format) sealed with kPassword
    // The mask the process had before initTestCase() set its own; cleanupTestCase() puts it back.
    mode_t m_umask = 0;

private Q_SLOTS:
    // QtTest finds these slots by name: initTestCase runs before the tests, cleanupTestCase after
    // them, and a slot ending in _data supplies the rows for the slot it is named after.
    void initTestCase();
    void cleanupTestCase() { ::umask(m_umask); }

    void opensWithItsPassword_data();
    void opensWithItsPassword();
    void refusesDamagedFiles_data();
    void refusesDamagedFiles();
    void aegisTriesEveryPasswordSlot();
    void enteRefusesHostileLimits_data();
    void enteRefusesHostileLimits();
    void enteRefusesAStreamCutAtAChunk();

    void linkListReadsBack();
    void aegisJsonHasTheVaultFields();
    void enteExportOpensToTheLinkList();

    void writtenFilesArePrivate();
    void failedWriteLeavesNoFile_data();
    void failedWriteLeavesNoFile();
    void writeCutShortKeepsTheOldFile();
};

void TestTransferCrypt::initTestCase()
{
    // sodium_init returns 0 the first time, 1 if the library was already initialized and -1 on
    // failure, so both 0 and 1 are fine. It has to come before the sealing below and before
    // randomHex().
    QVERIFY(sodium_init() >= 0);
    // A desktop's usual umask: the export must be private on its own.
    m_umask = ::umask(022);
    for (const Format format : {Format::Aegis, Format::TwoFas, Format::Ente})
        m_sealed.insert(format, sealAs(format, sampleOf(format), kPassword));
}

void TestTransferCrypt::opensWithItsPassword_data()
{
    QTest::addColumn<Format>("format");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("right");

    const std::pair<const char *, Format> formats[] = {
        {"aegis", Format::Aegis}, {"2fas", Format::TwoFas}, {"ente", Format::Ente}};
    // Four rows for each of three formats make twelve. The wrong passwords are near misses or
    // empty, and each must be reported as a wrong password, not as damage.
    for (const auto &[name, format] : formats) {
        QTest::addRow("%s: its password", name) << format << kPassword << true;
        QTest::addRow("%s: another password", name) << format << u"correct horse"_s << false;
        // Upper case changes the letters, ö included, while the emoji stays the same, so this row
        // fails if a module ignores case.
        QTest::addRow("%s: upper case", name) << format << kPassword.toUpper() << false;
        QTest::addRow("%s: empty password", name) << format << QString() << false;
    }
}

void TestTransferCrypt::opensWithItsPassword()
{
    QFETCH(Format, format);
    QFETCH(QString, password);
    QFETCH(bool, right);

    QCOMPARE(outcome(openAs(format, m_sealed.value(format), password)),
             right ? opened(sampleOf(format)) : kWrongPassword);
}

// Each row breaks one thing in a sealed file that is then opened with its right password. The
// expected text shows what the opener can tell apart: structural faults read as damage, while a
// failed tag reads as a wrong password unless something else has already proved the password.
void TestTransferCrypt::refusesDamagedFiles_data()
{
    QTest::addColumn<Format>("format");
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QString>("expected");

    // An empty Edit asks the test to cut the file in half instead of editing its JSON.
    const Edit none;
    QTest::newRow("aegis: cut short") << Format::Aegis << none << kDamaged;
    // The password slot is untouched and still yields the master key, so the password is known to
    // be right and the failed database tag can only mean damage.
    QTest::newRow("aegis: database changed") << Format::Aegis << flippingBase64({u"db"_s}) << kDamaged;
    QTest::newRow("aegis: database not Base64") << Format::Aegis << setting({u"db"_s}, u"not*base64"_s) << kDamaged;
    // Valid hex, but 12 bytes where an AES-GCM tag here has 16, so the length has to be checked as
    // well as the digits.
    QTest::newRow("aegis: database tag short")
        << Format::Aegis << setting({u"header"_s, u"params"_s, u"tag"_s}, randomHex(12)) << kDamaged;
    QTest::newRow("aegis: no header") << Format::Aegis << removing(u"header"_s) << kDamaged;
    QTest::newRow("aegis: salt not hex")
        << Format::Aegis << setting({u"header"_s, u"slots"_s, u"0"_s, u"salt"_s}, u"zz"_s) << kDamaged;
    // scrypt requires a power of two; 1000 lies between 512 and 1024.
    QTest::newRow("aegis: cost not a power of two")
        << Format::Aegis << setting({u"header"_s, u"slots"_s, u"0"_s, u"n"_s}, 1000) << kDamaged;
    // scrypt needs about 128 * n * r bytes. With r at 8 and n at 1 << 22 that is 128 * 8 *
    // 4194304, or 4 GiB.
    QTest::newRow("aegis: cost of 4 GiB")
        << Format::Aegis << setting({u"header"_s, u"slots"_s, u"0"_s, u"n"_s}, 1 << 22) << kDamaged;
    // With n at 1 << 20 and r at 8 one slot needs 128 * 8 * 1048576 bytes, or 1 GiB. The file
    // repeats that slot, so trying its slots in turn would do the work twice.
    QTest::newRow("aegis: two slots of 1 GiB") << Format::Aegis << Edit([](QJsonObject &root) {
        QJsonObject slot = valueAt(root, {u"header"_s, u"slots"_s, u"0"_s}).toObject();
        slot[u"n"_s] = 1 << 20;
        setAt(root, {u"header"_s, u"slots"_s}, QJsonArray{slot, slot});
    }) << kDamaged;
    // The number is right but its JSON type is not; a text must not be converted quietly.
    QTest::newRow("aegis: cost as text")
        << Format::Aegis << setting({u"header"_s, u"slots"_s, u"0"_s, u"r"_s}, u"8"_s) << kDamaged;
    // No password could open this file, so asking for another one would mislead the user.
    QTest::newRow("aegis: only a raw slot")
        << Format::Aegis << setting({u"header"_s, u"slots"_s}, QJsonArray{rawSlot()}) << kDamaged;
    // The slot's own tag fails, which is exactly what a wrong password looks like, so this row
    // expects the other message.
    QTest::newRow("aegis: wrapped key changed")
        << Format::Aegis << setting({u"header"_s, u"slots"_s, u"0"_s, u"key"_s}, randomHex(32)) << kWrongPassword;

    QTest::newRow("2fas: cut short") << Format::TwoFas << none << kDamaged;
    // The separately encrypted reference still opens and proves the password, so the services must
    // be what changed. The next row removes that proof.
    QTest::newRow("2fas: services changed") << Format::TwoFas << flipping2FasCiphertext(u"servicesEncrypted"_s)
                                            << kDamaged;
    // Without the reference a failed tag is all there is; it reads as the password.
    QTest::newRow("2fas: services changed, no reference")
        << Format::TwoFas
        << Edit([](QJsonObject &root) {
               flipping2FasCiphertext(u"servicesEncrypted"_s)(root);
               root.remove(u"reference"_s);
           })
        << kWrongPassword;
    QTest::newRow("2fas: services not Base64")
        << Format::TwoFas << setting({u"servicesEncrypted"_s}, u"a*b:c:d"_s) << kDamaged;
    QTest::newRow("2fas: two parts") << Format::TwoFas << setting({u"servicesEncrypted"_s}, u"AAAA:AAAA"_s)
                                     << kDamaged;
    // All three parts decode, but the ciphertext is 3 bytes, less than the 16 of a GCM tag.
    // Subtracting the tag length unchecked would give a negative size.
    QTest::newRow("2fas: shorter than its tag")
        << Format::TwoFas << setting({u"servicesEncrypted"_s}, u"AAAA:AAAA:AAAA"_s) << kDamaged;
    QTest::newRow("2fas: reference not Base64") << Format::TwoFas << setting({u"reference"_s}, u"%:%:%"_s) << kDamaged;
    QTest::newRow("2fas: nothing encrypted") << Format::TwoFas << removing(u"servicesEncrypted"_s) << kDamaged;

    QTest::newRow("ente: cut short") << Format::Ente << none << kDamaged;
    QTest::newRow("ente: data not Base64") << Format::Ente << setting({u"encryptedData"_s}, u"@@@@"_s) << kDamaged;
    // AAAA decodes to 3 bytes, while a secretstream chunk carries 17 bytes on top of its message.
    QTest::newRow("ente: data shorter than its tag")
        << Format::Ente << setting({u"encryptedData"_s}, u"AAAA"_s) << kDamaged;
    // Again 3 bytes, where the stream header takes 24. The next row does the same to the salt, for
    // which crypto_pwhash reads 16; passing either on unchecked would read past its end.
    QTest::newRow("ente: header short") << Format::Ente << setting({u"encryptionNonce"_s}, u"AAAA"_s) << kDamaged;
    QTest::newRow("ente: salt short") << Format::Ente << setting({u"kdfParams"_s, u"salt"_s}, u"AAAA"_s) << kDamaged;
    QTest::newRow("ente: other version") << Format::Ente << setting({u"version"_s}, 2) << kDamaged;
    QTest::newRow("ente: no limits") << Format::Ente << removing(u"kdfParams"_s) << kDamaged;
    // The stream's tag cannot tell changed data from another key.
    QTest::newRow("ente: data changed") << Format::Ente << flippingBase64({u"encryptedData"_s}) << kWrongPassword;
}

void TestTransferCrypt::refusesDamagedFiles()
{
    QFETCH(Format, format);
    QFETCH(Edit, edit);
    QFETCH(QString, expected);

    const QByteArray sealed = m_sealed.value(format);
    // The first half of a JSON object lacks its closing brace, so it cannot be parsed. This is a
    // file whose download or copy stopped early.
    const QByteArray file = edit ? edited(sealed, edit) : sealed.left(sealed.size() / 2);
    QCOMPARE(outcome(openAs(format, file, kPassword)), expected);
}

void TestTransferCrypt::aegisTriesEveryPasswordSlot()
{
    // A slot of another vault (another master key) and a raw slot come first; the
    // file's own password slot, last, opens it.
    const QByteArray mine = m_sealed.value(Format::Aegis);
    // Sealed with a different password, so kPassword cannot open this slot and the opener has to
    // go on to the next one.
    const QByteArray other = AegisCrypt::seal("{}", kPassword + u"!"_s, kCheapScrypt);
    const QJsonValue otherSlot = valueAt(QJsonDocument::fromJson(other).object(), {u"header"_s, u"slots"_s, u"0"_s});
    const QJsonValue mySlot = valueAt(QJsonDocument::fromJson(mine).object(), {u"header"_s, u"slots"_s, u"0"_s});
    // The header's params and the database stay those of the first file, so only the master key
    // from mySlot fits them.
    const QByteArray file = edited(mine, setting({u"header"_s, u"slots"_s}, QJsonArray{otherSlot, rawSlot(), mySlot}));

    QCOMPARE(outcome(AegisCrypt::open(file, kPassword)), opened(sampleOf(Format::Aegis)));
    // With every password slot tried and none opened, the answer is a wrong password; the raw slot
    // must not turn it into damage.
    QCOMPARE(outcome(AegisCrypt::open(file, u"nobody's"_s)), kWrongPassword);
}

// The rows cover memory alone, memory times passes, passes alone, and values below what Argon2
// accepts. 1 GiB for 5 passes goes through 5 GiB in total, and 64 MiB for a million passes through
// 64 million MiB.
void TestTransferCrypt::enteRefusesHostileLimits_data()
{
    QTest::addColumn<qint64>("memLimit");
    QTest::addColumn<qint64>("opsLimit");

    constexpr qint64 MiB = 1024 * 1024;
    QTest::newRow("2 GiB of memory") << 2048 * MiB << qint64(2);
    QTest::newRow("1 GiB for 5 passes") << 1024 * MiB << qint64(5);
    QTest::newRow("64 MiB for a million passes") << 64 * MiB << qint64(1'000'000);
    // Converted to an unsigned size without a check, -1 would become the largest value there is.
    QTest::newRow("negative memory") << qint64(-1) << qint64(2);
    QTest::newRow("memory below Argon2's least") << qint64(1024) << qint64(2);
    QTest::newRow("no passes") << 64 * MiB << qint64(0);
}

void TestTransferCrypt::enteRefusesHostileLimits()
{
    QFETCH(qint64, memLimit);
    QFETCH(qint64, opsLimit);

    // The right password: only the limits can refuse it, and before any derivation.
    const QByteArray file = edited(m_sealed.value(Format::Ente), [&](QJsonObject &root) {
        setAt(root, {u"kdfParams"_s, u"memLimit"_s}, memLimit);
        setAt(root, {u"kdfParams"_s, u"opsLimit"_s}, opsLimit);
    });
    // Had the changed limits been used, they would have derived another key and the result would
    // read as a wrong password. Seeing damage instead shows that the limits themselves were
    // refused.
    QCOMPARE(outcome(EnteCrypt::open(file, kPassword)), kDamaged);
}

void TestTransferCrypt::enteRefusesAStreamCutAtAChunk()
{
    // A first chunk that authenticates but is not marked final: the rest is missing.
    const QJsonObject sealed = QJsonDocument::fromJson(m_sealed.value(Format::Ente)).object();
    const QJsonObject kdf = sealed[u"kdfParams"_s].toObject();
    const QByteArray salt = QByteArray::fromBase64(kdf[u"salt"_s].toString().toLatin1());
    const QByteArray password = kPassword.toUtf8();
    unsigned char key[crypto_secretstream_xchacha20poly1305_KEYBYTES];
    // Derives the key again from the file's own salt and limits, so the forged stream fits the
    // kdfParams that stay in the file.
    QCOMPARE(crypto_pwhash(key, sizeof key, password.constData(), quint64(password.size()),
                           reinterpret_cast<const unsigned char *>(salt.constData()),
                           quint64(kdf[u"opsLimit"_s].toInteger()), size_t(kdf[u"memLimit"_s].toInteger()),
                           crypto_pwhash_ALG_ARGON2ID13),
             0);
    crypto_secretstream_xchacha20poly1305_state stream;
    QByteArray header(crypto_secretstream_xchacha20poly1305_HEADERBYTES, Qt::Uninitialized);
    // init_push writes a fresh random header, and the chunk opens only with that header, so both
    // go into the file together below.
    crypto_secretstream_xchacha20poly1305_init_push(&stream, reinterpret_cast<unsigned char *>(header.data()), key);
    const QByteArray firstLine = "otpauth://totp/Example:alice?secret=JBFHX9CSUMMI2IFV";
    // A pushed chunk is its message plus ABYTES: here 52 + 17 = 69 bytes.
    QByteArray chunk(firstLine.size() + crypto_secretstream_xchacha20poly1305_ABYTES, Qt::Uninitialized);
    // TAG_MESSAGE says that more chunks follow; a complete stream ends with TAG_FINAL. The tag is
    // authenticated along with the data, so a reader can trust it to notice the cut.
    crypto_secretstream_xchacha20poly1305_push(&stream, reinterpret_cast<unsigned char *>(chunk.data()), nullptr,
                                               reinterpret_cast<const unsigned char *>(firstLine.constData()),
                                               quint64(firstLine.size()), nullptr, 0,
                                               crypto_secretstream_xchacha20poly1305_TAG_MESSAGE);

    const QByteArray file = edited(m_sealed.value(Format::Ente), [&](QJsonObject &root) {
        root[u"encryptionNonce"_s] = QString::fromLatin1(header.toBase64());
        root[u"encryptedData"_s] = QString::fromLatin1(chunk.toBase64());
    });
    // The chunk decrypts, so the password is proved right, and the missing end must be reported as
    // damage without handing over the partial list.
    QCOMPARE(outcome(EnteCrypt::open(file, kPassword)), kDamaged);
}

void TestTransferCrypt::linkListReadsBack()
{
    const QList<OTPImportEntry> accounts = sampleAccounts();
    // As many lines as accounts also means no newline at the end, which would add an empty last
    // element.
    const QStringList lines = TransferExport::linkList(accounts).split(u'\n');
    QCOMPARE(lines.size(), accounts.size());

    // What another app reads from each line: the cleaned secret, the issuer, the
    // account name and every code setting.
    const QList<OtpAuthLink> expected = {
        {u"JBFHX9CSUMMI2IFV"_s, u"ACME Co"_s, u"john.doe@email.com"_s, accounts[0].parameters},
        {u"GEZDGNBVGY3TQOJQ"_s, u"Bank: East+West"_s, u"a:b"_s, accounts[1].parameters},
        {u"HXDMVJECJJWSRB3HWIZR4IFUGFTMXBOZ"_s, u"Steam"_s, u"gamer"_s, OtpParameters::steam()},
        {u"MFRGGZDFMZTWQ2LK"_s, u"Zürich Wallet, Inc."_s, QString(), accounts[3].parameters},
    };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto parsed = OtpAuthUri::parse(lines[i]);
        // Checked before std::get, which would throw on a parse error; the message shows the link
        // that failed.
        QVERIFY2(std::holds_alternative<OtpAuthLink>(parsed), qPrintable(lines[i]));
        const OtpAuthLink &link = std::get<OtpAuthLink>(parsed);
        QCOMPARE(link.secret, expected[i].secret);
        QCOMPARE(link.issuer, expected[i].issuer);
        QCOMPARE(link.accountName, expected[i].accountName);
        QVERIFY2(link.parameters == expected[i].parameters, qPrintable(lines[i]));
        // Readers that split a list at commas or spaces keep each link whole.
        QVERIFY2(!lines[i].contains(u',') && !lines[i].contains(u' '), qPrintable(lines[i]));
    }
    // Reading back would also accept other encodings of the same values, so one line is pinned
    // exactly: %20 for a space, %40 for the at sign, and a bare colon between issuer and account.
    QCOMPARE(lines[0],
             u"otpauth://totp/ACME%20Co:john.doe%40email.com?secret=JBFHX9CSUMMI2IFV&issuer=ACME%20Co"
             "&algorithm=SHA256&digits=8&period=60"_s);
}

void TestTransferCrypt::aegisJsonHasTheVaultFields()
{
    const QList<OTPImportEntry> accounts = sampleAccounts();
    QJsonParseError error{};
    const QJsonObject file = QJsonDocument::fromJson(TransferExport::aegisJson(accounts), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);

    QCOMPARE(file[u"version"_s], QJsonValue(1));
    // Null slots and params go with a db that is a plain object, where an encrypted file has
    // Base64 text in its place.
    QCOMPARE(file[u"header"_s], QJsonValue(QJsonObject{{u"slots"_s, QJsonValue::Null}, {u"params"_s, QJsonValue::Null}}));
    const QJsonObject db = file[u"db"_s].toObject();
    QCOMPARE(db[u"version"_s], QJsonValue(3));
    QCOMPARE(db[u"groups"_s], QJsonValue(QJsonArray()));
    const QJsonArray entries = db[u"entries"_s].toArray();
    QCOMPARE(entries.size(), accounts.size());

    // The fields that depend on the account. The hotp entry has a counter and no period, the
    // others a period and no counter, and a missing label becomes an empty name.
    const QList<QJsonObject> expected = {
        {{u"type"_s, u"totp"_s}, {u"name"_s, u"john.doe@email.com"_s}, {u"issuer"_s, u"ACME Co"_s},
         {u"info"_s, QJsonObject{{u"secret"_s, u"JBFHX9CSUMMI2IFV"_s}, {u"algo"_s, u"SHA256"_s}, {u"digits"_s, 8},
                                {u"period"_s, 60}}}},
        {{u"type"_s, u"hotp"_s}, {u"name"_s, u"a:b"_s}, {u"issuer"_s, u"Bank: East+West"_s},
         {u"info"_s, QJsonObject{{u"secret"_s, u"GEZDGNBVGY3TQOJQ"_s}, {u"algo"_s, u"SHA512"_s}, {u"digits"_s, 6},
                                {u"counter"_s, 42}}}},
        {{u"type"_s, u"steam"_s}, {u"name"_s, u"gamer"_s}, {u"issuer"_s, u"Steam"_s},
         {u"info"_s, QJsonObject{{u"secret"_s, u"HXDMVJECJJWSRB3HWIZR4IFUGFTMXBOZ"_s}, {u"algo"_s, u"SHA1"_s},
                                {u"digits"_s, 5}, {u"period"_s, 30}}}},
        {{u"type"_s, u"totp"_s}, {u"name"_s, u""_s}, {u"issuer"_s, u"Zürich Wallet, Inc."_s},
         {u"info"_s, QJsonObject{{u"secret"_s, u"MFRGGZDFMZTWQ2LK"_s}, {u"algo"_s, u"SHA1"_s}, {u"digits"_s, 6},
                                {u"period"_s, 30}}}},
    };
    QSet<QUuid> uuids;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // The uuid is random, so take() removes it from the entry for checks of its own, and the
        // rest can be compared as a whole. An unreadable uuid would parse as null, which is not of
        // the random version.
        QJsonObject entry = entries[i].toObject();
        const QUuid uuid(entry.take(u"uuid"_s).toString());
        QCOMPARE(uuid.version(), QUuid::Random);
        uuids.insert(uuid);
        QJsonObject want = expected[i];
        want[u"note"_s] = u""_s;
        want[u"favorite"_s] = false;
        want[u"icon"_s] = QJsonValue::Null;
        want[u"groups"_s] = QJsonArray();
        // Comparing whole objects also catches a field that should not be there, such as a period
        // on a hotp entry.
        QCOMPARE(entry, want);
    }
    // The set drops duplicates, so equal sizes mean that no two entries share a uuid.
    QCOMPARE(uuids.size(), entries.size());
}

void TestTransferCrypt::enteExportOpensToTheLinkList()
{
    const QList<OTPImportEntry> accounts = sampleAccounts();
    const EnteCrypt::Limits limits = EnteCrypt::Limits::interactive();
    const QByteArray file = TransferExport::enteEncrypted(accounts, kPassword, limits);

    QCOMPARE(outcome(EnteCrypt::open(file, kPassword)), opened(TransferExport::linkList(accounts).toUtf8()));
    const QJsonObject kdf = QJsonDocument::fromJson(file).object()[u"kdfParams"_s].toObject();
    // The opener derives its key from the limits in the file, so they must be the ones the file
    // was sealed with.
    QCOMPARE(quint64(kdf[u"memLimit"_s].toInteger()), limits.memLimit);
    QCOMPARE(quint64(kdf[u"opsLimit"_s].toInteger()), limits.opsLimit);
}

void TestTransferCrypt::writtenFilesArePrivate()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString fresh = folder.filePath(u"accounts.txt"_s);
    const QString earlier = folder.filePath(u"aegis.json"_s);
    {
        // The inner scope closes the file, so its content is on disk before the export replaces
        // it.
        QFile file(earlier);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("older export");
    }
    // Confirms the starting point: 0666 with umask 022 gives 0644, readable by others. Without
    // this, the check for 0600 below could pass on a file that was private from the start.
    QCOMPARE(modeOf(earlier), mode_t(0644));

    const QByteArray bytes = TransferExport::aegisJson(sampleAccounts());
    for (const QString &path : {fresh, earlier}) {
        // write() returns an error text, or nothing on success, so value_or puts the error into
        // the failure message of the comparison.
        QCOMPARE(ExportFile::write(path, bytes).value_or(u"written"_s), u"written"_s);
        QCOMPARE(modeOf(path), mode_t(0600));
        QCOMPARE(contentOf(path), bytes);
    }
    // No temporary file or backup may stay beside the two exports.
    QCOMPARE(filesIn(folder.path()), (QStringList{u"accounts.txt"_s, u"aegis.json"_s}));
}

void TestTransferCrypt::failedWriteLeavesNoFile_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<QString>("error");

    // %1 stands for the temporary folder, which does not exist until the test body runs and fills
    // it in.
    QTest::newRow("folder missing") << u"missing/export.txt"_s << u"The folder %1/missing does not exist."_s;
    QTest::newRow("a folder in the way") << u"taken"_s << u"%1/taken is a folder."_s;
}

void TestTransferCrypt::failedWriteLeavesNoFile()
{
    QFETCH(QString, relativePath);
    QFETCH(QString, error);

    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkdir(u"taken"_s));
    QCOMPARE(ExportFile::write(folder.filePath(relativePath), "secret links").value_or(u"written"_s),
             error.arg(folder.path()));
    // Neither the missing folder nor a stray file may have been created, and the folder in the way
    // must still be there and empty.
    QCOMPARE(filesIn(folder.path()), QStringList{u"taken"_s});
    QCOMPARE(filesIn(folder.filePath(u"taken"_s)), QStringList());
}

void TestTransferCrypt::writeCutShortKeepsTheOldFile()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(u"export.txt"_s);
    QCOMPARE(ExportFile::write(path, "older export").value_or(u"written"_s), u"written"_s);

    // The disk refuses the write part way: a file size limit stops it after 1 KiB.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit limited = previous;
    // Only the soft limit is lowered. An unprivileged process could not raise a lowered hard limit
    // again, and the old value has to come back below.
    limited.rlim_cur = 1024;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // 256 KiB against a limit of 1 KiB, so the write cannot complete. The result is kept and
    // checked later, once the limit is lifted.
    const auto result = ExportFile::write(path, QByteArray(256 * 1024, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &previous);
    // Limit and handler are restored before the checks, because a failing QVERIFY returns at once
    // and would leave them in force for the rest of the run, log files included.
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY(result.has_value());
    QVERIFY2(result->startsWith(u"The file could not be saved: "_s), qPrintable(*result));
    // The old export survives whole, which means the new content must not be written over it in
    // place.
    QCOMPARE(contentOf(path), QByteArray("older export"));
    QCOMPARE(filesIn(folder.path()), QStringList{u"export.txt"_s});
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestTransferCrypt)
#include "tst_transfercrypt.moc"

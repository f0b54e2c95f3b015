// Vault encryption on the real stores: what a copy of an encrypted data folder gives
// away, whole-vault conversions on and off, a conversion killed at random moments,
// and keys that are wrong or not the vault's.
#include "account/synckeystore.h"
#include "lock/biometricservice.h"
#include "main/appcore.h"
#include "sealing/encryptionservice.h"
#include "sealing/vaultkeyholder.h"
#include "services/otpservice.h"
#include "services/securestorageservice.h"
#include "services/vaultrepository.h"
#include "storage/jsonpreferencestore.h"
#include "storage/preferencekeys.h"
#include "storage/recordstore.h"
#include "platform/folders.h"
#include "platform/hostinfo.h"
#include "support/corefixture.h"
#include "support/flowwait.h"
#include "support/memorykeyring.h"
#include "support/privatekeyring.h"
#include "support/scriptedui.h"
#include "support/scriptedverifier.h"
#include "vaultkey/vaultkeyfile.h"
#include "vaultkey/vaultkeyservice.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

namespace {

// Accounts are created with this id and fillVault reads their secrets back with it, so both ends
// of every comparison use the same one.
const QString userId = QStringLiteral("default_user");

// Each character is one draw from the caller's generator, so a generator with a fixed seed yields
// the same secrets on every run.
QString base32Secret(QRandomGenerator &random, int length)
{
    // The array holds 32 letters and the closing null; bounded(32) returns 0 to 31, so the null is
    // never picked.
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    QString out;
    for (int i = 0; i < length; ++i)
        out += QLatin1Char(alphabet[random.bounded(32)]);
    return out;
}

// Account `n` of a vault: every kind of code, with and without label and issuer.
OTPAccount account(int n, QRandomGenerator &random)
{
    // The id is the base plus n, so distinct n give distinct ids. Account 99 becomes
    // 1700000000099, the text the refusal test looks for in the error message.
    const QString id = QString::number(1'700'000'000'000 + n);
    // The secret length cycles through 16, 32 and 48 characters, and the check mark in the service
    // name carries non-ASCII text through the conversions. Issuer is left out when n divides by 4
    // and label when n divides by 5, so accounts 0 and 20 have neither. Creation times rise by one
    // second per n, which gives the newest-first order no ties.
    OTPAccount made = OTPAccount::withPlainSecret(
        id, QStringLiteral("Service %1 ✓").arg(n), base32Secret(random, 16 + 16 * (n % 3)),
        n % 4 == 0 ? std::nullopt : std::optional<QString>(QStringLiteral("Issuer %1").arg(n)),
        QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + 1000 * qint64(n)),
        n % 5 == 0 ? std::nullopt : std::optional<QString>(QStringLiteral("user%1@example.com").arg(n)), userId);
    // The kind repeats every 4 accounts and the secret length every 3, so any 12 accounts in a row
    // pair each kind with each length. The default branch keeps the parameters that
    // withPlainSecret gave.
    switch (n % 4) {
    case 1:
        made.parameters.type = OtpParameters::Type::Hotp;
        // A counter that differs from account to account makes one that is lost or swapped in a
        // conversion visible in shown().
        made.parameters.counter = n;
        break;
    case 2:
        made.parameters.algorithm = OtpParameters::Algorithm::Sha256;
        made.parameters.digits = 8;
        made.parameters.period = 60;
        break;
    case 3:
        made.parameters = OtpParameters::steam();
        break;
    default:
        break;
    }
    return made;
}

// A file that cannot be opened reads the same as an empty one. The polling for the conversion
// marker relies on this: a key file that does not exist yet simply contains no marker.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file of a folder, by name.
QMap<QString, QByteArray> folderBytes(const QString &folder)
{
    // Hidden files are included and subfolders are not. The map is sorted by name, so comparing
    // two of them with == finds added, removed and changed files alike.
    QMap<QString, QByteArray> files;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        files.insert(name, fileBytes(QDir(folder).filePath(name)));
    return files;
}

// What the vault shows: every field and the code of every account, in order.
QStringList shown(AppCore &core)
{
    QStringList lines;
    for (const OTPAccount &a : core.vault().accountsNewestFirst()) {
        // The code is computed from the secret as the vault hands it out, so a secret that failed
        // to open would change the line even if every other field survived.
        const OTPService::Result code = core.otp().generate(a.secret, a.parameters);
        // The id must stay first and the code last: the killed-conversion test cuts those two out
        // of each line by position. Absent issuer and label get a marker, so that absent and empty
        // remain different.
        lines << QStringList{a.id,
                             a.service,
                             a.issuer.value_or(QStringLiteral("<none>")),
                             a.accountLabel.value_or(QStringLiteral("<none>")),
                             QString::number(a.createdAt.toMSecsSinceEpoch()),
                             OtpParameters::typeName(a.parameters.type),
                             OtpParameters::algorithmName(a.parameters.algorithm),
                             QString::number(a.parameters.digits),
                             QString::number(a.parameters.period),
                             QString::number(a.parameters.counter),
                             code.text}
                     .join(u'|');
    }
    return lines;
}

// The stored secret of every account record in every box of `folder`, read as the
// files hold them (no key).
QStringList storedSecrets(const QString &folder)
{
    // Read from a copy, as one taken of the folder: the vault may be open meanwhile.
    QTemporaryDir copy;
    for (const QString &name : QDir(folder).entryList({QStringLiteral("*.box")}, QDir::Files))
        QFile::copy(QDir(folder).filePath(name), copy.filePath(name));
    // The store is declared after the temporary folder, so it is destroyed first and the folder is
    // removed only once no box in it is in use.
    RecordStore store(copy.path());
    FixedClock clock;
    // The adapters must be registered before a box is opened, since the loop below expects account
    // records as OTPAccount objects. No vault key is given here, so a sealed secret comes out in
    // its sealed form.
    AppCore::registerAdapters(store, clock);
    QStringList secrets;
    for (const QString &name : store.boxNamesOnDisk()) {
        Box &box = store.openBox(name);
        for (const BoxKey &key : box.keys()) {
            const std::optional<Value> value = box.get(key);
            // Values that are not records, and records of other types, are passed over. For a
            // vault from fillVault this leaves the current box's accounts plus the single one in
            // the older box, for example 1000 + 1 = 1001.
            const auto *record = value ? std::get_if<StoredRecord>(&*value) : nullptr;
            if (record && record->typeId == VaultRepository::otpAccountTypeId)
                secrets << std::any_cast<const OTPAccount &>(record->object).secret;
        }
    }
    return secrets;
}

// The protected values of the preference file as stored.
QMap<QString, QString> storedPreferences(const QString &folder)
{
    QMap<QString, QString> values;
    const QJsonObject object = QJsonDocument::fromJson(fileBytes(QDir(folder).filePath("preferences.json"))).object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // A value that is not a string turns into an empty text, matches neither prefix and is
        // left out. A folder without a preference file gives an empty map.
        const QString text = it.value().toString();
        if (text.startsWith(QLatin1String("cvx1:")) || text.startsWith(QLatin1String("cvk1:")))
            values.insert(it.key(), text);
    }
    return values;
}

} // namespace

// Qt Test runs the private slots in the order declared and feeds keysThatAreNotTheVaults one row
// at a time from the slot with the _data suffix. Each test builds its own data folder, so none
// depends on what another left behind.
class TestVaultKey : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void attackerGetsNothingFromACopy();
    void wholeVaultRoundTrips();
    void offRefusesWhatDoesNotOpenAndStaysWhole();
    void keysThatAreNotTheVaults_data();
    void keysThatAreNotTheVaults();
    void killedConversionsLoseNothing();
    void movingTheKeyRewrapsOnly();

private:
    // A vault as a user has it after using it: accounts in the current and an older
    // box, a session's tokens and identity, the sync key and the PIN hash.
    struct Plain
    {
        // One entry for each account put in the vault, followed by the one in the older box, so
        // the size is the requested number plus one.
        QStringList secrets;
        QStringList values;   // the protected preferences' plain values
    };
    // Takes the core and its parts separately so that the killed-conversion test can fill a vault
    // built on the real host and folders, without a CoreFixture.
    static Plain fillVault(AppCore &core, RandomSource &random, const Clock &clock, int accounts);
    static Plain fillVault(CoreFixture &fx, int accounts) { return fillVault(*fx.core, fx.random, fx.clock, accounts); }

    // Used by movingTheKeyRewrapsOnly, where a lambda replaces the service at each reopening. It
    // is built on the fixture's core, so it has to be reset before that core is closed.
    std::unique_ptr<VaultKeyService> m_service;
};

TestVaultKey::Plain TestVaultKey::fillVault(AppCore &core, RandomSource &randomSource, const Clock &clock,
                                            int accounts)
{
    Plain plain;
    // The fixed seed makes the accounts identical on every run.
    QRandomGenerator random(7);
    for (int n = 0; n < accounts; ++n) {
        OTPAccount made = account(n, random);
        // The expected value is read back from the finished account before it is stored, so it
        // does not depend on the vault working.
        plain.secrets << made.getSecret(userId);
        core.vault().put(made);
    }
    // An older box still on disk, as an earlier version left it.
    TypedBox<OTPAccount> older
        = core.recordStore().openTypedBox<OTPAccount>(QStringLiteral("otp_accounts"), VaultRepository::otpAccountTypeId);
    // The number skips one past the last account, so the id cannot clash: with 12 accounts the
    // vault holds 0 to 11 and the older box 13. The vault's own list does not show this account,
    // which is why tests that care about it open the older box directly.
    OTPAccount legacy = account(accounts + 1, random);
    plain.secrets << legacy.getSecret(userId);
    older.put(legacy.id, legacy);

    SecureStorageService &secure = core.secureStorage();
    const QList<std::pair<QString, QString>> values{
        {PreferenceKeys::accessToken.key(), QStringLiteral("eyJhbGciOi.access-token-4f1a")},
        {PreferenceKeys::refreshToken.key(), QStringLiteral("refresh-token-77c0de")},
        {PreferenceKeys::userEmail.key(), QStringLiteral("alice@example.com")},
        {PreferenceKeys::userId.key(), QStringLiteral("4242")},
    };
    for (const auto &[key, value] : values) {
        // The function returns a value, so the QVERIFY macros, which leave with a bare return,
        // cannot be used here. Aborting also keeps a half-filled vault from reaching the checks.
        if (!secure.write(key, value))
            qFatal("cannot write %s", qPrintable(key));
        plain.values << value;
    }
    SyncKeyStore syncKeys(secure);
    const QString syncKey = SyncKeyStore::deriveSyncKey(QStringLiteral("alice"), QStringLiteral("correct-horse-9"));
    syncKeys.store(syncKey);
    // The derived key is what gets stored, so that is what must not be readable later, rather than
    // the password it came from.
    plain.values << syncKey;

    ScriptedUserVerifier verifier;
    ScriptedDialogHost dialogs;
    // Going through the service gives the hash the form the app itself stores. The verifier and
    // dialog host are scripted, so nothing waits for a person.
    BiometricService pins(verifier, secure, core.preferences(), dialogs, randomSource, clock);
    if (!pins.setAppPin(QStringLiteral("2580")))
        qFatal("cannot set the PIN");
    // The stored hash is recorded, not the PIN. With the four session values and the sync key it
    // makes six protected values.
    plain.values << *secure.read(PreferenceKeys::appPinHash.key());
    return plain;
}

// A copy of the data folder read with the older rules, for every user id, host,
// user name and home tried, gives no secret, token, sync key or PIN hash once
// encryption is on; the same reading gets all of them while it is off. With the
// key, every value opens.
void TestVaultKey::attackerGetsNothingFromACopy()
{
    CoreFixture fx;
    const Plain plain = fillVault(fx, 12);
    // The ids include the e-mail and user id kept in the vault's own session, since someone
    // holding the folder might try these as well.
    const QStringList ids{QString(), userId, QStringLiteral("alice"), QStringLiteral("alice@example.com"),
                          QStringLiteral("4242"), QStringLiteral("tester")};
    // Three hosts, three users and three homes make 27 machines to try against each stored
    // preference. The fixture's own host is among them, because the first check below needs one
    // combination that really works.
    const QStringList hosts{fx.host.host, QStringLiteral("localhost"), QString()};
    const QStringList users{QStringLiteral("tester"), QStringLiteral("root"), QString()};
    const QStringList homes{QStringLiteral("/home/tester"), QStringLiteral("/root"), QString()};

    // Everything the older rules open from the folder.
    const auto recovered = [&](const QString &folder) {
        QSet<QString> found;
        for (const QString &stored : storedSecrets(folder)) {
            for (const QString &id : ids) {
                // A wrong id may throw or may return some other text. Both are fine, because
                // leaked() counts nothing but exact matches with the expected values.
                try {
                    found.insert(EncryptionService::decryptSecret(stored, id));
                } catch (const std::exception &) {
                }
            }
            // The stored form goes in as well, so a secret kept without any encryption would count
            // as found.
            found.insert(stored);
        }
        const QMap<QString, QString> preferences = storedPreferences(folder);
        for (const QString &host : hosts) {
            for (const QString &user : users) {
                for (const QString &home : homes) {
                    FakeHostInfo machine;
                    machine.host = host;
                    machine.env = {{QStringLiteral("USER"), user}, {QStringLiteral("HOME"), home}};
                    // The storage service needs a store to be constructed, but only its _decrypt
                    // is called, on text already read from the copied values.
                    JsonPreferenceStore unused(fx.dir.filePath(QStringLiteral("attacker")));
                    SecureStorageService rule(unused, machine, fx.random);
                    for (const QString &stored : preferences) {
                        try {
                            found.insert(rule._decrypt(stored));
                        } catch (const std::exception &) {
                        }
                    }
                }
            }
        }
        // Plain text anywhere in the files counts too.
        for (const QByteArray &bytes : folderBytes(folder)) {
            for (const QString &value : plain.secrets + plain.values) {
                if (bytes.contains(value.toUtf8()))
                    found.insert(value);
            }
        }
        return found;
    };
    // Walks the expected values rather than the found ones, so the junk from wrong guesses drops
    // out and the result can be compared in size with the full list.
    const auto leaked = [&](const QSet<QString> &found) {
        QStringList out;
        for (const QString &value : plain.secrets + plain.values) {
            if (found.contains(value))
                out << value;
        }
        return out;
    };

    // The attacker is able: off, every value comes out.
    QCOMPARE(leaked(recovered(fx.supportDir())).size(), plain.secrets.size() + plain.values.size());

    MemoryKeyring keyring;
    VaultKeyService service(*fx.core, keyring);
    const VaultKeyService::Result on = WAIT_FOR_FLOW(service.turnOnWithKeyring());
    QVERIFY2(on.ok(), qPrintable(on.message));
    // The clone is taken before closing because the holder goes away with the core. It is used
    // below to open the vault without asking the keyring.
    const VaultKey key = fx.core->vaultKeys().key()->clone();
    fx.close();
    // Read after the close, so the files are in their final state.
    QVERIFY2(leaked(recovered(fx.supportDir())).isEmpty(), qPrintable(leaked(recovered(fx.supportDir())).join(u' ')));

    // With the key every value opens.
    fx.open();
    fx.core->vaultKeys().setKey(key.clone());
    QStringList opened;
    for (const OTPAccount &a : fx.core->vault().accountsNewestFirst())
        opened << OTPAccount(a).getSecret(userId);
    // The older box is opened by name because the vault's list does not include its account. The
    // values are copied in the loop since getSecret is called on a modifiable account.
    for (OTPAccount a : fx.core->recordStore()
                            .openTypedBox<OTPAccount>(QStringLiteral("otp_accounts"), VaultRepository::otpAccountTypeId)
                            .values())
        opened << a.getSecret(userId);
    // Compared as sets because the vault lists newest first while fillVault recorded oldest first.
    QCOMPARE(QSet<QString>(opened.begin(), opened.end()),
             QSet<QString>(plain.secrets.begin(), plain.secrets.end()));
    QStringList values;
    for (const QString &name : storedPreferences(fx.supportDir()).keys())
        values << *fx.core->secureStorage().read(name);
    QCOMPARE(QSet<QString>(values.begin(), values.end()), QSet<QString>(plain.values.begin(), plain.values.end()));
}

// On and off again, 1,000 accounts show exactly what they showed, with the key and
// after a restart; off leaves the very bytes of the older boxes and the older form of
// every protected value.
void TestVaultKey::wholeVaultRoundTrips()
{
    CoreFixture fx;
    const Plain plain = fillVault(fx, 1000);
    const QStringList before = shown(*fx.core);
    QCOMPARE(before.size(), 1000);
    // Only the boxes are kept for a byte comparison. The protected preferences are later compared
    // by their prefix and by what they decrypt to, not byte for byte.
    const QMap<QString, QByteArray> boxesBefore = [&] {
        QMap<QString, QByteArray> boxes = folderBytes(fx.supportDir());
        boxes.removeIf([](const auto &file) { return !file.key().endsWith(QLatin1String(".box")); });
        return boxes;
    }();
    const QMap<QString, QString> preferencesBefore = storedPreferences(fx.supportDir());

    MemoryKeyring keyring;
    {
        VaultKeyService service(*fx.core, keyring);
        const VaultKeyService::Result on = WAIT_FOR_FLOW(service.turnOnWithKeyring());
        QVERIFY2(on.ok(), qPrintable(on.message));
        QCOMPARE(shown(*fx.core), before);
    }
    // storedSecrets reads every box in the folder, so this also shows that the older box was
    // converted, although the vault does not list it.
    for (const QString &stored : storedSecrets(fx.supportDir()))
        QVERIFY(VaultCipher::isSealed(stored));
    for (const QString &stored : storedPreferences(fx.supportDir()))
        QVERIFY(VaultCipher::isSealed(stored));
    // A finished conversion leaves none of its working files behind.
    QVERIFY(QDir(fx.supportDir()).entryList({QStringLiteral("*.converting")}, QDir::Files).isEmpty());

    // Reopening drops the key held in memory, so what follows has to get it from the keyring. The
    // protection is already known from the key file before any key is loaded.
    fx.close();
    fx.open();
    VaultKeyService service(*fx.core, keyring);
    QCOMPARE(service.protection(), VaultKeyService::Protection::Keyring);
    QVERIFY(WAIT_FOR_FLOW(service.loadFromKeyring()).ok());
    // The count covers the keyring's whole life, so turning on made no lookup and loading made
    // exactly one.
    QCOMPARE(keyring.lookups, 1);
    QCOMPARE(shown(*fx.core), before);

    const VaultKeyService::Result off = WAIT_FOR_FLOW(service.turnOff());
    QVERIFY2(off.ok(), qPrintable(off.message));
    // Off has to undo all three places: the key in memory, the keyring item and the key file.
    QVERIFY(!fx.core->vaultKeys().hasKey());
    QVERIFY(keyring.items.isEmpty());
    QVERIFY(!QFile::exists(QDir(fx.supportDir()).filePath(VaultKeyFile::fileName)));
    QCOMPARE(shown(*fx.core), before);
    fx.close();
    // Checked after the close, when the boxes are completely written.
    for (auto it = boxesBefore.begin(); it != boxesBefore.end(); ++it)
        QVERIFY2(fileBytes(QDir(fx.supportDir()).filePath(it.key())) == it.value(), qPrintable(it.key()));
    const QMap<QString, QString> preferencesAfter = storedPreferences(fx.supportDir());
    QCOMPARE(preferencesAfter.keys(), preferencesBefore.keys());
    fx.open();
    for (auto it = preferencesAfter.begin(); it != preferencesAfter.end(); ++it) {
        QVERIFY(it.value().startsWith(QLatin1String("cvx1:")));
        // Both texts are decrypted with the older rule and the plain values compared, so the
        // stored texts themselves may differ.
        QCOMPARE(fx.core->secureStorage()._decrypt(it.value()), fx.core->secureStorage()._decrypt(preferencesBefore[it.key()]));
    }
    QCOMPARE(shown(*fx.core), before);
    Q_UNUSED(plain);
}

// A record that does not open with the vault's key cannot go back to the older form:
// turning off refuses, and the vault stays whole and encrypted.
void TestVaultKey::offRefusesWhatDoesNotOpenAndStaysWhole()
{
    CoreFixture fx;
    QRandomGenerator random(3);
    for (int n = 0; n < 5; ++n)
        fx.core->vault().put(account(n, random));
    MemoryKeyring keyring;
    VaultKeyService service(*fx.core, keyring);
    QVERIFY(WAIT_FOR_FLOW(service.turnOnWithKeyring()).ok());
    // Taken before the foreign record is added, so that it matches again once that record is
    // removed at the end.
    const QStringList before = shown(*fx.core);
    // A record sealed with some other key, as a restore from elsewhere might leave.
    const VaultKey mine = fx.core->vaultKeys().key()->clone();
    // put seals with whichever key the holder has at that moment. Swapping in a fresh key for this
    // one call leaves a record the vault's own key cannot open, and the right key goes back
    // straight after.
    fx.core->vaultKeys().setKey(VaultKey::generate());
    fx.core->vault().put(account(99, random));
    fx.core->vaultKeys().setKey(mine.clone());

    const VaultKeyService::Result off = WAIT_FOR_FLOW(service.turnOff());
    QCOMPARE(off.outcome, VaultKeyService::Outcome::Failed);
    // The message must name the record that stood in the way, here 1'700'000'000'000 + 99.
    QVERIFY2(off.message.contains(QStringLiteral("1700000000099")), qPrintable(off.message));
    QCOMPARE(service.protection(), VaultKeyService::Protection::Keyring);
    const auto file = VaultKeyFile::read(QDir(fx.supportDir()).filePath(VaultKeyFile::fileName));
    // The refusal must not leave a conversion noted in the key file, because a later start would
    // try to finish it. std::get throws if the file could not be read as a key file, which fails
    // the test too.
    QCOMPARE(std::get<VaultKeyFile>(file).conversion, VaultKeyFile::Conversion::None);
    // The keyring item has to survive the refusal, since the vault is still encrypted with that
    // key.
    QCOMPARE(keyring.items.size(), 1);
    for (const QString &stored : storedSecrets(fx.supportDir()))
        QVERIFY(VaultCipher::isSealed(stored));
    fx.core->vault().remove(QStringLiteral("1700000000099"));
    QCOMPARE(shown(*fx.core), before);
}

void TestVaultKey::keysThatAreNotTheVaults_data()
{
    // The text picks both the damage done below and the way the vault is then opened; the outcome
    // travels as an int and is compared as one.
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("outcome");
    QTest::newRow("another key in the keyring") << "keyring key" << int(VaultKeyService::Outcome::KeyMissing);
    QTest::newRow("not a key in the keyring") << "keyring junk" << int(VaultKeyService::Outcome::KeyMissing);
    QTest::newRow("keyring emptied") << "keyring empty" << int(VaultKeyService::Outcome::KeyMissing);
    QTest::newRow("keyring locked") << "keyring locked" << int(VaultKeyService::Outcome::KeyringLocked);
    QTest::newRow("wrong password") << "password" << int(VaultKeyService::Outcome::WrongPassword);
    // The password in this row is right. The key it unwraps no longer matches the fingerprint in
    // the file, so it must be turned down as not being the vault's key.
    QTest::newRow("fingerprint changed") << "fingerprint" << int(VaultKeyService::Outcome::KeyMissing);
    QTest::newRow("key file damaged") << "damaged" << int(VaultKeyService::Outcome::Failed);
}

// A key that is not the vault's is never used: nothing is held, no file changes, and
// a damaged key file never reads as "off".
void TestVaultKey::keysThatAreNotTheVaults()
{
    QFETCH(QString, change);
    QFETCH(int, outcome);
    CoreFixture fx;
    QRandomGenerator random(5);
    for (int n = 0; n < 4; ++n)
        fx.core->vault().put(account(n, random));
    QVERIFY(fx.core->secureStorage().write(PreferenceKeys::accessToken.key(), QStringLiteral("token")));
    MemoryKeyring keyring;
    // These three rows protect the vault with a password and the other four with the keyring, so
    // each fault meets the unlocking path it belongs to.
    const bool withPassword = change == QLatin1String("password") || change == QLatin1String("fingerprint")
        || change == QLatin1String("damaged");
    {
        VaultKeyService service(*fx.core, keyring);
        const VaultKeyService::Result on = withPassword
            ? WAIT_FOR_FLOW(service.turnOnWithPassword(QStringLiteral("right one")))
            : WAIT_FOR_FLOW(service.turnOnWithKeyring());
        QVERIFY2(on.ok(), qPrintable(on.message));
    }
    fx.close();
    const QString keyFile = QDir(fx.supportDir()).filePath(VaultKeyFile::fileName);
    if (change == QLatin1String("keyring key"))
        keyring.items[0].secret = QByteArray(32, '\x11').toBase64();
    else if (change == QLatin1String("keyring junk"))
        keyring.items[0].secret = "not a key";
    else if (change == QLatin1String("keyring empty"))
        keyring.items.clear();
    else if (change == QLatin1String("keyring locked"))
        keyring.status = Keyring::Status::Locked;
    else if (change == QLatin1String("fingerprint")) {
        QByteArray text = fileBytes(keyFile);
        const auto file = VaultKeyFile::read(keyFile);
        text.replace(std::get<VaultKeyFile>(file).fingerprint.toLatin1(), QByteArray(32, 'a'));
        QFile out(keyFile);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(text) == text.size());
    } else if (change == QLatin1String("damaged")) {
        QFile out(keyFile);
        // The JSON breaks off inside a name, as after an interrupted write.
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write("{\"version\": 1, \"mo") > 0);
    }
    // Taken after the damage and after the close, so the final comparison shows that the failed
    // attempts wrote nothing, not even a repaired key file.
    const QMap<QString, QByteArray> filesBefore = folderBytes(fx.supportDir());

    fx.open();
    VaultKeyService service(*fx.core, keyring);
    // Only the wrong-password row gets a wrong one. The other password rows use the right one, so
    // that their failure comes from the file alone.
    const QString password = change == QLatin1String("password") ? QStringLiteral("wrong one")
                                                                 : QStringLiteral("right one");
    const VaultKeyService::Result result = withPassword ? WAIT_FOR_FLOW(service.unlockWithPassword(password))
                                                        : WAIT_FOR_FLOW(service.loadFromKeyring());
    QCOMPARE(int(result.outcome), outcome);
    QVERIFY(!result.message.isEmpty());
    QVERIFY(!fx.core->vaultKeys().hasKey());
    // Reading as off would let the app carry on as if the vault had never been encrypted.
    QVERIFY(service.protection() != VaultKeyService::Protection::Off);
    // The token is still stored in sealed form; without the key it must read as absent instead of
    // handing out the sealed text.
    QCOMPARE(fx.core->secureStorage().read(PreferenceKeys::accessToken.key()), std::nullopt);
    if (change == QLatin1String("damaged")) {
        QVERIFY(!service.keyFileProblem().isEmpty());
        // Turning on here would make a new key for a vault that is already sealed with another. It
        // must be refused, and with no item put in the keyring.
        QCOMPARE(WAIT_FOR_FLOW(service.turnOnWithKeyring()).outcome, VaultKeyService::Outcome::Failed);
        QVERIFY(keyring.items.isEmpty());
    }
    fx.close();
    QCOMPARE(folderBytes(fx.supportDir()), filesBefore);
}

// The real CLI turning encryption on or off, killed with SIGKILL at random moments:
// the vault always opens afterwards with every account and its codes, and either
// the key file is gone and every value is in the older form (the box bytes as
// before), or it is there and every value is sealed with the keyring's key.
void TestVaultKey::killedConversionsLoseNothing()
{
    // A bus and keyring of the test's own, handed to the CLI through its environment, keep these
    // runs away from the keyring of the person running them.
    PrivateKeyring desktop;
    QVERIFY2(desktop.startBus(), qPrintable(desktop.problem()));
    QVERIFY2(desktop.startKeyring(), qPrintable(desktop.problem()));

    QTemporaryDir work;
    const QString templateDir = work.filePath(QStringLiteral("template"));
    QStringList expected;
    {
        // Written for this computer's host and user, whom the CLI runs as.
        FixedClock clock(59'000);
        SystemFolders folders(templateDir);
        SystemHostInfo host;
        SeededRandomSource random;
        // The block ends the core before the template folder is read and copied, so every run
        // starts from completed files.
        AppCore core(Platform{clock, folders, host, random});
        fillVault(core, random, clock, 1000);
        expected = shown(core);
    }
    const QByteArray boxBefore = fileBytes(QDir(templateDir).filePath(QStringLiteral("otp_accounts_default.box")));
    QCOMPARE(expected.size(), 1000);

    // Starts the CLI without waiting for it to end. The caller owns the process, so it can watch
    // it and kill it midway.
    const auto cli = [&](const QString &folder, const QStringList &arguments, QProcess &process) {
        process.setProcessEnvironment(desktop.environment());
        QStringList all{QStringLiteral("--data-dir"), folder};
        process.start(QStringLiteral(CORVANTIX_CLI_BINARY), all + arguments);
        return process.waitForStarted();
    };
    // Runs the CLI to its end. Failures come back as text too, either the error output or a fixed
    // phrase, so callers test for the content they expect and can print the rest.
    const auto finish = [&](const QString &folder, const QStringList &arguments) {
        QProcess process;
        if (!cli(folder, arguments, process) || !process.waitForFinished(60'000))
            return QStringLiteral("did not end");
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return QString::fromUtf8(process.readAllStandardError());
        return QString::fromUtf8(process.readAllStandardOutput());
    };
    const auto copyTemplate = [&](int run) {
        const QString folder = work.filePath(QStringLiteral("run%1").arg(run));
        QDir().mkpath(folder);
        for (const QString &name : QDir(templateDir).entryList(QDir::Files))
            QFile::copy(QDir(templateDir).filePath(name), QDir(folder).filePath(name));
        return folder;
    };

    // The conversion has begun once the key file names it: written before the first
    // box changes (on) or before the first value goes back (off). Watched on the
    // file itself; false when the process ended first.
    const auto conversionBegun = [&](const QString &folder, QProcess &process) {
        const QString keyFile = QDir(folder).filePath(VaultKeyFile::fileName);
        while (!fileBytes(keyFile).contains("\"conversion\"")) {
            // The wait of 1 ms paces the polling and also notices the end of the process. A
            // conversion that starts and ends between two looks gives false, and that run is not
            // counted as killed.
            if (process.state() == QProcess::NotRunning || process.waitForFinished(1))
                return false;
        }
        return true;
    };
    const auto prepare = [&](int run, bool turningOn) {
        const QString folder = copyTemplate(run);
        // Turning off needs an encrypted vault, so that run is first turned on without
        // interruption. An empty name tells the caller that this failed.
        if (!turningOn && !finish(folder, {"encryption", "on", "--keyring"}).contains(QStringLiteral("is on")))
            return QString();
        return folder;
    };
    const QStringList onArguments{"encryption", "on", "--keyring"};
    const QStringList offArguments{"encryption", "off"};

    // How long an uninterrupted conversion runs here, to spread the kills over it.
    qint64 longest = 0;
    for (const bool turningOn : {true, false}) {
        // Runs 1000 and 1001 use folder names that the 50 runs below, 0 to 49, do not.
        const QString folder = prepare(1000 + int(turningOn), turningOn);
        QVERIFY(!folder.isEmpty());
        QProcess process;
        QVERIFY(cli(folder, turningOn ? onArguments : offArguments, process));
        QVERIFY(conversionBegun(folder, process));
        // Timing starts when the marker appears, the same point from which the kill delays are
        // counted, so the start-up time of the CLI stays out of both.
        QElapsedTimer timer;
        timer.start();
        QVERIFY(process.waitForFinished(60'000));
        QCOMPARE(process.exitCode(), 0);
        // The longer of the two directions sets the range. In the faster one a late delay can fall
        // after the end, and that run then completes normally.
        longest = std::max(longest, timer.elapsed());
    }

    // A new seed on each run moves the kills around; it is printed so that the same delays can be
    // drawn again, though the exact point reached still depends on the machine.
    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("kill moments from seed %u, spread over %lld ms", seed, static_cast<long long>(longest));
    QRandomGenerator random(seed);
    int killed = 0;
    int leftHalfDone = 0;
    for (int run = 0; run < 50; ++run) {
        const bool turningOn = run % 2 == 0;
        const QString folder = prepare(run, turningOn);
        QVERIFY(!folder.isEmpty());
        // The upper bound is exclusive, hence the + 1: with a longest run of 400 ms the delay lies
        // between 0 and 400.
        const int delay = int(random.bounded(quint32(longest + 1)));
        QProcess process;
        QVERIFY(cli(folder, turningOn ? onArguments : offArguments, process));
        if (conversionBegun(folder, process) && !process.waitForFinished(delay)) {
            // On Unix this is SIGKILL, which the CLI cannot catch, so no clean-up of its own runs.
            process.kill();
            QVERIFY(process.waitForFinished(10'000));
            ++killed;
            // A marker still in the key file means the conversion was cut short. If the file is
            // already gone, or the marker was cleared just before the kill, the run counts as
            // killed but not as half done.
            leftHalfDone += fileBytes(QDir(folder).filePath(VaultKeyFile::fileName)).contains("\"conversion\"") ? 1 : 0;
        }
        const QString context = QStringLiteral("run %1 (%2), killed %3 ms into the conversion")
                                    .arg(run)
                                    .arg(turningOn ? QStringLiteral("on") : QStringLiteral("off"))
                                    .arg(delay);

        // Opens with every account and every code (finishing the conversion if one was
        // left half done).
        const QString codes = finish(folder, {"--at", "59", "codes", "--json"});
        const QJsonArray list = QJsonDocument::fromJson(codes.toUtf8()).array();
        // Error text does not parse as JSON and gives an empty list, so a vault that fails to open
        // ends here, with the start of the CLI's answer in the message.
        QVERIFY2(list.size() == 1000, qPrintable(context + QStringLiteral(": ") + codes.left(300)));
        QStringList got;
        for (const QJsonValue &item : list)
            got << item[QStringLiteral("id")].toString() + u'|' + item[QStringLiteral("code")].toString();
        QStringList want;
        // Takes the id from the front and the code from the back of each line of shown(). The
        // lists are compared in order, so a changed order fails as well.
        for (const QString &line : expected)
            want << line.section(u'|', 0, 0) + u'|' + line.section(u'|', -1);
        QVERIFY2(got == want, qPrintable(context));

        // A killed run may settle on either side, whichever way it was going. The key file decides
        // which one it is, and every secret and preference must agree with it; a mix of both forms
        // fails.
        const bool on = QFile::exists(QDir(folder).filePath(VaultKeyFile::fileName));
        const QStringList secrets = storedSecrets(folder);
        // The 1000 listed accounts and the one in the older box, so losing that hidden one is
        // noticed too.
        QCOMPARE(secrets.size(), 1001);
        for (const QString &stored : secrets)
            QVERIFY2(VaultCipher::isSealed(stored) == on, qPrintable(context));
        for (const QString &stored : storedPreferences(folder))
            QVERIFY2(VaultCipher::isSealed(stored) == on, qPrintable(context));
        if (!on)
            QVERIFY2(fileBytes(QDir(folder).filePath(QStringLiteral("otp_accounts_default.box"))) == boxBefore,
                     qPrintable(context));
        else
            QCOMPARE(std::get<VaultKeyFile>(VaultKeyFile::read(QDir(folder).filePath(VaultKeyFile::fileName)))
                         .conversion,
                     VaultKeyFile::Conversion::None);
        QVERIFY2(QDir(folder).entryList({QStringLiteral("*.converting")}, QDir::Files).isEmpty(), qPrintable(context));
        // Each copy holds a whole vault, so it is removed before the next run.
        QDir(folder).removeRecursively();
    }
    qInfo("%d of 50 runs killed, %d of them with the conversion half done", killed, leftHalfDone);
    // The kills land inside the conversions, not after them.
    QVERIFY2(killed >= 10, qPrintable(QString::number(killed)));
}

// Changing the password and moving the key between the keyring and a password
// rewrap the key only: no box or preference changes, the old password or keyring
// item no longer opens the vault, the new home does.
void TestVaultKey::movingTheKeyRewrapsOnly()
{
    CoreFixture fx;
    fillVault(fx, 20);
    const QStringList before = shown(*fx.core);
    MemoryKeyring keyring;
    {
        VaultKeyService service(*fx.core, keyring);
        QVERIFY(WAIT_FOR_FLOW(service.turnOnWithPassword(QStringLiteral("first"))).ok());
    }
    // The key file is left out because it is the one that should change, and lock files because
    // they hold no vault data.
    const auto vaultFiles = [&] {
        QMap<QString, QByteArray> files = folderBytes(fx.supportDir());
        files.remove(QLatin1String(VaultKeyFile::fileName));
        files.removeIf([](const auto &file) { return file.key().endsWith(QLatin1String(".lock")); });
        return files;
    };
    const QMap<QString, QByteArray> sealed = vaultFiles();
    // Each step on a freshly opened vault, as at a later start.
    const auto reopened = [&]() -> VaultKeyService & {
        m_service.reset();
        fx.close();
        fx.open();
        m_service = std::make_unique<VaultKeyService>(*fx.core, keyring);
        return *m_service;
    };

    VaultKeyService *service = &reopened();
    // Nothing has been unlocked since the reopening, so there is no key in memory to wrap again,
    // and the change is refused without touching the password.
    QCOMPARE(WAIT_FOR_FLOW(service->changePassword(QStringLiteral("second"))).outcome,
             VaultKeyService::Outcome::NoKey);
    QVERIFY(WAIT_FOR_FLOW(service->unlockWithPassword(QStringLiteral("first"))).ok());
    QVERIFY(WAIT_FOR_FLOW(service->changePassword(QStringLiteral("second"))).ok());
    service = &reopened();
    QCOMPARE(WAIT_FOR_FLOW(service->unlockWithPassword(QStringLiteral("first"))).outcome,
             VaultKeyService::Outcome::WrongPassword);
    QVERIFY(WAIT_FOR_FLOW(service->unlockWithPassword(QStringLiteral("second"))).ok());
    QCOMPARE(shown(*fx.core), before);

    QVERIFY(WAIT_FOR_FLOW(service->moveToKeyring()).ok());
    QCOMPARE(keyring.items.size(), 1);
    service = &reopened();
    QCOMPARE(service->protection(), VaultKeyService::Protection::Keyring);
    // Once the key lives in the keyring, the copy wrapped with the password must be gone from the
    // file, or the old password would still open the vault.
    QVERIFY(!fileBytes(QDir(fx.supportDir()).filePath(VaultKeyFile::fileName)).contains("wrapped_key"));
    QVERIFY(WAIT_FOR_FLOW(service->loadFromKeyring()).ok());
    QCOMPARE(shown(*fx.core), before);

    // This works on the key loaded from the keyring just before, without another reopening.
    QVERIFY(WAIT_FOR_FLOW(service->moveToPassword(QStringLiteral("third"))).ok());
    QVERIFY(keyring.items.isEmpty());
    service = &reopened();
    QCOMPARE(service->protection(), VaultKeyService::Protection::Password);
    QVERIFY(WAIT_FOR_FLOW(service->unlockWithPassword(QStringLiteral("third"))).ok());
    QCOMPARE(shown(*fx.core), before);
    m_service.reset();
    fx.close();
    // After three moves of the key, every other file still has the bytes it had right after
    // turning on.
    QCOMPARE(vaultFiles(), sealed);
}

// Gives a main with a QCoreApplication and no GUI, so the test needs no display.
QTEST_GUILESS_MAIN(TestVaultKey)
#include "tst_vaultkey.moc"

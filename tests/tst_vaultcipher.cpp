// Sealing with the vault key: the cipher form, the account record's secret and the
// protected preferences, on the real record store and preference file.
#include "main/appcore.h"
#include "sealing/encryptionservice.h"
#include "sealing/vaultkeyholder.h"
#include "services/securestorageservice.h"
#include "services/vaultrepository.h"
#include "storage/jsonpreferencestore.h"
#include "storage/preferencekeys.h"
#include "support/corefixture.h"

#include <QDir>
#include <QFile>
#include <QTest>

class TestVaultCipher : public QObject
{
    Q_OBJECT

private:
    static QString readAll(const QString &folder)
    {
        QString all;
        const QDir dir(folder);
        for (const QString &name : dir.entryList(QDir::Files)) {
            QFile file(dir.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                all += QString::fromLatin1(file.readAll());
        }
        return all;
    }

    static OTPAccount account(const QString &id, const QString &secret)
    {
        return OTPAccount(id, QStringLiteral("Service ") + id, secret, std::nullopt,
                          QDateTime::fromMSecsSinceEpoch(1'700'000'000'000), std::nullopt);
    }

private Q_SLOTS:
    void sealOpens_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::newRow("empty") << QString();
        QTest::newRow("sealed secret") << QStringLiteral("AAECAwQFBgc=");
        QTest::newRow("non-ASCII") << QStringLiteral("Zoë ✓ \U0001F510");
    }
    void sealOpens()
    {
        QFETCH(QString, plain);
        const VaultKey key = VaultKey::generate();
        const QByteArray context = VaultCipher::recordContext(QStringLiteral("a1"));
        const QString sealed = VaultCipher::seal(key, plain, context);
        QVERIFY(VaultCipher::isSealed(sealed));
        QCOMPARE(VaultCipher::open(key, sealed, context), std::optional<QString>(plain));
        // A fresh nonce every time: the same text never seals the same way twice.
        QVERIFY(VaultCipher::seal(key, plain, context) != sealed);
    }

    void refusesWhatDoesNotBelong()
    {
        const VaultKey key = VaultKey::generate();
        const QByteArray here = VaultCipher::preferenceContext(QStringLiteral("access_token"));
        const QString sealed = VaultCipher::seal(key, QStringLiteral("token"), here);

        QCOMPARE(VaultCipher::open(VaultKey::generate(), sealed, here), std::nullopt);
        QCOMPARE(VaultCipher::open(key, sealed, VaultCipher::preferenceContext(QStringLiteral("refresh_token"))),
                 std::nullopt);
        // The record and preference contexts never coincide for one name.
        QCOMPARE(VaultCipher::open(key, sealed, VaultCipher::recordContext(QStringLiteral("access_token"))),
                 std::nullopt);
        QString flipped = sealed;
        flipped[flipped.size() - 3] = flipped[flipped.size() - 3] == u'A' ? u'B' : u'A';
        QCOMPARE(VaultCipher::open(key, flipped, here), std::nullopt);
        QCOMPARE(VaultCipher::open(key, sealed.left(20), here), std::nullopt);
        QCOMPARE(VaultCipher::open(key, QStringLiteral("cvx1:") + sealed.mid(5), here), std::nullopt);
    }

    void keyBytesAndFingerprint()
    {
        const VaultKey key = VaultKey::generate();
        const VaultKey copy = key.clone();
        QVERIFY(copy == key);
        QCOMPARE(copy.fingerprint(), key.fingerprint());
        QVERIFY(!(VaultKey::generate() == key));
        QCOMPARE(key.fingerprint().size(), 32);
        QVERIFY(!VaultKey::fromBytes(QByteArray(31, 'x')));
        QVERIFY(VaultKey::fromBytes(QByteArray(32, 'x')));
    }

    // The record keeps its secret sealed with the key on disk and opens to the usual
    // sealed form in memory; without the key it stays as stored.
    void recordSecretAtRest()
    {
        const QString inner = EncryptionService::encryptSecret(QStringLiteral("JBSWY3DPEHPK3PXP"), QStringLiteral("u"));
        {
            // Without a key the file holds the usual sealed form, as it always has.
            CoreFixture plain;
            plain.core->vault().put(account(QStringLiteral("a1"), inner));
            plain.close();
            QVERIFY(readAll(plain.supportDir()).contains(inner));
        }
        CoreFixture fx;
        fx.core->vaultKeys().setKey(VaultKey::generate());
        const VaultKey key = fx.core->vaultKeys().key()->clone();
        fx.core->vault().put(account(QStringLiteral("a1"), inner));
        QCOMPARE(fx.core->vault().accountsNewestFirst().value(0).secret, inner);
        fx.close();
        QVERIFY(!readAll(fx.supportDir()).contains(inner));

        fx.open();
        const QString stored = fx.core->vault().accountsNewestFirst().value(0).secret;
        QVERIFY(VaultCipher::isSealed(stored));
        // Written back without the key, the stored form is kept, never wrapped twice.
        fx.core->vault().rename(fx.core->vault().accountsNewestFirst().value(0), QStringLiteral("Renamed"));
        fx.close();

        fx.open();
        fx.core->vaultKeys().setKey(key.clone());
        const OTPAccount opened = fx.core->vault().accountsNewestFirst().value(0);
        QCOMPARE(opened.secret, inner);
        QCOMPARE(opened.service, QStringLiteral("Renamed"));

        // Another key does not open it: the record reads as damaged, not as garbage.
        fx.core->vaultKeys().setKey(VaultKey::generate());
        QVERIFY_THROWS_EXCEPTION(StoreError, (void)fx.core->vault().accountsNewestFirst());
    }

    // Two records' sealed secrets swapped in the file do not open.
    void swappedRecordSecretsFail()
    {
        CoreFixture fx;
        fx.core->vaultKeys().setKey(VaultKey::generate());
        fx.core->vault().put(account(QStringLiteral("a1"), QStringLiteral("secret-one")));
        fx.core->vault().put(account(QStringLiteral("a2"), QStringLiteral("secret-two")));
        fx.core->vaultKeys().forget();
        QList<OTPAccount> both = fx.core->vault().accountsNewestFirst();
        QCOMPARE(both.size(), 2);
        std::swap(both[0].secret, both[1].secret);
        fx.core->vault().put(both[0]);
        fx.core->vault().put(both[1]);
        fx.core->vaultKeys().setKey(VaultKey::generate());
        QVERIFY_THROWS_EXCEPTION(StoreError, (void)fx.core->vault().accountsNewestFirst());
    }

    void protectedPreferences()
    {
        CoreFixture fx;
        SecureStorageService &secure = fx.core->secureStorage();
        const QString token = QStringLiteral("tok-123");
        const QString accessToken = PreferenceKeys::accessToken.key();
        const QString refreshToken = PreferenceKeys::refreshToken.key();
        QVERIFY(secure.write(accessToken, token));
        QVERIFY(fx.core->preferences().getString(accessToken)->startsWith(QLatin1String("cvx1:")));

        // Turned on: every protected value moves to the vault-key form.
        fx.core->vaultKeys().setKey(VaultKey::generate());
        QVERIFY(secure.write(refreshToken, QStringLiteral("refresh")));
        QVERIFY(secure.resealAll(fx.core->vaultKeys().key()));
        for (const QString &name : {accessToken, refreshToken})
            QVERIFY(VaultCipher::isSealed(*fx.core->preferences().getString(name)));
        QCOMPARE(secure.read(accessToken), std::optional<QString>(token));

        // Without the key the value is unavailable and stays in place.
        const QString stored = *fx.core->preferences().getString(accessToken);
        const VaultKey key = fx.core->vaultKeys().key()->clone();
        fx.core->vaultKeys().forget();
        QCOMPARE(secure.read(accessToken), std::nullopt);
        QVERIFY(secure.isUnreadable(accessToken));
        secure.init();
        QCOMPARE(fx.core->preferences().getString(accessToken), std::optional<QString>(stored));

        // Swapped values do not open.
        fx.core->vaultKeys().setKey(key.clone());
        const QString storedRefresh = *fx.core->preferences().getString(refreshToken);
        QVERIFY(!secure.isUnreadable(accessToken));
        QVERIFY(fx.core->preferences().setString(accessToken, storedRefresh));
        QCOMPARE(secure.read(accessToken), std::nullopt);
        QVERIFY(secure.isUnreadable(accessToken));
        QVERIFY(fx.core->preferences().setString(accessToken, stored));

        // Turned off: back to the older form, same values; without the key nothing
        // sealed with it opens, so nothing is touched.
        fx.core->vaultKeys().forget();
        QVERIFY(!secure.resealAll(nullptr));
        QCOMPARE(fx.core->preferences().getString(accessToken), std::optional<QString>(stored));
        fx.core->vaultKeys().setKey(key.clone());
        QVERIFY(secure.resealAll(nullptr));
        fx.core->vaultKeys().forget();
        for (const QString &name : {accessToken, refreshToken})
            QVERIFY(fx.core->preferences().getString(name)->startsWith(QLatin1String("cvx1:")));
        QCOMPARE(secure.read(accessToken), std::optional<QString>(token));
    }

    // With encryption on and the key still to come (a password not given yet), a
    // protected value is not written at all rather than in the weaker older form.
    void nothingWeakerWhileTheKeyIsOutstanding()
    {
        CoreFixture fx;
        const QString accessToken = PreferenceKeys::accessToken.key();
        const QString userEmail = PreferenceKeys::userEmail.key();
        QVERIFY(!fx.core->vaultKeys().sealingRequired());
        QFile keyFile(QDir(fx.supportDir()).filePath(QLatin1StringView(VaultKeyHolder::keyFileName)));
        QVERIFY(keyFile.open(QIODevice::WriteOnly));
        keyFile.close();
        // A plain value an older version left: kept as it is until the key is there.
        QVERIFY(fx.core->preferences().setString(userEmail, QStringLiteral("me@example.com")));
        fx.close();

        fx.open();
        QVERIFY(fx.core->vaultKeys().sealingRequired());
        QCOMPARE(fx.core->preferences().getString(userEmail), std::optional<QString>(u"me@example.com"_qs));
        SecureStorageService &secure = fx.core->secureStorage();
        QVERIFY(!secure.write(accessToken, QStringLiteral("tok")));
        QVERIFY(!fx.core->preferences().contains(accessToken));

        fx.core->vaultKeys().setKey(VaultKey::generate());
        QVERIFY(secure.write(accessToken, QStringLiteral("tok")));
        QVERIFY(VaultCipher::isSealed(*fx.core->preferences().getString(accessToken)));
        QCOMPARE(secure.read(userEmail), std::optional<QString>(u"me@example.com"_qs));
        QVERIFY(VaultCipher::isSealed(*fx.core->preferences().getString(userEmail)));
    }
};

QTEST_GUILESS_MAIN(TestVaultCipher)
#include "tst_vaultcipher.moc"

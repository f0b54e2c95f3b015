// The desktop keyring through libsecret, against a real Secret Service (GNOME
// Keyring on a private session bus): unlocked, locked, frozen and absent; and the
// vault key service on it.
#include "main/appcore.h"
#include "sealing/vaultkeyholder.h"
#include "services/vaultrepository.h"
#include "support/corefixture.h"
#include "support/flowwait.h"
#include "support/privatekeyring.h"
#include "vaultkey/secretservicekeyring.h"
#include "vaultkey/vaultkeyservice.h"

#include <QProcess>
#include <QTest>

using Status = Keyring::Status;

namespace {

// The two sets differ in the vault path alone, so a lookup that ignored that attribute would mix
// up their items.
const Keyring::Attributes vaultA{{QStringLiteral("application"), QStringLiteral("corvantix-test")},
                                 {QStringLiteral("vault"), QStringLiteral("/data/a")}};
const Keyring::Attributes vaultB{{QStringLiteral("application"), QStringLiteral("corvantix-test")},
                                 {QStringLiteral("vault"), QStringLiteral("/data/b")}};

// The number goes into the id, the name and the creation time: account(1) has the id 1700000000001
// and the name "Service 1".
OTPAccount account(int n)
{
    const QString id = QString::number(1'700'000'000'000 + n);
    return OTPAccount::withPlainSecret(id, QStringLiteral("Service %1").arg(n), QStringLiteral("JBFHX9CSUMMI2IFV"),
                                       std::nullopt, QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + n),
                                       std::nullopt, QStringLiteral("default_user"));
}

} // namespace

// One private bus serves the whole run, while each test that needs a keyring starts its own on it.
// The items a test expects are therefore those it stored itself.
class TestKeyring : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // When this fails QtTest runs none of the tests, so they can take the bus for granted.
        if (!m_keyring.startBus())
            QFAIL(qPrintable(m_keyring.problem()));
    }
    // QtTest calls this after a failed test too, so a keyring left locked or frozen does not reach
    // the next one.
    void cleanup() { m_keyring.stopKeyring(); }

    // Nothing owns the Secret Service name on the bus: every call says so, at once.
    void nothingOwnsTheService()
    {
        // The precondition of this test: the bus runs, but no keyring has been started on it.
        QVERIFY(!m_keyring.serviceOwned());
        SecretServiceKeyring keyring;
        QVERIFY(!WAIT_FOR_FLOW(keyring.answers()));
        QCOMPARE(WAIT_FOR_FLOW(keyring.lookup(vaultA)).status, Status::NoService);
        QCOMPARE(WAIT_FOR_FLOW(keyring.store(QStringLiteral("x"), vaultA, "secret")).status, Status::NoService);
        QCOMPARE(WAIT_FOR_FLOW(keyring.remove(vaultA)).status, Status::NoService);
    }

    void unlockedStoresFindsAndRemoves()
    {
        QVERIFY2(m_keyring.startKeyring(), qPrintable(m_keyring.problem()));
        SecretServiceKeyring keyring;
        QVERIFY(WAIT_FOR_FLOW(keyring.answers()));
        // A service that answers but has no such item says NotFound, which callers can tell from
        // NoService above.
        QCOMPARE(WAIT_FOR_FLOW(keyring.lookup(vaultA)).status, Status::NotFound);

        QCOMPARE(WAIT_FOR_FLOW(keyring.store(QStringLiteral("Key A"), vaultA, "first")).status, Status::Ok);
        QCOMPARE(WAIT_FOR_FLOW(keyring.store(QStringLiteral("Key B"), vaultB, "other")).status, Status::Ok);
        // The same attributes replace the item, never add a second.
        QCOMPARE(WAIT_FOR_FLOW(keyring.store(QStringLiteral("Key A"), vaultA, "second")).status, Status::Ok);
        const Keyring::Answer found = WAIT_FOR_FLOW(keyring.lookup(vaultA));
        QCOMPARE(found.status, Status::Ok);
        QCOMPARE(found.secret, QByteArray("second"));
        QCOMPARE(WAIT_FOR_FLOW(keyring.lookup(vaultB)).secret, QByteArray("other"));

        QCOMPARE(WAIT_FOR_FLOW(keyring.remove(vaultA)).status, Status::Ok);
        QCOMPARE(WAIT_FOR_FLOW(keyring.lookup(vaultA)).status, Status::NotFound);
        // Removing what is no longer there is reported as NotFound rather than Ok, and the other
        // vault's item survives both calls.
        QCOMPARE(WAIT_FOR_FLOW(keyring.remove(vaultA)).status, Status::NotFound);
        QCOMPARE(WAIT_FOR_FLOW(keyring.lookup(vaultB)).secret, QByteArray("other"));
    }

    // Locked, with no prompt that could unlock it: Locked, and the item stays.
    void lockedStaysLocked()
    {
        QVERIFY2(m_keyring.startKeyring(), qPrintable(m_keyring.problem()));
        SecretServiceKeyring keyring;
        QCOMPARE(WAIT_FOR_FLOW(keyring.store(QStringLiteral("Key A"), vaultA, "kept")).status, Status::Ok);
        // The item has to be stored first, while the keyring still accepts it.
        QVERIFY(m_keyring.lock());

        // Locked and not NotFound: the caller must not conclude that the key is gone and make a
        // new one.
        QCOMPARE(WAIT_FOR_FLOW(keyring.lookup(vaultA)).status, Status::Locked);
        QCOMPARE(WAIT_FOR_FLOW(keyring.store(QStringLiteral("Key B"), vaultB, "new")).status, Status::Locked);
        QCOMPARE(WAIT_FOR_FLOW(keyring.remove(vaultA)).status, Status::Locked);
        // A locked keyring still counts as present.
        QVERIFY(WAIT_FOR_FLOW(keyring.answers()));
    }

    // A keyring that owns the name and never answers: the deadline ends the call.
    void silentKeyringMeetsTheDeadline()
    {
        QVERIFY2(m_keyring.startKeyring(), qPrintable(m_keyring.problem()));
        // A short deadline keeps the test quick; the frozen keyring would otherwise be waited for
        // as long as the default allows.
        SecretServiceKeyring keyring(std::chrono::milliseconds(1500));
        QCOMPARE(WAIT_FOR_FLOW(keyring.store(QStringLiteral("Key A"), vaultA, "kept")).status, Status::Ok);
        // Unlike a stopped keyring, a frozen one keeps its name on the bus, so the request is
        // delivered and simply gets no reply.
        m_keyring.freeze();
        const Keyring::Answer answer = WAIT_FOR_FLOW(keyring.lookup(vaultA));
        QCOMPARE(answer.status, Status::NoService);
        QVERIFY(answer.secret.isEmpty());
        m_keyring.resume();
        // The same object is used again, which shows that a call given up at the deadline does not
        // spoil later ones.
        QCOMPARE(WAIT_FOR_FLOW(keyring.lookup(vaultA)).secret, QByteArray("kept"));
    }

    // The vault key in the real keyring: one item per data folder, named so the user
    // knows it; a key that is not the vault's is refused and the vault left alone.
    void vaultKeyInTheKeyring()
    {
        QVERIFY2(m_keyring.startKeyring(), qPrintable(m_keyring.problem()));
        SecretServiceKeyring keyring;
        CoreFixture fx;
        // Stored before the key is turned on, so there is a secret that can be read back later
        // through the key from the keyring.
        fx.core->vault().put(account(1));
        {
            // The service works on the core, so this block ends it before fx.close() below.
            VaultKeyService service(*fx.core, keyring);
            const VaultKeyService::Result on = WAIT_FOR_FLOW(service.turnOnWithKeyring());
            QVERIFY2(on.ok(), qPrintable(on.message));
        }
        // The item carries the folder's canonical path. The search has to use the same form, or a
        // temp folder reached through a link would not match.
        const QString folder = QFileInfo(fx.supportDir()).canonicalFilePath();
        QProcess search;
        // Sends secret-tool to the private bus; with the default environment it would search the
        // user's real keyring.
        search.setProcessEnvironment(m_keyring.environment());
        search.start(QStringLiteral("secret-tool"),
                     {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("vault"), folder});
        QVERIFY(search.waitForFinished());
        // Both streams are joined, so the checks do not depend on which of them secret-tool uses
        // for a line.
        const QString listing = QString::fromUtf8(search.readAllStandardOutput() + search.readAllStandardError());
        QCOMPARE(listing.count(QStringLiteral("label = ")), 1);
        QVERIFY2(listing.contains(QStringLiteral("label = Corvantix Authenticator vault key (%1)").arg(folder)),
                 qPrintable(listing));
        QVERIFY(listing.contains(QStringLiteral("attribute.application = corvantix-authenticator")));

        fx.close();
        fx.open();
        {
            VaultKeyService service(*fx.core, keyring);
            // The protection is known right after opening, before the key has been loaded.
            QCOMPARE(service.protection(), VaultKeyService::Protection::Keyring);
            QVERIFY(WAIT_FOR_FLOW(service.loadFromKeyring()).ok());
            // Reading the secret in plain text proves that the loaded key fits the vault.
            QCOMPARE(fx.core->vault().accountsNewestFirst().value(0).getSecret(QStringLiteral("default_user")),
                     QStringLiteral("JBFHX9CSUMMI2IFV"));
        }

        // Another key under the vault's attributes (a second install, a restored keyring).
        const Keyring::Attributes attributes{{QStringLiteral("application"), QStringLiteral("corvantix-authenticator")},
                                             {QStringLiteral("vault"), folder}};
        // Well formed but wrong: 32 bytes, 44 characters in base64. The refusal must come from
        // comparing it with the vault, not from its shape.
        const QByteArray otherKey = QByteArray(32, '\x5a').toBase64();
        QCOMPARE(WAIT_FOR_FLOW(keyring.store(QStringLiteral("other"), attributes, otherKey)).status, Status::Ok);
        // Reopening drops the key held in memory, so the next load depends on the keyring alone.
        fx.close();
        fx.open();
        VaultKeyService service(*fx.core, keyring);
        const VaultKeyService::Result refused = WAIT_FOR_FLOW(service.loadFromKeyring());
        // A key that does not fit is reported like one that is missing, and the vault stays marked
        // as protected by the keyring.
        QCOMPARE(refused.outcome, VaultKeyService::Outcome::KeyMissing);
        QVERIFY(!fx.core->vaultKeys().hasKey());
        QCOMPARE(service.protection(), VaultKeyService::Protection::Keyring);

        // Locked at start: the words of the start screen, nothing touched.
        QVERIFY(m_keyring.lock());
        // The wrong key is still stored, but the lock is met first, so the outcome is
        // KeyringLocked and not KeyMissing.
        const VaultKeyService::Result locked = WAIT_FOR_FLOW(service.loadFromKeyring());
        QCOMPARE(locked.outcome, VaultKeyService::Outcome::KeyringLocked);
        QCOMPARE(locked.message, QStringLiteral("Your vault's key is in the keyring, which did not answer. Unlock "
                                                "your keyring and try again."));
        QVERIFY(!fx.core->vaultKeys().hasKey());
    }

private:
    PrivateKeyring m_keyring;
};

QTEST_GUILESS_MAIN(TestKeyring)
#include "tst_keyring.moc"

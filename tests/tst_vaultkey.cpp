// Vault encryption: the key file, the keyring and password modes, and conversions
// of the whole vault on the real stores.
#include "main/appcore.h"
#include "sealing/encryptionservice.h"
#include "sealing/vaultkeyholder.h"
#include "services/securestorageservice.h"
#include "services/vaultrepository.h"
#include "storage/preferencekeys.h"
#include "support/corefixture.h"
#include "support/flowwait.h"
#include "support/memorykeyring.h"
#include "vaultkey/vaultkeyservice.h"

#include <QFile>
#include <QTest>

namespace {

OTPAccount account(int n)
{
    const QString id = QString::number(1'700'000'000'000 + n);
    return OTPAccount::withPlainSecret(id, QStringLiteral("Service %1").arg(n), QStringLiteral("JBSWY3DPEHPK3PXP"),
                                       QStringLiteral("Issuer %1").arg(n),
                                       QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + n),
                                       QStringLiteral("user%1@example.com").arg(n), QStringLiteral("default_user"));
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestVaultKey : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keyringOnAndOff()
    {
        CoreFixture fx;
        MemoryKeyring keyring;
        for (int n = 0; n < 3; ++n)
            fx.core->vault().put(account(n));
        const QString box = fx.core->vault().getUserBox().raw().filePath();
        const QByteArray before = fileBytes(box);
        VaultKeyService service(*fx.core, keyring);
        QCOMPARE(service.protection(), VaultKeyService::Protection::Off);

        const VaultKeyService::Result on = WAIT_FOR_FLOW(service.turnOnWithKeyring());
        QVERIFY2(on.ok(), qPrintable(on.message));
        QCOMPARE(service.protection(), VaultKeyService::Protection::Keyring);
        QCOMPARE(keyring.items.size(), 1);
        QVERIFY(fileBytes(box) != before);
        QCOMPARE(fx.core->vault().accountsNewestFirst().size(), 3);

        const VaultKeyService::Result off = WAIT_FOR_FLOW(service.turnOff());
        QVERIFY2(off.ok(), qPrintable(off.message));
        QCOMPARE(service.protection(), VaultKeyService::Protection::Off);
        QCOMPARE(keyring.items.size(), 0);
        QCOMPARE(fileBytes(box), before);
    }

    void passwordOnReopenAndWrongPassword()
    {
        CoreFixture fx;
        MemoryKeyring keyring;
        fx.core->vault().put(account(1));
        {
            VaultKeyService service(*fx.core, keyring);
            const VaultKeyService::Result on = WAIT_FOR_FLOW(service.turnOnWithPassword(QStringLiteral("pw one")));
            QVERIFY2(on.ok(), qPrintable(on.message));
        }
        fx.close();
        fx.open();
        VaultKeyService service(*fx.core, keyring);
        QCOMPARE(service.protection(), VaultKeyService::Protection::Password);
        QCOMPARE(WAIT_FOR_FLOW(service.unlockWithPassword(QStringLiteral("pw two"))).outcome,
                 VaultKeyService::Outcome::WrongPassword);
        QVERIFY(!service.hasKey());
        QVERIFY(WAIT_FOR_FLOW(service.unlockWithPassword(QStringLiteral("pw one"))).ok());
        QCOMPARE(fx.core->vault().accountsNewestFirst().value(0).getSecret(QStringLiteral("default_user")),
                 QStringLiteral("JBSWY3DPEHPK3PXP"));
    }
};

QTEST_GUILESS_MAIN(TestVaultKey)
#include "tst_vaultkey.moc"

#include "main/appcore.h"

#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/logging.h"
#include "platform/privatefiles.h"
#include "sealing/vaultkeyholder.h"
#include "services/currentuser.h"
#include "services/otpservice.h"
#include "services/securestorageservice.h"
#include "services/vaultaccounts.h"
#include "services/vaultrepository.h"
#include "storage/jsonpreferencestore.h"
#include "storage/otpaccountadapter.h"
#include "storage/passwordentryadapter.h"
#include "storage/recordstore.h"
#include "storage/storeerror.h"

#include <QDir>
#include <QFileInfo>

namespace {

void refuseForeignFolder(const QString &dir)
{
    const QString problem = PrivateFiles::foreignFolderProblem(dir);
    if (!problem.isEmpty())
        throw StoreError(QStringLiteral("The data folder \"%1\" is not used: %2. Choose a folder of your own (for "
                                        "example with --data-dir).")
                             .arg(dir, problem));
}

// The data folder as every start finds it: created 0700 when missing, and whatever
// an earlier version or a loose umask left open to group or others (the folder, the
// boxes, locks, preferences, damaged copies, favicons/) tightened to owner only.
// Links inside are not followed and nothing is ever loosened.
QString privateDataFolder(const QString &dir)
{
    // Checked before anything is created there and again after (a folder on the way
    // may have been made by someone else in between).
    refuseForeignFolder(dir);
    if (!PrivateFiles::createFolder(dir))
        throw StoreError(QStringLiteral("The data folder \"%1\" cannot be created").arg(dir));
    refuseForeignFolder(dir);
    if (const int changed = PrivateFiles::tightenTree(dir); changed > 0) {
        qCWarning(lcApp).noquote() << QStringLiteral("Made %1 %2 in the data folder private: group or others had "
                                                     "access")
                                          .arg(changed)
                                          .arg(changed == 1 ? QStringLiteral("file or folder")
                                                            : QStringLiteral("files and folders"));
    }
    return dir;
}

} // namespace

struct AppCore::Private
{
    explicit Private(const Platform &platform)
        : platform(platform)
        , dataDir(privateDataFolder(platform.folders.applicationSupport()))
        , records(dataDir)
        , preferences(dataDir)
        , secureStorage(preferences, platform.host, platform.random, &vaultKeys)
        , currentUser(secureStorage)
        , otp(currentUser, platform.clock)
        , vault(records, currentUser)
        , accounts(vault, platform.clock)
    {
    }

    Platform platform;
    QString dataDir;
    VaultKeyHolder vaultKeys;
    RecordStore records;
    JsonPreferenceStore preferences;
    SecureStorageService secureStorage;
    CurrentUser currentUser;
    OTPService otp;
    VaultRepository vault;
    VaultAccounts accounts;
    QString readOnlyReason;
};

AppCore::AppCore(const Platform &platform)
    : d(std::make_unique<Private>(platform))
{
    // Where nothing can be written the vault still opens, for reading: the codes
    // show and export works; every change says why it cannot be kept.
    d->readOnlyReason = PrivateFiles::writeProblem(d->dataDir);
    if (!d->readOnlyReason.isEmpty()) {
        qCWarning(lcApp).noquote() << QStringLiteral("The data folder cannot be written (%1); the vault opens read only")
                                          .arg(d->readOnlyReason);
        d->records.setReadOnly(d->readOnlyReason);
    }
    registerAdapters(d->records, platform.clock, &d->vaultKeys);
    // Before anything protected is written: with encryption on, nothing goes out in
    // the older form while the key is still to come.
    const QFileInfo keyFile(QDir(d->dataDir).filePath(QLatin1StringView(VaultKeyHolder::keyFileName)));
    d->vaultKeys.setSealingRequired(keyFile.exists() || keyFile.isSymLink());
    // Every later step may assume these three are open; the per-user vault box is
    // opened on first use.
    d->records.openBox(QStringLiteral("otp_accounts"));
    d->records.openBox(QStringLiteral("passwords"));
    d->records.openBox(QStringLiteral("settings"));
    d->secureStorage.init();
    qCDebug(lcApp) << "Opened data folder" << d->dataDir;
}

AppCore::~AppCore() = default;

void AppCore::registerAdapters(RecordStore &store, const Clock &clock, const VaultKeyHolder *keys)
{
    if (!store.isAdapterRegistered(VaultRepository::otpAccountTypeId))
        store.registerAdapter(std::make_shared<OTPAccountAdapter>(clock, keys));
    if (!store.isAdapterRegistered(VaultRepository::passwordEntryTypeId))
        store.registerAdapter(std::make_shared<PasswordEntryAdapter>());
}

QString AppCore::dataDir() const { return d->dataDir; }
QString AppCore::readOnlyReason() const { return d->readOnlyReason; }
const Platform &AppCore::platform() const { return d->platform; }
RecordStore &AppCore::recordStore() const { return d->records; }
PreferenceStore &AppCore::preferences() const { return d->preferences; }
VaultKeyHolder &AppCore::vaultKeys() const { return d->vaultKeys; }
SecureStorageService &AppCore::secureStorage() const { return d->secureStorage; }
CurrentUser &AppCore::currentUser() const { return d->currentUser; }
OTPService &AppCore::otp() const { return d->otp; }
VaultRepository &AppCore::vault() const { return d->vault; }
VaultAccounts &AppCore::accounts() const { return d->accounts; }

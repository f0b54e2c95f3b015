// The sync key (derived from the credentials, held in memory, kept protected) and
// the signed-in test.
#include "sync/syncservice.h"

#include "services/encryptionservice.h"
#include "services/securestorageservice.h"
#include "sync/synclog.h"

namespace {
const QString encryptionKeyKey = QStringLiteral("encryption_key");
} // namespace

bool SyncService::isLoggedIn()
{
    const std::optional<QString> token = _deps.secureStorage.read(QStringLiteral("access_token"));
    // An empty stored token counts as signed out; expiry isn't checked here.
    return token && !token->isEmpty();
}

QString SyncService::deriveSyncKey(const QString &username, const QString &password)
{
    return EncryptionService::generateKey(username + password, QString::fromLatin1(syncKeySalt));
}

bool SyncService::restoreEncryptionKey()
{
    const std::optional<QString> stored = _getStoredEncryptionKey();
    if (stored && !stored->isEmpty()) {
        // Assigned only on success, so a failed restore leaves the key in memory untouched.
        _encryptionKey = *stored;
        qCDebug(lcSync) << "Sync key restored from protected storage";
        return true;
    }
    qCDebug(lcSync) << "No stored sync key found";
    return false;
}

void SyncService::_initEncryption(const QString &username, const QString &password)
{
    // A key already held wins, even over different credentials; _dropEncryptionKey() must run
    // first to derive a new one.
    if (!_encryptionKey)
        _encryptionKey = deriveSyncKey(username, password);
}

void SyncService::_storeEncryptionKey(const QString &key)
{
    // Writes storage only; _encryptionKey is not updated here.
    if (!_deps.secureStorage.write(encryptionKeyKey, key))
        throw SyncStateError("Could not store the sync key.");
}

std::optional<QString> SyncService::_getStoredEncryptionKey()
{
    return _deps.secureStorage.read(encryptionKeyKey);
}

// The key in memory survives this, so _ensureEncryptionKeyAvailable() still succeeds until
// _dropEncryptionKey() is called too.
void SyncService::_clearStoredEncryptionKey()
{
    _deps.secureStorage.remove(encryptionKeyKey);
}

bool SyncService::_ensureEncryptionKeyAvailable()
{
    // Memory comes first, and an empty held key falls through to storage. True guarantees a
    // non-empty _encryptionKey, which syncAccounts() dereferences unchecked.
    if (_encryptionKey && !_encryptionKey->isEmpty())
        return true;
    return restoreEncryptionKey();
}

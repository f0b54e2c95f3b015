/*
 * Derives the sync key, holds it in memory and moves it to and from protected storage. Memory and
 * storage change separately: store() does not hold the key, and drop() leaves the stored one,
 * which ensureAvailable() then brings back through restore().
 */
#include "account/synckeystore.h"

#include "account/accounthttpclient.h"
#include "account/synclog.h"
#include "sealing/encryptionservice.h"
#include "services/securestorageservice.h"
#include "storage/preferencekeys.h"

namespace {
const QString encryptionKeyKey = PreferenceKeys::encryptionKey.key();
} // namespace

QString SyncKeyStore::deriveSyncKey(const QString &username, const QString &password)
{
    return EncryptionService::generateKey(username + password, QString::fromLatin1(syncKeySalt));
}

void SyncKeyStore::initFrom(const QString &username, const QString &password)
{
    // A key already held stays, so other credentials take effect only after drop().
    if (!m_key)
        m_key = deriveSyncKey(username, password);
}

bool SyncKeyStore::restore()
{
    const std::optional<QString> key = stored();
    // An empty stored text counts as no key and leaves m_key as it was.
    if (key && !key->isEmpty()) {
        m_key = *key;
        qCDebug(lcSync) << "Sync key restored from protected storage";
        return true;
    }
    qCDebug(lcSync) << "No stored sync key found";
    return false;
}

bool SyncKeyStore::ensureAvailable()
{
    if (m_key && !m_key->isEmpty())
        return true;
    return restore();
}

void SyncKeyStore::store(const QString &key)
{
    if (!m_storage.write(encryptionKeyKey, key))
        throw SyncStateError("Could not store the sync key.");
}

std::optional<QString> SyncKeyStore::stored()
{
    return m_storage.read(encryptionKeyKey);
}

void SyncKeyStore::clearStored()
{
    m_storage.remove(encryptionKeyKey);
}

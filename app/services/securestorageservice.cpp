/*
 * Keeps preference values enciphered in the store and opens them on read. Writing goes through
 * _seal, which picks the vault key or the keystream bound to this host; reading goes through
 * _migrateLegacyPreference, which first tells the stored form, then opens the value or converts a
 * plain one on the spot. resealAll reads with the key held now and writes with the one passed in,
 * so it has to run before the held key is exchanged.
 */
#include "services/securestorageservice.h"

#include "appconfig.h"
#include "platform/hostinfo.h"
#include "platform/logging.h"
#include "platform/randomsource.h"
#include "sealing/encryptionservice.h"
#include "sealing/vaultkeyholder.h"
#include "storage/preferencekeys.h"
#include "storage/preferencestore.h"

#include <QCryptographicHash>

// Stored form, e.g. for "abc":
//   cvx1:<Base64 of 16 nonce bytes + 3 ciphertext bytes>
// Keystream block n = SHA-256(storage key hex text + nonce + ":" + n).

namespace {

const QString protectedPrefix = QStringLiteral("cvx1:");
constexpr int nonceSize = 16;

} // namespace

// Store, host and random source are kept by reference and `keys` by pointer, so they must outlive
// this object. With null `keys`, new values take the "cvx1:" form and vault-sealed ones read as
// absent.
SecureStorageService::SecureStorageService(PreferenceStore &store, const HostInfo &host, RandomSource &random,
                                           const VaultKeyHolder *keys)
    : m_store(store)
    , m_host(host)
    , m_random(random)
    , m_keys(keys)
{
}

const QStringList &SecureStorageService::migrationKeys()
{
    static const QStringList keys = [] {
        QStringList out;
        for (const PreferenceKeys::TextKey *key : PreferenceKeys::migrationOrder)
            out.append(key->key());
        return out;
    }();
    return keys;
}

void SecureStorageService::init()
{
    // The conversion happens as a side effect of reading, so the result is dropped. Values already
    // protected are not rewritten.
    for (const QString &key : migrationKeys())
        (void)_migrateLegacyPreference(key);
}

std::optional<QString> SecureStorageService::read(const QString &key)
{
    return _migrateLegacyPreference(key);
}

bool SecureStorageService::write(const QString &key, const QString &value)
{
    return m_store.setString(key, _seal(key, value));
}

bool SecureStorageService::remove(const QString &key)
{
    return m_store.remove(key);
}

void SecureStorageService::deleteSessionData()
{
    // The PIN and the name of the last local vault survive sign-out.
    for (const QString &key : migrationKeys()) {
        if (key == QLatin1String(PreferenceKeys::appPinHash.name)
            || key == QLatin1String(PreferenceKeys::localVaultUser.name))
            continue;
        m_store.remove(key);
    }
}

bool SecureStorageService::resealAll(const VaultKey *target, QStringList *unopened)
{
    bool allDone = true;
    // Walks what the store holds rather than migrationKeys, so a protected value outside that list
    // is rewritten too. Plain values are passed over.
    for (const QString &key : m_store.keys()) {
        const std::optional<QString> stored = m_store.getString(key);
        if (!stored || !(stored->startsWith(protectedPrefix) || VaultCipher::isSealed(*stored)))
            continue;
        const std::optional<QString> plain = read(key);
        // With a list, an unopened value is noted there and allDone stays true. Without one, the
        // second branch tests !plain first, which keeps *plain from being read on an empty
        // optional.
        if (!plain && unopened)
            unopened->append(key);
        else if (!plain || !m_store.setString(key, _sealWith(target, key, *plain)))
            allDone = false;
    }
    return allDone;
}

std::optional<QString> SecureStorageService::_migrateLegacyPreference(const QString &key)
{
    const std::optional<QString> stored = m_store.getString(key);
    if (!stored)
        return std::nullopt;

    if (VaultCipher::isSealed(*stored)) {
        // Without the key (a password not yet given) it is unavailable, not damaged.
        if (!m_keys || !m_keys->hasKey())
            return std::nullopt;
        // Must be the same context as in _sealWith, or the value would not open.
        std::optional<QString> opened = VaultCipher::open(*m_keys->key(), *stored, VaultCipher::preferenceContext(key));
        // The set is shared with the "cvx1:" branch below: one report per key in the life of this
        // object, whichever form failed.
        if (!opened && !m_reportedUnreadable.contains(key)) {
            m_reportedUnreadable.insert(key);
            qCWarning(lcPrefs).noquote()
                << QStringLiteral("Protected preference \"%1\" does not open with the vault key; left in place").arg(key);
        }
        return opened;
    }

    if (stored->startsWith(protectedPrefix)) {
        try {
            return _decrypt(*stored);
        } catch (const FormatError &error) {
            // Damaged, or written under another host name, user or home folder: it
            // reads as absent but stays, so the PIN hash and the sync key come back
            // once the old name does. Told once per key; the key name is no secret.
            if (!m_reportedUnreadable.contains(key)) {
                m_reportedUnreadable.insert(key);
                qCWarning(lcPrefs).noquote()
                    << QStringLiteral("Protected preference \"%1\" could not be read (%2); left in place")
                           .arg(key, QString::fromUtf8(error.what()));
            }
            return std::nullopt;
        }
    }

    // A plain value of an older version: protect it now, hand it back as it was.
    if (!m_store.setString(key, _seal(key, *stored)))
        qCWarning(lcPrefs).noquote() << QStringLiteral("Could not protect plain preference \"%1\"").arg(key);
    // Handed back even when the save failed; while the store still holds the plain form, the next
    // read tries the conversion again.
    return stored;
}

QString SecureStorageService::_encrypt(const QString &value)
{
    // A new nonce for each value, because two texts under the same keystream would reveal their
    // XOR. It is stored in front of the ciphertext, where _decrypt finds it to rebuild the
    // keystream.
    const QByteArray nonce = m_random.bytes(nonceSize);
    const QByteArray cipher = _xorWithKeystream(value.toUtf8(), _deriveStorageKey().toUtf8(), nonce);
    return protectedPrefix + QString::fromLatin1((nonce + cipher).toBase64());
}

QString SecureStorageService::_seal(const QString &key, const QString &value)
{
    return _sealWith(m_keys ? m_keys->key() : nullptr, key, value);
}

QString SecureStorageService::_sealWith(const VaultKey *vaultKey, const QString &key, const QString &value)
{
    if (vaultKey)
        return VaultCipher::seal(*vaultKey, value, VaultCipher::preferenceContext(key));
    return _encrypt(value);
}

// The caller must have checked the prefix, since five characters are cut off whatever they are.
// For "abc" the payload is 16 + 3 = 19 bytes, split into nonce and ciphertext.
QString SecureStorageService::_decrypt(const QString &stored) const
{
    const std::optional<QByteArray> payload = EncryptionService::decodeBase64Strict(stored.mid(protectedPrefix.size()));
    if (!payload)
        throw FormatError("protected value is not valid Base64");
    if (payload->size() <= nonceSize)
        throw FormatError("Invalid secure storage payload");
    const QByteArray plain = _xorWithKeystream(payload->mid(nonceSize), _deriveStorageKey().toUtf8(),
                                               payload->left(nonceSize));
    std::optional<QString> text = EncryptionService::decodeUtf8Strict(plain);
    if (!text)
        throw FormatError("protected value does not open to valid UTF-8");
    return *std::move(text);
}

// XOR undoes itself, so the same routine serves _encrypt and _decrypt. Each counter value yields
// 32 bytes: 70 bytes of data take blocks 0, 1 and 2, with 6 bytes used of the last.
QByteArray SecureStorageService::_xorWithKeystream(const QByteArray &data, const QByteArray &key,
                                                   const QByteArray &nonce)
{
    QByteArray out(data.size(), Qt::Uninitialized);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qsizetype offset = 0;
    for (qint64 counter = 0; offset < data.size(); ++counter) {
        hash.reset();
        hash.addData(key);
        hash.addData(nonce);
        hash.addData(QByteArray(":") + QByteArray::number(counter));
        const QByteArrayView block = hash.resultView();
        for (qsizetype i = 0; i < block.size() && offset < data.size(); ++i, ++offset)
            out[offset] = static_cast<char>(data[offset] ^ block[i]);
    }
    return out;
}

QString SecureStorageService::_deriveStorageKey() const
{
    // The literal "windows" stays on every platform: stored values depend on it.
    const QString user = m_host.environment(QStringLiteral("USERNAME"))
                             .value_or(m_host.environment(QStringLiteral("USER")).value_or(QString()));
    const QString home = m_host.environment(QStringLiteral("USERPROFILE"))
                             .value_or(m_host.environment(QStringLiteral("HOME")).value_or(QString()));
    // _encrypt and _decrypt use the 64 hex characters of this hash as the key, not its 32 raw
    // bytes. Another order, separator or encoding here would leave stored "cvx1:" values
    // unreadable.
    const QString text = QString::fromUtf8(AppConfig::storageKeyLabel) + QStringLiteral("windows") + u'|'
        + m_host.hostName() + u'|' + user + u'|' + home;
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

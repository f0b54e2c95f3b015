#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

class PreferenceStore;
class HostInfo;
class RandomSource;
class VaultKey;
class VaultKeyHolder;

// Keeps the program's sensitive small values in the preference store, enciphered
// with a keystream bound to this computer and OS user ("cvx1:" form), or, while a
// vault key is held, sealed with it ("cvk1:", the preference name as associated
// data). Values written in the clear by older versions are converted on read;
// values it cannot open (another host or user, no vault key yet, damage) are never
// removed.
class SecureStorageService final
{
public:
    SecureStorageService(PreferenceStore &store, const HostInfo &host, RandomSource &random,
                         const VaultKeyHolder *keys = nullptr);

    // The protected keys, in migration order.
    [[nodiscard]] static const QStringList &migrationKeys();

    // Converts every key of the migration list that still holds a plain value.
    void init();
    // The plain value, or absent. An unreadable protected value is left in place.
    [[nodiscard]] std::optional<QString> read(const QString &key);
    // False when the preference store could not save it.
    bool write(const QString &key, const QString &value);
    // Removes the key ("delete" is a C++ keyword).
    bool remove(const QString &key);
    // Removes the session keys; "app_pin_hash" and "local_vault_user" stay.
    void deleteSessionData();
    // Rewrites every protected value it can open (with the key held now, if any)
    // sealed with `target`, or in the "cvx1:" form for none: turning vault
    // encryption on or off. False when a value could not be opened or saved; those
    // stay as they were. With `unopened`, the values that could not be opened are
    // listed there instead and only a failed save gives false.
    bool resealAll(const VaultKey *target, QStringList *unopened = nullptr);

    // Exposed for tests of the stored form.
    [[nodiscard]] std::optional<QString> _migrateLegacyPreference(const QString &key);
    [[nodiscard]] QString _encrypt(const QString &value);
    // The form `write` stores for `key`: _encrypt's, or sealed with the vault key.
    [[nodiscard]] QString _seal(const QString &key, const QString &value);
    [[nodiscard]] QString _sealWith(const VaultKey *vaultKey, const QString &key, const QString &value);
    // Throws FormatError ("Invalid secure storage payload", bad Base64, bad UTF-8).
    [[nodiscard]] QString _decrypt(const QString &stored) const;
    [[nodiscard]] static QByteArray _xorWithKeystream(const QByteArray &data, const QByteArray &key,
                                                      const QByteArray &nonce);
    [[nodiscard]] QString _deriveStorageKey() const;

private:
    PreferenceStore &m_store;
    const HostInfo &m_host;
    RandomSource &m_random;
    const VaultKeyHolder *m_keys = nullptr;
    // Keys already reported as unreadable: a warning at every read would flood the log.
    QSet<QString> m_reportedUnreadable;
};

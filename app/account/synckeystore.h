#pragma once

#include <QString>

#include <optional>

class SecureStorageService;

// The sync key: derived from the credentials, held in memory for the session and
// kept in protected storage so a restart can sync without the password.
class SyncKeyStore final
{
public:
    // Shared by every device of a user: changing it orphans every cloud copy.
    static constexpr const char *syncKeySalt = "quillFernOtter4172";

    explicit SyncKeyStore(SecureStorageService &storage) : m_storage(storage) {}

    // The 32-hex sync key of user name + password (name first, nothing between).
    [[nodiscard]] static QString deriveSyncKey(const QString &username, const QString &password);

    // The key held in memory.
    [[nodiscard]] const std::optional<QString> &held() const { return m_key; }
    void hold(const QString &key) { m_key = key; }
    void drop() { m_key.reset(); }
    // Derives and holds the key unless one is held already.
    void initFrom(const QString &username, const QString &password);
    // Holds the stored key; false when none is stored.
    bool restore();
    // A key is held, or restored from storage now.
    [[nodiscard]] bool ensureAvailable();

    // Throws SyncStateError when the key cannot be stored.
    void store(const QString &key);
    [[nodiscard]] std::optional<QString> stored();
    void clearStored();

private:
    SecureStorageService &m_storage;
    std::optional<QString> m_key;
};

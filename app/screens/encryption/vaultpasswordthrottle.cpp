/*
 * Builds a second back-off counter out of the PIN's classes by stacking three layers: a store that
 * renames keys, the secure storage on top of it, and the PIN throttle on top of that. Reads and
 * writes pass down through the renaming, so both throttles can share one preference file without
 * touching each other's counters.
 */
#include "screens/encryption/vaultpasswordthrottle.h"

#include "storage/preferencestore.h"

namespace {

const QString pinPrefix = QStringLiteral("app_pin_");
const QString passwordPrefix = QStringLiteral("vault_password_");

} // namespace

// The preference file seen with the PIN's back-off names turned into the password's,
// so the PIN's throttle counts the password under its own names.
class VaultPasswordThrottle::RenamedStore final : public PreferenceStore
{
public:
    explicit RenamedStore(PreferenceStore &store) : m_store(store) {}

    [[nodiscard]] std::optional<QString> getString(const QString &key) const override
    {
        return m_store.getString(renamed(key));
    }
    [[nodiscard]] std::optional<bool> getBool(const QString &key) const override
    {
        return m_store.getBool(renamed(key));
    }
    [[nodiscard]] std::optional<qint64> getInt(const QString &key) const override
    {
        return m_store.getInt(renamed(key));
    }
    [[nodiscard]] bool contains(const QString &key) const override { return m_store.contains(renamed(key)); }
    // Only the password's own values are seen through here.
    [[nodiscard]] QStringList keys() const override
    {
        // The way back of renamed(): "vault_password_x" is listed as "app_pin_x", so a listed key
        // can be passed straight to the getters or remove().
        QStringList ours;
        for (const QString &key : m_store.keys()) {
            if (key.startsWith(passwordPrefix))
                ours.append(pinPrefix + key.mid(passwordPrefix.size()));
        }
        return ours;
    }
    bool setString(const QString &key, const QString &value) override { return m_store.setString(renamed(key), value); }
    bool setBool(const QString &key, bool value) override { return m_store.setBool(renamed(key), value); }
    bool setInt(const QString &key, qint64 value) override { return m_store.setInt(renamed(key), value); }
    bool remove(const QString &key) override { return m_store.remove(renamed(key)); }

private:
    static QString renamed(const QString &key)
    {
        // "app_pin_x" becomes "vault_password_x"; a key without the PIN's prefix goes through
        // unchanged and reaches the shared entry.
        return key.startsWith(pinPrefix) ? passwordPrefix + key.mid(pinPrefix.size()) : key;
    }

    PreferenceStore &m_store;
};

VaultPasswordThrottle::VaultPasswordThrottle(PreferenceStore &prefs, const HostInfo &host, RandomSource &random,
                                             const Clock &clock, BackoffCopy *copy)
    : m_store(std::make_unique<RenamedStore>(prefs))
    , m_secure(*m_store, host, random)
    , m_throttle(m_secure, clock, copy)
{
}

// Defined here because the header only declares RenamedStore, and unique_ptr needs the complete
// type to delete it.
VaultPasswordThrottle::~VaultPasswordThrottle() = default;

#pragma once

#include <QString>
#include <memory>

class Clock;
class Folders;
class HostInfo;
class RandomSource;
class RecordStore;
class PreferenceStore;
class SecureStorageService;
class CurrentUser;
class OTPService;
class VaultRepository;
class VaultAccounts;
class VaultKeyHolder;

// The platform facilities the core runs on; the real ones in the app and CLI,
// fakes in tests.
struct Platform
{
    const Clock &clock;
    const Folders &folders;
    const HostInfo &host;
    RandomSource &random;
};

// The local stores and vault services, opened the way every start opens them:
// application-support folder (created 0700, or tightened to owner only with one
// log line when an earlier start left it or its files open to others), record store
// with both record adapters, the boxes "otp_accounts", "passwords" and "settings" in
// that order, then the migration of the protected preferences. Shared by the
// desktop app and corvantix-cli.
class AppCore final
{
public:
    // Throws StoreError when the folder or a box cannot be opened (a box locked by
    // another process included), and when the folder, or one it lies in, belongs
    // to another user or others can write there.
    explicit AppCore(const Platform &platform);
    ~AppCore();
    AppCore(const AppCore &) = delete;
    AppCore &operator=(const AppCore &) = delete;

    // Registers the record adapters that are not registered yet; safe to repeat.
    // With `keys`, account secrets are sealed with the vault key it holds.
    static void registerAdapters(RecordStore &store, const Clock &clock, const VaultKeyHolder *keys = nullptr);

    [[nodiscard]] QString dataDir() const;
    // Why the data folder cannot be written (the system's words), or empty: when
    // set, the boxes opened read only (see RecordStore::setReadOnly).
    [[nodiscard]] QString readOnlyReason() const;
    [[nodiscard]] const Platform &platform() const;
    [[nodiscard]] RecordStore &recordStore() const;
    [[nodiscard]] PreferenceStore &preferences() const;
    // The vault key of this process, when vault encryption is on and the key is
    // available; the record adapter and the protected preferences seal with it.
    [[nodiscard]] VaultKeyHolder &vaultKeys() const;
    [[nodiscard]] SecureStorageService &secureStorage() const;
    [[nodiscard]] CurrentUser &currentUser() const;
    [[nodiscard]] OTPService &otp() const;
    [[nodiscard]] VaultRepository &vault() const;
    [[nodiscard]] VaultAccounts &accounts() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

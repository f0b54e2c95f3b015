#pragma once

#include <QCoroTask>

#include <functional>

// Deletions from the service that a sync run would apply to this device's vault:
// how many local accounts they remove, out of how many the vault holds.
struct TombstoneRemoval
{
    int count = 0;
    int vaultSize = 0;

    // More than five accounts, or more than a quarter of the vault, at once: a
    // mistake or a hostile change on the service must not wipe a vault unasked.
    [[nodiscard]] bool needsConsent() const { return count > 5 || count * 4 > vaultSize; }
};

enum class RemovalAnswer {
    Remove,   // remove them now
    Keep,     // keep them on this device; later syncs leave them alone
    NotNow,   // nobody answered: nothing removed, asked again at the next sync
};

// Decides whether a sync run may remove many accounts at once.
class RemovalGuard
{
public:
    virtual ~RemovalGuard() = default;
    [[nodiscard]] virtual QCoro::Task<RemovalAnswer> askRemoval(TombstoneRemoval removal) = 0;
};

// Runs before a removal the guard allowed: writes a backup of the vault as it is.
// False when backups are set up and that backup could not be written; the accounts
// then stay until a later sync.
using BackupBeforeRemoval = std::function<QCoro::Task<bool>()>;

#pragma once

#include "models/otpaccount.h"
#include "storage/typedbox.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

class CurrentUser;
class RecordStore;

// The current user's vault box: the one place that finds it, lists it, writes
// its records and seals or opens their secrets.
class VaultRepository final
{
public:
    static constexpr int otpAccountTypeId = 0;
    static constexpr int passwordEntryTypeId = 1;

    VaultRepository(RecordStore &store, CurrentUser &user);

    // The current user's box name ("otp_accounts_..."), see CurrentUser.
    [[nodiscard]] QString vaultBoxName();
    // The id that seals the current user's secrets, see CurrentUser.
    [[nodiscard]] QString sealingUserId();
    // Why the vault opened read only (the system's words), or empty: see
    // RecordStore::setReadOnly.
    [[nodiscard]] QString readOnlyReason() const;
    // The current vault box, opened on first use and kept open. Throws StoreError.
    [[nodiscard]] TypedBox<OTPAccount> getUserBox();

    // The vault, newest first (equal times keep the stored order). Throws
    // StoreError when a record cannot be read.
    [[nodiscard]] QList<OTPAccount> accountsNewestFirst();

    // Stores `account` under its id. Throws StoreError.
    void put(const OTPAccount &account);
    // Stores `account` with `title` as its service. Throws StoreError.
    void rename(OTPAccount account, const QString &title);
    // Removes the record with `id`, if any. Throws StoreError.
    void remove(const QString &id);
    // Moves the stored counter of the counter-based account `id` one step on and
    // returns the stored account; absent when there is no such account or its
    // codes are time-based. Throws StoreError.
    [[nodiscard]] std::optional<OTPAccount> advanceCounter(const QString &id);

    // The XOR pad that seals the current user's secrets, for sealing many at once.
    [[nodiscard]] QByteArray sealingKey();
    // The Base32 secret of `account` opened with `userId`, cleaned, when it gives
    // codes: the sealed form first (stray characters dropped, as the codes drop
    // them), then an older record's plain text.
    [[nodiscard]] static std::optional<QString> openSecret(OTPAccount account, const QString &userId);

private:
    RecordStore &m_store;
    CurrentUser &m_user;
};

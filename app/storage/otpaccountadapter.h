#pragma once

#include "models/otpaccount.h"
#include "storage/typeadapter.h"

#include <functional>

class Clock;
class VaultKeyHolder;

// Stores an OTPAccount as record type 0.
//   index 0 id (text), 1 service (text), 2 secret (text, sealed form),
//   3 issuer (text, "" when absent), 4 createdAt (integer ms since 1970 UTC),
//   5 accountLabel (text, or null when absent)
// and the code parameters, each only when it differs from the default, so a
// default account's record is the one older versions write:
//   6 type (text "hotp" or "steam"), 7 algorithm (text "SHA256" or "SHA512"),
//   8 digits (integer), 9 period (integer seconds), 10 counter (integer, or its
//   decimal text beyond 2^53)
// Absent or unreadable parameters read as their defaults; a set that gives no
// codes (say 11 digits) reads as the default set, so the record still opens.
//
// With a vault key in the holder, index 2 is written sealed with it ("cvk1:", the
// record id as associated data) around the usual sealed form, and read back to that
// form. Without a key such a secret is read and written as it is stored.
class OTPAccountAdapter final : public TypeAdapterFor<OTPAccount>
{
public:
    static constexpr int kTypeId = 0;
    static constexpr int kTypeIndex = 6;
    static constexpr int kAlgorithmIndex = 7;
    static constexpr int kDigitsIndex = 8;
    static constexpr int kPeriodIndex = 9;
    static constexpr int kCounterIndex = 10;

    // A record without a usable creation time gets the computer's current time.
    OTPAccountAdapter();
    // ... or `clock`'s, which must outlive the adapter.
    explicit OTPAccountAdapter(const Clock &clock, const VaultKeyHolder *keys = nullptr);
    // ... or the time `nowMs` gives (ms since 1970 UTC).
    explicit OTPAccountAdapter(std::function<qint64()> nowMs);

    [[nodiscard]] int typeId() const override { return kTypeId; }
    // Throws StoreError when index 0, 1 or 2 is missing or not a text, or when the
    // secret is sealed with the vault key and does not open with the one held.
    [[nodiscard]] OTPAccount read(const QMap<int, Value> &fields) const override;
    [[nodiscard]] QList<std::pair<int, Value>> write(const OTPAccount &record) const override;

private:
    [[nodiscard]] QString sealedSecret(const OTPAccount &record) const;
    [[nodiscard]] QDateTime readCreatedAt(const QMap<int, Value> &fields) const;
    [[nodiscard]] static OtpParameters readParameters(const QMap<int, Value> &fields);
    static void writeParameters(const OtpParameters &p, QList<std::pair<int, Value>> &fields);

    std::function<qint64()> m_nowMs;
    const VaultKeyHolder *m_keys = nullptr;
};

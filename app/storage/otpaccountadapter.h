#pragma once

#include "models/otpaccount.h"
#include "storage/typeadapter.h"

#include <functional>

class Clock;

// Stores an OTPAccount as record type 0.
//   index 0 id (text), 1 service (text), 2 secret (text, sealed form),
//   3 issuer (text, "" when absent), 4 createdAt (integer ms since 1970 UTC),
//   5 accountLabel (text, or null when absent)
class OTPAccountAdapter final : public TypeAdapterFor<OTPAccount>
{
public:
    static constexpr int kTypeId = 0;

    // A record without a usable creation time gets the computer's current time.
    OTPAccountAdapter();
    // ... or `clock`'s, which must outlive the adapter.
    explicit OTPAccountAdapter(const Clock &clock);
    // ... or the time `nowMs` gives (ms since 1970 UTC).
    explicit OTPAccountAdapter(std::function<qint64()> nowMs);

    [[nodiscard]] int typeId() const override { return kTypeId; }
    // Throws StoreError when index 0, 1 or 2 is missing or not a text.
    [[nodiscard]] OTPAccount read(const QMap<int, Value> &fields) const override;
    [[nodiscard]] QList<std::pair<int, Value>> write(const OTPAccount &record) const override;

private:
    [[nodiscard]] QDateTime readCreatedAt(const QMap<int, Value> &fields) const;

    std::function<qint64()> m_nowMs;
};

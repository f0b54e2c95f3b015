#pragma once

#include "models/passwordentry.h"
#include "storage/typeadapter.h"

// Stores a PasswordEntry as record type 1.
//   index 0..3 required texts, 4 optional text ("" when absent, read back as ""),
//   5 timeStamp (integer ms since 1970 UTC)
class PasswordEntryAdapter final : public TypeAdapterFor<PasswordEntry>
{
public:
    static constexpr int kTypeId = 1;

    [[nodiscard]] int typeId() const override { return kTypeId; }
    // Throws StoreError when a text of 0..3 or the integer at 5 is missing or mistyped.
    [[nodiscard]] PasswordEntry read(const QMap<int, Value> &fields) const override;
    [[nodiscard]] QList<std::pair<int, Value>> write(const PasswordEntry &record) const override;
};

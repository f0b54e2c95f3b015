#pragma once

#include <QDateTime>
#include <QString>
#include <any>
#include <variant>

// A point in time as the record store keeps it (value kinds 16 and 18).
struct StoredDateTime
{
    qint64 msSinceEpoch = 0;
    bool isUtc = false;
    friend bool operator==(const StoredDateTime &, const StoredDateTime &) = default;
};

// A program-defined record (value kinds 32 and up); `object` holds the adapter's type.
struct StoredRecord
{
    int typeId = 0;   // 0..223
    std::any object;
};

// One typed value of the record store.
//   null (kind 0), integer (1, kept as a double on disk), double (2), bool (3),
//   text (4), point in time (16, 18), record (32 + type id).
using Value = std::variant<std::monostate, qint64, double, bool, QString, StoredDateTime, StoredRecord>;

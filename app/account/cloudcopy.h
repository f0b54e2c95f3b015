#pragma once

#include "account/accounthttpclient.h"
#include "models/otpaccount.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>

// The sealed cloud copy of the vault as the service and the other devices agree on
// it: reading the answer of "sync/get-data/", opening the payload, and turning its
// entries into records.
namespace CloudCopy {

// A cloud answer or payload that is not what the service and the other devices
// agree on. what() names the field only, never a value.
class BadCloudData final : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The downloaded cloud copy: entries by id in first-seen order (a later entry with
// the same id replaces the earlier one in place), its version and the deleted ids.
struct Copy
{
    QStringList order;
    QHash<QString, nlohmann::ordered_json> entries;
    qint64 version = 0;
    QStringList deletedIds;
};

// A record for a cloud entry this device does not hold, its secret sealed with
// `userId` (kept as given when that is empty); default code parameters when the
// entry has none.
[[nodiscard]] OTPAccount accountFromCloud(const QString &id, const nlohmann::ordered_json &entry, const QString &userId);
// The cloud's titles onto a local record: a present service name, and issuer and
// label also when the cloud has none. Secret and creation time stay local.
bool takeCloudTitles(OTPAccount &account, const nlohmann::ordered_json &entry);
// The code parameters of a cloud entry: "type", "algorithm", "digits", "period"
// and, for HOTP, "counter". Absent when the entry has none of them (older devices
// upload none), or when one is unreadable or the set gives no codes. Keys left out
// of a present set take their defaults.
[[nodiscard]] std::optional<OtpParameters> cloudParameters(const nlohmann::ordered_json &entry);
// The cloud's code parameters onto a local record when the entry has them; without
// them the local ones stay. An HOTP counter never goes back: codes up to the local
// one may have been used already. True when the record changed.
bool takeCloudParameters(OTPAccount &account, const nlohmann::ordered_json &entry);
// The opened vault payload: a JSON list of objects, each with a text "id".
[[nodiscard]] QList<std::pair<QString, nlohmann::ordered_json>> parsePayload(const QString &opened);
// The sealed text of a 200 answer of "sync/get-data/", or nothing when the cloud
// holds no copy.
[[nodiscard]] std::optional<QString> sealedContentOf(const HttpResponse &response);
// The opened payload text, or nothing when it is blank. Throws FormatError when
// the sealed text does not open with `syncKey`.
[[nodiscard]] std::optional<QString> openContent(const QString &sealed, const QString &syncKey);
// The cloud copy from a 2xx answer of "sync/get-data/"; another 2xx than 200 and
// an answer without content give an empty copy.
[[nodiscard]] Copy read(const HttpResponse &response, const QString &syncKey);
// GET sync/get-data/?data_type=otp_accounts&device_id=...
[[nodiscard]] HttpRequest dataRequest(const QString &deviceId);
// A JSON list of the ids, as text.
[[nodiscard]] QString idListText(const QStringList &ids);

} // namespace CloudCopy

// Reading the cloud copy: every field is checked, and what is off is BadCloudData
// naming the field, never its value.
#include "account/cloudcopy.h"

#include "sealing/encryptionservice.h"

#include <QDateTime>

#include <algorithm>
#include <limits>

using Json = nlohmann::ordered_json;

namespace CloudCopy {

// A field that must be a text.
static QString requiredText(const Json &entry, const char *key)
{
    const Json *value = JsonRead::member(entry, key);
    if (!value || !value->is_string())
        throw BadCloudData(std::string("cloud entry without a text \"") + key + '"');
    return qText(value->get_ref<const std::string &>());
}

// A field that may be missing or null; any other type than text is bad data.
static std::optional<QString> optionalText(const Json &entry, const char *key)
{
    const Json *value = JsonRead::member(entry, key);
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_string())
        throw BadCloudData(std::string("cloud entry with a non-text \"") + key + '"');
    return qText(value->get_ref<const std::string &>());
}

// Issuer and label are never stored as empty texts; "" from the cloud means none.
static std::optional<QString> optionalTitle(const Json &entry, const char *key)
{
    std::optional<QString> text = optionalText(entry, key);
    if (text && text->isEmpty())
        return std::nullopt;
    return text;
}

// Any ISO 8601 form, with or without zone ("2025-03-07T14:05:09.123", "...Z").
static QDateTime parseCreatedAt(const QString &text)
{
    const QDateTime parsed = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!parsed.isValid())
        throw BadCloudData("cloud entry with an unreadable \"createdAt\"");
    return parsed;
}

// A record for a cloud entry this device does not hold, its secret sealed with
// `userId` (kept as given when that is empty).
OTPAccount accountFromCloud(const QString &id, const Json &entry, const QString &userId)
{
    const QString service = requiredText(entry, "service");
    const QString secret = requiredText(entry, "secret");
    const QDateTime createdAt = parseCreatedAt(requiredText(entry, "createdAt"));
    OTPAccount account = OTPAccount::withPlainSecret(id, service, secret, optionalTitle(entry, "issuer"), createdAt,
                                                     optionalTitle(entry, "account_label"), userId);
    account.parameters = cloudParameters(entry).value_or(OtpParameters());
    return account;
}

// A JSON integer within `low`..`high`; absent for anything else.
static std::optional<qint64> integerIn(const Json &value, qint64 low, qint64 high)
{
    qint64 number = 0;
    if (value.is_number_unsigned()) {
        if (value.get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        number = qint64(value.get<quint64>());
    } else if (value.is_number_integer()) {
        number = value.get<qint64>();
    } else {
        return std::nullopt;
    }
    if (number < low || number > high)
        return std::nullopt;
    return number;
}

// A newer device may write a type or value this one does not know. Such a set is
// left alone rather than failing the whole sync or being read half.
std::optional<OtpParameters> cloudParameters(const Json &entry)
{
    const auto present = [&entry](const char *key) {
        const Json *value = JsonRead::member(entry, key);
        return value && !value->is_null() ? value : nullptr;
    };
    const Json *type = present("type");
    const Json *algorithm = present("algorithm");
    const Json *digits = present("digits");
    const Json *period = present("period");
    const Json *counter = present("counter");
    if (!type && !algorithm && !digits && !period && !counter)
        return std::nullopt;

    OtpParameters p;
    if (type) {
        const std::optional<OtpParameters::Type> known =
            type->is_string() ? OtpParameters::typeFromName(qText(type->get_ref<const std::string &>()))
                              : std::nullopt;
        if (!known)
            return std::nullopt;
        p = *known == OtpParameters::Type::Steam ? OtpParameters::steam() : OtpParameters();
        p.type = *known;
    }
    if (algorithm) {
        const std::optional<OtpParameters::Algorithm> known =
            algorithm->is_string()
                ? OtpParameters::algorithmFromName(qText(algorithm->get_ref<const std::string &>()))
                : std::nullopt;
        if (!known)
            return std::nullopt;
        p.algorithm = *known;
    }
    constexpr qint64 intMax = std::numeric_limits<int>::max();
    if (digits) {
        const std::optional<qint64> number = integerIn(*digits, 0, intMax);
        if (!number)
            return std::nullopt;
        p.digits = int(*number);
    }
    if (period) {
        const std::optional<qint64> number = integerIn(*period, 0, intMax);
        if (!number)
            return std::nullopt;
        p.period = int(*number);
    }
    // Only HOTP has a counter; another type's is no part of its codes.
    if (counter && p.type == OtpParameters::Type::Hotp) {
        const std::optional<qint64> number = integerIn(*counter, 0, std::numeric_limits<qint64>::max());
        if (!number)
            return std::nullopt;
        p.counter = *number;
    }
    if (!p.isValid())
        return std::nullopt;
    return p;
}

bool takeCloudParameters(OTPAccount &account, const Json &entry)
{
    std::optional<OtpParameters> cloud = cloudParameters(entry);
    if (!cloud)
        return false;
    if (cloud->type == OtpParameters::Type::Hotp && account.parameters.type == OtpParameters::Type::Hotp)
        cloud->counter = std::max(cloud->counter, account.parameters.counter);
    if (*cloud == account.parameters)
        return false;
    account.parameters = *cloud;
    return true;
}

// The cloud's titles onto a local record: a present service name, and issuer and
// label also when the cloud has none. Secret and creation time stay local.
bool takeCloudTitles(OTPAccount &account, const Json &entry)
{
    const std::optional<QString> service = optionalText(entry, "service");
    const std::optional<QString> issuer = optionalTitle(entry, "issuer");
    const std::optional<QString> label = optionalTitle(entry, "account_label");
    bool changed = false;
    if (service && *service != account.service) {
        account.service = *service;
        changed = true;
    }
    if (issuer != account.issuer) {
        account.issuer = issuer;
        changed = true;
    }
    if (label != account.accountLabel) {
        account.accountLabel = label;
        changed = true;
    }
    return changed;
}

// The opened vault payload: a JSON list of objects, each with a text "id".
// Example: [{"id":"1718000000000","service":"GitHub","secret":"JBSWY3DPEHPK3PXP",
//            "issuer":null,"account_label":"me@example.com","createdAt":"2024-06-10T06:13:20.000",
//            "type":"hotp","algorithm":"SHA1","digits":6,"period":30,"counter":3}]
QList<std::pair<QString, Json>> parsePayload(const QString &opened)
{
    const QByteArray utf8 = opened.toUtf8();
    Json list = Json::parse(utf8.constBegin(), utf8.constEnd(), nullptr, /*allow_exceptions=*/false);
    if (list.is_discarded() || !list.is_array())
        throw BadCloudData("cloud payload is not a JSON list");
    QList<std::pair<QString, Json>> entries;
    entries.reserve(qsizetype(list.size()));
    for (Json &element : list) {
        const Json *id = JsonRead::member(element, "id");
        if (!id || !id->is_string())
            throw BadCloudData("cloud entry without a text \"id\"");
        QString key = qText(id->get_ref<const std::string &>());
        entries.append({std::move(key), std::move(element)});
    }
    return entries;
}

// "deleted_accounts": a text holding a JSON list of ids.
static QStringList parseDeletedIds(const Json &value)
{
    if (!value.is_string())
        throw BadCloudData("\"deleted_accounts\" is not a text");
    const std::string &text = value.get_ref<const std::string &>();
    const Json list = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (list.is_discarded() || !list.is_array())
        throw BadCloudData("\"deleted_accounts\" is not a JSON list");
    QStringList ids;
    ids.reserve(qsizetype(list.size()));
    for (const Json &id : list) {
        if (!id.is_string())
            throw BadCloudData("\"deleted_accounts\" holds a non-text id");
        ids.append(qText(id.get_ref<const std::string &>()));
    }
    return ids;
}

// The version to raise: a JSON integer (absent or null: 0) that can still be raised.
static qint64 parseVersion(const Json *value)
{
    if (!value || value->is_null())
        return 0;
    if (value->is_number_unsigned()) {
        if (value->get<quint64>() >= quint64(std::numeric_limits<qint64>::max()))
            throw BadCloudData("\"version\" out of range");
        return qint64(value->get<quint64>());
    }
    if (value->is_number_integer())
        return value->get<qint64>();
    throw BadCloudData("\"version\" is not an integer");
}

// The sealed text of a 200 answer of "sync/get-data/", or nothing when the cloud
// holds no copy. Example answer:
// {"encrypted_content": "<Base64>", "version": 3, "deleted_accounts": "[\"1718000000000\"]"}
std::optional<QString> sealedContentOf(const HttpResponse &response)
{
    if (!response.body.isJsonObject())
        throw BadCloudData("sync data answer is not a JSON object");
    const Json *content = response.body.member("encrypted_content");
    if (!content || content->is_null())
        return std::nullopt;
    if (!content->is_string())
        throw BadCloudData("\"encrypted_content\" is not a text");
    QString sealed = qText(content->get_ref<const std::string &>());
    if (sealed.isEmpty())
        return std::nullopt;
    return sealed;
}

// The opened payload text, or nothing when it is blank. Throws FormatError when
// the sealed text does not open with `syncKey`.
std::optional<QString> openContent(const QString &sealed, const QString &syncKey)
{
    QString opened = EncryptionService::simpleDecrypt(sealed, syncKey);
    if (opened.trimmed().isEmpty())
        return std::nullopt;
    return opened;
}

// The cloud copy from a 2xx answer of "sync/get-data/"; another 2xx than 200 and
// an answer without content give an empty copy.
Copy read(const HttpResponse &response, const QString &syncKey)
{
    Copy copy;
    if (response.status != 200)
        return copy;
    const std::optional<QString> sealed = sealedContentOf(response);
    if (!sealed)
        return copy;
    const std::optional<QString> opened = openContent(*sealed, syncKey);
    if (!opened)
        return copy;
    for (auto &[id, entry] : parsePayload(*opened)) {
        if (!copy.entries.contains(id))
            copy.order.append(id);
        copy.entries.insert(id, std::move(entry));
    }
    copy.version = parseVersion(response.body.member("version"));
    if (const Json *deleted = response.body.member("deleted_accounts"); deleted && !deleted->is_null())
        copy.deletedIds = parseDeletedIds(*deleted);
    return copy;
}

HttpRequest dataRequest(const QString &deviceId)
{
    HttpRequest request = HttpRequest::get(QStringLiteral("sync/get-data/"));
    request.query = {{QStringLiteral("data_type"), QStringLiteral("otp_accounts")},
                     {QStringLiteral("device_id"), deviceId}};
    return request;
}

QString idListText(const QStringList &ids)
{
    Json list = Json::array();
    for (const QString &id : ids)
        list.push_back(jsonText(id));
    return qText(list.dump());
}

} // namespace CloudCopy

// Vault synchronisation: the sealed cloud copy downloaded, merged into the vault box
// and uploaded again; deletions here or everywhere; the cloud-sync preference; the
// one-time move of accounts out of older local boxes.
#include "sync/syncservice.h"

#include "services/encryptionservice.h"
#include "services/securestorageservice.h"
#include "services/vaultlocator.h"
#include "storage/preferencestore.h"
#include "storage/recordstore.h"
#include "sync/synclog.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStringList>

#include <limits>
#include <stdexcept>

using Json = nlohmann::ordered_json;

namespace {

const QString syncPreferenceKey = QStringLiteral("sync_to_cloud_enabled");
const QString signInToSync = QStringLiteral("Sign in to enable automatic cross-platform sync.");
const QString needSyncKey =
    QStringLiteral("Cloud sync needs your saved encryption key. Log in again once on this device to restore sync.");
const QString syncFailed = QStringLiteral("Sync failed. Please try again.");
const QString uploadFailed = QStringLiteral("Sync upload failed. Please try again.");
const QString sessionInactive = QStringLiteral("This device session is no longer active.");
const QString defaultUserId = QStringLiteral("default_user");

// A cloud answer or payload that is not what the service and the other devices
// agree on. what() names the field only, never a value.
class BadCloudData final : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The downloaded cloud copy: entries by id in first-seen order (a later entry with
// the same id replaces the earlier one in place), its version and the deleted ids.
struct CloudCopy
{
    QStringList order;
    QHash<QString, Json> entries;
    qint64 version = 0;
    QStringList deletedIds;
};

QString withoutWhiteSpace(const QString &text)
{
    QString compact;
    compact.reserve(text.size());
    for (const QChar c : text) {
        if (!c.isSpace())
            compact.append(c);
    }
    return compact;
}

// Non-empty and only A-Z, a-z and 2-7: a plain Base32 secret as older records kept it.
bool isPlainBase32(const QString &compact)
{
    if (compact.isEmpty())
        return false;
    for (const QChar c : compact) {
        const char16_t u = c.unicode();
        if (!((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'2' && u <= u'7')))
            return false;
    }
    return true;
}

// Upper-case A-Z and 2-7 only, after white space is removed and letters are raised.
bool opensToBase32(const QString &opened)
{
    const QString compact = withoutWhiteSpace(opened).toUpper();
    if (compact.isEmpty())
        return false;
    for (const QChar c : compact) {
        const char16_t u = c.unicode();
        if (!((u >= u'A' && u <= u'Z') || (u >= u'2' && u <= u'7')))
            return false;
    }
    return true;
}

Json textJson(const std::optional<QString> &text)
{
    return text ? jsonText(*text) : Json(nullptr);
}

// A field that must be a text.
QString requiredText(const Json &entry, const char *key)
{
    const Json *value = JsonRead::member(entry, key);
    if (!value || !value->is_string())
        throw BadCloudData(std::string("cloud entry without a text \"") + key + '"');
    return qText(value->get_ref<const std::string &>());
}

// A field that may be missing or null; any other type than text is bad data.
std::optional<QString> optionalText(const Json &entry, const char *key)
{
    const Json *value = JsonRead::member(entry, key);
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_string())
        throw BadCloudData(std::string("cloud entry with a non-text \"") + key + '"');
    return qText(value->get_ref<const std::string &>());
}

// Issuer and label are never stored as empty texts; "" from the cloud means none.
std::optional<QString> optionalTitle(const Json &entry, const char *key)
{
    std::optional<QString> text = optionalText(entry, key);
    if (text && text->isEmpty())
        return std::nullopt;
    return text;
}

// Any ISO 8601 form, with or without zone ("2025-03-07T14:05:09.123", "...Z").
QDateTime parseCreatedAt(const QString &text)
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
    return OTPAccount::withPlainSecret(id, service, secret, optionalTitle(entry, "issuer"), createdAt,
                                       optionalTitle(entry, "account_label"), userId);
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
//            "issuer":null,"account_label":"me@example.com","createdAt":"2024-06-10T06:13:20.000"}]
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
QStringList parseDeletedIds(const Json &value)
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
qint64 parseVersion(const Json *value)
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
CloudCopy readCloudCopy(const HttpResponse &response, const QString &syncKey)
{
    CloudCopy copy;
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

HttpRequest syncDataRequest(const QString &deviceId)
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

// One authenticated request through the retry policy, the token set on the request
// itself. The function object is a named local: GCC 12 destroys a temporary one
// built inside a co_await expression twice.
QCoro::Task<HttpResponse> sendWithRetry(SyncService &sync, HttpRequest request)
{
    AccountHttpClient *client = &sync.client();
    SyncService::AuthedRequest authed = [client, request = std::move(request)](QString token) {
        HttpRequest withToken = request;
        withToken.withBearer(token);
        return client->send(std::move(withToken));
    };
    co_return co_await sync._requestWithRetry(std::move(authed));
}

} // namespace

// ---- Sync preference ----

bool SyncService::isSyncEnabled()
{
    if (const std::optional<bool> stored = _deps.preferences.getBool(syncPreferenceKey))
        return *stored;
    return isLoggedIn();
}

QCoro::Task<> SyncService::setSyncEnabled(bool enabled)
{
    if (enabled && !isLoggedIn()) {
        setLastError(signInToSync);
        if (!_deps.preferences.setBool(syncPreferenceKey, false))
            qCWarning(lcSync) << "Could not store the sync preference";
        co_return;
    }
    if (!_deps.preferences.setBool(syncPreferenceKey, enabled))
        qCWarning(lcSync) << "Could not store the sync preference";
    _updateAuthHeader();
    // Requests are built before their co_await: GCC 12 mishandles braced lists and
    // temporaries inside a co_await expression.
    HttpRequest request = HttpRequest::post(QStringLiteral("sync-preference/"), Json{{"sync_enabled", enabled}});
    try {
        (void)co_await _client->send(std::move(request));
    } catch (const std::exception &error) {
        qCInfo(lcSync) << "Sync preference not sent to the service:" << error.what();
    }
}

QCoro::Task<> SyncService::refreshSyncPreferenceFromServer()
{
    if (!isLoggedIn())
        co_return;
    _updateAuthHeader();
    try {
        HttpRequest request = HttpRequest::get(QStringLiteral("sync-preference/get/"));
        const HttpResponse response = co_await _client->send(std::move(request));
        if (response.status != 200)
            co_return;
        const Json *value = response.body.member("sync_enabled");
        if (!value || !value->is_boolean()) {
            qCInfo(lcSync) << "Sync preference answer without a boolean \"sync_enabled\"";
            co_return;
        }
        const bool enabled = value->get<bool>();
        if (enabled != isSyncEnabled() && !_deps.preferences.setBool(syncPreferenceKey, enabled))
            qCWarning(lcSync) << "Could not store the sync preference";
    } catch (const std::exception &error) {
        qCInfo(lcSync) << "Sync preference not read from the service:" << error.what();
    }
}

// ---- Sync run ----

QCoro::Task<bool> SyncService::syncAccounts(bool preferLocalTitleChanges)
{
    if (!isSyncEnabled())
        co_return true;
    _updateAuthHeader();
    if (!accessToken()) {
        setLastError(signInToSync);
        co_return false;
    }
    if (!_ensureEncryptionKeyAvailable()) {
        setLastError(needSyncKey);
        co_return false;
    }
    const QString syncKey = *_encryptionKey;
    TypedBox<OTPAccount> box = _getUserBox();   // a store failure here reaches the caller
    const QString deviceId = getOrCreateDeviceId();

    std::optional<QString> failureText;
    try {
        // Download. A 404 is a user without a cloud copy yet.
        CloudCopy cloud;
        std::optional<HttpResponse> download;
        try {
            HttpRequest request = syncDataRequest(deviceId);
            download = co_await sendWithRetry(*this, std::move(request));
        } catch (const RequestFailure &failure) {
            if (failure.status() != 404)
                throw;
        }
        if (download)
            cloud = readCloudCopy(*download, syncKey);

        const QSet<QString> tombstones = co_await _fetchTombstones();
        const QString userId = _getCurrentUserId();

        // Local pass: tombstoned records go, even ones made on this device.
        QHash<QString, OTPAccount> local;
        for (OTPAccount &account : box.values()) {
            if (tombstones.contains(account.id))
                box.remove(account.id);
            else
                local.insert(account.id, std::move(account));
        }

        // Cloud pass: new ids are added, known ones take the cloud's titles unless
        // the local titles were just edited here.
        for (const QString &id : std::as_const(cloud.order)) {
            if (tombstones.contains(id))
                continue;
            const Json &entry = cloud.entries[id];
            const auto known = local.find(id);
            if (known == local.end()) {
                box.put(id, accountFromCloud(id, entry, userId));
                continue;
            }
            if (preferLocalTitleChanges)
                continue;
            if (takeCloudTitles(*known, entry))
                box.put(id, *known);
        }

        // Upload the merged vault in box order.
        // Example body: {"data_type":"otp_accounts","encrypted_content":"<Base64>","version":4,
        //                "device_id":"1718000000000","deleted_accounts":"[]"}
        Json payload = Json::array();
        for (const OTPAccount &account : box.values()) {
            if (!tombstones.contains(account.id))
                payload.push_back(_toSyncEntry(account, _decryptSecretForUpload(account.secret)));
        }
        const QString payloadText = qText(payload.dump(-1, ' ', false, Json::error_handler_t::replace));
        const QString sealed = EncryptionService::simpleEncrypt(payloadText, syncKey);
        Json body{{"data_type", "otp_accounts"},
                  {"encrypted_content", jsonText(sealed)},
                  {"version", cloud.version + 1},
                  {"device_id", jsonText(deviceId)},
                  {"deleted_accounts", jsonText(idListText(cloud.deletedIds))}};
        HttpRequest upload = HttpRequest::post(QStringLiteral("sync/sync/"), std::move(body));
        const HttpResponse uploaded = co_await sendWithRetry(*this, std::move(upload));
        if (uploaded.status == 200) {
            qCInfo(lcSync) << "Vault synced:" << payload.size() << "accounts, version" << cloud.version + 1;
            co_return true;
        }
        qCInfo(lcSync) << "Sync upload answered status" << uploaded.status;
        failureText = uploadFailed;
    } catch (const RequestFailure &failure) {
        qCInfo(lcSync) << "Sync failed:" << failure.what();
        if (_isSessionRevokedError(failure)) {
            const std::optional<QString> server = _serverErrorOf(failure);
            failureText = server && !server->isEmpty() ? *server : sessionInactive;
        } else {
            failureText = _friendlyRequestError(failure, syncFailed);
        }
    } catch (const std::exception &error) {
        // Our own texts only (field names, store errors): never a payload value.
        qCInfo(lcSync) << "Sync failed:" << error.what();
        failureText = syncFailed;
    }
    setLastError(failureText.value_or(syncFailed));
    co_return false;
}

// ---- Download and merge ----

QCoro::Task<> SyncService::downloadAndMergeAccounts()
{
    _updateAuthHeader();
    if (!accessToken() || !_ensureEncryptionKeyAvailable())
        co_return;
    const QString syncKey = *_encryptionKey;
    try {
        const QString deviceId = getOrCreateDeviceId();
        HttpRequest request = syncDataRequest(deviceId);
        const HttpResponse response = co_await sendWithRetry(*this, std::move(request));
        if (response.status != 200)
            co_return;
        const std::optional<QString> sealed = sealedContentOf(response);
        if (!sealed)
            co_return;
        const std::optional<QString> opened = openContent(*sealed, syncKey);
        if (!opened)
            co_return;
        const QList<std::pair<QString, Json>> entries = parsePayload(*opened);

        TypedBox<OTPAccount> box = _getUserBox();
        const QSet<QString> tombstones = co_await _fetchTombstones();
        const QString userId = _getCurrentUserId();
        for (const auto &[id, entry] : entries) {
            if (tombstones.contains(id))
                continue;
            std::optional<OTPAccount> held = box.get(id);
            if (!held)
                box.put(id, accountFromCloud(id, entry, userId));
            else if (takeCloudTitles(*held, entry))
                box.put(id, *held);
        }
    } catch (const std::exception &error) {
        qCInfo(lcSync) << "Download and merge stopped:" << error.what();
        co_return;
    }
    try {
        const bool uploaded = co_await syncAccounts();
        if (!uploaded)
            qCInfo(lcSync) << "Upload after download and merge failed";
    } catch (const std::exception &error) {
        qCInfo(lcSync) << "Upload after download and merge stopped:" << error.what();
    }
}

QCoro::Task<QSet<QString>> SyncService::_fetchTombstones()
{
    QSet<QString> ids;
    try {
        HttpRequest request = HttpRequest::get(QStringLiteral("sync/tombstones/"));
        const HttpResponse response = co_await sendWithRetry(*this, std::move(request));
        if (response.status != 200)
            co_return ids;
        // Example: {"tombstoned_ids": ["1718000000000", "1718000000001_0"]}
        const Json *list = response.body.member("tombstoned_ids");
        if (!list || !list->is_array())
            co_return ids;
        for (const Json &id : *list) {
            // Only texts can be record ids; anything else deletes nothing.
            if (id.is_string())
                ids.insert(qText(id.get_ref<const std::string &>()));
        }
    } catch (const std::exception &error) {
        qCInfo(lcSync) << "Tombstones not read:" << error.what();
        ids.clear();
    }
    co_return ids;
}

// ---- Deletion ----

QCoro::Task<bool> SyncService::deleteAccountEverywhere(QString accountId)
{
    _updateAuthHeader();
    HttpRequest request =
        HttpRequest::post(QStringLiteral("sync/delete-account/"), Json{{"account_id", jsonText(accountId)}});
    try {
        const HttpResponse response = co_await sendWithRetry(*this, std::move(request));
        if (response.status != 200)
            co_return false;
        _getUserBox().remove(accountId);
        co_return true;
    } catch (const std::exception &error) {
        qCInfo(lcSync) << "Delete everywhere failed:" << error.what();
    }
    co_return false;
}

void SyncService::deleteAccountLocalOnly(const QString &accountId)
{
    _getUserBox().remove(accountId);
}

QCoro::Task<bool> SyncService::deleteAllEverywhere()
{
    _updateAuthHeader();
    try {
        HttpRequest request = HttpRequest::postEmpty(QStringLiteral("sync/delete-all-accounts/"));
        const HttpResponse response = co_await sendWithRetry(*this, std::move(request));
        if (response.status != 200)
            co_return false;
        _getUserBox().clear();
        co_return true;
    } catch (const std::exception &error) {
        qCInfo(lcSync) << "Delete all everywhere failed:" << error.what();
    }
    co_return false;
}

void SyncService::deleteAllLocalOnly()
{
    _getUserBox().clear();
}

QCoro::Task<bool> SyncService::sendDeleteOtp(QString username)
{
    _updateAuthHeader();
    const std::optional<QString> token = accessToken();
    if (!token)
        co_return false;
    try {
        HttpRequest request = HttpRequest::post(QStringLiteral("send-delete-otp/"), Json{{"username", jsonText(username)}});
        request.withBearer(*token).withHeader("Content-Type", "application/json");
        const HttpResponse response = co_await _client->send(std::move(request));
        co_return JsonRead::isTrue(response.body.member("success"));
    } catch (const std::exception &error) {
        qCInfo(lcSync) << "Delete code not sent:" << error.what();
    }
    co_return false;
}

QCoro::Task<bool> SyncService::verifyDeleteOtp(QString username, QString code)
{
    _updateAuthHeader();
    const std::optional<QString> token = accessToken();
    if (!token)
        co_return false;
    try {
        HttpRequest request = HttpRequest::post(QStringLiteral("verify-delete-otp/"),
                                                Json{{"username", jsonText(username)}, {"code", jsonText(code)}});
        request.withBearer(*token).withHeader("Content-Type", "application/json");
        const HttpResponse response = co_await _client->send(std::move(request));
        co_return JsonRead::isTrue(response.body.member("success"));
    } catch (const std::exception &error) {
        qCInfo(lcSync) << "Delete code not verified:" << error.what();
    }
    co_return false;
}

// ---- Legacy migration ----

void SyncService::migrateLegacyLocalAccounts()
{
    const QString targetName = _getUserBoxName();
    TypedBox<OTPAccount> target = _getUserBox();
    const QString userId = _getCurrentUserId();

    QStringList candidates{QStringLiteral("otp_accounts"), QStringLiteral("otp_accounts_default")};
    for (const char *key : {"current_user", "local_vault_user", "user_id", "user_email"}) {
        const QString value = _deps.secureStorage.read(QString::fromLatin1(key)).value_or(QString());
        if (!value.isEmpty())
            candidates.append(QStringLiteral("otp_accounts_") + value);
    }
    // The store folds box names to lower case, so "otp_accounts_Bob" is Bob's box.
    QStringList seen;
    for (const QString &name : std::as_const(candidates)) {
        const QString folded = name.toLower();
        if (seen.contains(folded) || folded == targetName.toLower())
            continue;
        seen.append(folded);

        // A box that was never written has nothing to move; opening it would only
        // leave an empty file behind.
        if (!_deps.recordStore.isBoxOpen(name)
            && !QFileInfo::exists(QDir(_deps.recordStore.home()).filePath(folded + QStringLiteral(".box"))))
            continue;
        std::optional<TypedBox<OTPAccount>> source;
        try {
            source = _deps.recordStore.openTypedBox<OTPAccount>(name, VaultLocator::otpAccountTypeId);
        } catch (const StoreError &error) {
            qCInfo(lcSync) << "Legacy box skipped:" << error.what();
            continue;
        }

        int moved = 0;
        for (const BoxKey &key : source->raw().keys()) {
            const auto *text = std::get_if<QString>(&key);
            if (!text)
                continue;   // vault records always use text keys
            std::optional<OTPAccount> record;
            try {
                record = source->get(*text);
            } catch (const StoreError &error) {
                qCInfo(lcSync) << "Legacy record skipped:" << error.what();
                continue;
            }
            if (!record || target.raw().containsKey(BoxKey(record->id)))
                continue;
            const QString plain = _decodeLegacySecretForMigration(record->secret, userId);
            target.put(record->id, OTPAccount::withPlainSecret(record->id, record->service, plain, record->issuer,
                                                               record->createdAt, record->accountLabel, userId));
            ++moved;
        }
        if (moved > 0)
            qCInfo(lcSync) << "Moved" << moved << "accounts from an older local box";
    }
}

// ---- Vault box and user ----

QString SyncService::getCurrentUserBoxName()
{
    return _getUserBoxName();
}

TypedBox<OTPAccount> SyncService::getUserBox()
{
    return _getUserBox();
}

QString SyncService::_getCurrentUserId()
{
    // An empty stored name is taken as it is: the records were sealed with it.
    if (std::optional<QString> user = _deps.secureStorage.read(QStringLiteral("current_user")))
        return *user;
    if (std::optional<QString> user = _deps.secureStorage.read(QStringLiteral("local_vault_user")))
        return *user;
    return defaultUserId;
}

QString SyncService::_getUserBoxName()
{
    return _deps.vault.vaultBoxName();
}

TypedBox<OTPAccount> SyncService::_getUserBox()
{
    return _deps.vault.getUserBox();
}

// ---- Secrets and payload entries ----

QString SyncService::_decryptSecretForUpload(const QString &stored)
{
    if (isPlainBase32(withoutWhiteSpace(stored)))
        return stored;
    try {
        return EncryptionService::decryptSecret(stored, _getCurrentUserId());
    } catch (const std::exception &) {
        return stored;
    }
}

QString SyncService::_decodeLegacySecretForMigration(const QString &stored, const QString &userId)
{
    if (isPlainBase32(withoutWhiteSpace(stored)))
        return stored;
    for (const QString &id : {userId, defaultUserId}) {
        try {
            QString opened = EncryptionService::decryptSecret(stored, id);
            if (opensToBase32(opened))
                return opened;
        } catch (const std::exception &) {
            // Sealed with another id, or not sealed at all: try the next one.
        }
    }
    return stored;
}

Json SyncService::_toSyncEntry(const OTPAccount &account, const QString &plainSecret)
{
    return Json{{"id", jsonText(account.id)},
                {"service", jsonText(account.service)},
                {"secret", jsonText(plainSecret)},
                {"issuer", textJson(account.issuer)},
                {"account_label", textJson(account.accountLabel)},
                {"createdAt", jsonText(_formatSyncCreatedAt(account.createdAt))}};
}

QString SyncService::_formatSyncCreatedAt(const QDateTime &time)
{
    // QDateTime holds milliseconds only, so the microsecond digits never appear.
    const QDateTime local = (time.isValid() ? time : QDateTime::fromMSecsSinceEpoch(0)).toLocalTime();
    const QDate date = local.date();
    const QTime clock = local.time();
    const int year = date.year();
    const QString yearText = (year >= 0 && year <= 9999)
        ? QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0'))
        : (year < 0 ? QStringLiteral("-") : QStringLiteral("+")) + QStringLiteral("%1").arg(qAbs(year), 6, 10, QLatin1Char('0'));
    return QStringLiteral("%1-%2-%3T%4:%5:%6.%7")
        .arg(yearText)
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(clock.hour(), 2, 10, QLatin1Char('0'))
        .arg(clock.minute(), 2, 10, QLatin1Char('0'))
        .arg(clock.second(), 2, 10, QLatin1Char('0'))
        .arg(clock.msec(), 3, 10, QLatin1Char('0'));
}

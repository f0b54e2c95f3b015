// Devices, notifications and backup codes: the account-management operations of
// SyncService. Every answer field is read defensively: missing, null, of another
// type or huge never throws; the operation reports its failure text instead.
#include "sync/syncservice.h"

#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/privatefiles.h"
#include "services/securestorageservice.h"
#include "sync/synclog.h"

#include <QDir>
#include <QSaveFile>

#include <limits>
#include <stdexcept>

using Json = nlohmann::ordered_json;

namespace {

// Looked up in secure storage, and used here only to name the downloaded file.
const QString currentUserKey = QStringLiteral("current_user");

// How one operation words its failures.
struct Texts
{
    // Handed to _beginSignedInOperation(), so it is set before any request is made.
    QString notSignedIn;
    QString unexpected;   // answered, but not as required (empty: set none)
    QString fallback;     // request failure without a better text; any other failure
    bool serviceText = false;   // request failures use the service's text only, not the shaped message
};

// Awaited calls take named locals only: GCC 12 mishandles temporaries inside an
// awaited expression (and co_await in a return statement).

// The outcome of one authenticated request: the answer, or why there is none.
struct Attempt
{
    // At most one of the two fields is set. Both stay empty when something other than a
    // RequestFailure was thrown, and failureText() then uses the fallback.
    std::optional<HttpResponse> response;
    std::optional<RequestFailure> failure;   // set for a request failure only
};

// Turns what the request throws into a value, so the operations below need no handlers of their
// own for it. An answer here only means that nothing was thrown; each operation still checks
// status and body. The request is taken by value because it must outlive the suspension.
QCoro::Task<Attempt> attempt(SyncService &sync, HttpRequest request)
{
    Attempt result;
    try {
        HttpResponse response = co_await sync._requestWithRetry(std::move(request));
        result.response = std::move(response);
    } catch (const RequestFailure &failure) {
        qCInfo(lcSync) << "Request" << failure.what();
        // Copied, since the exception ends with this handler while the wording is chosen later.
        result.failure = failure;
    } catch (const std::exception &error) {
        qCWarning(lcSync) << "Request error:" << error.what();
    } catch (...) {
        qCWarning(lcSync) << "Request error of unknown kind";
    }
    co_return result;
}

// The message of an attempt that gave no answer.
QString failureText(const Attempt &attempt, const Texts &texts)
{
    if (!attempt.failure)
        return texts.fallback;
    // The service's words are used here without the 401 mapping of _friendlyRequestError(). A 401
    // with {"detail": "Wrong password."} shows "Wrong password." when serviceText is set, and
    // "Invalid username or password." when it isn't. A timeout has no service text and gives the
    // fallback.
    if (texts.serviceText) {
        const std::optional<QString> server = SyncService::_serverErrorOf(*attempt.failure);
        return server && !server->isEmpty() ? *server : texts.fallback;
    }
    return SyncService::_friendlyRequestError(*attempt.failure, texts.fallback);
}

// A count field: a JSON integer or its text form ("3"); anything else, or a value
// outside int, counts 0.
int countOf(const Json &object, const char *key)
{
    const std::optional<qint64> value = JsonRead::integer(JsonRead::member(object, key));
    // The range is checked before the cast, which would otherwise change the number: 3000000000
    // doesn't fit a 32-bit int and counts 0.
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(*value);
}

// A text field: only a JSON string counts; any other type is treated as absent.
QString textOr(const Json &object, const char *key, const QString &fallback)
{
    return JsonRead::text(JsonRead::member(object, key)).value_or(fallback);
}

// An id: the text form of a scalar value; null, absent, lists and objects give "".
QString idOf(const Json &object, const char *key)
{
    const Json *value = JsonRead::member(object, key);
    // Lists and objects are sorted out first, so no JSON fragment can end up as an id. A number
    // such as 7 becomes "7", the form pathSegment() expects later.
    if (!value || value->is_structured())
        return {};
    return JsonRead::textForm(value).value_or(QString());
}

// An ISO 8601 time ("2025-03-07T14:05:09.123456Z"), in local time; `now` when
// missing, of another type or not parsable.
QDateTime timeOr(const Json &object, const char *key, const QDateTime &now)
{
    const std::optional<QString> text = JsonRead::text(JsonRead::member(object, key));
    if (!text)
        return now;
    // A text ending in Z is read as UTC and then converted: "14:05:09Z" becomes 15:05:09 on a
    // device one hour ahead. Without a zone, Qt takes the time as local already.
    const QDateTime parsed = QDateTime::fromString(text->trimmed(), Qt::ISODateWithMs);
    return parsed.isValid() ? parsed.toLocalTime() : now;
}

// An id from the service placed into a path: one plain segment, or nothing.
std::optional<QString> pathSegment(const QString &id)
{
    // These characters would change which address is called: a slash adds a segment, "?" starts
    // the query, "#" the fragment, and "." or ".." can be resolved away as relative steps. "7"
    // passes, "7/revoke" doesn't.
    if (id.isEmpty() || id == u"." || id == u".." || id.contains(u'/') || id.contains(u'\\') || id.contains(u'?')
        || id.contains(u'#'))
        return std::nullopt;
    for (const QChar c : id) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return std::nullopt;
    }
    return id;
}

} // namespace

// ---- Records ----

DeviceSessionInfo DeviceSessionInfo::fromJson(const nlohmann::ordered_json &object, const QDateTime &now)
{
    // Nothing here rejects a record: an object without any known field still gives an entry, with
    // an empty id, the label "Unknown device" and both times equal to now. An empty id is refused
    // later by pathSegment() when the entry is acted on.
    DeviceSessionInfo info;
    info.id = idOf(object, "id");
    info.deviceId = textOr(object, "device_id", QString());
    info.deviceLabel = textOr(object, "device_label", QStringLiteral("Unknown device"));
    info.isPrimary = JsonRead::isTrue(JsonRead::member(object, "is_primary"));
    info.isCurrent = JsonRead::isTrue(JsonRead::member(object, "is_current"));
    info.createdAt = timeOr(object, "created_at", now);
    info.lastSeenAt = timeOr(object, "last_seen_at", now);
    return info;
}

AppNotificationItem AppNotificationItem::fromJson(const nlohmann::ordered_json &object, const QDateTime &now)
{
    // Serves both the list and the detail request, so fields that one of them leaves out simply
    // stay empty. Only the title has visible replacement text.
    AppNotificationItem item;
    item.id = idOf(object, "id");
    item.notificationType = textOr(object, "notification_type", QString());
    item.title = textOr(object, "title", QStringLiteral("Notification"));
    item.message = textOr(object, "message", QString());
    item.details = textOr(object, "details", QString());
    item.preview = textOr(object, "preview", QString());
    item.isRead = JsonRead::isTrue(JsonRead::member(object, "is_read"));
    item.createdAt = timeOr(object, "created_at", now);
    return item;
}

// ---- Device sessions ----

// GET device-sessions/?device_id=1718000000000&device_label=Linux%20-%20desk
// -> [{"id": 7, "device_label": "Linux - desk", "is_current": true, ...}, ...]
QCoro::Task<QList<DeviceSessionInfo>> SyncService::getActiveDeviceSessions()
{
    // The empty list returned on failure looks the same as having no sessions, so the caller must
    // check lastError to tell them apart. _beginSignedInOperation() clears it first, which makes
    // that check reliable.
    const Texts texts{QStringLiteral("You need to be signed in to view active devices."),
                      QStringLiteral("Could not load active devices."), QStringLiteral("Could not load active devices.")};
    if (!_beginSignedInOperation(texts.notSignedIn))
        co_return {};
    HttpRequest request = HttpRequest::get(QStringLiteral("device-sessions/"));
    // The entries are evaluated from left to right, so the id exists before the label that may
    // fall back to it is built.
    request.query = {{QStringLiteral("device_id"), getOrCreateDeviceId()},
                     {QStringLiteral("device_label"), getCurrentDeviceLabel()}};
    const Attempt result = co_await attempt(*this, std::move(request));
    // No answer and an unusable answer are worded apart: here the text depends on what failed,
    // below it is the fixed unexpected text.
    if (!result.response) {
        setLastError(failureText(result, texts));
        co_return {};
    }
    const HttpBody &body = result.response->body;
    // A 200 with an object instead of a list is refused too, because the loop below would walk
    // over its field values as if they were sessions.
    if (result.response->status != 200 || body.kind != HttpBody::Kind::Json || !body.json.is_array()) {
        setLastError(texts.unexpected);
        co_return {};
    }
    // Taken once, so records without a usable time all get the same one and don't differ by the
    // moment they were parsed.
    const QDateTime now = _deps.clock.now();
    QList<DeviceSessionInfo> sessions;
    for (const Json &element : body.json) {
        // Other elements are skipped and the rest kept: [7, {"id": 8}] gives one session.
        if (element.is_object())
            sessions.append(DeviceSessionInfo::fromJson(element, now));
    }
    co_return sessions;
}

// POST device-sessions/revoke-others/ -> {"revoked_count": 2}
QCoro::Task<std::optional<int>> SyncService::revokeOtherDeviceSessions()
{
    // A number means that the service accepted the request, nullopt that it failed with lastError
    // set. Zero is therefore a success, whether no other device was signed in or the count was
    // unreadable.
    const Texts texts{QStringLiteral("You need to be signed in to manage devices."),
                      QStringLiteral("Could not sign out the other devices."),
                      QStringLiteral("Could not sign out the other devices."), /*serviceText=*/true};
    if (!_beginSignedInOperation(texts.notSignedIn))
        co_return std::nullopt;
    HttpRequest request = HttpRequest::postEmpty(QStringLiteral("device-sessions/revoke-others/"));
    const Attempt result = co_await attempt(*this, std::move(request));
    if (!result.response) {
        setLastError(failureText(result, texts));
        co_return std::nullopt;
    }
    if (result.response->status != 200 || !result.response->body.isJsonObject()) {
        setLastError(texts.unexpected);
        co_return std::nullopt;
    }
    // The sessions are already revoked by now, so a missing or odd count gives 0 rather than a
    // failure.
    co_return countOf(result.response->body.json, "revoked_count");
}

// POST device-sessions/<id>/revoke/
QCoro::Task<bool> SyncService::revokeDeviceSession(QString sessionId)
{
    // The unexpected text stays empty on purpose of the last line: an answer with a status other
    // than 200 gives false without setting an error.
    const Texts texts{QStringLiteral("You need to be signed in to manage devices."), QString(),
                      QStringLiteral("Could not sign out this device."), /*serviceText=*/true};
    if (!_beginSignedInOperation(texts.notSignedIn))
        co_return false;
    // Checked before the path is built, so an unusable id fails on this device and no request goes
    // out.
    const std::optional<QString> segment = pathSegment(sessionId);
    if (!segment) {
        setLastError(texts.fallback);
        co_return false;
    }
    // The checked id fills the single placeholder: "7" gives "device-sessions/7/revoke/".
    HttpRequest request = HttpRequest::postEmpty(QStringLiteral("device-sessions/%1/revoke/").arg(*segment));
    const Attempt result = co_await attempt(*this, std::move(request));
    if (!result.response) {
        setLastError(failureText(result, texts));
        co_return false;
    }
    co_return result.response->status == 200;
}

// POST device-sessions/<id>/set-primary/ {"password": "..."}
QCoro::Task<bool> SyncService::setPrimaryDeviceSession(QString sessionId, QString password)
{
    // The service's own text is preferred here, so a refusal about the password reaches the user
    // in its words and not as the general sign-in message.
    const Texts texts{QStringLiteral("You need to be signed in to manage devices."), QString(),
                      QStringLiteral("Could not set the primary device."), /*serviceText=*/true};
    if (!_beginSignedInOperation(texts.notSignedIn))
        co_return false;
    const std::optional<QString> segment = pathSegment(sessionId);
    if (!segment) {
        setLastError(texts.fallback);
        co_return false;
    }
    // The password travels in the request body, not in the path or the query. Both parameters are
    // taken by value, since a coroutine can outlive the caller's strings.
    Json body = Json::object();
    body["password"] = password.toStdString();
    HttpRequest request = HttpRequest::post(QStringLiteral("device-sessions/%1/set-primary/").arg(*segment), std::move(body));
    const Attempt result = co_await attempt(*this, std::move(request));
    if (!result.response) {
        setLastError(failureText(result, texts));
        co_return false;
    }
    co_return result.response->status == 200;
}

// ---- Notifications ----

// GET notifications/ -> [{"id": 12, "notification_type": "account_added", ...}, ...]
QCoro::Task<QList<AppNotificationItem>> SyncService::getNotifications()
{
    // Works like getActiveDeviceSessions(): an empty list may mean no notifications or a failure,
    // and lastError tells which.
    const Texts texts{QStringLiteral("You need to be signed in to view notifications."),
                      QStringLiteral("Could not load notifications."), QStringLiteral("Could not load notifications.")};
    if (!_beginSignedInOperation(texts.notSignedIn))
        co_return {};
    HttpRequest request = HttpRequest::get(QStringLiteral("notifications/"));
    const Attempt result = co_await attempt(*this, std::move(request));
    if (!result.response) {
        setLastError(failureText(result, texts));
        co_return {};
    }
    const HttpBody &body = result.response->body;
    // The kind is tested before the JSON is looked at, so a text or empty body counts as an
    // unexpected answer.
    if (result.response->status != 200 || body.kind != HttpBody::Kind::Json || !body.json.is_array()) {
        setLastError(texts.unexpected);
        co_return {};
    }
    const QDateTime now = _deps.clock.now();
    QList<AppNotificationItem> items;
    for (const Json &element : body.json) {
        // One malformed element doesn't cost the user the rest of the list.
        if (element.is_object())
            items.append(AppNotificationItem::fromJson(element, now));
    }
    co_return items;
}

// GET notifications/<id>/ -> {"id": 12, "title": "...", "details": "...", ...}
QCoro::Task<std::optional<AppNotificationItem>> SyncService::getNotificationDetail(QString notificationId)
{
    // Unlike the list operations, this one returns nullopt on failure, so the result alone shows
    // whether it worked.
    const Texts texts{QStringLiteral("You need to be signed in to view notifications."),
                      QStringLiteral("Could not load this notification."),
                      QStringLiteral("Could not load this notification.")};
    if (!_beginSignedInOperation(texts.notSignedIn))
        co_return std::nullopt;
    // The id normally comes from a list loaded earlier, where idOf() may have left it empty; such
    // an entry ends here with the fallback text.
    const std::optional<QString> segment = pathSegment(notificationId);
    if (!segment) {
        setLastError(texts.fallback);
        co_return std::nullopt;
    }
    HttpRequest request = HttpRequest::get(QStringLiteral("notifications/%1/").arg(*segment));
    const Attempt result = co_await attempt(*this, std::move(request));
    if (!result.response) {
        setLastError(failureText(result, texts));
        co_return std::nullopt;
    }
    if (result.response->status != 200 || !result.response->body.isJsonObject()) {
        setLastError(texts.unexpected);
        co_return std::nullopt;
    }
    // An object lacking the expected fields still gives an item, filled with the defaults of
    // fromJson().
    co_return AppNotificationItem::fromJson(result.response->body.json, _deps.clock.now());
}

// POST notifications/mark-all-read/ -> {"marked_count": 4}
QCoro::Task<std::optional<int>> SyncService::markAllNotificationsRead()
{
    // No serviceText here, so failures go through _friendlyRequestError() and a timeout or DNS
    // problem gets its own advice.
    const Texts texts{QStringLiteral("You need to be signed in to manage notifications."),
                      QStringLiteral("Could not mark all notifications as read."),
                      QStringLiteral("Could not mark all notifications as read.")};
    if (!_beginSignedInOperation(texts.notSignedIn))
        co_return std::nullopt;
    HttpRequest request = HttpRequest::postEmpty(QStringLiteral("notifications/mark-all-read/"));
    const Attempt result = co_await attempt(*this, std::move(request));
    if (!result.response) {
        setLastError(failureText(result, texts));
        co_return std::nullopt;
    }
    if (result.response->status != 200 || !result.response->body.isJsonObject()) {
        setLastError(texts.unexpected);
        co_return std::nullopt;
    }
    // Zero means that nothing was left to mark or that the count was unreadable; failures have
    // already returned nullopt.
    co_return countOf(result.response->body.json, "marked_count");
}

// POST notifications/clear/ {"notification_type": "login", "keep_unread": true, "older_than_days": 30}
// -> {"deleted_count": 3}
QCoro::Task<std::optional<int>> SyncService::clearNotifications(bool keepUnread, QString notificationType,
                                                                std::optional<int> olderThanDays)
{
    const Texts texts{QStringLiteral("You need to be signed in to manage notifications."),
                      QStringLiteral("Could not clear notifications."), QStringLiteral("Could not clear notifications.")};
    if (!_beginSignedInOperation(texts.notSignedIn))
        co_return std::nullopt;
    // A list of pairs that each start with a string becomes a JSON object in this library, not an
    // array of arrays. The type is sent even when it is empty.
    Json body{{"notification_type", notificationType.toStdString()}, {"keep_unread", keepUnread}};
    // Without a value the field is left out altogether instead of sent as null or 0. A given
    // number goes out unchanged, with no range check here.
    if (olderThanDays)
        body["older_than_days"] = *olderThanDays;
    HttpRequest request = HttpRequest::post(QStringLiteral("notifications/clear/"), std::move(body));
    const Attempt result = co_await attempt(*this, std::move(request));
    if (!result.response) {
        setLastError(failureText(result, texts));
        co_return std::nullopt;
    }
    if (result.response->status != 200 || !result.response->body.isJsonObject()) {
        setLastError(texts.unexpected);
        co_return std::nullopt;
    }
    // The caller gets the service's count of deleted entries and must update any list it shows
    // itself, as nothing local is changed here.
    co_return countOf(result.response->body.json, "deleted_count");
}

// ---- Event log (the local change already happened; these never set lastError) ----

// POST notifications/log-event/ {"event_type": "account_added", "service_name": "GitHub", "account_label": null}
QCoro::Task<bool> SyncService::logAccountAddedNotification(std::optional<QString> accountLabel, QString serviceName)
{
    // Does the header update and token check by hand instead of through _beginSignedInOperation(),
    // which would clear or set lastError and so disturb the message of the operation being logged.
    _updateAuthHeader();
    if (!accessToken())
        co_return false;
    const Json body{{"event_type", "account_added"},
                    {"service_name", serviceName.toStdString()},
                    {"account_label", accountLabel ? Json(accountLabel->toStdString()) : Json(nullptr)}};
    HttpRequest request = HttpRequest::post(QStringLiteral("notifications/log-event/"), body);
    const Attempt result = co_await attempt(*this, std::move(request));
    // Both a plain success and "created" count as logged. Failures give false and a log line from
    // attempt(), with no text for the user.
    co_return result.response && (result.response->status == 200 || result.response->status == 201);
}

// POST notifications/log-event/ {"event_type": "app_pin_changed", "device_label": "Linux - desk"}
QCoro::Task<bool> SyncService::logAppPinChangedNotification(QString deviceLabel)
{
    // Same silent start as in logAccountAddedNotification(): when signed out there is nowhere to
    // log to, so it returns false without a message.
    _updateAuthHeader();
    if (!accessToken())
        co_return false;
    // The label comes from the caller and goes into the body as it is, apart from the label header
    // that _updateAuthHeader() sets.
    const Json body{{"event_type", "app_pin_changed"}, {"device_label", deviceLabel.toStdString()}};
    HttpRequest request = HttpRequest::post(QStringLiteral("notifications/log-event/"), body);
    const Attempt result = co_await attempt(*this, std::move(request));
    co_return result.response && (result.response->status == 200 || result.response->status == 201);
}

// ---- Backup codes ----

// GET backup-codes/status/ -> {"has_codes": true, "remaining_codes": 8, "total_codes": 10, "last_used_at": null}
QCoro::Task<std::optional<nlohmann::ordered_json>> SyncService::getBackupCodeStatus()
{
    // The status isn't turned into a record: the caller gets the JSON object and has to read its
    // fields as defensively as the rest of this code does.
    const Texts texts{QStringLiteral("You need to be signed in to view recovery code status."),
                      QStringLiteral("Could not load recovery code status."),
                      QStringLiteral("Could not load recovery code status.")};
    if (!_beginSignedInOperation(texts.notSignedIn))
        co_return std::nullopt;
    HttpRequest request = HttpRequest::get(QStringLiteral("backup-codes/status/"));
    const Attempt result = co_await attempt(*this, std::move(request));
    if (!result.response) {
        setLastError(failureText(result, texts));
        co_return std::nullopt;
    }
    // Only the outer shape is checked here, so a missing remaining_codes, for example, isn't
    // noticed until the caller reads it.
    if (result.response->status != 200 || !result.response->body.isJsonObject()) {
        setLastError(texts.unexpected);
        co_return std::nullopt;
    }
    co_return result.response->body.json;
}

// GET backup-codes/download/ -> raw PDF bytes, saved as
// <Downloads>/corvantix_backup_codes_<user>_<local time>.pdf
QCoro::Task<std::optional<QString>> SyncService::downloadBackupCodesPdf()
{
    // Three outcomes have their own wording: the request failed, the answer wasn't a usable file,
    // or the file couldn't be saved. The path is returned only after the file is complete.
    const Texts texts{QStringLiteral("You need to be signed in to download backup codes."),
                      QStringLiteral("Backup code PDF download failed."),
                      QStringLiteral("Unable to download backup codes right now.")};
    const QString saveFailed = QStringLiteral("Unable to save backup codes on this device.");
    if (!_beginSignedInOperation(texts.notSignedIn))
        co_return std::nullopt;
    HttpRequest request = HttpRequest::get(QStringLiteral("backup-codes/download/"));
    // Asks for the body as raw bytes, since a PDF isn't text and decoding it would damage it. An
    // error answer held as bytes can still give a message, because _extractServerError() tries to
    // decode it.
    request.wantBytes = true;
    const Attempt result = co_await attempt(*this, std::move(request));
    if (!result.response) {
        // Chosen here and not by failureText(), because an error that isn't a request failure is
        // worded as a saving problem in this operation.
        setLastError(result.failure ? _friendlyRequestError(*result.failure, texts.fallback) : saveFailed);
        co_return std::nullopt;
    }
    const HttpBody &body = result.response->body;
    // An empty body is refused as well; otherwise the user would be told of a saved file with no
    // codes in it.
    if (result.response->status != 200 || body.kind != HttpBody::Kind::Bytes || body.bytes.isEmpty()) {
        setLastError(texts.unexpected);
        co_return std::nullopt;
    }
    // _saveBackupCodesPdf() reports its problems by throwing. They are caught here, so the detail
    // goes to the log and the user sees only the general text set below.
    try {
        // Without a stored name the file is named after "user"; the download itself doesn't depend
        // on it.
        const std::optional<QString> user = _deps.secureStorage.read(currentUserKey);
        co_return _saveBackupCodesPdf(body.bytes, _backupCodesFileName(user.value_or(QStringLiteral("user"))));
    } catch (const std::exception &error) {
        qCWarning(lcSync) << "Could not save the backup codes:" << error.what();
    }
    setLastError(saveFailed);
    co_return std::nullopt;
}

QString SyncService::_backupCodesFileName(const QString &userName)
{
    QString safe = userName;
    // Works on UTF-16 units and replaces each one outside the list, so the length stays the same:
    // "a.b@c" becomes "a_b_c", and a character made of two units gives two underscores. Slashes
    // are replaced too, so the name can't lead into another folder.
    for (QChar &c : safe) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')
            || u == u'_' || u == u'-';
        if (!allowed)
            c = u'_';
    }
    // Local ISO 8601 cut before the fraction, ":" made "-" (not allowed in Windows file names).
    const QString stamp = _deps.clock.now().toString(QStringLiteral("yyyy-MM-dd'T'HH-mm-ss"));
    // For that user the name ends in "a_b_c_2025-03-07T15-05-09.pdf". The time has whole seconds,
    // so two downloads within one second get the same name and the later one replaces the earlier.
    return QStringLiteral("corvantix_backup_codes_") + safe + u'_' + stamp + QStringLiteral(".pdf");
}

QString SyncService::_resolveBackupCodesDirectory()
{
    // Documents is used only when no downloads folder is known. The result can still be empty,
    // which the caller checks.
    const QString downloads = _deps.folders.downloads();
    return downloads.isEmpty() ? _deps.folders.documents() : downloads;
}

QString SyncService::_saveBackupCodesPdf(const QByteArray &bytes, const QString &fileName)
{
    const QString folder = _resolveBackupCodesDirectory();
    // An empty folder is caught first, as the file name alone would resolve against the current
    // working directory. mkpath() also succeeds when the folder already exists.
    if (folder.isEmpty() || !QDir().mkpath(folder))
        throw std::runtime_error("the backup codes folder cannot be created");
    const QString path = QDir(folder).filePath(fileName);
    // Written beside and renamed over: a file of that name is replaced whole, never
    // half; 0600 before the first byte, since the codes let anyone into the account.
    QSaveFile file(path);
    // The order matters and the chain stops at the first failure: open, restrict access, write,
    // then commit. A short write counts as a failure. Until commit() succeeds a file already at
    // that path stays untouched, and QSaveFile drops its temporary file when it goes out of scope.
    if (!file.open(QIODevice::WriteOnly) || !PrivateFiles::makePrivate(file) || file.write(bytes) != bytes.size()
        || !file.commit())
        throw std::runtime_error("the backup codes file cannot be written: " + file.errorString().toStdString());
    // Returned for display, so on Windows the separators are backslashes.
    return QDir::toNativeSeparators(path);
}

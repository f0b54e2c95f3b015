// The connection to the account service: device identity, session headers, the
// authenticated request with one shared refresh, and the wording of failures.
#include "sync/syncservice.h"

#include "platform/clock.h"
#include "platform/hostinfo.h"
#include "services/encryptionservice.h"
#include "services/securestorageservice.h"
#include "storage/preferencestore.h"
#include "sync/accountapi.h"
#include "sync/synclog.h"

#include <QSysInfo>
#include <QCoroSignal>

namespace {

// Both tokens sit in secure storage under these names. Changing one would leave values already
// stored unread, and the user would appear signed out or unable to refresh.
const QString accessTokenKey = QStringLiteral("access_token");
const QString refreshTokenKey = QStringLiteral("refresh_token");
// Kept in the preferences, not in secure storage; the same value feeds the fallback label in
// _composeDeviceLabel().
const QString deviceIdKey = QStringLiteral("device_id");

const QString timeoutMessage =
    QStringLiteral("Connection timed out. Check your internet connection, firewall, or proxy on this device.");
const QString dnsMessage = QStringLiteral("Could not reach the server. This device may have a DNS or internet issue.");
const QString tlsMessage = QStringLiteral(
    "Secure connection failed. Check this device date/time, antivirus HTTPS filtering, or certificate trust.");
const QString unreachableMessage =
    QStringLiteral("Could not reach the server. Check your internet connection, firewall, or proxy on this device.");
const QString invalidCredentials = QStringLiteral("Invalid username or password.");

bool hasHandshakeMarker(const QString &text)
{
    // The exception name must match in exact case, while the second test uses a lower-cased copy
    // so that "CERTIFICATE_VERIFY_FAILED" counts as well.
    return text.contains(QLatin1String("HandshakeException")) || text.toLower().contains(QLatin1String("certificate"));
}

bool hasHostLookupMarker(const QString &text)
{
    return text.contains(QLatin1String("Failed host lookup"));
}

// A header value cannot carry line breaks or other control characters.
QByteArray headerValue(const QString &text)
{
    // Each control character becomes one space, so the length stays the same and neighbouring
    // words don't merge: a CR LF pair between two words turns into two spaces.
    QString clean;
    clean.reserve(text.size());
    for (const QChar c : text)
        clean += (c.unicode() < 0x20 || c.unicode() == 0x7f) ? QChar(u' ') : c;
    return clean.toUtf8();
}

bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

// The text rule: a trimmed, non-empty text that is not an HTML page.
std::optional<QString> textError(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Only the comparison uses the lower-cased copy; the text handed back keeps its own case. A
    // whole HTML page would be unreadable as a message, so it counts as no text and the caller
    // falls back to its own wording.
    const QString lower = trimmed.toLower();
    if (lower.startsWith(QLatin1String("<!doctype html")) || lower.startsWith(QLatin1String("<html"))
        || lower.contains(QLatin1String("<title>page not found")))
        return std::nullopt;
    return trimmed;
}

} // namespace

// The refresh now running and, once it ended, its outcome.
struct SyncService::PendingRefresh final : QObject
{
    Q_OBJECT

public:
    bool done = false;
    // Has a meaning only once done is true; until then false says nothing about the outcome.
    bool result = false;

Q_SIGNALS:
    // Emitted once per refresh, after both fields are set, so a waiter can read result as soon as
    // it resumes.
    void finished(bool result);
};

// The base URL is moved into the client, so later code asks _client for it. An insecure base
// doesn't stop construction: the reason is only logged here, and a request failing with
// Kind::InsecureBase brings its own text for the user.
SyncService::SyncService(const SyncDependencies &deps, QUrl baseUrl, std::chrono::milliseconds timeout,
                         QObject *parent)
    : QObject(parent), _deps(deps), _client(std::make_unique<AccountHttpClient>(std::move(baseUrl), timeout))
{
    _client->setDefaultHeader("Content-Type", "application/json");
    const QString insecure = AccountApi::insecureBaseReason(_client->baseUrl());
    if (!insecure.isEmpty())
        qCWarning(lcSync) << "Refusing to talk to the account service:" << insecure;
}

SyncService::~SyncService()
{
    // While every member is still alive: the flows waiting on a request resume,
    // see the cancellation and end.
    _client->abortAll();
}

// Common start of the operations that report through lastError. The old error is cleared before
// the token check, so whatever text is set afterwards belongs to this operation. On false the
// error is already set and the caller returns without sending anything.
bool SyncService::_beginSignedInOperation(const QString &notSignedInText)
{
    _updateAuthHeader();
    clearLastError();
    if (accessToken())
        return true;
    setLastError(notSignedInText);
    return false;
}

void SyncService::setRequestTimeout(std::chrono::milliseconds timeout)
{
    // Refresh clients follow this too, since makeBareClient() reads the timeout back from _client
    // each time.
    _client->setTimeout(timeout);
}

void SyncService::addCaCertificatesPem(const QByteArray &pem)
{
    // The PEM text is kept besides being handed to the client, because each refresh builds a new
    // client that needs the same extra certificates.
    _extraCaPem += pem;
    _client->addCaCertificatesPem(pem);
}

// ---- Device identity ----

QString SyncService::getOrCreateDeviceId()
{
    // An empty stored id counts as missing. A new one is the current time in milliseconds, such as
    // "1718000123456"; if it can't be stored, the caller still gets it, but the next call finds
    // nothing to reuse.
    const std::optional<QString> stored = _deps.preferences.getString(deviceIdKey);
    if (stored && !stored->isEmpty())
        return *stored;
    const QString created = QString::number(_deps.clock.nowMs());
    if (!_deps.preferences.setString(deviceIdKey, created))
        qCWarning(lcSync) << "Could not store the device id";
    return created;
}

QString SyncService::getCurrentDeviceLabel()
{
    return _buildDeviceLabel();
}

QString SyncService::platformName()
{
#if defined(Q_OS_WIN)
    QString name = QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    QString name = QStringLiteral("macos");
#else
    QString name = QSysInfo::kernelType();
#endif
    // The first character is accessed below, which an empty string doesn't have. Otherwise "linux"
    // becomes "Linux".
    if (name.isEmpty())
        return QStringLiteral("Unknown");
    name[0] = name.at(0).toUpper();
    return name;
}

// Prefers the host name and falls back to the end of the device id. With platform "Linux", host
// "desk" gives "Linux - desk"; host "localhost" and id "1718000123456" give "Linux - 00123456".
// The end is taken because the leading digits of a millisecond time hardly change from one device
// to the next. Without a usable host or an id, the platform stands alone.
QString SyncService::_composeDeviceLabel(const QString &platform, const std::optional<QString> &hostName,
                                         const std::optional<QString> &deviceId)
{
    const QString host = hostName ? hostName->trimmed() : QString();
    const QString lower = host.toLower();
    const bool usableHost = !host.isEmpty() && lower != u"localhost" && lower != u"localhost.localdomain"
        && lower != u"android";
    if (usableHost)
        return platform + QStringLiteral(" - ") + host;
    if (!deviceId || deviceId->isEmpty())
        return platform;
    return platform + QStringLiteral(" - ") + (deviceId->size() <= 8 ? *deviceId : deviceId->right(8));
}

QString SyncService::_buildDeviceLabel()
{
    // Reads the id without creating one, so code that wants the id as a fallback must call
    // getOrCreateDeviceId() first.
    const std::optional<QString> deviceId = _deps.preferences.getString(deviceIdKey);
    return _composeDeviceLabel(platformName(), _deps.host.hostName(), deviceId);
}

// ---- Session headers ----

std::optional<QString> SyncService::accessToken()
{
    // Read from storage on each call rather than cached, so a token written by a refresh is seen
    // by the very next request. An empty entry means signed out.
    std::optional<QString> token = _deps.secureStorage.read(accessTokenKey);
    if (token && token->isEmpty())
        return std::nullopt;
    return token;
}

void SyncService::_updateAuthHeader()
{
    const std::optional<QString> token = accessToken();
    // The id is created before the label is built; the other way round, the first run on a device
    // without a usable host name would send a label lacking the id part.
    const QString deviceId = getOrCreateDeviceId();
    const QString label = _buildDeviceLabel();
    if (token)
        _client->setDefaultHeader("Authorization", "Bearer " + headerValue(*token));
    else
        _client->removeDefaultHeader("Authorization");
    _client->setDefaultHeader("X-Device-ID", headerValue(deviceId));
    _client->setDefaultHeader("X-Device-Label", headerValue(label));
}

// ---- Authenticated request with one retry ----

QCoro::Task<HttpResponse> SyncService::runAuthedRequest(const AuthedRequest &request)
{
    // Header and token are read anew here, which is how the second call from _requestWithRetry()
    // picks up the refreshed token. The request is taken by reference, so the caller must keep it
    // alive until the task ends; _requestWithRetry() does so by owning it in its own frame.
    _updateAuthHeader();
    const std::optional<QString> token = accessToken();
    if (!token)
        throw SyncStateError("Missing access token for authenticated request.");
    HttpResponse response = co_await request(*token);
    co_return response;
}

// Sends once, and on a 401 refreshes the token and sends once more. If the refresh fails, the
// caller gets the first 401 rather than the refresh error, after the local session has been ended
// where that applies.
QCoro::Task<HttpResponse> SyncService::_requestWithRetry(AuthedRequest request, bool clearSessionOnRefreshFailure)
{
    // No co_await inside a return statement or catch handler, and no temporaries in
    // awaited expressions: GCC 12 mishandles those in coroutines.
    std::optional<HttpResponse> answer;
    // A copy, because the caught exception is gone after the handler, while the failure is still
    // needed after the awaits below.
    std::optional<RequestFailure> first;
    try {
        answer = co_await runAuthedRequest(request);
    } catch (const RequestFailure &failure) {
        // A new token helps only against a 401; other failures go to the caller at once and leave
        // the session alone.
        if (failure.status() != 401)
            throw;
        first = failure;
    }
    if (answer)
        co_return std::move(*answer);

    const bool refreshed = co_await _refreshToken();
    if (refreshed) {
        HttpResponse retried = co_await runAuthedRequest(request);   // a second 401 goes to the caller
        co_return retried;
    }

    // A refresh can also fail because the network is down. Unless the caller asked for it, the
    // session therefore ends only when the first answer says that it was revoked.
    if (clearSessionOnRefreshFailure || _isSessionRevokedError(*first)) {
        qCInfo(lcSync) << "Token refresh failed; ending the local session";
        co_await logout(false);
    }
    throw *first;
}

QCoro::Task<HttpResponse> SyncService::_requestWithRetry(HttpRequest request, bool clearSessionOnRefreshFailure)
{
    AccountHttpClient *client = _client.get();
    // This may run twice, so the captured request must stay intact: each call copies it and puts
    // the token of that attempt on the copy.
    AuthedRequest send = [client, request](QString token) {
        HttpRequest withToken = request;
        withToken.withBearer(token);
        return client->send(std::move(withToken));
    };
    HttpResponse response = co_await _requestWithRetry(std::move(send), clearSessionOnRefreshFailure);
    co_return response;
}

// Requests that hit a 401 at the same time share one refresh: the first call does the work, later
// ones wait for its outcome.
QCoro::Task<bool> SyncService::_refreshToken()
{
    // The local shared pointer keeps the object alive while waiting, even after the member has
    // been reset. The done flag is checked first because a signal already emitted would never wake
    // a new waiter.
    if (const std::shared_ptr<PendingRefresh> running = _refreshInFlight) {
        if (!running->done)
            co_await qCoro(running.get(), &PendingRefresh::finished);
        co_return running->result;
    }

    const auto pending = std::make_shared<PendingRefresh>();
    // Published before the await, so that calls arriving while this one is suspended find it and
    // join.
    _refreshInFlight = pending;
    const bool result = co_await _performTokenRefresh();
    // The outcome is stored and the slot freed before the signal goes out: resumed waiters read
    // the result, and a refresh one of them needs later must start afresh instead of joining this
    // finished one.
    pending->done = true;
    pending->result = result;
    if (_refreshInFlight == pending)
        _refreshInFlight.reset();
    Q_EMIT pending->finished(result);
    co_return result;
}

// Builds a client without an Authorization header, so the expired access token isn't sent along
// with the refresh request. Base URL, timeout, extra certificates and device headers match the
// main client.
std::unique_ptr<AccountHttpClient> SyncService::makeBareClient()
{
    auto client = std::make_unique<AccountHttpClient>(_client->baseUrl(), _client->timeout());
    if (!_extraCaPem.isEmpty())
        client->addCaCertificatesPem(_extraCaPem);
    client->setDefaultHeader("Content-Type", "application/json");
    client->setDefaultHeader("X-Device-ID", headerValue(getOrCreateDeviceId()));
    client->setDefaultHeader("X-Device-Label", headerValue(_buildDeviceLabel()));
    return client;
}

QCoro::Task<bool> SyncService::_performTokenRefresh()
{
    const std::optional<QString> refresh = _deps.secureStorage.read(refreshTokenKey);
    if (!refresh || refresh->isEmpty())
        co_return false;

    // Kept alive by this frame until the answer is in.
    const std::unique_ptr<AccountHttpClient> client = makeBareClient();
    std::optional<QString> access;
    try {
        nlohmann::ordered_json body = nlohmann::ordered_json::object();
        body["refresh"] = refresh->toStdString();
        HttpRequest request = HttpRequest::post(QStringLiteral("token/refresh/"), std::move(body));
        const HttpResponse response = co_await client->send(std::move(request));
        // Any status but 200, or an "access" field that isn't text, leaves this empty and ends
        // below as a failed refresh.
        if (response.status == 200)
            access = JsonRead::text(response.body.member("access"));
    } catch (const RequestFailure &failure) {
        qCInfo(lcSync) << "Token refresh failed:" << failure.what();
        co_return false;
    } catch (const std::exception &error) {
        qCWarning(lcSync) << "Token refresh error:" << error.what();
        co_return false;
    }
    if (!access)
        co_return false;
    // The retry reads its token from storage, so a token that can't be stored is of no use and
    // counts as a failure.
    if (!_deps.secureStorage.write(accessTokenKey, *access)) {
        qCWarning(lcSync) << "Could not store the refreshed access token";
        co_return false;
    }
    _updateAuthHeader();
    co_return true;
}

// ---- Failure wording ----

QString SyncService::_friendlyRequestError(const RequestFailure &failure, const QString &fallback)
{
    // Text from the service wins over the wording by kind, but passes through
    // _normalizeAuthError() first, so a 401 never shows the service's own words here.
    if (const std::optional<QString> server = _serverErrorOf(failure); server && !server->isEmpty())
        return _normalizeAuthError(*server, failure.status());

    using Kind = RequestFailure::Kind;
    const QString &error = failure.errorText();
    switch (failure.kind()) {
    case Kind::ConnectionTimeout:
    case Kind::SendTimeout:
    case Kind::ReceiveTimeout:
        return timeoutMessage;
    case Kind::BadCertificate:
        return QStringLiteral("Secure connection failed. This device may not trust the server certificate.");
    case Kind::BadResponse:
        switch (failure.status()) {
        case 401: return invalidCredentials;
        case 403: return QStringLiteral("You are not authorized to perform this action.");
        case 404:
            return QStringLiteral(
                "Auth endpoint not found. Make sure the OTP backend is running, not just the update server.");
        case 500: return QStringLiteral("Server error while processing the request. Please try again.");
        default: return fallback;
        }
    case Kind::Cancelled:
        return QStringLiteral("Request was cancelled.");
    // The two kinds test the markers in opposite order: a text holding both gives the DNS message
    // here and the TLS message under Unknown. With neither marker, this kind still says that the
    // server is unreachable, while Unknown uses the caller's fallback.
    case Kind::ConnectionError:
        if (hasHostLookupMarker(error))
            return dnsMessage;
        if (hasHandshakeMarker(error))
            return tlsMessage;
        return unreachableMessage;
    case Kind::Unknown:
        if (hasHandshakeMarker(error))
            return tlsMessage;
        if (hasHostLookupMarker(error))
            return dnsMessage;
        return fallback;
    case Kind::InsecureBase:
        return error;
    }
    return fallback;
}

// A 401 gives the one credentials message whatever the text. With other statuses the text decides:
// a 400 with "No active account found" is mapped too, while "Password is too short" passes
// unchanged.
QString SyncService::_normalizeAuthError(const QString &text, int status)
{
    if (status == 401)
        return invalidCredentials;
    const QString lower = text.toLower();
    if (lower.contains(QLatin1String("invalid credential")) || lower.contains(QLatin1String("invalid username or password"))
        || lower.contains(QLatin1String("no active account found")))
        return invalidCredentials;
    return text;
}

std::optional<QString> SyncService::_extractServerError(const nlohmann::ordered_json &json)
{
    if (json.is_string())
        return textError(qText(json.get_ref<const std::string &>()));
    if (!json.is_object())
        return std::nullopt;
    // The keys are tried in this order and blank values are passed over: {"detail": "", "message":
    // "Locked"} gives "Locked".
    for (const char *key : {"error", "detail", "message"}) {
        if (const std::optional<QString> text = JsonRead::text(JsonRead::member(json, key)); text && !isBlank(*text))
            return text->trimmed();
    }
    // Field errors: {"username": ["A user with that username already exists."]}
    for (const auto &value : json) {
        // Only the first entry of a list is looked at. The fields come in the order the service
        // sent them, since ordered_json keeps it, so the first usable one wins.
        if (value.is_array() && !value.empty() && value.front().is_string()) {
            const QString first = qText(value.front().get_ref<const std::string &>());
            if (!isBlank(first))
                return first.trimmed();
        } else if (value.is_string()) {
            const QString text = qText(value.get_ref<const std::string &>());
            if (!isBlank(text))
                return text.trimmed();
        }
    }
    return std::nullopt;
}

std::optional<QString> SyncService::_extractServerError(const HttpBody &body)
{
    switch (body.kind) {
    case HttpBody::Kind::None:
        return std::nullopt;
    case HttpBody::Kind::Text:
        return textError(body.text);
    case HttpBody::Kind::Json:
        return _extractServerError(body.json);
    case HttpBody::Kind::Bytes: {
        // Binary content that isn't valid UTF-8 gives no message instead of garbled characters.
        const std::optional<QString> decoded = EncryptionService::decodeUtf8Strict(body.bytes);
        if (!decoded)
            return std::nullopt;
        const QString trimmed = decoded->trimmed();
        if (trimmed.isEmpty())
            return std::nullopt;
        const QByteArray utf8 = trimmed.toUtf8();
        // With exceptions off, text that isn't JSON comes back as discarded and is tried as plain
        // text: "Service down" is shown as it is. A bare 404 does parse, as a number, and so
        // yields no message.
        const nlohmann::ordered_json parsed =
            nlohmann::ordered_json::parse(utf8.constBegin(), utf8.constEnd(), nullptr, /*allow_exceptions=*/false);
        if (!parsed.is_discarded())
            return _extractServerError(parsed);
        return textError(trimmed);
    }
    }
    return std::nullopt;
}

std::optional<QString> SyncService::_serverErrorOf(const RequestFailure &failure)
{
    // A failure without an answer, such as a timeout, has no body to read.
    if (!failure.response())
        return std::nullopt;
    return _extractServerError(failure.response()->body);
}

bool SyncService::_isSessionRevokedError(const RequestFailure &failure)
{
    if (!failure.response())
        return false;
    const HttpBody &body = failure.response()->body;
    // The code field is compared without regard to case. Failing that, the message text decides,
    // so "This session has been signed out." counts as revoked as well.
    if (const std::optional<QString> code = JsonRead::textForm(body.member("code"));
        code && code->toLower() == u"session_revoked")
        return true;
    const std::optional<QString> server = _extractServerError(body);
    return server && server->toLower().contains(QLatin1String("session has been signed out"));
}

#include "syncconnection.moc"

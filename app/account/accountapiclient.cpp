// The connection to the account service: device identity, session headers, the
// authenticated request with one shared refresh, and the graded result.
#include "account/accountapiclient.h"

#include "account/accountapi.h"
#include "account/accountwording.h"
#include "account/synclog.h"
#include "platform/clock.h"
#include "platform/hostinfo.h"
#include "services/otpservice.h"
#include "services/securestorageservice.h"
#include "storage/preferencekeys.h"
#include "storage/preferencestore.h"

#include <QSysInfo>
#include <QCoroSignal>

namespace {

const QString accessTokenKey = PreferenceKeys::accessToken.key();
const QString refreshTokenKey = PreferenceKeys::refreshToken.key();
const QString deviceIdKey = PreferenceKeys::deviceId.key();

} // namespace

// A 401, or a failure the wording helper recognises as a revoked session, is tested first, because
// such a failure can carry a response as well and would otherwise be graded ServerMessage. The
// rest splits on whether a response came along: a 500 gives ServerMessage, while a refused
// connection or an insecure base gives Network.
ApiResult::Grade ApiResult::gradeOf(const RequestFailure &failure)
{
    if (failure.status() == 401 || AccountWording::isSessionRevokedError(failure))
        return Grade::SessionEnded;
    return failure.response() ? Grade::ServerMessage : Grade::Network;
}

// The refresh now running and, once it ended, its outcome.
struct AccountApiClient::PendingRefresh final : QObject
{
    Q_OBJECT

public:
    // Set before `finished` is emitted. A caller that finds it true reads `result` at once instead
    // of waiting for a signal that has already fired.
    bool done = false;
    bool result = false;

Q_SIGNALS:
    void finished(bool result);
};

AccountApiClient::AccountApiClient(const AccountDependencies &deps, QUrl baseUrl, std::chrono::milliseconds timeout,
                                   QObject *parent)
    : QObject(parent)
    , m_deps(deps)
    , m_http(std::make_unique<AccountHttpClient>(std::move(baseUrl), timeout))
    , m_keys(deps.secureStorage)
{
    m_http->setDefaultHeader("Content-Type", "application/json");
    // An insecure base does not stop construction, it is only logged. Each later send makes the
    // same check and throws InsecureBase, so callers meet it as an ordinary failed request.
    const QString insecure = AccountApi::insecureBaseReason(m_http->baseUrl());
    if (!insecure.isEmpty())
        qCWarning(lcSync) << "Refusing to talk to the account service:" << insecure;
}

AccountApiClient::~AccountApiClient()
{
    // While every member is still alive: the flows waiting on a request resume,
    // see the cancellation and end.
    m_http->abortAll();
}

void AccountApiClient::setRequestTimeout(std::chrono::milliseconds timeout)
{
    m_http->setTimeout(timeout);
}

void AccountApiClient::setRequestDeadline(std::chrono::milliseconds deadline)
{
    m_http->setDeadline(deadline);
}

void AccountApiClient::addCaCertificatesPem(const QByteArray &pem)
{
    // Kept here as well as in the shared client, because makeBareClient builds further clients
    // that need the same certificates.
    m_extraCaPem += pem;
    m_http->addCaCertificatesPem(pem);
}

// ---- Session and device identity ----

bool AccountApiClient::isLoggedIn()
{
    return accessToken().has_value();
}

std::optional<QString> AccountApiClient::accessToken()
{
    std::optional<QString> token = m_deps.secureStorage.read(accessTokenKey);
    // An empty stored token counts as none, so isLoggedIn, updateAuthHeader and runAuthedRequest
    // all agree on what being signed in means.
    if (token && token->isEmpty())
        return std::nullopt;
    return token;
}

QString AccountApiClient::getOrCreateDeviceId()
{
    const std::optional<QString> stored = m_deps.preferences.getString(deviceIdKey);
    if (stored && !stored->isEmpty())
        return *stored;
    // The id is the clock's milliseconds at first use, written as decimal digits. It is returned
    // even when storing it fails, so the request that needed it can still go out.
    const QString created = QString::number(m_deps.clock.nowMs());
    if (!m_deps.preferences.setString(deviceIdKey, created))
        qCWarning(lcSync) << "Could not store the device id";
    return created;
}

QString AccountApiClient::getCurrentDeviceLabel()
{
    const std::optional<QString> deviceId = m_deps.preferences.getString(deviceIdKey);
    return composeDeviceLabel(platformName(), m_deps.host.hostName(), deviceId);
}

QString AccountApiClient::platformName()
{
#if defined(Q_OS_WIN)
    QString name = QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    QString name = QStringLiteral("macos");
#else
    QString name = QSysInfo::kernelType();
#endif
    if (name.isEmpty())
        return QStringLiteral("Unknown");
    // Indexing the first character relies on the empty check above.
    name[0] = name.at(0).toUpper();
    return name;
}

// Names the device by its host when that tells devices apart, otherwise by the end of its id.
// "Linux" with host " devbox " gives "Linux - devbox"; with host "localhost" and id
// "1700000000123" it gives "Linux - 00000123". With neither, the platform name stands alone.
QString AccountApiClient::composeDeviceLabel(const QString &platform, const std::optional<QString> &hostName,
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
    // Ids made here are timestamps, so the trailing digits differ most between devices. An id of
    // eight characters or fewer is used whole.
    return platform + QStringLiteral(" - ") + (deviceId->size() <= 8 ? *deviceId : deviceId->right(8));
}

QByteArray AccountApiClient::headerValue(const QString &text)
{
    QString clean;
    clean.reserve(text.size());
    // Control characters become spaces instead of vanishing, so words stay apart: "a", line feed,
    // "b" turns into "a b". A raw line break would end the header early.
    for (const QChar c : text)
        clean += (c.unicode() < 0x20 || c.unicode() == 0x7f) ? QChar(u' ') : c;
    return clean.toUtf8();
}

void AccountApiClient::updateAuthHeader()
{
    const std::optional<QString> token = accessToken();
    // The id has to be made before the label is composed. getCurrentDeviceLabel only reads the
    // stored id, so on a first run without a usable host name the label would lack its id part.
    const QString deviceId = getOrCreateDeviceId();
    const QString label = getCurrentDeviceLabel();
    // Removing the header matters as much as setting it: the shared client keeps its default
    // headers between requests, so the token of an ended session would otherwise still be sent.
    if (token)
        m_http->setDefaultHeader("Authorization", "Bearer " + headerValue(*token));
    else
        m_http->removeDefaultHeader("Authorization");
    m_http->setDefaultHeader("X-Device-ID", headerValue(deviceId));
    m_http->setDefaultHeader("X-Device-Label", headerValue(label));
}

bool AccountApiClient::beginSignedInOperation(const QString &notSignedInText)
{
    updateAuthHeader();
    clearLastError();
    if (accessToken())
        return true;
    setLastError(notSignedInText);
    return false;
}

void AccountApiClient::endLocalSession()
{
    SecureStorageService &storage = m_deps.secureStorage;
    // The user is read and copied before deleteSessionData runs, so the copy does not depend on
    // what that call removes. A missing or blank user leaves the stored vault user as it was.
    const std::optional<QString> currentUser = storage.read(PreferenceKeys::currentUser.key());
    if (currentUser && !currentUser->trimmed().isEmpty()) {
        if (!storage.write(PreferenceKeys::localVaultUser.key(), currentUser->trimmed()))
            qCWarning(lcSync) << "Could not keep the local vault user";
    }
    storage.deleteSessionData();
    m_keys.clearStored();
    m_keys.drop();
    m_deps.otp.clearCachedUserId();
    m_http->removeDefaultHeader("Authorization");
    // Emitted last, so listeners that query the client find the session already cleared.
    Q_EMIT sessionEnded();
}

// ---- Authenticated request with one retry ----

QCoro::Task<HttpResponse> AccountApiClient::runAuthedRequest(const AuthedRequest &request, bool deviceHeaders)
{
    // Only shared requests rewrite the default headers. Requests with their own refresh skip those
    // headers and must not change them for others.
    if (deviceHeaders)
        updateAuthHeader();
    // Read from storage on each run, not passed in, so the retry after a refresh picks up the
    // newly stored token.
    const std::optional<QString> token = accessToken();
    if (!token)
        throw SyncStateError("Missing access token for authenticated request.");
    HttpResponse response = co_await request(*token);
    co_return response;
}

QCoro::Task<HttpResponse> AccountApiClient::requestWithRetry(AuthedRequest request, RefreshPolicy policy)
{
    // No co_await inside a return statement or catch handler, and no temporaries in
    // awaited expressions: GCC 12 mishandles those in coroutines.
    const bool shared = policy.own == nullptr;
    // Past the try block exactly one of `answer` and `first` is set: success fills `answer`, a 401
    // fills `first`, and any other failure has already left the function.
    std::optional<HttpResponse> answer;
    std::optional<RequestFailure> first;
    try {
        answer = co_await runAuthedRequest(request, shared);
    } catch (const RequestFailure &failure) {
        if (failure.status() != 401)
            throw;
        // Copied out of the handler so the refresh can be awaited after it, and so the caller
        // finally sees the original 401 and not the reason the refresh failed.
        first = failure;
    }
    if (answer)
        co_return std::move(*answer);

    bool refreshed = false;
    if (shared)
        refreshed = co_await refreshToken();
    else
        refreshed = co_await refreshOwn(*policy.own);
    if (refreshed) {
        HttpResponse retried = co_await runAuthedRequest(request, shared);   // a second 401 goes to the caller
        co_return retried;
    }

    // With endSessionOnFailure off, a failed refresh leaves the session alone unless the first
    // answer itself reported a revoked session. A request with its own refresh never gets here.
    if (shared && (policy.endSessionOnFailure || AccountWording::isSessionRevokedError(*first))) {
        qCInfo(lcSync) << "Token refresh failed; ending the local session";
        endLocalSession();
    }
    throw *first;
}

QCoro::Task<HttpResponse> AccountApiClient::requestWithRetry(HttpRequest request, RefreshPolicy policy)
{
    AccountHttpClient *client = m_http.get();
    const bool bare = policy.own != nullptr;
    // The request is copied on each call because a retry sends it again: the first send consumed
    // its copy, and each copy must carry just the token of its own attempt.
    AuthedRequest send = [client, request, bare](QString token) {
        HttpRequest withToken = request;
        // The policy can add the skip but never lifts one that the request already asked for.
        withToken.skipDefaultHeaders = withToken.skipDefaultHeaders || bare;
        withToken.withBearer(token);
        return client->send(std::move(withToken));
    };
    HttpResponse response = co_await requestWithRetry(std::move(send), policy);
    co_return response;
}

QCoro::Task<bool> AccountApiClient::refreshToken()
{
    // This local copy keeps the object alive during the wait, since the refreshing coroutine
    // resets m_refreshInFlight before it emits.
    if (const std::shared_ptr<PendingRefresh> running = m_refreshInFlight) {
        if (!running->done)
            co_await qCoro(running.get(), &PendingRefresh::finished);
        co_return running->result;
    }

    const auto pending = std::make_shared<PendingRefresh>();
    m_refreshInFlight = pending;
    const bool result = co_await performTokenRefresh(/*bare=*/false);
    // The outcome is recorded and the slot cleared before the signal. A resumed waiter thus reads
    // the final result, and a new 401 starts a new refresh instead of joining the finished one.
    pending->done = true;
    pending->result = result;
    if (m_refreshInFlight == pending)
        m_refreshInFlight.reset();
    Q_EMIT pending->finished(result);
    co_return result;
}

QCoro::Task<bool> AccountApiClient::refreshOwn(OwnRefresh &own)
{
    // A second caller does not wait but gets false at once, so requestWithRetry throws its 401 on.
    // `own` is held by reference across the await and must outlive this task.
    if (own.running)
        co_return false;
    own.running = true;
    const bool result = co_await performTokenRefresh(/*bare=*/true);
    own.running = false;
    co_return result;
}

std::unique_ptr<AccountHttpClient> AccountApiClient::makeBareClient()
{
    auto client = std::make_unique<AccountHttpClient>(m_http->baseUrl(), m_http->timeout());
    client->setDeadline(m_http->deadline());
    if (!m_extraCaPem.isEmpty())
        client->addCaCertificatesPem(m_extraCaPem);
    client->setDefaultHeader("Content-Type", "application/json");
    client->setDefaultHeader("X-Device-ID", headerValue(getOrCreateDeviceId()));
    client->setDefaultHeader("X-Device-Label", headerValue(getCurrentDeviceLabel()));
    return client;
}

// POST token/refresh/ {"refresh": "..."} -> {"access": "..."}. `bare`: sent on the
// shared client without its default headers, and an empty "access" is refused.
QCoro::Task<bool> AccountApiClient::performTokenRefresh(bool bare)
{
    const std::optional<QString> refresh = m_deps.secureStorage.read(refreshTokenKey);
    if (!refresh || refresh->isEmpty())
        co_return false;

    // Kept alive by this frame until the answer is in.
    const std::unique_ptr<AccountHttpClient> own = bare ? nullptr : makeBareClient();
    AccountHttpClient *client = bare ? m_http.get() : own.get();
    std::optional<QString> access;
    try {
        nlohmann::ordered_json body = nlohmann::ordered_json::object();
        body["refresh"] = refresh->toStdString();
        HttpRequest request = HttpRequest::post(QStringLiteral("token/refresh/"), std::move(body));
        request.skipDefaultHeaders = bare;
        const HttpResponse response = co_await client->send(std::move(request));
        // Non-2xx answers arrive as RequestFailure, so this only sorts out other 2xx codes. A
        // missing or non-string "access" also leaves `access` unset and makes the refresh fail.
        if (response.status == 200)
            access = JsonRead::text(response.body.member("access"));
    } catch (const RequestFailure &failure) {
        qCInfo(lcSync) << "Token refresh failed:" << failure.what();
        co_return false;
    } catch (const std::exception &error) {
        qCWarning(lcSync) << "Token refresh error:" << error.what();
        co_return false;
    }
    if (!access || (bare && access->isEmpty()))
        co_return false;
    // The write must succeed before true is returned: the retry takes its token from storage and
    // would otherwise repeat the request with the rejected one.
    if (!m_deps.secureStorage.write(accessTokenKey, *access)) {
        qCWarning(lcSync) << "Could not store the refreshed access token";
        co_return false;
    }
    if (!bare)
        updateAuthHeader();
    co_return true;
}

// ---- Graded calls ----

namespace {

// Awaits `task` and grades how it ended.
QCoro::Task<ApiResult> graded(QCoro::Task<HttpResponse> task)
{
    ApiResult result;
    try {
        HttpResponse response = co_await std::move(task);
        result.response = std::move(response);
        result.grade = ApiResult::Grade::Ok;
    } catch (const RequestFailure &failure) {
        qCInfo(lcSync) << "Request" << failure.what();
        result.grade = ApiResult::gradeOf(failure);
        result.failure = failure;
    } catch (const SyncStateError &error) {
        qCInfo(lcSync) << "Request not sent:" << error.what();
        result.grade = ApiResult::Grade::NotSignedIn;
    } catch (const std::exception &error) {
        // `result` starts out as BadAnswer, so this handler and the next only log and leave that
        // grade standing.
        qCWarning(lcSync) << "Request error:" << error.what();
    } catch (...) {
        qCWarning(lcSync) << "Request error of unknown kind";
    }
    co_return result;
}

} // namespace

QCoro::Task<ApiResult> AccountApiClient::call(HttpRequest request, RefreshPolicy policy)
{
    QCoro::Task<HttpResponse> task = requestWithRetry(std::move(request), policy);
    ApiResult result = co_await graded(std::move(task));
    co_return result;
}

// Sends with whatever default headers the shared client holds at that moment, without renewing
// them. A 401 is graded SessionEnded here too, although no refresh was tried and the local session
// stays untouched.
QCoro::Task<ApiResult> AccountApiClient::callPublic(HttpRequest request)
{
    QCoro::Task<HttpResponse> task = m_http->send(std::move(request));
    ApiResult result = co_await graded(std::move(task));
    co_return result;
}

#include "accountapiclient.moc"

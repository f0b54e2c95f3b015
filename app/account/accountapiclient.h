#pragma once

#include "account/accounthttpclient.h"
#include "account/synckeystore.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class HostInfo;
class OTPService;
class PreferenceStore;
class SecureStorageService;

// What the account clients work on: stores and platform seams of the core, owned
// by the caller and outliving the clients.
struct AccountDependencies
{
    SecureStorageService &secureStorage;
    PreferenceStore &preferences;
    const Clock &clock;
    const HostInfo &host;
    OTPService &otp;
};

// The outcome of one request, graded for the caller's wording. Never a throw.
struct ApiResult
{
    enum class Grade {
        Ok,             // a 2xx answer; `response` is set
        NotSignedIn,    // no access token: nothing was sent
        SessionEnded,   // 401 after the one refresh, or the service says the session was revoked
        Network,        // no answer (timeout, DNS, TLS, refused, insecure base)
        ServerMessage,  // a non-2xx answer
        BadAnswer,      // any other failure (an answer or state the operation cannot use)
    };

    Grade grade = Grade::BadAnswer;
    std::optional<HttpResponse> response;
    std::optional<RequestFailure> failure;   // set for a request failure only

    [[nodiscard]] bool ok() const { return grade == Grade::Ok; }
    [[nodiscard]] static Grade gradeOf(const RequestFailure &failure);
};

// The caller's own refresh: one at a time; a 401 that meets a refresh running
// here is not retried (the profile screens work this way).
struct OwnRefresh
{
    bool running = false;
};

// How one authenticated request treats a 401.
struct RefreshPolicy
{
    // On a failed refresh the local session ends (a revoked session ends it always).
    bool endSessionOnFailure = true;
    // Not null: the refresh is the caller's own, the request and its refresh carry
    // no default headers (no device headers), and the session is never ended.
    OwnRefresh *own = nullptr;
};

// The connection to the account service, shared by every account client: base
// address (HTTPS, or plain HTTP to loopback only), tokens and device headers, the
// authenticated request with the one shared refresh (every 401 waits for the one
// refresh in flight), the sync key and the last user-facing error. One instance
// per process, made by the composition root (or the CLI).
class AccountApiClient final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AccountApiClient)

public:
    // `baseUrl`: the API base ending with "/api/" (see AccountApi::baseUrl).
    AccountApiClient(const AccountDependencies &deps, QUrl baseUrl,
                     std::chrono::milliseconds timeout = AccountHttpClient::defaultTimeout, QObject *parent = nullptr);
    ~AccountApiClient() override;

    [[nodiscard]] const AccountDependencies &deps() const { return m_deps; }
    [[nodiscard]] AccountHttpClient &http() { return *m_http; }
    [[nodiscard]] SyncKeyStore &keys() { return m_keys; }
    // Timeouts of the shared client and of every refresh client made later (tests).
    void setRequestTimeout(std::chrono::milliseconds timeout);
    // The whole exchange's deadline of the shared client and of every client made later.
    void setRequestDeadline(std::chrono::milliseconds deadline);
    // Extra trusted CA certificates (PEM) for every client this one makes.
    void addCaCertificatesPem(const QByteArray &pem);

    // The text of the last failed operation of any account client.
    [[nodiscard]] const std::optional<QString> &lastError() const { return m_lastError; }
    void setLastError(QString text) { m_lastError = std::move(text); }
    void clearLastError() { m_lastError.reset(); }

    // ---- Session and device identity ----
    [[nodiscard]] bool isLoggedIn();
    // The stored access token; none when absent or empty.
    [[nodiscard]] std::optional<QString> accessToken();
    [[nodiscard]] QString getOrCreateDeviceId();
    [[nodiscard]] QString getCurrentDeviceLabel();
    // "Linux", "Windows", ...: the running system's name, first letter upper case.
    [[nodiscard]] static QString platformName();
    // The label rule on given inputs (no store access).
    [[nodiscard]] static QString composeDeviceLabel(const QString &platform, const std::optional<QString> &hostName,
                                                    const std::optional<QString> &deviceId);
    void updateAuthHeader();
    // A header value without line breaks or other control characters.
    [[nodiscard]] static QByteArray headerValue(const QString &text);
    // The start of a signed-in operation: fresh session headers and lastError
    // cleared; without an access token it sets `notSignedInText` and answers false.
    [[nodiscard]] bool beginSignedInOperation(const QString &notSignedInText);
    // Ends the local session: keeps the vault user, forgets tokens and sync key.
    void endLocalSession();

    // ---- Requests ----
    // Sends one authenticated request built by `request` from the access token;
    // refreshes once on a 401 and retries once. Throws RequestFailure or
    // SyncStateError ("Missing access token for authenticated request.").
    using AuthedRequest = std::function<QCoro::Task<HttpResponse>(QString accessToken)>;
    [[nodiscard]] QCoro::Task<HttpResponse> requestWithRetry(AuthedRequest request, RefreshPolicy policy = {});
    // The common case: `request` sent on the shared client with the token set on it.
    [[nodiscard]] QCoro::Task<HttpResponse> requestWithRetry(HttpRequest request, RefreshPolicy policy = {});
    // The shared refresh: every caller meanwhile waits for the one in flight.
    [[nodiscard]] QCoro::Task<bool> refreshToken();
    // requestWithRetry, graded; never throws.
    [[nodiscard]] QCoro::Task<ApiResult> call(HttpRequest request, RefreshPolicy policy = {});
    // One request without session or retry (sign-in, reset), graded; never throws.
    [[nodiscard]] QCoro::Task<ApiResult> callPublic(HttpRequest request);

Q_SIGNALS:
    // The local session ended (sign-out, revoked session, failed refresh).
    void sessionEnded();

private:
    struct PendingRefresh;

    [[nodiscard]] QCoro::Task<bool> refreshOwn(OwnRefresh &own);
    [[nodiscard]] QCoro::Task<bool> performTokenRefresh(bool bare);
    // A separate client for one refresh: same base and timeouts, device headers,
    // no "Authorization".
    [[nodiscard]] std::unique_ptr<AccountHttpClient> makeBareClient();
    [[nodiscard]] QCoro::Task<HttpResponse> runAuthedRequest(const AuthedRequest &request, bool deviceHeaders);

    AccountDependencies m_deps;
    std::unique_ptr<AccountHttpClient> m_http;
    SyncKeyStore m_keys;
    std::shared_ptr<PendingRefresh> m_refreshInFlight;
    std::optional<QString> m_lastError;
    QByteArray m_extraCaPem;
};

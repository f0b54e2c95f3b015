/*
 * Loads and changes the signed-in user's profile over HTTP. Each public call checks for an access
 * token, then passes a function that builds its request to _requestWithRetry, which sends it and,
 * after a 401, renews the token once and builds the request anew. The tokens live in the storage
 * service, so a renewed one also serves later calls. Errors while building or sending are logged
 * and reported as nullopt or false.
 */
#include "sync/profileservice.h"

#include "services/securestorageservice.h"
#include "sync/synclog.h"

#include <QFile>

#include <algorithm>
#include <stdexcept>
#include <utility>

using Json = nlohmann::ordered_json;

namespace {

// These must match the names declared in PreferenceKeys, or the stored tokens would not be found.
const QString accessTokenKey = QStringLiteral("access_token");
const QString refreshTokenKey = QStringLiteral("refresh_token");

// A header value cannot carry line breaks or other control characters.
QByteArray bearer(const QString &token)
{
    QString clean = token;
    for (QChar &c : clean) {
        // Each control character becomes a space, so a line break within a token cannot begin
        // another header.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = u' ';
    }
    return "Bearer " + clean.toUtf8();
}

HttpRequest authorized(HttpRequest request, const QString &token)
{
    request.skipDefaultHeaders = true;
    request.withHeader("Authorization", bearer(token));
    return request;
}

// The photo bytes, read again for every send; throws when they cannot be.
QByteArray readPhoto(const QString &filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("the photo cannot be opened");
    // Refuses an oversized file before any of it is loaded.
    if (file.size() > ProfileService::maxPhotoBytes)
        throw std::runtime_error("the photo is too large");
    // Asks for one byte more than allowed: if the file has grown since the size check, the extra
    // byte shows it, and the photo is refused instead of being cut off.
    QByteArray data = file.read(ProfileService::maxPhotoBytes + 1);
    if (data.size() > ProfileService::maxPhotoBytes || file.error() != QFileDevice::NoError)
        throw std::runtime_error("the photo cannot be read");
    return data;
}

// Clears the flag however the refresh ends.
struct RefreshingFlag
{
    // As a local of a coroutine this object lives across its awaits, so the flag stays set while
    // the refresh is suspended.
    bool &flag;
    explicit RefreshingFlag(bool &f) : flag(f) { flag = true; }
    ~RefreshingFlag() { flag = false; }
    RefreshingFlag(const RefreshingFlag &) = delete;
    RefreshingFlag &operator=(const RefreshingFlag &) = delete;
};

} // namespace

ProfileService::ProfileService(SecureStorageService &storage, QUrl baseUrl, std::chrono::milliseconds timeout)
    : _storage(storage), _client(std::move(baseUrl), timeout)
{
}

QString ProfileService::bareFileName(const QString &path)
{
    // lastIndexOf gives -1 for a missing separator, so "me.png" is cut at 0 and stays whole, while
    // "a/b\me.png" has its last separator at 3 and gives "me.png".
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

std::optional<QString> ProfileService::_getToken()
{
    std::optional<QString> token = _storage.read(accessTokenKey);
    // An empty stored token counts as none, so callers need to test just the optional.
    if (token && token->isEmpty())
        return std::nullopt;
    return token;
}

// GET profile/my_profile/ -> {"user": {"id": 1, "username": "bob"}, "profile": {"bio": "", "profile_photo": null}}
QCoro::Task<std::optional<nlohmann::ordered_json>> ProfileService::getProfile()
{
    if (!_getToken())
        co_return std::nullopt;
    try {
        // The token is a parameter, not a capture, so that a retry can carry the renewed one.
        RequestBuilder build = [](const QString &token) {
            return authorized(HttpRequest::get(QStringLiteral("profile/my_profile/")), token)
                .withHeader("Content-Type", "application/json");
        };
        const HttpResponse response = co_await _requestWithRetry(std::move(build));
        // A 200 whose body is not a JSON object is treated as a failure too.
        if (response.status == 200 && response.body.isJsonObject())
            co_return response.body.json;
        qCInfo(lcSync) << "Profile answer not usable, status" << response.status;
    } catch (const std::exception &error) {
        qCInfo(lcSync) << "Profile could not be loaded:" << error.what();
    }
    co_return std::nullopt;
}

// POST profile/update_profile/ {"bio": "..."}
QCoro::Task<bool> ProfileService::updateBio(QString bio)
{
    if (!_getToken())
        co_return false;
    const Json body{{"bio", bio.toStdString()}};
    try {
        // Captures the body by value, since the builder may run a second time after a suspension.
        RequestBuilder build = [body](const QString &token) {
            return authorized(HttpRequest::post(QStringLiteral("profile/update_profile/"), body), token)
                .withHeader("Content-Type", "application/json");
        };
        const HttpResponse response = co_await _requestWithRetry(std::move(build));
        co_return response.status == 200;
    } catch (const std::exception &error) {
        qCInfo(lcSync) << "Bio could not be saved:" << error.what();
    }
    co_return false;
}

// POST profile/update_profile/ multipart/form-data; one part:
// Content-Disposition: form-data; name="profile_photo"; filename="me.png" / Content-Type: image/jpeg
QCoro::Task<bool> ProfileService::updateProfilePhoto(QString filePath)
{
    if (!_getToken())
        co_return false;
    try {
        // Read before the first send (an unreadable file sends nothing) and again
        // for a retry, so the form is built anew from the file.
        QByteArray firstRead = readPhoto(filePath);
        const QString fileName = bareFileName(filePath);
        // Mutable because the first call takes the photo bytes out of the capture.
        RequestBuilder build = [filePath, fileName, firstRead = std::move(firstRead)](const QString &token) mutable {
            HttpRequest request;
            request.method = "POST";
            request.path = QStringLiteral("profile/update_profile/");
            // The first call moves the bytes read above into the request and leaves a null array;
            // a retry finds that null array and reads the file again. The photo is thus not held
            // twice during the send, but a file removed in between makes the retry throw.
            QByteArray data = firstRead.isNull() ? readPhoto(filePath) : std::exchange(firstRead, QByteArray());
            request.file = HttpRequest::FilePart{QStringLiteral("profile_photo"), fileName,
                                                 QByteArrayLiteral("image/jpeg"), std::move(data)};
            return authorized(std::move(request), token);
        };
        const HttpResponse response = co_await _requestWithRetry(std::move(build));
        co_return response.status == 200;
    } catch (const std::exception &error) {
        qCInfo(lcSync) << "Profile photo could not be saved:" << error.what();
    }
    co_return false;
}

// Awaited calls take named locals only: GCC 12 mishandles temporaries inside an
// awaited expression (and co_await in a return statement).
QCoro::Task<HttpResponse> ProfileService::_requestWithRetry(RequestBuilder build)
{
    const std::optional<QString> token = _getToken();
    // The callers have tested this already, but the token is read afresh here, and without one
    // nothing may be sent.
    if (!token)
        throw SyncStateError("Missing access token for authenticated request.");
    // C++ forbids co_await inside a catch handler, so the outcome is carried out of the try block
    // in these two optionals and the refresh happens below it.
    std::optional<HttpResponse> answer;
    std::optional<RequestFailure> first;
    try {
        HttpRequest request = build(*token);
        HttpResponse response = co_await _client.send(std::move(request));
        answer = std::move(response);
    } catch (const RequestFailure &failure) {
        // Just a 401 suggests an expired token; other failures go to the caller unchanged, without
        // a refresh.
        if (failure.status() != 401)
            throw;
        first = failure;
    }
    if (answer)
        co_return std::move(*answer);

    const bool refreshed = co_await _refreshToken();
    // _refreshToken reports success alone and leaves the new token in storage, so it is read back
    // from there.
    const std::optional<QString> renewed = refreshed ? _getToken() : std::nullopt;
    // Reports the original 401 instead of the refresh problem. `first` is set here, because
    // without an answer the handler above must have run.
    if (!renewed)
        throw *first;
    HttpRequest again = build(*renewed);
    HttpResponse retried = co_await _client.send(std::move(again));   // a second failure goes to the caller
    co_return retried;
}

// POST token/refresh/ {"refresh": "..."} -> {"access": "..."}
QCoro::Task<bool> ProfileService::_refreshToken()
{
    // A call that meets a running refresh does not wait for it; it gets false, and its own 401
    // goes to its caller.
    if (_isRefreshing)
        co_return false;
    // Set before the first co_await, so another call that runs during the suspension sees it.
    const RefreshingFlag refreshing(_isRefreshing);
    const std::optional<QString> refresh = _storage.read(refreshTokenKey);
    if (!refresh || refresh->isEmpty())
        co_return false;
    HttpRequest request = HttpRequest::post(QStringLiteral("token/refresh/"), Json{{"refresh", refresh->toStdString()}});
    request.skipDefaultHeaders = true;
    try {
        // Sent directly and not through _requestWithRetry, so a 401 for the refresh token cannot
        // start another refresh.
        const HttpResponse response = co_await _client.send(std::move(request));
        const std::optional<QString> access = JsonRead::text(response.body.member("access"));
        // An answer without a non-empty "access" text leaves the stored token untouched.
        if (response.status != 200 || !access || access->isEmpty())
            co_return false;
        // A failed write has to count as a failed refresh, since the caller would otherwise read
        // the old token back and retry with it.
        if (!_storage.write(accessTokenKey, *access)) {
            qCWarning(lcSync) << "Could not store the refreshed access token";
            co_return false;
        }
        co_return true;
    } catch (const std::exception &error) {
        qCInfo(lcSync) << "Profile token refresh failed:" << error.what();
    }
    co_return false;
}

/*
 * Turns each profile operation into a builder that makes a request from a token, and passes it to
 * send(), which adds the authorization header and runs it through the API client's retry. Since a
 * request is built anew for each attempt, a retry carries the current token and a complete body.
 * Operations check for an access token first and end without a request when there is none.
 * Exceptions caught in send() are logged and become an absent response, which the operations turn
 * into an empty or false result.
 */
#include "account/profileclient.h"

#include "account/synclog.h"

#include <QFile>

#include <algorithm>
#include <stdexcept>
#include <utility>

using Json = nlohmann::ordered_json;

namespace {

// The photo bytes, read again for every send; throws when they cannot be.
QByteArray readPhoto(const QString &filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("the photo cannot be opened");
    if (file.size() > ProfileClient::maxPhotoBytes)
        throw std::runtime_error("the photo is too large");
    // Asks for one byte above the limit, because the file may have grown since size() was checked.
    // A file of exactly maxPhotoBytes passes; one byte more makes the data too long and throws.
    QByteArray data = file.read(ProfileClient::maxPhotoBytes + 1);
    if (data.size() > ProfileClient::maxPhotoBytes || file.error() != QFileDevice::NoError)
        throw std::runtime_error("the photo cannot be read");
    return data;
}

} // namespace

QString ProfileClient::bareFileName(const QString &path)
{
    // lastIndexOf() gives -1 for a missing separator, so "me.png" is cut at -1 + 1 = 0 and stays
    // whole. In "a/b\c.png" the positions are 1 and 3, and the later one leaves "c.png".
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

QCoro::Task<std::optional<HttpResponse>> ProfileClient::send(RequestBuilder build, const char *failedText)
{
    AccountHttpClient *client = &m_api.http();
    AccountApiClient::AuthedRequest request = [client, build = std::move(build)](QString token) {
        HttpRequest built = build(token);
        // Set after the builder has run, so every operation sends the headers chosen here and in
        // its builder, not the client's defaults.
        built.skipDefaultHeaders = true;
        built.withHeader("Authorization", "Bearer " + AccountApiClient::headerValue(token));
        return client->send(std::move(built));
    };
    // Holds the address of a member, which is why this instance must outlive the awaited request.
    const RefreshPolicy ownRefresh{/*endSessionOnFailure=*/false, &m_refresh};
    try {
        HttpResponse response = co_await m_api.requestWithRetry(std::move(request), ownRefresh);
        co_return response;
    } catch (const std::exception &error) {
        qCInfo(lcSync) << failedText << error.what();
    }
    co_return std::nullopt;
}

// GET profile/my_profile/ -> {"user": {"id": 1, "username": "bob"}, "profile": {"bio": "", "profile_photo": null}}
QCoro::Task<std::optional<nlohmann::ordered_json>> ProfileClient::getProfile()
{
    if (!m_api.accessToken())
        co_return std::nullopt;
    RequestBuilder build = [](const QString &) {
        return HttpRequest::get(QStringLiteral("profile/my_profile/")).withHeader("Content-Type", "application/json");
    };
    const std::optional<HttpResponse> response = co_await send(std::move(build), "Profile could not be loaded:");
    if (response && response->status == 200 && response->body.isJsonObject())
        co_return response->body.json;
    // A missing response was already logged by send(); this covers answers that arrived with
    // another status or without a JSON object.
    if (response)
        qCInfo(lcSync) << "Profile answer not usable, status" << response->status;
    co_return std::nullopt;
}

// POST profile/update_profile/ {"bio": "..."}
QCoro::Task<bool> ProfileClient::updateBio(QString bio)
{
    if (!m_api.accessToken())
        co_return false;
    const Json body{{"bio", bio.toStdString()}};
    // The body is captured as a constant and copied into each request, so a retry sends the same
    // bio.
    RequestBuilder build = [body](const QString &) {
        return HttpRequest::post(QStringLiteral("profile/update_profile/"), body)
            .withHeader("Content-Type", "application/json");
    };
    const std::optional<HttpResponse> response = co_await send(std::move(build), "Bio could not be saved:");
    co_return response && response->status == 200;
}

// POST profile/update_profile/ multipart/form-data; one part:
// Content-Disposition: form-data; name="profile_photo"; filename="me.png" / Content-Type: image/jpeg
QCoro::Task<bool> ProfileClient::updateProfilePhoto(QString filePath)
{
    if (!m_api.accessToken())
        co_return false;
    // Read before the first send (an unreadable file sends nothing) and again for
    // a retry, so the form is built anew from the file.
    QByteArray firstRead;
    try {
        firstRead = readPhoto(filePath);
    } catch (const std::exception &error) {
        qCInfo(lcSync) << "Profile photo could not be saved:" << error.what();
        co_return false;
    }
    const QString fileName = bareFileName(filePath);
    RequestBuilder build = [filePath, fileName, firstRead = std::move(firstRead)](const QString &) mutable {
        HttpRequest request;
        request.method = "POST";
        request.path = QStringLiteral("profile/update_profile/");
        // A null array marks the first read as used: the first attempt moves the bytes out, and a
        // later one reads the file again.
        QByteArray data = firstRead.isNull() ? readPhoto(filePath) : std::exchange(firstRead, QByteArray());
        request.file = HttpRequest::FilePart{QStringLiteral("profile_photo"), fileName,
                                             QByteArrayLiteral("image/jpeg"), std::move(data)};
        // No Content-Type is set, unlike in the JSON builders: a multipart header must name the
        // boundary, which is not known here.
        return request;
    };
    const std::optional<HttpResponse> response = co_await send(std::move(build), "Profile photo could not be saved:");
    co_return response && response->status == 200;
}

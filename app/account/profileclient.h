#pragma once

#include "account/accountapiclient.h"

#include <QString>
#include <QCoroTask>
#include <nlohmann/json.hpp>

#include <optional>

// Reads and changes the signed-in user's profile (bio, photo). Each screen makes
// its own instance on the shared API client; instances share only the stored
// tokens, never a refresh (a second 401 during this instance's refresh is not
// retried), and a failed refresh leaves the session alone.
//
// Operations never throw and store no user-facing text: the screens word failures.
// Keep the instance alive while one of its operations runs.
class ProfileClient final
{
public:
    explicit ProfileClient(AccountApiClient &api) : m_api(api) {}

    // The "profile/my_profile/" object on status 200, unchanged:
    // {"user": {...}, "profile": {"bio": "...", "profile_photo": "/media/..."}}
    [[nodiscard]] QCoro::Task<std::optional<nlohmann::ordered_json>> getProfile();
    // True on status 200.
    [[nodiscard]] QCoro::Task<bool> updateBio(QString bio);
    // Sends the file as the form part "profile_photo", always declared image/jpeg,
    // under its bare name (after the last "/" or "\"). True on status 200; false
    // without a request when the file cannot be read or is above maxPhotoBytes.
    [[nodiscard]] QCoro::Task<bool> updateProfilePhoto(QString filePath);

    // Larger photos are refused before sending.
    static constexpr qint64 maxPhotoBytes = AccountHttpClient::maxBodyBytes;

    // "C:\Users\bob\me.png" and "/home/bob/me.png" both give "me.png".
    [[nodiscard]] static QString bareFileName(const QString &path);

    [[nodiscard]] bool isRefreshingNow() const { return m_refresh.running; }

private:
    // Sends the request `build` makes from the token, with this instance's refresh rule.
    using RequestBuilder = std::function<HttpRequest(const QString &accessToken)>;
    [[nodiscard]] QCoro::Task<std::optional<HttpResponse>> send(RequestBuilder build, const char *failedText);

    AccountApiClient &m_api;
    OwnRefresh m_refresh;
};

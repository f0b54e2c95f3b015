#pragma once

#include "sync/accounthttpclient.h"

#include <QString>
#include <QUrl>
#include <QCoroTask>
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <optional>

class SecureStorageService;

// Reads and changes the signed-in user's profile (bio, photo) on the account
// service, with its own client and a simple one-refresh retry. Each screen makes
// its own instance; instances share only the stored tokens, never a refresh, and
// a failed refresh leaves the session alone (the sync client decides on sign-out).
//
// Operations never throw and store no user-facing text: the screens word failures.
// Keep the instance alive while one of its operations runs.
class ProfileService final
{
public:
    ProfileService(SecureStorageService &storage, QUrl baseUrl,
                   std::chrono::milliseconds timeout = AccountHttpClient::defaultTimeout);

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

    // The stored "access_token"; none when absent or empty.
    [[nodiscard]] std::optional<QString> _getToken();
    // Builds the request from the stored token and sends it; on a 401 refreshes
    // once and, when that worked, builds and sends it again with the new token.
    // Throws RequestFailure (the first one when the refresh fails), std::exception
    // from `build`, and SyncStateError when no token is stored.
    using RequestBuilder = std::function<HttpRequest(const QString &accessToken)>;
    [[nodiscard]] QCoro::Task<HttpResponse> _requestWithRetry(RequestBuilder build);
    // POST "token/refresh/" {"refresh": ...}; stores "access" on 200. False at once
    // while a refresh of this instance runs.
    [[nodiscard]] QCoro::Task<bool> _refreshToken();

    [[nodiscard]] AccountHttpClient &client() { return _client; }
    [[nodiscard]] bool _isRefreshingNow() const { return _isRefreshing; }

private:
    SecureStorageService &_storage;
    AccountHttpClient _client;
    bool _isRefreshing = false;
};

#pragma once

#include "models/otpaccount.h"
#include "storage/typedbox.h"
#include "sync/accounthttpclient.h"
#include "sync/accountrecords.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QCoroTask>
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class Folders;
class HostInfo;
class OTPService;
class PreferenceStore;
class RandomSource;
class RecordStore;
class SecureStorageService;
class VaultLocator;

// What SyncService works on: the stores and platform seams of the core (see
// AppCore), all owned by the caller and outliving the service.
struct SyncDependencies
{
    SecureStorageService &secureStorage;
    PreferenceStore &preferences;
    const Clock &clock;
    const HostInfo &host;
    RandomSource &random;
    RecordStore &recordStore;
    VaultLocator &vault;
    OTPService &otp;
    const Folders &folders;
};

// The client of the account service: session, request policy, sign-in, vault sync,
// devices, notifications and backup codes. One instance per process, made by the
// composition root (or the CLI) and handed to whoever needs it.
//
// Operations report failure through their result and lastError(); request failures
// never escape them. Members with a leading underscore are the inner steps, public
// so tests and the sibling source files (syncconnection, syncauth, syncvault,
// syncdevices, synckeys) can reach them.
class SyncService final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SyncService)

public:
    // Shared by every device of a user: changing it orphans every cloud copy.
    static constexpr const char *syncKeySalt = "quillFernOtter4172";

    // `baseUrl`: the account service API base ending with "/api/" (see
    // AccountApi::baseUrl). Plain HTTP is refused unless it points at loopback.
    SyncService(const SyncDependencies &deps, QUrl baseUrl,
                std::chrono::milliseconds timeout = AccountHttpClient::defaultTimeout,
                QObject *parent = nullptr);
    ~SyncService() override;

    [[nodiscard]] const std::optional<QString> &lastError() const { return _lastError; }
    [[nodiscard]] AccountHttpClient &client() { return *_client; }
    [[nodiscard]] const SyncDependencies &deps() const { return _deps; }
    // Timeouts of the shared client and of every refresh client made later (tests).
    void setRequestTimeout(std::chrono::milliseconds timeout);
    // Extra trusted CA certificates (PEM) for every client this service makes.
    void addCaCertificatesPem(const QByteArray &pem);

    // ---- Connection and request policy (syncconnection.cpp) ----
    [[nodiscard]] QString getOrCreateDeviceId();
    [[nodiscard]] QString getCurrentDeviceLabel();
    [[nodiscard]] QString _buildDeviceLabel();
    // "Linux", "Windows", ...: the running system's name, first letter upper case.
    [[nodiscard]] static QString platformName();
    // The label rule on given inputs (no store access).
    [[nodiscard]] static QString _composeDeviceLabel(const QString &platform, const std::optional<QString> &hostName,
                                                     const std::optional<QString> &deviceId);
    void _updateAuthHeader();

    // Sends one authenticated request built by `request` from the access token;
    // refreshes once on a 401 and retries once. Throws RequestFailure or
    // SyncStateError ("Missing access token for authenticated request.").
    using AuthedRequest = std::function<QCoro::Task<HttpResponse>(QString accessToken)>;
    [[nodiscard]] QCoro::Task<HttpResponse> _requestWithRetry(AuthedRequest request,
                                                              bool clearSessionOnRefreshFailure = true);
    // The common case: `request` is sent on the shared client with "Authorization"
    // set to the current token on the request itself.
    [[nodiscard]] QCoro::Task<HttpResponse> _requestWithRetry(HttpRequest request,
                                                              bool clearSessionOnRefreshFailure = true);
    [[nodiscard]] QCoro::Task<bool> _refreshToken();
    [[nodiscard]] QCoro::Task<bool> _performTokenRefresh();

    [[nodiscard]] static QString _friendlyRequestError(const RequestFailure &failure, const QString &fallback);
    [[nodiscard]] static QString _normalizeAuthError(const QString &text, int status);
    [[nodiscard]] static std::optional<QString> _extractServerError(const HttpBody &body);
    [[nodiscard]] static std::optional<QString> _extractServerError(const nlohmann::ordered_json &json);
    // The service text of a failure's response body, if any.
    [[nodiscard]] static std::optional<QString> _serverErrorOf(const RequestFailure &failure);
    [[nodiscard]] static bool _isSessionRevokedError(const RequestFailure &failure);

    // ---- Sign-in, registration and recovery (syncauth.cpp) ----
    [[nodiscard]] QCoro::Task<bool> send2FACode(QString username, QString password);
    [[nodiscard]] QCoro::Task<bool> verify2FACode(QString username, QString code);
    [[nodiscard]] QCoro::Task<bool> verifyLoginWithRecoveryCode(QString username, QString password,
                                                                QString recoveryCode);
    [[nodiscard]] QCoro::Task<bool> login(QString username, QString password);
    // "register" is a C++ keyword.
    [[nodiscard]] QCoro::Task<bool> registerUser(QString username, QString email, QString password);
    [[nodiscard]] QCoro::Task<bool> sendPasswordResetCode(QString email);
    [[nodiscard]] QCoro::Task<bool> resetPassword(QString email, QString code, QString newPassword);
    [[nodiscard]] QCoro::Task<bool> resetPasswordWithRecoveryCode(QString email, QString recoveryCode,
                                                                  QString newPassword);
    [[nodiscard]] QCoro::Task<bool> checkRecoveryEmailExists(QString email);
    [[nodiscard]] QCoro::Task<bool> changePassword(QString currentPassword, QString newPassword);
    QCoro::Task<> logout(bool notifyServer = true);
    [[nodiscard]] QCoro::Task<bool> heartbeatSession();
    [[nodiscard]] QCoro::Task<bool> validateCurrentSession();
    // Stores the session keys of a sign-in answer; false when "access" or
    // "refresh" is not text (keys stored before that stay, as on the service).
    // `typedUsername` stands in for a missing "user" -> "username".
    [[nodiscard]] bool _storeSessionFromAnswer(const HttpBody &body, const QString &typedUsername,
                                               const std::optional<QString> &emailOverride, bool writeLocalVaultUser);

    // ---- Vault synchronisation (syncvault.cpp) ----
    [[nodiscard]] bool isSyncEnabled();
    QCoro::Task<> setSyncEnabled(bool enabled);
    QCoro::Task<> refreshSyncPreferenceFromServer();
    [[nodiscard]] QCoro::Task<bool> syncAccounts(bool preferLocalTitleChanges = false);
    QCoro::Task<> downloadAndMergeAccounts();
    [[nodiscard]] QCoro::Task<bool> deleteAccountEverywhere(QString accountId);
    // Throws StoreError.
    void deleteAccountLocalOnly(const QString &accountId);
    [[nodiscard]] QCoro::Task<bool> deleteAllEverywhere();
    // Throws StoreError.
    void deleteAllLocalOnly();
    [[nodiscard]] QCoro::Task<bool> sendDeleteOtp(QString username);
    [[nodiscard]] QCoro::Task<bool> verifyDeleteOtp(QString username, QString code);
    // Throws StoreError.
    void migrateLegacyLocalAccounts();
    [[nodiscard]] QString getCurrentUserBoxName();
    // Throws StoreError.
    [[nodiscard]] TypedBox<OTPAccount> getUserBox();
    [[nodiscard]] QString _getCurrentUserId();
    [[nodiscard]] QString _getUserBoxName();
    [[nodiscard]] TypedBox<OTPAccount> _getUserBox();
    [[nodiscard]] QCoro::Task<QSet<QString>> _fetchTombstones();
    [[nodiscard]] QString _decryptSecretForUpload(const QString &stored);
    [[nodiscard]] static QString _decodeLegacySecretForMigration(const QString &stored, const QString &userId);
    // One vault payload entry: "id", "service", "secret" (plain), "issuer",
    // "account_label", "createdAt", in this order. `plainSecret` already opened.
    [[nodiscard]] static nlohmann::ordered_json _toSyncEntry(const OTPAccount &account, const QString &plainSecret);
    // "2025-03-07T14:05:09.123" (local time, no zone; microseconds when present).
    [[nodiscard]] static QString _formatSyncCreatedAt(const QDateTime &time);

    // ---- Devices, notifications and backup codes (syncdevices.cpp) ----
    [[nodiscard]] QCoro::Task<QList<DeviceSessionInfo>> getActiveDeviceSessions();
    [[nodiscard]] QCoro::Task<std::optional<int>> revokeOtherDeviceSessions();
    [[nodiscard]] QCoro::Task<bool> revokeDeviceSession(QString sessionId);
    [[nodiscard]] QCoro::Task<bool> setPrimaryDeviceSession(QString sessionId, QString password);
    [[nodiscard]] QCoro::Task<QList<AppNotificationItem>> getNotifications();
    [[nodiscard]] QCoro::Task<std::optional<AppNotificationItem>> getNotificationDetail(QString notificationId);
    [[nodiscard]] QCoro::Task<std::optional<int>> markAllNotificationsRead();
    [[nodiscard]] QCoro::Task<std::optional<int>> clearNotifications(bool keepUnread, QString notificationType,
                                                                     std::optional<int> olderThanDays = std::nullopt);
    [[nodiscard]] QCoro::Task<bool> logAccountAddedNotification(std::optional<QString> accountLabel,
                                                                QString serviceName);
    [[nodiscard]] QCoro::Task<bool> logAppPinChangedNotification(QString deviceLabel);
    // The "backup-codes/status/" object as the service sent it.
    [[nodiscard]] QCoro::Task<std::optional<nlohmann::ordered_json>> getBackupCodeStatus();
    // The path of the saved PDF.
    [[nodiscard]] QCoro::Task<std::optional<QString>> downloadBackupCodesPdf();
    [[nodiscard]] QString _backupCodesFileName(const QString &userName);
    [[nodiscard]] QString _resolveBackupCodesDirectory();
    // Throws std::runtime_error when the file cannot be written.
    [[nodiscard]] QString _saveBackupCodesPdf(const QByteArray &bytes, const QString &fileName);

    // ---- Sync key and session state (synckeys.cpp) ----
    [[nodiscard]] bool isLoggedIn();
    bool restoreEncryptionKey();
    void _initEncryption(const QString &username, const QString &password);
    void _storeEncryptionKey(const QString &key);
    [[nodiscard]] std::optional<QString> _getStoredEncryptionKey();
    void _clearStoredEncryptionKey();
    [[nodiscard]] bool _ensureEncryptionKeyAvailable();
    // The 32-hex sync key of user name + password (name first, nothing between).
    [[nodiscard]] static QString deriveSyncKey(const QString &username, const QString &password);
    // The key held in memory.
    [[nodiscard]] const std::optional<QString> &_heldEncryptionKey() const { return _encryptionKey; }
    void _dropEncryptionKey() { _encryptionKey.reset(); }

Q_SIGNALS:
    // The local session ended (sign-out, revoked session, failed refresh).
    void sessionEnded();

private:
    // The one refresh running now; every 401 in the meantime waits for it.
    struct PendingRefresh;

    void setLastError(QString text) { _lastError = std::move(text); }
    // The start of a signed-in operation: fresh session headers and lastError
    // cleared; without an access token it sets `notSignedInText` and answers false.
    [[nodiscard]] bool _beginSignedInOperation(const QString &notSignedInText);
    void clearLastError() { _lastError.reset(); }
    // A separate client for one refresh: same base and timeouts, device headers,
    // no "Authorization".
    [[nodiscard]] std::unique_ptr<AccountHttpClient> makeBareClient();
    [[nodiscard]] std::optional<QString> accessToken();
    // One run: fresh headers, the stored token, the request.
    [[nodiscard]] QCoro::Task<HttpResponse> runAuthedRequest(const AuthedRequest &request);

    SyncDependencies _deps;
    std::unique_ptr<AccountHttpClient> _client;
    std::shared_ptr<PendingRefresh> _refreshInFlight;
    std::optional<QString> _encryptionKey;
    std::optional<QString> _lastError;
    QByteArray _extraCaPem;
};

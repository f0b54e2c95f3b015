// Opening, keeping and ending a session with the account service: the e-mailed
// second factor, sign-in, registration, password reset and change, sign-out and
// the heartbeat.
#include "sync/syncservice.h"

#include "platform/clock.h"
#include "services/encryptionservice.h"
#include "services/otpservice.h"
#include "services/securestorageservice.h"
#include "storage/preferencestore.h"
#include "storage/storeerror.h"
#include "sync/synclog.h"

using Json = nlohmann::ordered_json;

namespace {

const QString accessTokenKey = QStringLiteral("access_token");
const QString refreshTokenKey = QStringLiteral("refresh_token");
const QString currentUserKey = QStringLiteral("current_user");
// Sign-in and registration set this name, and logout writes it once more from current_user before
// it deletes the session data.
const QString localVaultUserKey = QStringLiteral("local_vault_user");
const QString userEmailKey = QStringLiteral("user_email");
const QString userIdKey = QStringLiteral("user_id");

// A JSON object of text values in the given order. Built outside the coroutines:
// brace-initialised JSON inside a co_await expression trips GCC 12.
Json textBody(std::initializer_list<std::pair<const char *, QString>> fields)
{
    // Starting from object() makes an empty list come out as {} instead of null. A key given twice
    // keeps its first position and takes the last value.
    Json body = Json::object();
    for (const auto &[key, value] : fields)
        body[key] = value.toStdString();
    return body;
}

// The service's text for a 2xx answer that still says no, else `fallback`.
QString refusalText(const HttpBody &body, const QString &fallback)
{
    return SyncService::_extractServerError(body).value_or(fallback);
}

// The text form of the body's "error" value, else `fallback` (password reset).
QString errorFieldText(const RequestFailure &failure, const QString &fallback)
{
    // A failure without a response has no body to read an "error" value from.
    if (!failure.response())
        return fallback;
    return JsonRead::textForm(failure.response()->body.member("error")).value_or(fallback);
}

// Throws instead of returning false, so a run of writes stops at the first one that fails. Values
// written before it are not taken back.
void writeOrThrow(SecureStorageService &storage, const QString &key, const QString &value)
{
    if (!storage.write(key, value))
        throw StoreError(QStringLiteral("Could not save the session."));
}

} // namespace

// ---- Second factor ----

QCoro::Task<bool> SyncService::send2FACode(QString username, QString password)
{
    // Success is read from the body's "success" flag, not from the status. A refusal inside a
    // successful answer goes through refusalText, while a failed request arrives as RequestFailure
    // and gets its wording from _friendlyRequestError. The username is trimmed, but the password
    // goes out exactly as typed because spaces can be part of it.
    const QString fallback = QStringLiteral("Unable to send the verification code.");
    // Cleared first, so that a message from an earlier operation is not read as the outcome of
    // this one.
    clearLastError();
    try {
        HttpRequest request = HttpRequest::post(
            QStringLiteral("send-2fa/"), textBody({{"username", username.trimmed()}, {"password", password}}));
        const HttpResponse response = co_await _client->send(std::move(request));
        if (JsonRead::isTrue(response.body.member("success")))
            co_return true;
        setLastError(refusalText(response.body, fallback));
    } catch (const RequestFailure &failure) {
        setLastError(_friendlyRequestError(failure, fallback));
    } catch (const std::exception &error) {
        qCWarning(lcSync) << "send2FACode error:" << error.what();
        setLastError(fallback);
    }
    co_return false;
}

// Only asks the service whether the code is right. Nothing from the answer is stored and no header
// or key changes, so true does not mean that a session is open; login does that.
QCoro::Task<bool> SyncService::verify2FACode(QString username, QString code)
{
    const QString fallback = QStringLiteral("Verification failed.");
    clearLastError();
    try {
        HttpRequest request = HttpRequest::post(
            QStringLiteral("verify-2fa/"), textBody({{"username", username.trimmed()}, {"code", code.trimmed()}}));
        const HttpResponse response = co_await _client->send(std::move(request));
        if (JsonRead::isTrue(response.body.member("success")))
            co_return true;
        setLastError(refusalText(response.body, fallback));
    } catch (const RequestFailure &failure) {
        setLastError(_friendlyRequestError(failure, fallback));
    } catch (const std::exception &error) {
        qCWarning(lcSync) << "verify2FACode error:" << error.what();
        setLastError(fallback);
    }
    co_return false;
}

// Like verify2FACode this stores nothing from the answer, although it sends the same device id and
// label as login.
QCoro::Task<bool> SyncService::verifyLoginWithRecoveryCode(QString username, QString password, QString recoveryCode)
{
    const QString fallback = QStringLiteral("Recovery code verification failed.");
    clearLastError();
    try {
        const QString deviceId = getOrCreateDeviceId();
        const QString label = _buildDeviceLabel();
        HttpRequest request = HttpRequest::post(QStringLiteral("recovery-code/login/"),
                                                textBody({{"username", username.trimmed()},
                                                          {"password", password},
                                                          {"recovery_code", recoveryCode.trimmed()},
                                                          {"device_id", deviceId},
                                                          {"device_label", label}}));
        const HttpResponse response = co_await _client->send(std::move(request));
        if (JsonRead::isTrue(response.body.member("success")))
            co_return true;
        setLastError(refusalText(response.body, fallback));
    } catch (const RequestFailure &failure) {
        // Shows the service's own text when the failure carries one, else the fallback; the
        // general wording of _friendlyRequestError is not used for recovery codes.
        setLastError(_serverErrorOf(failure).value_or(fallback));
    } catch (const std::exception &error) {
        qCWarning(lcSync) << "verifyLoginWithRecoveryCode error:" << error.what();
        setLastError(fallback);
    }
    co_return false;
}

// ---- Sign-in and registration ----

// Example answer: {"access": "...", "refresh": "...",
//                  "user": {"id": 42, "username": "bob", "email": "bob@example.com"}}
bool SyncService::_storeSessionFromAnswer(const HttpBody &body, const QString &typedUsername,
                                          const std::optional<QString> &emailOverride, bool writeLocalVaultUser)
{
    // Two kinds of failure leave this method differently: false when the answer lacks a token or a
    // user object, StoreError when storage refuses a write. The callers test for the first and
    // leave the second to their exception handlers.
    SecureStorageService &storage = _deps.secureStorage;
    const std::optional<QString> access = JsonRead::text(body.member("access"));
    const std::optional<QString> refresh = JsonRead::text(body.member("refresh"));
    const Json *user = body.member("user");
    if (!access)
        return false;
    writeOrThrow(storage, accessTokenKey, *access);
    if (!refresh)
        return false;
    writeOrThrow(storage, refreshTokenKey, *refresh);
    if (!user || !user->is_object())
        return false;

    // The service's spelling wins over the typed one: with "Bob " typed and "bob" in the answer,
    // "bob" is stored. Without a username in the answer the typed name is stored trimmed, as
    // "Bob". The callers read this stored name back when they derive the encryption key.
    QString username = JsonRead::textForm(JsonRead::member(*user, "username")).value_or(typedUsername.trimmed());
    writeOrThrow(storage, currentUserKey, username);
    if (writeLocalVaultUser)
        writeOrThrow(storage, localVaultUserKey, username);
    // An override is stored as given, even when the user object names another address.
    // Registration passes the typed e-mail; login passes none and so takes the address from the
    // answer, or an empty string when there is none.
    writeOrThrow(storage, userEmailKey,
                 emailOverride ? *emailOverride : JsonRead::text(JsonRead::member(*user, "email")).value_or(QString()));
    // Read with textForm rather than text because the service sends the id as a number, as in the
    // example above.
    writeOrThrow(storage, userIdKey, JsonRead::textForm(JsonRead::member(*user, "id")).value_or(QString()));
    return true;
}

// Works in two stages. The first try block opens the session: request, stored tokens, auth header,
// encryption key, sync switch, in that order, and an exception in it makes the result false. The
// later blocks only log their errors, so once the first stage is through the result stays true.
QCoro::Task<bool> SyncService::login(QString username, QString password)
{
    const QString fallback = QStringLiteral("Login failed. Please try again.");
    clearLastError();
    try {
        const QString deviceId = getOrCreateDeviceId();
        const QString label = _buildDeviceLabel();
        HttpRequest request = HttpRequest::post(QStringLiteral("auth/login/"),
                                                textBody({{"username", username.trimmed()},
                                                          {"password", password},
                                                          {"device_id", deviceId},
                                                          {"device_label", label}}));
        const HttpResponse response = co_await _client->send(std::move(request));
        if (response.status != 200)
            co_return false;
        if (!_storeSessionFromAnswer(response.body, username, std::nullopt, /*writeLocalVaultUser=*/true)) {
            setLastError(fallback);
            co_return false;
        }
        // The name is read back from storage so that the key is derived from the service's
        // spelling and not from what was typed.
        const QString signedInUser = _deps.secureStorage.read(currentUserKey).value_or(username.trimmed());
        // The stored user id has just been replaced, so an id cached for an earlier user must not
        // be used any longer.
        _deps.otp.clearCachedUserId();
        // Takes no token argument, so it has to come after the new tokens are stored.
        _updateAuthHeader();
        const QString key = deriveSyncKey(signedInUser, password);
        // Stored before it is held in memory: if storing throws, _encryptionKey keeps its former
        // value.
        _storeEncryptionKey(key);
        _encryptionKey = key;
        co_await setSyncEnabled(true);
    } catch (const RequestFailure &failure) {
        setLastError(_friendlyRequestError(failure, fallback));
        co_return false;
    } catch (const std::exception &error) {
        qCWarning(lcSync) << "login error:" << error.what();
        setLastError(fallback);
        co_return false;
    }

    // The session stands; what follows only prepares the vault.
    try {
        // Each of the three steps has its own handler, so a failed migration does not keep the
        // vault from opening or the download from running.
        migrateLegacyLocalAccounts();
    } catch (const std::exception &error) {
        qCWarning(lcSync) << "Local account migration after sign-in failed:" << error.what();
    }
    try {
        (void)getUserBox();
    } catch (const std::exception &error) {
        qCWarning(lcSync) << "Opening the vault after sign-in failed:" << error.what();
    }
    try {
        // The download is awaited, so login returns only after the merge has finished or failed.
        if (isSyncEnabled())
            co_await downloadAndMergeAccounts();
    } catch (const std::exception &error) {
        qCWarning(lcSync) << "Cloud restore after sign-in failed:" << error.what();
    }
    co_return true;
}

// Opens a session from the answer with the same helper as login, but leaves the migration, the
// opening of the vault and the download to the sign-in that follows.
QCoro::Task<bool> SyncService::registerUser(QString username, QString email, QString password)
{
    const QString fallback = QStringLiteral("Registration failed. Please try again.");
    clearLastError();
    try {
        const QString deviceId = getOrCreateDeviceId();
        const QString label = _buildDeviceLabel();
        HttpRequest request = HttpRequest::post(QStringLiteral("auth/register/"),
                                                textBody({{"username", username},
                                                          {"email", email},
                                                          {"password", password},
                                                          {"device_id", deviceId},
                                                          {"device_label", label}}));
        const HttpResponse response = co_await _client->send(std::move(request));
        // Both 200 and 201 count as registered. The || stops at the status check, so for another
        // status nothing from the answer reaches storage.
        if ((response.status != 200 && response.status != 201)
            || !_storeSessionFromAnswer(response.body, username, email, /*writeLocalVaultUser=*/true)) {
            setLastError(fallback);
            co_return false;
        }
        const QString signedInUser = _deps.secureStorage.read(currentUserKey).value_or(username.trimmed());
        _deps.otp.clearCachedUserId();
        _updateAuthHeader();
        // Held only: the sign-in that follows registration stores the key.
        _initEncryption(signedInUser, password);
        co_await setSyncEnabled(true);
        co_return true;
    } catch (const RequestFailure &failure) {
        setLastError(_friendlyRequestError(failure, fallback));
    } catch (const std::exception &error) {
        qCWarning(lcSync) << "register error:" << error.what();
        setLastError(fallback);
    }
    co_return false;
}

// ---- Password reset ----

QCoro::Task<bool> SyncService::sendPasswordResetCode(QString email)
{
    const QString fallback = QStringLiteral("Unable to send reset code.");
    clearLastError();
    try {
        HttpRequest request = HttpRequest::post(QStringLiteral("send-reset-code/"), textBody({{"email", email.trimmed()}}));
        const HttpResponse response = co_await _client->send(std::move(request));
        if (JsonRead::isTrue(response.body.member("success")))
            co_return true;
        // The e-mailed reset steps look only at the body's "error" value, here and in
        // errorFieldText, and do not use _extractServerError as the sign-in steps do.
        setLastError(JsonRead::textForm(response.body.member("error")).value_or(fallback));
    } catch (const RequestFailure &failure) {
        setLastError(errorFieldText(failure, fallback));
    } catch (const std::exception &error) {
        qCWarning(lcSync) << "sendPasswordResetCode error:" << error.what();
        setLastError(fallback);
    }
    co_return false;
}

// Goes by status 200 instead of a "success" flag. It stores no tokens and derives no key, so the
// user still has to sign in with the new password afterwards.
QCoro::Task<bool> SyncService::resetPassword(QString email, QString code, QString newPassword)
{
    const QString fallback = QStringLiteral("Password reset failed.");
    clearLastError();
    try {
        HttpRequest request = HttpRequest::post(
            QStringLiteral("reset-password/"),
            textBody({{"email", email.trimmed()}, {"code", code.trimmed()}, {"new_password", newPassword}}));
        const HttpResponse response = co_await _client->send(std::move(request));
        if (response.status == 200)
            co_return true;
        setLastError(fallback);
    } catch (const RequestFailure &failure) {
        setLastError(errorFieldText(failure, fallback));
    } catch (const std::exception &error) {
        qCWarning(lcSync) << "resetPassword error:" << error.what();
        setLastError(fallback);
    }
    co_return false;
}

// Unlike resetPassword, a successful answer here opens a session: tokens, user data and auth
// header are set, and the encryption key is derived. It does not switch sync on, migrate local
// accounts or download anything.
QCoro::Task<bool> SyncService::resetPasswordWithRecoveryCode(QString email, QString recoveryCode, QString newPassword)
{
    const QString fallback = QStringLiteral("Password reset with recovery code failed.");
    clearLastError();
    try {
        const QString deviceId = getOrCreateDeviceId();
        const QString label = _buildDeviceLabel();
        HttpRequest request = HttpRequest::post(QStringLiteral("recovery-code/reset-password/"),
                                                textBody({{"email", email.trimmed()},
                                                          {"recovery_code", recoveryCode.trimmed()},
                                                          {"new_password", newPassword},
                                                          {"device_id", deviceId},
                                                          {"device_label", label}}));
        const HttpResponse response = co_await _client->send(std::move(request));
        if (!JsonRead::isTrue(response.body.member("success")))
            co_return false;

        // Example answer: {"success": true, "access": "...", "refresh": "...",
        //                  "user": {"id": 42, "username": "bob", "email": "..."}}
        const std::optional<QString> access = JsonRead::text(response.body.member("access"));
        const std::optional<QString> refresh = JsonRead::text(response.body.member("refresh"));
        // Both tokens are checked before the first write, so an answer that lacks one leaves the
        // stored session as it was.
        if (!access || !refresh) {
            setLastError(fallback);
            co_return false;
        }
        // Takes the place of a "user" value that is missing or not an object, so that the reads
        // below reach their own defaults, such as the typed address for the e-mail.
        static const Json noUser = Json::object();
        const Json *userPtr = response.body.member("user");
        const Json &user = userPtr && userPtr->is_object() ? *userPtr : noUser;
        const QString username = JsonRead::textForm(JsonRead::member(user, "username")).value_or(QString());
        SecureStorageService &storage = _deps.secureStorage;
        writeOrThrow(storage, accessTokenKey, *access);
        writeOrThrow(storage, refreshTokenKey, *refresh);
        writeOrThrow(storage, currentUserKey, username);
        writeOrThrow(storage, userEmailKey,
                     JsonRead::textForm(JsonRead::member(user, "email")).value_or(email.trimmed()));
        writeOrThrow(storage, userIdKey, JsonRead::textForm(JsonRead::member(user, "id")).value_or(QString()));
        _deps.otp.clearCachedUserId();
        _updateAuthHeader();
        // Derived from the new password, since that is the one a later login passes to
        // deriveSyncKey; for the same name both then arrive at the same key.
        const QString key = deriveSyncKey(username, newPassword);
        _storeEncryptionKey(key);
        _encryptionKey = key;
        co_return true;
    } catch (const RequestFailure &failure) {
        setLastError(_serverErrorOf(failure).value_or(fallback));
    } catch (const std::exception &error) {
        qCWarning(lcSync) << "resetPasswordWithRecoveryCode error:" << error.what();
        setLastError(fallback);
    }
    co_return false;
}

// Only asks a question: stored session data, the encryption key and the auth header stay as they
// are whatever the answer.
QCoro::Task<bool> SyncService::checkRecoveryEmailExists(QString email)
{
    const QString fallback = QStringLiteral("No account found with this email.");
    clearLastError();
    try {
        HttpRequest request =
            HttpRequest::post(QStringLiteral("recovery-code/check-email/"), textBody({{"email", email.trimmed()}}));
        const HttpResponse response = co_await _client->send(std::move(request));
        if (JsonRead::isTrue(response.body.member("success")))
            co_return true;
        setLastError(refusalText(response.body, fallback));
    } catch (const RequestFailure &failure) {
        setLastError(_serverErrorOf(failure).value_or(fallback));
    } catch (const std::exception &error) {
        qCWarning(lcSync) << "checkRecoveryEmailExists error:" << error.what();
        setLastError(fallback);
    }
    co_return false;
}

// ---- Password change: the service first, then the cloud copy sealed anew ----

QCoro::Task<bool> SyncService::changePassword(QString currentPassword, QString newPassword)
{
    // The tombstones are fetched and the secrets decrypted before the service is asked to change
    // the password. An exception in that preparation therefore ends the method while the old
    // password and the old key are still in force. Only after a 200 is the new key derived, the
    // local records sealed again and the list uploaded under that key.
    _updateAuthHeader();
    if (!accessToken())
        co_return false;
    try {
        const QString userId = _getCurrentUserId();
        const QString label = _buildDeviceLabel();
        TypedBox<OTPAccount> box = _getUserBox();
        const QSet<QString> tombstones = co_await _fetchTombstones();

        Json list = Json::array();
        QList<std::pair<QString, QString>> plainSecrets;   // id -> plain secret
        for (const OTPAccount &account : box.values()) {
            // A record with a tombstoned id goes neither into the upload nor into the resealing
            // below; it stays in the box unchanged. With records a, b and c and a tombstone for b,
            // list and plainSecrets hold a and c.
            if (tombstones.contains(account.id))
                continue;
            // The plain text is needed twice: in the uploaded entry and, later, for sealing the
            // local record again.
            const QString plain = _decryptSecretForUpload(account.secret);
            list.push_back(_toSyncEntry(account, plain));
            plainSecrets.append({account.id, plain});
        }

        HttpRequest change = HttpRequest::post(QStringLiteral("auth/change_password/"),
                                               textBody({{"current_password", currentPassword},
                                                         {"new_password", newPassword},
                                                         {"device_label", label}}));
        const HttpResponse changed = co_await _client->send(std::move(change));
        if (changed.status != 200)
            co_return false;

        // Dropped before the new key is derived, so that if deriveSyncKey throws, no key is held
        // instead of one that belongs to the old password.
        _encryptionKey.reset();
        const QString key = deriveSyncKey(userId, newPassword);
        _encryptionKey = key;

        // The local sealing depends on the user id only; the records are put back
        // so each carries its secret sealed afresh.
        for (const auto &[id, plain] : plainSecrets) {
            // Fetched again because the box may have changed while the requests were awaited. A
            // record that has gone meanwhile is not recreated, and because only the secret is
            // replaced, other edits to the record survive.
            std::optional<OTPAccount> record = box.get(id);
            if (!record)
                continue;
            record->setSecret(plain, userId);
            box.put(id, *record);
        }

        // The indent of -1 gives compact JSON on one line. With the replace handler, invalid UTF-8
        // in a text becomes the replacement character; the default handler would throw and stop
        // the upload after the password has already been changed.
        const QString sealed = EncryptionService::simpleEncrypt(
            qText(list.dump(-1, ' ', false, Json::error_handler_t::replace)), key);
        // Only reads the preference: without a stored id the upload says "unknown", and no new id
        // is created here.
        const QString deviceId = _deps.preferences.getString(QStringLiteral("device_id")).value_or(QStringLiteral("unknown"));
        Json upload = Json::object();
        upload["data_type"] = "otp_accounts";
        upload["encrypted_content"] = sealed.toStdString();
        // The time in milliseconds serves as the version, so an upload one second later carries a
        // number higher by 1000, provided the clock is not set back.
        upload["version"] = _deps.clock.nowMs();
        upload["device_id"] = deviceId.toStdString();
        upload["deleted_accounts"] = "[]";
        HttpRequest sync = HttpRequest::post(QStringLiteral("sync/sync/"), std::move(upload));
        (void)co_await _client->send(std::move(sync));

        _storeEncryptionKey(key);
        co_return true;
    } catch (const RequestFailure &failure) {
        qCInfo(lcSync) << "Password change failed:" << failure.what();
    } catch (const std::exception &error) {
        qCWarning(lcSync) << "Password change error:" << error.what();
    }
    co_return false;
}

// ---- Sign-out and session checks ----

QCoro::Task<> SyncService::logout(bool notifyServer)
{
    // Read before deleteSessionData runs, because the name is still needed to record the local
    // vault user.
    const std::optional<QString> currentUser = _deps.secureStorage.read(currentUserKey);

    // The service has to be told before the local clean-up, which takes away the token this
    // request needs. heartbeatSession and restoreSession pass false and go straight to the
    // clean-up.
    if (notifyServer) {
        try {
            _updateAuthHeader();
            if (const std::optional<QString> token = accessToken()) {
                HttpRequest request =
                    HttpRequest::post(QStringLiteral("device-sessions/logout-current/"),
                                      textBody({{"device_id", getOrCreateDeviceId()}, {"device_label", _buildDeviceLabel()}}));
                // Sent directly through the client and not through _requestWithRetry, which
                // heartbeatSession uses. Without a token no request is sent at all.
                request.withBearer(*token);
                (void)co_await _client->send(std::move(request));
            }
        } catch (const std::exception &error) {
            // The local sign-out goes on whatever the service says.
            qCInfo(lcSync) << "Telling the service about the sign-out failed:" << error.what();
        }
    }

    // With no current user, or a blank one, the earlier value is left alone. That matters when
    // logout runs twice, as happens when restoreSession signs out after heartbeatSession has
    // already done so.
    if (currentUser && !currentUser->trimmed().isEmpty()) {
        if (!_deps.secureStorage.write(localVaultUserKey, currentUser->trimmed()))
            qCWarning(lcSync) << "Could not keep the local vault user";
    }
    _deps.secureStorage.deleteSessionData();
    // The encryption key exists in two places, in storage and in _encryptionKey, and both must go;
    // otherwise the held copy would outlast the session.
    _clearStoredEncryptionKey();
    _encryptionKey.reset();
    _deps.otp.clearCachedUserId();
    _client->removeDefaultHeader("Authorization");
    // Emitted last, so that a directly connected slot finds the session already cleared.
    Q_EMIT sessionEnded();
}

// True means that the user stays signed in, not that the service has confirmed the session. A
// RequestFailure with status 503 gives true; a 401 that _isSessionRevokedError does not recognise
// gives true with a message; a 401 that it does recognise signs out and gives false. A missing
// token or an answer other than 200 also gives false, but without a sign-out here.
QCoro::Task<bool> SyncService::heartbeatSession()
{
    _updateAuthHeader();
    clearLastError();
    if (!accessToken())
        co_return false;

    bool revoked = false;
    try {
        HttpRequest request =
            HttpRequest::post(QStringLiteral("device-sessions/heartbeat/"),
                              textBody({{"device_id", getOrCreateDeviceId()}, {"device_label", _buildDeviceLabel()}}));
        // With false for the second argument, a failed token refresh does not clear the session by
        // itself; the checks in the handler below decide about the sign-out.
        const HttpResponse response =
            co_await _requestWithRetry(std::move(request), /*clearSessionOnRefreshFailure=*/false);
        co_return response.status == 200;
    } catch (const RequestFailure &failure) {
        if (failure.status() != 401)
            co_return true;   // an unreachable or failing service never signs the user out
        // A 401 alone is not enough to end the session, since it can also remain after a token
        // refresh that failed for a passing reason.
        if (!_isSessionRevokedError(failure)) {
            setLastError(QStringLiteral("Session check could not refresh right now. Keeping you signed in."));
            co_return true;
        }
        setLastError(_friendlyRequestError(failure, QStringLiteral("This device session is no longer active.")));
        // C++ does not allow co_await inside a catch handler, so the handler only sets this flag
        // and the awaited logout runs after it.
        revoked = true;
    } catch (const std::exception &error) {
        qCInfo(lcSync) << "Session heartbeat error:" << error.what();
        co_return true;
    }
    if (revoked) {
        qCInfo(lcSync) << "The service ended this device's session";
        // The service already knows, so it is not notified. logout does not clear the last error,
        // and the message set above can still be read afterwards.
        co_await logout(false);
    }
    co_return false;
}

// Adds a message for the missing token, a case in which heartbeatSession returns false without
// one. Otherwise the result is that of heartbeatSession, including its sign-out on a revoked
// session.
QCoro::Task<bool> SyncService::validateCurrentSession()
{
    _updateAuthHeader();
    clearLastError();
    if (!accessToken()) {
        setLastError(QStringLiteral("You need to be signed in."));
        co_return false;
    }
    co_return co_await heartbeatSession();
}

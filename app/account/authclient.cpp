// Sign-in, registration, recovery, password reset and change, sign-out and the
// heartbeat. Each request is one line through post(); the texts of every step
// stand together below.
#include "account/authclient.h"

#include "account/accountapiclient.h"
#include "account/accountwording.h"
#include "account/synclog.h"
#include "account/vaultsync.h"
#include "platform/clock.h"
#include "sealing/encryptionservice.h"
#include "services/otpservice.h"
#include "services/securestorageservice.h"
#include "storage/preferencestore.h"
#include "storage/storeerror.h"
#include "storage/preferencekeys.h"

using Json = nlohmann::ordered_json;
using Step = AuthClient::Step;
using Wording = AuthClient::Wording;

namespace {

// Both ways of opening a session, from a sign-in answer and from a recovery reset, write under
// these keys, so readers find the fields in one place.
const QString accessTokenKey = PreferenceKeys::accessToken.key();
const QString refreshTokenKey = PreferenceKeys::refreshToken.key();
const QString currentUserKey = PreferenceKeys::currentUser.key();
const QString localVaultUserKey = PreferenceKeys::localVaultUser.key();
const QString userEmailKey = PreferenceKeys::userEmail.key();
const QString userIdKey = PreferenceKeys::userId.key();

// The wording of every step.
const Step send2FAStep{QStringLiteral("Unable to send the verification code.")};
const Step verify2FAStep{QStringLiteral("Verification failed.")};
const Step recoveryLoginStep{QStringLiteral("Recovery code verification failed."), Wording::ServiceText};
const Step loginStep{QStringLiteral("Login failed. Please try again.")};
const Step registerStep{QStringLiteral("Registration failed. Please try again.")};
// This step and the next read only the "error" member: a body with just "detail" gives the
// fallback text.
const Step resetCodeStep{QStringLiteral("Unable to send reset code."), Wording::ErrorField};
const Step resetStep{QStringLiteral("Password reset failed."), Wording::ErrorField};
const Step recoveryResetStep{QStringLiteral("Password reset with recovery code failed."), Wording::ServiceText};
const Step recoveryEmailStep{QStringLiteral("No account found with this email."), Wording::ServiceText};
const QString keepSignedIn = QStringLiteral("Session check could not refresh right now. Keeping you signed in.");
const QString sessionInactive = QStringLiteral("This device session is no longer active.");
const QString needSignIn = QStringLiteral("You need to be signed in.");

// A JSON object of text values in the given order. Built outside the coroutines:
// brace-initialised JSON inside a co_await expression trips GCC 12.
Json textBody(std::initializer_list<std::pair<const char *, QString>> fields)
{
    // Starting from an object makes an empty field list serialise as {} and not as null.
    Json body = Json::object();
    for (const auto &[key, value] : fields)
        body[key] = value.toStdString();
    return body;
}

HttpRequest postText(const char *path, std::initializer_list<std::pair<const char *, QString>> fields)
{
    return HttpRequest::post(QString::fromLatin1(path), textBody(fields));
}

// The failure of `result` in the step's wording.
QString failureText(const ApiResult &result, const Step &step)
{
    // A result can be not ok without carrying a failure; there is then nothing to read a reason
    // from.
    if (!result.failure)
        return step.fallback;
    const RequestFailure &failure = *result.failure;
    switch (step.wording) {
    case Wording::Shaped:
        return AccountWording::friendlyRequestError(failure, step.fallback);
    case Wording::ServiceText:
        // Only the service's own words count here. A timeout has no response, so a recovery login
        // reports "Recovery code verification failed." and not the connection message that Shaped
        // would give.
        return AccountWording::serverErrorOf(failure).value_or(step.fallback);
    case Wording::ErrorField:
        if (!failure.response())
            return step.fallback;
        // The text form also takes values that are not strings: {"error": 12} reads "12", while
        // null or a missing member gives the fallback.
        return JsonRead::textForm(failure.response()->body.member("error")).value_or(step.fallback);
    }
    return step.fallback;
}

void writeOrThrow(SecureStorageService &storage, const QString &key, const QString &value)
{
    // A refused write becomes an exception, so a run of writes stops at the first one that fails.
    // Callers have to run inside guarded(), which turns it into an error text.
    if (!storage.write(key, value))
        throw StoreError(QStringLiteral("Could not save the session."));
}

} // namespace

AuthClient::AuthClient(AccountApiClient &api, VaultSync &vault) : m_api(api), m_vault(vault)
{
}

const std::optional<QString> &AuthClient::lastError() const
{
    // The text is held by the API client and not here, so a later step that clears or sets it
    // there changes what this returns.
    return m_api.lastError();
}

QCoro::Task<std::optional<HttpResponse>> AuthClient::post(HttpRequest request, Step step)
{
    // Cleared before the request, so a step that succeeds does not leave an earlier step's error
    // on show. On failure the text is set before the caller resumes.
    m_api.clearLastError();
    const ApiResult result = co_await m_api.callPublic(std::move(request));
    if (!result.ok())
        m_api.setLastError(failureText(result, step));
    co_return result.response;
}

bool AuthClient::confirmed(const HttpResponse &answer, const Step &step)
{
    if (JsonRead::isTrue(answer.body.member("success")))
        return true;
    // An answer that was not a request failure: shaped steps have only their fallback
    // for it, whatever text the body carries.
    switch (step.wording) {
    case Wording::Shaped:
        m_api.setLastError(step.fallback);
        break;
    case Wording::ErrorField:
        m_api.setLastError(JsonRead::textForm(answer.body.member("error")).value_or(step.fallback));
        break;
    case Wording::ServiceText:
        m_api.setLastError(AccountWording::extractServerError(answer.body).value_or(step.fallback));
        break;
    }
    return false;
}

template<typename Work>
bool AuthClient::guarded(const Step &step, Work &&work)
{
    try {
        // Work that returns false has to set its own error text, as this passes the value straight
        // on. Only an exception leads to the fallback text below; its details go to the log.
        return work();
    } catch (const std::exception &error) {
        qCWarning(lcSync) << "Storing the session failed:" << error.what();
    }
    m_api.setLastError(step.fallback);
    return false;
}

// ---- Second factor ----

QCoro::Task<bool> AuthClient::send2FACode(QString username, QString password)
{
    // The name is trimmed, but the password is sent as typed, because spaces at its ends may
    // belong to it.
    HttpRequest request = postText("send-2fa/", {{"username", username.trimmed()}, {"password", password}});
    const std::optional<HttpResponse> answer = co_await post(std::move(request), send2FAStep);
    // Without an answer confirmed() is not called, so the error text set by post() stands.
    co_return answer && confirmed(*answer, send2FAStep);
}

QCoro::Task<bool> AuthClient::verify2FACode(QString username, QString code)
{
    // A code pasted as " 123456 " is sent as "123456".
    HttpRequest request = postText("verify-2fa/", {{"username", username.trimmed()}, {"code", code.trimmed()}});
    const std::optional<HttpResponse> answer = co_await post(std::move(request), verify2FAStep);
    co_return answer && confirmed(*answer, verify2FAStep);
}

QCoro::Task<bool> AuthClient::verifyLoginWithRecoveryCode(QString username, QString password, QString recoveryCode)
{
    HttpRequest request = postText("recovery-code/login/", {{"username", username.trimmed()},
                                                            {"password", password},
                                                            {"recovery_code", recoveryCode.trimmed()},
                                                            {"device_id", m_api.getOrCreateDeviceId()},
                                                            {"device_label", m_api.getCurrentDeviceLabel()}});
    const std::optional<HttpResponse> answer = co_await post(std::move(request), recoveryLoginStep);
    // Only the success flag of the answer is used; no session is opened and no key is derived in
    // this step.
    co_return answer && confirmed(*answer, recoveryLoginStep);
}

// ---- Sign-in and registration ----

// Example answer: {"access": "...", "refresh": "...",
//                  "user": {"id": 42, "username": "bob", "email": "bob@example.com"}}
bool AuthClient::storeSessionFromAnswer(const HttpBody &body, const QString &typedUsername,
                                        const std::optional<QString> &emailOverride)
{
    // There are two ways to fail: false when a token or the user object is missing, and an
    // exception when a write is refused. openSession() handles both, the first by setting the
    // fallback text and the second through guarded().
    SecureStorageService &storage = m_api.deps().secureStorage;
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

    // The service's spelling wins over the typed one: " Bob " typed and "bob" answered stores
    // "bob". Only without an answered name is the typed one used, trimmed to "Bob".
    QString username = JsonRead::textForm(JsonRead::member(*user, "username")).value_or(typedUsername.trimmed());
    writeOrThrow(storage, currentUserKey, username);
    writeOrThrow(storage, localVaultUserKey, username);
    // Registration passes the address just entered, which then stands even if the answer holds
    // another one. A login passes none and takes the answer's, or an empty text.
    writeOrThrow(storage, userEmailKey,
                 emailOverride ? *emailOverride : JsonRead::text(JsonRead::member(*user, "email")).value_or(QString()));
    // The text form is needed because the id may come as a number: 42 is stored as "42".
    writeOrThrow(storage, userIdKey, JsonRead::textForm(JsonRead::member(*user, "id")).value_or(QString()));
    return true;
}

bool AuthClient::openSession(const HttpBody &body, const QString &username, const QString &password,
                             const std::optional<QString> &emailOverride, bool storeKey, const Step &step)
{
    // The session is written first, because the steps after it depend on it: the user name is read
    // back from storage, and updateAuthHeader() is given no token. The cached user id is dropped
    // so that a previous user's id is not used for the new session.
    return guarded(step, [&] {
        if (!storeSessionFromAnswer(body, username, emailOverride)) {
            m_api.setLastError(step.fallback);
            return false;
        }
        // The key is derived from the name as stored, not as typed, so that different ways of
        // typing the name do not lead to different keys.
        const QString signedInUser = m_api.deps().secureStorage.read(currentUserKey).value_or(username.trimmed());
        m_api.deps().otp.clearCachedUserId();
        m_api.updateAuthHeader();
        if (!storeKey) {
            // Held only: the sign-in that follows registration stores the key.
            m_api.keys().initFrom(signedInUser, password);
            return true;
        }
        // The key depends on both the user name and the password, so a change of either gives
        // another key. An exception while storing it ends the step before the key is held.
        const QString key = SyncKeyStore::deriveSyncKey(signedInUser, password);
        m_api.keys().store(key);
        m_api.keys().hold(key);
        return true;
    });
}

QCoro::Task<bool> AuthClient::login(QString username, QString password)
{
    HttpRequest request = postText("auth/login/", {{"username", username.trimmed()},
                                                   {"password", password},
                                                   {"device_id", m_api.getOrCreateDeviceId()},
                                                   {"device_label", m_api.getCurrentDeviceLabel()}});
    const std::optional<HttpResponse> answer = co_await post(std::move(request), loginStep);
    if (!answer || answer->status != 200)
        co_return false;
    // No address is passed, so the email comes from the answer.
    if (!openSession(answer->body, username, password, std::nullopt, /*storeKey=*/true, loginStep))
        co_return false;
    // Sync has to be on before the vault is prepared, because the cloud restore there runs only
    // when it is enabled.
    co_await m_vault.setSyncEnabled(true);
    co_await prepareVaultAfterSignIn();
    co_return true;
}

// The session stands; what follows only prepares the vault.
QCoro::Task<> AuthClient::prepareVaultAfterSignIn()
{
    // Each step has its own try block, so a failed migration still lets the vault open and the
    // cloud restore run. Nothing is thrown to login(), which reports success once the session is
    // open.
    try {
        m_vault.migrateLegacyLocalAccounts();
    } catch (const std::exception &error) {
        qCWarning(lcSync) << "Local account migration after sign-in failed:" << error.what();
    }
    try {
        (void)m_vault.getUserBox();
    } catch (const std::exception &error) {
        qCWarning(lcSync) << "Opening the vault after sign-in failed:" << error.what();
    }
    try {
        // The restore comes last, after older local accounts had their chance to move into the
        // vault that it merges with.
        if (m_vault.isSyncEnabled())
            co_await m_vault.downloadAndMergeAccounts();
    } catch (const std::exception &error) {
        qCWarning(lcSync) << "Cloud restore after sign-in failed:" << error.what();
    }
}

QCoro::Task<bool> AuthClient::registerUser(QString username, QString email, QString password)
{
    HttpRequest request = postText("auth/register/", {{"username", username},
                                                      {"email", email},
                                                      {"password", password},
                                                      {"device_id", m_api.getOrCreateDeviceId()},
                                                      {"device_label", m_api.getCurrentDeviceLabel()}});
    const std::optional<HttpResponse> answer = co_await post(std::move(request), registerStep);
    if (!answer)
        co_return false;
    // Creating an account may be answered with 200 or 201. Another 2xx, such as 204, counts as
    // success for post(), which sets no text, so the text is set here.
    if (answer->status != 200 && answer->status != 201) {
        m_api.setLastError(registerStep.fallback);
        co_return false;
    }
    // Sync is switched on only once the session is open. The vault is not prepared here, unlike
    // after a login.
    if (!openSession(answer->body, username, password, email, /*storeKey=*/false, registerStep))
        co_return false;
    co_await m_vault.setSyncEnabled(true);
    co_return true;
}

// ---- Password reset ----

QCoro::Task<bool> AuthClient::sendPasswordResetCode(QString email)
{
    HttpRequest request = postText("send-reset-code/", {{"email", email.trimmed()}});
    const std::optional<HttpResponse> answer = co_await post(std::move(request), resetCodeStep);
    co_return answer && confirmed(*answer, resetCodeStep);
}

QCoro::Task<bool> AuthClient::resetPassword(QString email, QString code, QString newPassword)
{
    HttpRequest request = postText("reset-password/",
                                   {{"email", email.trimmed()}, {"code", code.trimmed()}, {"new_password", newPassword}});
    const std::optional<HttpResponse> answer = co_await post(std::move(request), resetStep);
    // The status decides here, not a success member. post() has already set the text for a failed
    // request, so only a 2xx other than 200 still needs one.
    if (answer && answer->status != 200)
        m_api.setLastError(resetStep.fallback);
    co_return answer && answer->status == 200;
}

QCoro::Task<bool> AuthClient::resetPasswordWithRecoveryCode(QString email, QString recoveryCode, QString newPassword)
{
    HttpRequest request = postText("recovery-code/reset-password/", {{"email", email.trimmed()},
                                                                     {"recovery_code", recoveryCode.trimmed()},
                                                                     {"new_password", newPassword},
                                                                     {"device_id", m_api.getOrCreateDeviceId()},
                                                                     {"device_label", m_api.getCurrentDeviceLabel()}});
    const std::optional<HttpResponse> answer = co_await post(std::move(request), recoveryResetStep);
    // The tokens are looked at only after the service has confirmed the reset with the JSON value
    // true.
    co_return answer && JsonRead::isTrue(answer->body.member("success"))
        && openRecoveredSession(answer->body, email, newPassword, recoveryResetStep);
}

// Example answer: {"success": true, "access": "...", "refresh": "...",
//                  "user": {"id": 42, "username": "bob", "email": "..."}}
bool AuthClient::openRecoveredSession(const HttpBody &body, const QString &email, const QString &newPassword,
                                      const Step &step)
{
    return guarded(step, [&] {
        const std::optional<QString> access = JsonRead::text(body.member("access"));
        const std::optional<QString> refresh = JsonRead::text(body.member("refresh"));
        // Both tokens are checked before the first write, so an answer that lacks one leaves the
        // stored session as it was.
        if (!access || !refresh) {
            m_api.setLastError(step.fallback);
            return false;
        }
        // Stands in for a missing user object, so the lookups below need no null checks and simply
        // find nothing. It is static because the reference bound to it must stay valid.
        static const Json noUser = Json::object();
        const Json *userPtr = body.member("user");
        const Json &user = userPtr && userPtr->is_object() ? *userPtr : noUser;
        const QString username = JsonRead::textForm(JsonRead::member(user, "username")).value_or(QString());
        SecureStorageService &storage = m_api.deps().secureStorage;
        writeOrThrow(storage, accessTokenKey, *access);
        writeOrThrow(storage, refreshTokenKey, *refresh);
        writeOrThrow(storage, currentUserKey, username);
        // An answer without an email keeps the address the reset was asked for, trimmed.
        writeOrThrow(storage, userEmailKey,
                     JsonRead::textForm(JsonRead::member(user, "email")).value_or(email.trimmed()));
        writeOrThrow(storage, userIdKey, JsonRead::textForm(JsonRead::member(user, "id")).value_or(QString()));
        m_api.deps().otp.clearCachedUserId();
        m_api.updateAuthHeader();
        // The key comes from the new password, through the same derivation that openSession()
        // uses, so a later login under the same name arrives at the same key.
        const QString key = SyncKeyStore::deriveSyncKey(username, newPassword);
        m_api.keys().store(key);
        m_api.keys().hold(key);
        return true;
    });
}

QCoro::Task<bool> AuthClient::checkRecoveryEmailExists(QString email)
{
    HttpRequest request = postText("recovery-code/check-email/", {{"email", email.trimmed()}});
    const std::optional<HttpResponse> answer = co_await post(std::move(request), recoveryEmailStep);
    co_return answer && confirmed(*answer, recoveryEmailStep);
}

// ---- Password change: the service first, then the cloud copy sealed anew ----

QCoro::Task<bool> AuthClient::changePassword(QString currentPassword, QString newPassword)
{
    // The header is renewed first, because the requests below go out through the HTTP client
    // directly and rely on its default headers.
    m_api.updateAuthHeader();
    if (!m_api.accessToken())
        co_return false;
    try {
        const QString userId = m_vault.currentUserId();
        const QString label = m_api.getCurrentDeviceLabel();
        TypedBox<OTPAccount> box = m_vault.getUserBox();
        const QSet<QString> tombstones = co_await m_vault.fetchTombstones();

        // The plain list is complete before the service is asked to change anything. If a secret
        // cannot be read, the exception ends the operation with the old password still valid.
        Json list = Json::array();
        QList<std::pair<QString, QString>> plainSecrets;   // id -> plain secret
        for (const OTPAccount &account : box.values()) {
            // Deleted accounts are left out, so the new cloud copy does not bring them back.
            if (tombstones.contains(account.id))
                continue;
            const QString plain = m_vault.decryptSecretForUpload(account.secret);
            list.push_back(VaultSync::toSyncEntry(account, plain));
            plainSecrets.append({account.id, plain});
        }

        HttpRequest change = postText("auth/change_password/", {{"current_password", currentPassword},
                                                                {"new_password", newPassword},
                                                                {"device_label", label}});
        // send() throws on a non-2xx status, so a refused password goes straight to the handlers
        // below. The status check only sorts out other 2xx answers.
        const HttpResponse changed = co_await m_api.http().send(std::move(change));
        if (changed.status != 200)
            co_return false;

        // The new key is derived and held only after the service accepted the change; a refusal
        // leaves the old key in use.
        const QString key = SyncKeyStore::deriveSyncKey(userId, newPassword);
        m_api.keys().hold(key);

        // The local sealing depends on the user id only; the records are put back
        // so each carries its secret sealed afresh.
        for (const auto &[id, plain] : plainSecrets) {
            // The record is read again because the box may have changed while the requests were
            // under way. One deleted meanwhile is skipped, not put back from the earlier list.
            std::optional<OTPAccount> record = box.get(id);
            if (!record)
                continue;
            record->setSecret(plain, userId);
            box.put(id, *record);
        }

        // The replace handler turns invalid UTF-8 into replacement characters. The default would
        // throw, and by now the password has already been changed.
        const QString sealed = EncryptionService::simpleEncrypt(
            qText(list.dump(-1, ' ', false, Json::error_handler_t::replace)), key);
        // Only reads the id, without creating one; a device that has none yet is sent as
        // "unknown".
        const QString deviceId =
            m_api.deps().preferences.getString(PreferenceKeys::deviceId.key()).value_or(QStringLiteral("unknown"));
        Json upload = Json::object();
        upload["data_type"] = "otp_accounts";
        upload["encrypted_content"] = sealed.toStdString();
        // The version is the current time in milliseconds, so a later upload has a higher number
        // as long as the clock runs forward.
        upload["version"] = m_api.deps().clock.nowMs();
        upload["device_id"] = deviceId.toStdString();
        upload["deleted_accounts"] = "[]";
        HttpRequest sync = HttpRequest::post(QStringLiteral("sync/sync/"), std::move(upload));
        (void)co_await m_api.http().send(std::move(sync));

        // Reached only when the upload was answered with a 2xx, as send() throws otherwise. The
        // stored key therefore does not move ahead of the cloud copy it has to open.
        m_api.keys().store(key);
        co_return true;
    } catch (const RequestFailure &failure) {
        // This handler must stand before the general one, since RequestFailure is a std::exception
        // too. Its what() holds only kind and status, so no answer body reaches the log.
        qCInfo(lcSync) << "Password change failed:" << failure.what();
    } catch (const std::exception &error) {
        qCWarning(lcSync) << "Password change error:" << error.what();
    }
    co_return false;
}

// ---- Sign-out and session checks ----

QCoro::Task<> AuthClient::logout(bool notifyServer)
{
    if (notifyServer)
        m_api.updateAuthHeader();
    // Without a token, or when the service is not to be told, no request is sent and only the
    // local sign-out runs.
    const std::optional<QString> token = notifyServer ? m_api.accessToken() : std::nullopt;
    if (token) {
        HttpRequest request = postText("device-sessions/logout-current/",
                                       {{"device_id", m_api.getOrCreateDeviceId()},
                                        {"device_label", m_api.getCurrentDeviceLabel()}});
        // A header on the request goes over a default one of the same name, so the call carries
        // exactly this token.
        request.withBearer(*token);
        // The local sign-out goes on whatever the service says.
        const ApiResult told = co_await m_api.callPublic(std::move(request));
        if (!told.ok())
            qCInfo(lcSync) << "Telling the service about the sign-out failed";
    }
    // Comes after the request, which still needs the token and the device id of the session being
    // ended.
    m_api.endLocalSession();
}

QCoro::Task<bool> AuthClient::heartbeatSession()
{
    // The result says whether to stay signed in, not whether the service answered. A timeout or a
    // 503 gives true; a 401 without a sign of revocation gives true with a notice; a 401 with code
    // "session_revoked" ends the local session and gives false.
    m_api.updateAuthHeader();
    m_api.clearLastError();
    if (!m_api.accessToken())
        co_return false;

    HttpRequest request = postText("device-sessions/heartbeat/", {{"device_id", m_api.getOrCreateDeviceId()},
                                                                  {"device_label", m_api.getCurrentDeviceLabel()}});
    // A failed token refresh must not end the session by itself, because the checks below decide
    // that from the 401 answer.
    const RefreshPolicy keepSession{/*endSessionOnFailure=*/false};
    const ApiResult result = co_await m_api.call(std::move(request), keepSession);
    if (result.ok())
        co_return result.response->status == 200;
    // An unreachable or failing service never signs the user out.
    if (!result.failure || result.failure->status() != 401)
        co_return true;
    // A 401 alone may only mean that the token could not be renewed right now, so the session ends
    // only when the service names it as revoked.
    if (!AccountWording::isSessionRevokedError(*result.failure)) {
        m_api.setLastError(keepSignedIn);
        co_return true;
    }
    m_api.setLastError(AccountWording::friendlyRequestError(*result.failure, sessionInactive));
    qCInfo(lcSync) << "The service ended this device's session";
    m_api.endLocalSession();
    co_return false;
}

QCoro::Task<bool> AuthClient::validateCurrentSession()
{
    if (!m_api.beginSignedInOperation(needSignIn))
        co_return false;
    // True can also mean that the service was unreachable, as heartbeatSession() keeps the session
    // then. Callers should not read it as proof of a working connection.
    const bool alive = co_await heartbeatSession();
    co_return alive;
}

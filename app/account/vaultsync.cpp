// Vault synchronisation over the network: the cloud-sync preference, the sealed
// copy downloaded, merged into the vault box and uploaded again, tombstones, and
// deletions everywhere.
#include "account/vaultsync.h"

#include "account/accountapiclient.h"
#include "account/accountwording.h"
#include "account/cloudcopy.h"
#include "account/localdeletions.h"
#include "account/synclog.h"
#include "platform/clock.h"
#include "sealing/encryptionservice.h"
#include "storage/preferencestore.h"
#include "storage/preferencekeys.h"

#include <QHash>

using Json = nlohmann::ordered_json;

namespace {

const QString syncPreferenceKey = PreferenceKeys::syncToCloudEnabled.key();
const QString signInToSync = QStringLiteral("Sign in to enable automatic cross-platform sync.");
const QString needSyncKey =
    QStringLiteral("Cloud sync needs your saved encryption key. Log in again once on this device to restore sync.");
const QString syncFailed = QStringLiteral("Sync failed. Please try again.");
const QString uploadFailed = QStringLiteral("Sync upload failed. Please try again.");
const QString sessionInactive = QStringLiteral("This device session is no longer active.");

// The message of a failed sync run: a revoked session says so in the service's
// words, anything else in the shaped ones.
QString syncFailureText(const RequestFailure &failure)
{
    // An empty service text counts as none, so a revoked session still gets a readable message.
    if (AccountWording::isSessionRevokedError(failure)) {
        const std::optional<QString> server = AccountWording::serverErrorOf(failure);
        return server && !server->isEmpty() ? *server : sessionInactive;
    }
    return AccountWording::friendlyRequestError(failure, syncFailed);
}

} // namespace

VaultSync::VaultSync(AccountApiClient &api, RecordStore &recordStore, VaultRepository &vault)
    : m_api(api), m_recordStore(recordStore), m_vault(vault)
{
}

const std::optional<QString> &VaultSync::lastError() const
{
    // The error line belongs to the shared API client, so a later operation on that client can
    // replace it. downloadAndMergeAccounts() saves and restores it for that reason.
    return m_api.lastError();
}

// ---- Sync preference ----

bool VaultSync::isSyncEnabled()
{
    // A stored choice wins, even a stored false while signed in. With nothing stored, sync follows
    // the sign-in state.
    if (const std::optional<bool> stored = m_api.deps().preferences.getBool(syncPreferenceKey))
        return *stored;
    return m_api.isLoggedIn();
}

bool VaultSync::syncActive()
{
    // A stored true alone is not enough here: after a sign-out the preference may still say on,
    // but there is no session to sync with.
    return m_api.isLoggedIn() && isSyncEnabled();
}

QCoro::Task<> VaultSync::setSyncEnabled(bool enabled)
{
    PreferenceStore &preferences = m_api.deps().preferences;
    if (enabled && !m_api.isLoggedIn()) {
        m_api.setLastError(signInToSync);
        // False is written rather than left unset, because an unset preference would read as on
        // after the next sign-in.
        if (!preferences.setBool(syncPreferenceKey, false))
            qCWarning(lcSync) << "Could not store the sync preference";
        co_return;
    }
    // The choice is stored before the service hears of it, and a failed request below is only
    // logged, so the local setting holds while offline.
    if (!preferences.setBool(syncPreferenceKey, enabled))
        qCWarning(lcSync) << "Could not store the sync preference";
    m_api.updateAuthHeader();
    // Requests are built before their co_await: GCC 12 mishandles braced lists and
    // temporaries inside a co_await expression.
    HttpRequest request = HttpRequest::post(QStringLiteral("sync-preference/"), Json{{"sync_enabled", enabled}});
    const ApiResult result = co_await m_api.callPublic(std::move(request));
    if (!result.ok())
        qCInfo(lcSync) << "Sync preference not sent to the service";
}

QCoro::Task<> VaultSync::refreshSyncPreferenceFromServer()
{
    if (!m_api.isLoggedIn())
        co_return;
    m_api.updateAuthHeader();
    HttpRequest request = HttpRequest::get(QStringLiteral("sync-preference/get/"));
    const ApiResult result = co_await m_api.callPublic(std::move(request));
    if (!result.ok() || result.response->status != 200)
        co_return;
    const Json *value = result.response->body.member("sync_enabled");
    // Only a real JSON boolean may change the setting; a missing field or a text such as "true"
    // leaves it alone.
    if (!value || !value->is_boolean()) {
        qCInfo(lcSync) << "Sync preference answer without a boolean \"sync_enabled\"";
        co_return;
    }
    const bool enabled = value->get<bool>();
    // Compared with the effective value, not the stored one: signed in with nothing stored, an
    // answer of true already matches and nothing is written.
    if (enabled != isSyncEnabled() && !m_api.deps().preferences.setBool(syncPreferenceKey, enabled))
        qCWarning(lcSync) << "Could not store the sync preference";
}

// ---- Sync run ----

QCoro::Task<bool> VaultSync::syncAccounts(bool preferLocalTitleChanges)
{
    // Sync switched off counts as success, with no request made and lastError untouched.
    if (!isSyncEnabled())
        co_return true;
    m_api.updateAuthHeader();
    if (!m_api.accessToken()) {
        m_api.setLastError(signInToSync);
        co_return false;
    }
    // Tries the stored key when none is in memory. Its success is what makes the dereference of
    // held() below valid.
    if (!m_api.keys().ensureAvailable()) {
        m_api.setLastError(needSyncKey);
        co_return false;
    }
    // A copy, because the run suspends several times: the download is opened and the upload sealed
    // with the same key even if the held one is dropped or replaced meanwhile.
    const QString syncKey = *m_api.keys().held();
    TypedBox<OTPAccount> box = getUserBox();   // a store failure here reaches the caller
    const QString deviceId = m_api.getOrCreateDeviceId();

    std::optional<QString> failureText;
    try {
        // Download. A 404 is a user without a cloud copy yet.
        CloudCopy::Copy cloud;
        // Stays absent after a 404, and the run goes on to upload the local vault. Any other
        // failure is rethrown to the outer catch, so the cloud copy is not replaced after a
        // download that failed.
        std::optional<HttpResponse> download;
        try {
            HttpRequest request = CloudCopy::dataRequest(deviceId);
            download = co_await m_api.requestWithRetry(std::move(request));
        } catch (const RequestFailure &failure) {
            if (failure.status() != 404)
                throw;
        }
        if (download)
            cloud = CloudCopy::read(*download, syncKey);

        const QSet<QString> tombstones = co_await fetchTombstones();
        const QString userId = currentUserId();

        // Local pass: tombstoned records go, even ones made on this device; many at
        // once only when the user says so, and never those the user kept.
        const QSet<QString> kept = LocalDeletions::recorded(m_recordStore, getCurrentUserBoxName(), LocalDeletions::Kind::KeptHere);
        QStringList doomed;
        // The count of doomed records and the vault size come from this one snapshot, so the share
        // that mayRemove() judges is consistent.
        const QList<OTPAccount> before = box.values();
        for (const OTPAccount &account : before) {
            if (tombstones.contains(account.id) && !kept.contains(account.id))
                doomed.append(account.id);
        }
        // With nothing doomed this returns true without a question, as 0 > 5 and 0 > vault size
        // are both false.
        const bool removeNow = co_await mayRemove(doomed, static_cast<int>(before.size()));
        // The box as it stands after the question, which may have taken a while.
        const QSet<QString> removing = removeNow ? QSet<QString>(doomed.cbegin(), doomed.cend()) : QSet<QString>();
        QHash<QString, OTPAccount> local;
        // Three outcomes: a record without a tombstone joins the merge, a doomed one is removed if
        // that was allowed, and any other tombstoned one stays in the box but out of `local`. A
        // tombstoned record that entered the box during the question was not in the count, so it
        // is not removed in this run.
        for (OTPAccount &account : box.values()) {
            if (!tombstones.contains(account.id))
                local.insert(account.id, std::move(account));
            else if (removing.contains(account.id))
                box.remove(account.id);
        }

        // Cloud pass: new ids are added, known ones take the cloud's titles and code
        // parameters unless the local titles were just edited here.
        for (const QString &id : std::as_const(cloud.order)) {
            // The cloud copy can still hold an entry that was deleted since; adding it would bring
            // the account back.
            if (tombstones.contains(id))
                continue;
            const Json &entry = cloud.entries[id];
            const auto known = local.find(id);
            if (known == local.end()) {
                box.put(id, CloudCopy::accountFromCloud(id, entry, userId));
                continue;
            }
            if (preferLocalTitleChanges)
                continue;
            // Both calls must run. Joined as titles || parameters, changed titles would
            // short-circuit and the new code parameters would be lost, so the first result is kept
            // in a variable. The box is written only if either reports true.
            const bool titles = CloudCopy::takeCloudTitles(*known, entry);
            if (CloudCopy::takeCloudParameters(*known, entry) || titles)
                box.put(id, *known);
        }

        // Upload the merged vault in box order.
        // Example body: {"data_type":"otp_accounts","encrypted_content":"<Base64>","version":4,
        //                "device_id":"1718000000000","deleted_accounts":"[]"}
        Json payload = Json::array();
        // Read once more, so the records added or changed by the cloud pass are included.
        // Tombstoned records still in the box are left out: with 10 records of which 2 are kept
        // here only, 8 go up.
        for (const OTPAccount &account : box.values()) {
            if (!tombstones.contains(account.id))
                payload.push_back(toSyncEntry(account, decryptSecretForUpload(account.secret)));
        }
        // Invalid UTF-8 is replaced instead of making dump() throw, so one damaged title cannot
        // stop the whole upload.
        const QString payloadText = qText(payload.dump(-1, ' ', false, Json::error_handler_t::replace));
        // The secrets were opened with this vault's own user id while the payload was built; the
        // whole text is sealed here under the sync key before it enters the request body.
        const QString sealed = EncryptionService::simpleEncrypt(payloadText, syncKey);
        // The version is one above the downloaded copy's, so a copy at 3 is followed by 4. The
        // copy's deleted ids are passed on, as this upload would otherwise drop them; the list
        // travels as JSON text inside a string field.
        Json body{{"data_type", "otp_accounts"},
                  {"encrypted_content", jsonText(sealed)},
                  {"version", cloud.version + 1},
                  {"device_id", jsonText(deviceId)},
                  {"deleted_accounts", jsonText(CloudCopy::idListText(cloud.deletedIds))}};
        HttpRequest upload = HttpRequest::post(QStringLiteral("sync/sync/"), std::move(body));
        const HttpResponse uploaded = co_await m_api.requestWithRetry(std::move(upload));
        if (uploaded.status == 200) {
            qCInfo(lcSync) << "Vault synced:" << payload.size() << "accounts, version" << cloud.version + 1;
            co_return true;
        }
        qCInfo(lcSync) << "Sync upload answered status" << uploaded.status;
        failureText = uploadFailed;
    } catch (const RequestFailure &failure) {
        // Caught ahead of the general handler, because only a request failure carries what the
        // shaped wording needs.
        qCInfo(lcSync) << "Sync failed:" << failure.what();
        failureText = syncFailureText(failure);
    } catch (const std::exception &error) {
        // Our own texts only (field names, store errors): never a payload value.
        qCInfo(lcSync) << "Sync failed:" << error.what();
        failureText = syncFailed;
    }
    m_api.setLastError(failureText.value_or(syncFailed));
    co_return false;
}

// ---- Download and merge ----

QCoro::Task<> VaultSync::downloadAndMergeAccounts()
{
    m_api.updateAuthHeader();
    // Ends quietly, unlike syncAccounts(): this run sets no error for a missing token or key.
    if (!m_api.accessToken() || !m_api.keys().ensureAvailable())
        co_return;
    const QString syncKey = *m_api.keys().held();
    try {
        const QString deviceId = m_api.getOrCreateDeviceId();
        HttpRequest request = CloudCopy::dataRequest(deviceId);
        std::optional<HttpResponse> response;
        try {
            response = co_await m_api.requestWithRetry(std::move(request));
        } catch (const RequestFailure &failure) {
            // A user without a cloud copy yet has nothing to merge, but the local vault
            // must still go up: returning here left a first sign-in's accounts on this
            // device only while the app showed them as synced.
            if (failure.status() != 404)
                throw;
        }
        QList<std::pair<QString, Json>> entries;
        if (response) {
            // This return and the two below leave before the upload at the end. A copy that cannot
            // be read or opened is therefore not overwritten by this run.
            if (response->status != 200)
                co_return;
            const std::optional<QString> sealed = CloudCopy::sealedContentOf(*response);
            if (!sealed)
                co_return;
            const std::optional<QString> opened = CloudCopy::openContent(*sealed, syncKey);
            if (!opened)
                co_return;
            entries = CloudCopy::parsePayload(*opened);
        }

        TypedBox<OTPAccount> box = getUserBox();
        const QSet<QString> tombstones = co_await fetchTombstones();
        const QString userId = currentUserId();
        // Only adds and updates. Removing tombstoned records is left to syncAccounts() below,
        // where the question to the user and the backup belong.
        for (const auto &[id, entry] : entries) {
            if (tombstones.contains(id))
                continue;
            // A copy of the record: changes made to it reach the box only through put().
            std::optional<OTPAccount> held = box.get(id);
            if (!held)
                box.put(id, CloudCopy::accountFromCloud(id, entry, userId));
            else if (const bool titles = CloudCopy::takeCloudTitles(*held, entry);
                     CloudCopy::takeCloudParameters(*held, entry) || titles)
                box.put(id, *held);
        }
    } catch (const std::exception &error) {
        // A merge that broke off is not followed by an upload.
        qCInfo(lcSync) << "Download and merge stopped:" << error.what();
        co_return;
    }
    // This runs in the background: a failed upload is logged, and the error line stays
    // what the user's own last step left.
    const std::optional<QString> errorBefore = m_api.lastError();
    try {
        // Downloads again and merges once more before uploading, so it also works when the merge
        // above had no entries, as after a 404.
        const bool uploaded = co_await syncAccounts();
        if (!uploaded) {
            qCInfo(lcSync) << "Upload after download and merge failed";
            if (errorBefore)
                m_api.setLastError(*errorBefore);
            else
                m_api.clearLastError();
        }
    } catch (const std::exception &error) {
        // syncAccounts() opens the box outside its own try, so a store failure arrives here as an
        // exception.
        qCInfo(lcSync) << "Upload after download and merge stopped:" << error.what();
    }
}

// Decides whether syncAccounts() may remove these ids now. Small removals pass without question or
// backup: in a vault of 20, 5 pass (5 > 5 and 20 > 20 are false) and 6 ask; in a vault of 8, 2
// pass and 3 ask, as 12 > 8.
QCoro::Task<bool> VaultSync::mayRemove(QStringList ids, int vaultSize)
{
    const TombstoneRemoval removal{static_cast<int>(ids.size()), vaultSize};
    if (!removal.needsConsent())
        co_return true;
    // Without a guard nobody can be asked, which counts as NotNow, so a large removal does not
    // happen.
    const RemovalAnswer answer =
        m_removalGuard ? co_await m_removalGuard->askRemoval(removal) : RemovalAnswer::NotNow;
    switch (answer) {
    case RemovalAnswer::Keep:
        // syncAccounts() reads this record when it collects doomed ids, so the kept accounts are
        // not asked about again. They remain tombstoned and thus stay out of the upload.
        LocalDeletions(m_recordStore, getCurrentUserBoxName(), LocalDeletions::Kind::KeptHere)
            .remember(ids, m_api.deps().clock.nowMs());
        qCInfo(lcSync) << "Kept" << removal.count << "accounts deleted on the service";
        co_return false;
    // Nothing is recorded, so the next sync finds the same ids and asks again.
    case RemovalAnswer::NotNow:
        qCInfo(lcSync) << "Removal of" << removal.count << "of" << vaultSize << "accounts waits for an answer";
        co_return false;
    case RemovalAnswer::Remove:
        break;
    }
    // The backup has to finish before true is returned, because the caller removes the records
    // right after. When no backup function is set, the user's consent is enough.
    if (m_backupBeforeRemoval) {
        const bool backedUp = co_await m_backupBeforeRemoval();
        if (!backedUp) {
            qCWarning(lcSync) << "No backup before removing" << removal.count << "accounts: they stay for now";
            co_return false;
        }
    }
    co_return true;
}

// GET sync/tombstones/ -> {"tombstoned_ids": ["1718000000000", "1718000000001_0"]}
QCoro::Task<QSet<QString>> VaultSync::fetchTombstones()
{
    QSet<QString> ids;
    HttpRequest request = HttpRequest::get(QStringLiteral("sync/tombstones/"));
    const ApiResult result = co_await m_api.call(std::move(request));
    // A failed, refused or malformed answer gives an empty set, which removes nothing from the
    // vault.
    if (!result.ok() || result.response->status != 200)
        co_return ids;
    const Json *list = result.response->body.member("tombstoned_ids");
    if (!list || !list->is_array())
        co_return ids;
    for (const Json &id : *list) {
        // Only texts can be record ids; anything else deletes nothing.
        if (id.is_string())
            ids.insert(qText(id.get_ref<const std::string &>()));
    }
    co_return ids;
}

// True when the cloud copy could be read and holds each id as a live entry; an empty list is true
// once the copy is read. False means either that an id is missing or that the copy could not be
// checked, so it is no proof of absence.
QCoro::Task<bool> VaultSync::cloudHoldsAll(QStringList ids)
{
    if (!m_api.isLoggedIn())
        co_return false;
    m_api.updateAuthHeader();
    if (!m_api.accessToken() || !m_api.keys().ensureAvailable())
        co_return false;
    const QString syncKey = *m_api.keys().held();
    try {
        HttpRequest request = CloudCopy::dataRequest(m_api.getOrCreateDeviceId());
        const HttpResponse response = co_await m_api.requestWithRetry(std::move(request));
        const CloudCopy::Copy cloud = CloudCopy::read(response, syncKey);
        // A tombstoned or deleted entry never comes back, even while the copy holds it.
        const QSet<QString> tombstones = co_await fetchTombstones();
        for (const QString &id : std::as_const(ids)) {
            if (!cloud.entries.contains(id) || tombstones.contains(id) || cloud.deletedIds.contains(id))
                co_return false;
        }
        co_return true;
    } catch (const std::exception &error) {
        // A 404 is a user without a cloud copy; any other failure leaves it unknown.
        qCInfo(lcSync) << "Cloud copy not read:" << error.what();
    }
    co_return false;
}

// ---- Deletion ----

QCoro::Task<bool> VaultSync::deleteAccountEverywhere(QString accountId)
{
    m_api.updateAuthHeader();
    HttpRequest request =
        HttpRequest::post(QStringLiteral("sync/delete-account/"), Json{{"account_id", jsonText(accountId)}});
    const ApiResult result = co_await m_api.call(std::move(request));
    // The service goes first: if it refuses or cannot be reached, the account stays on this device
    // as well.
    if (!result.ok() || result.response->status != 200)
        co_return false;
    try {
        deleteAccountLocalOnly(accountId);
        co_return true;
    } catch (const std::exception &error) {
        // The service has already deleted the account at this point, so false from here means that
        // the local part failed, not that the cloud still holds it.
        qCInfo(lcSync) << "Delete everywhere failed:" << error.what();
    }
    co_return false;
}

QCoro::Task<bool> VaultSync::deleteAllEverywhere()
{
    m_api.updateAuthHeader();
    HttpRequest request = HttpRequest::postEmpty(QStringLiteral("sync/delete-all-accounts/"));
    const ApiResult result = co_await m_api.call(std::move(request));
    if (!result.ok() || result.response->status != 200)
        co_return false;
    try {
        // Also remembers the ids as deleted here, including those found in older local boxes, so a
        // later migration does not copy them back. As with a single account, this waits for the
        // service's 200.
        deleteAllLocalOnly();
        co_return true;
    } catch (const std::exception &error) {
        qCInfo(lcSync) << "Delete all everywhere failed:" << error.what();
    }
    co_return false;
}

QCoro::Task<bool> VaultSync::sendDeleteOtp(QString username)
{
    HttpRequest request = HttpRequest::post(QStringLiteral("send-delete-otp/"), Json{{"username", jsonText(username)}});
    const bool sent = co_await sendDeleteCodeRequest(std::move(request), "Delete code not sent");
    co_return sent;
}

QCoro::Task<bool> VaultSync::verifyDeleteOtp(QString username, QString code)
{
    HttpRequest request = HttpRequest::post(QStringLiteral("verify-delete-otp/"),
                                            Json{{"username", jsonText(username)}, {"code", jsonText(code)}});
    const bool verified = co_await sendDeleteCodeRequest(std::move(request), "Delete code not verified");
    co_return verified;
}

// Shared by sending and verifying the delete code. Without a token it returns false before any
// request. `failedText` is logged when the request itself fails, not when the service answers
// without success.
QCoro::Task<bool> VaultSync::sendDeleteCodeRequest(HttpRequest request, const char *failedText)
{
    m_api.updateAuthHeader();
    const std::optional<QString> token = m_api.accessToken();
    if (!token)
        co_return false;
    request.withBearer(*token).withHeader("Content-Type", "application/json");
    const ApiResult result = co_await m_api.callPublic(std::move(request));
    if (!result.ok())
        qCInfo(lcSync) << failedText;
    // ok() is tested first, since a failed result may have no response to read. An answer alone is
    // not enough: its "success" field must be true as well.
    co_return result.ok() && JsonRead::isTrue(result.response->body.member("success"));
}

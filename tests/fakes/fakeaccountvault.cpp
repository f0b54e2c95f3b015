// The sync endpoints of the fake account service: the sealed vault copy with its
// version, tombstones, deletions, the e-mailed delete code and the sync preference.
// The service never opens the sealed copy; like the real one it only stores it.
#include "fakes/fakeaccountservice.h"

#include <httplib.h>

namespace {

using Json = FakeAccountService::Json;

// Registers the sync endpoints, whose handlers share one user record: an upload replaces the
// sealed copy and adds its deleted ids to the tombstones, and a download returns that copy with
// the collected tombstones. Each handler takes the state lock before calling authorize() and keeps
// it to the end, since the session and user pointers are used throughout. A null session means
// that the 401 has already been written, so the handler just returns. The two helpers convert
// between id lists and JSON, and tombstones only grow here.
Json idList(const QStringList &ids)
{
    Json list = Json::array();
    for (const QString &id : ids)
        list.push_back(id.toStdString());
    return list;
}

// The ids of a "deleted_accounts" text; nothing when it is no JSON list of texts.
QStringList idsOfText(const QString &text)
{
    // With exceptions off, malformed text, including an empty string, gives a discarded value
    // instead of throwing inside a request handler.
    const Json list = Json::parse(text.toStdString(), nullptr, /*allow_exceptions=*/false);
    QStringList ids;
    if (list.is_discarded() || !list.is_array())
        return ids;
    for (const Json &id : list) {
        // Other element types are skipped without rejecting the list: ["7", 8, "9"] gives "7" and
        // "9".
        if (id.is_string())
            ids.append(QString::fromStdString(id.get<std::string>()));
    }
    return ids;
}

} // namespace

void FakeAccountService::registerVaultRoutes()
{
    // {"encrypted_content": "...", "version": 3, "deleted_accounts": "[\"id\"]"}; 404 before
    // the first upload.
    on("GET", "sync/get-data/", [this](const httplib::Request &request, httplib::Response &response) {
        const auto guard = lock();
        Session *session = authorize(request, response);
        if (!session)
            return;
        if (request.get_param_value("data_type") != "otp_accounts") {
            sendJson(response, 400, Json{{"error", "Unknown data type."}});
            return;
        }
        const User *u = findUser(session->username);
        // The flag decides, not the content, so an uploaded empty string still counts as a copy,
        // while delete-all brings the 404 back.
        if (!u || !u->hasVault) {
            sendJson(response, 404, Json{{"detail", "No sync data found."}});
            return;
        }
        // The deleted ids come from the tombstones, not from the last uploaded text, so ids
        // deleted by earlier uploads or by sync/delete-account/ are included. dump() makes the
        // list a string holding JSON, the same form that uploads use.
        sendJson(response, 200,
                 Json{{"encrypted_content", u->encryptedContent.toStdString()},
                      {"version", u->vaultVersion},
                      {"deleted_accounts", idList(u->tombstones).dump()},
                      {"updated_at", isoTime(m_state.nowMs).toStdString()}});
    });

    // Stores the copy as sent; the later upload wins. Deleted ids become tombstones.
    on("POST", "sync/sync/", [this](const httplib::Request &request, httplib::Response &response) {
        const Json body = bodyOf(request);
        const auto guard = lock();
        Session *session = authorize(request, response);
        if (!session)
            return;
        // Gives a pointer into body, or null when the key is absent or the body is no object, so
        // all the fields can be tested in one condition below.
        const auto field = [&body](const char *key) -> const Json * {
            if (!body.is_object())
                return nullptr;
            const auto it = body.find(key);
            return it == body.end() ? nullptr : &*it;
        };
        const Json *dataType = field("data_type");
        const Json *content = field("encrypted_content");
        const Json *version = field("version");
        const Json *deviceId = field("device_id");
        const Json *deleted = field("deleted_accounts");
        // Each null test must stand before the dereference of the same pointer. The version must
        // be a JSON integer, so 3.0 or "3" is refused. The device id is required but not stored.
        // Nothing has been changed yet, so a refused upload leaves the old copy whole.
        if (!dataType || *dataType != "otp_accounts" || !content || !content->is_string() || !version
            || !version->is_number_integer() || !deviceId || !deviceId->is_string() || !deleted
            || !deleted->is_string()) {
            sendJson(response, 400, Json{{"error", "Invalid sync payload."}});
            return;
        }
        User *u = findUser(session->username);
        if (!u) {
            sendJson(response, 404, Json{{"detail", "Not found."}});
            return;
        }
        u->hasVault = true;
        u->encryptedContent = QString::fromStdString(content->get<std::string>());
        // Taken without comparing it to the stored version: an upload of 3 after 5 leaves 3.
        u->vaultVersion = version->get<qint64>();
        u->deletedAccounts = QString::fromStdString(deleted->get<std::string>());
        // Merges instead of replacing: with "7" stored, an upload of ["7","9"] leaves "7" and "9",
        // and a later "[]" removes neither. Text that is no JSON list adds nothing, yet the upload
        // still succeeds.
        for (const QString &id : idsOfText(u->deletedAccounts)) {
            if (!u->tombstones.contains(id))
                u->tombstones.append(id);
        }
        sendJson(response, 200, Json{{"success", true}, {"version", u->vaultVersion}});
    });

    on("GET", "sync/tombstones/", [this](const httplib::Request &request, httplib::Response &response) {
        const auto guard = lock();
        Session *session = authorize(request, response);
        if (!session)
            return;
        const User *u = findUser(session->username);
        // A session whose user is not found gets an empty list, not an error.
        sendJson(response, 200, Json{{"tombstoned_ids", idList(u ? u->tombstones : QStringList())}});
    });

    on("POST", "sync/delete-account/", [this](const httplib::Request &request, httplib::Response &response) {
        const Json body = bodyOf(request);
        const auto guard = lock();
        Session *session = authorize(request, response);
        if (!session)
            return;
        const QString id = textField(body, "account_id");
        User *u = findUser(session->username);
        if (id.isEmpty() || !u) {
            sendJson(response, 400, Json{{"error", "account_id is required."}});
            return;
        }
        // Repeating a deletion succeeds without a duplicate entry. The sealed copy stays as it is,
        // so the id may still be inside it until a client uploads a new one.
        if (!u->tombstones.contains(id))
            u->tombstones.append(id);
        sendJson(response, 200, Json{{"success", true}});
    });

    // The sealed copy cannot be opened here, so "all" means the copy itself goes.
    on("POST", "sync/delete-all-accounts/", [this](const httplib::Request &request, httplib::Response &response) {
        const auto guard = lock();
        Session *session = authorize(request, response);
        if (!session)
            return;
        User *u = findUser(session->username);
        if (!u) {
            sendJson(response, 404, Json{{"detail", "Not found."}});
            return;
        }
        // The version and the tombstones are kept, so sync/tombstones/ still lists earlier
        // deletions while sync/get-data/ answers 404.
        u->hasVault = false;
        u->encryptedContent.clear();
        u->deletedAccounts.clear();
        sendJson(response, 200, Json{{"success", true}});
    });

    on("POST", "send-delete-otp/", [this](const httplib::Request &request, httplib::Response &response) {
        const Json body = bodyOf(request);
        const auto guard = lock();
        Session *session = authorize(request, response);
        if (!session)
            return;
        User *u = findUser(textField(body, "username"));
        // The lookup also accepts an e-mail address, so the user found is compared with the
        // session's owner. Another user's name gets the same 404 as an unknown one.
        if (!u || u->username != session->username) {
            sendJson(response, 404, Json{{"success", false}, {"error", "User not found."}});
            return;
        }
        // Overwrites a pending code, so only the latest one can be verified.
        u->deleteCode = newCode();
        mail(*u, QStringLiteral("Your code to delete all accounts"), u->deleteCode);
        sendJson(response, 200, Json{{"success", true}, {"message", "Verification code sent."}});
    });

    on("POST", "verify-delete-otp/", [this](const httplib::Request &request, httplib::Response &response) {
        const Json body = bodyOf(request);
        const auto guard = lock();
        Session *session = authorize(request, response);
        if (!session)
            return;
        User *u = findUser(textField(body, "username"));
        // The isEmpty() test matters when no code is pending: an empty "code" would otherwise
        // equal the empty stored one.
        if (!u || u->username != session->username || u->deleteCode.isEmpty()
            || u->deleteCode != textField(body, "code")) {
            sendJson(response, 400, Json{{"success", false}, {"error", "Invalid or expired verification code."}});
            return;
        }
        // A code works once, while a wrong attempt leaves it pending. Success deletes no accounts;
        // that takes a separate request.
        u->deleteCode.clear();
        sendJson(response, 200, Json{{"success", true}});
    });

    on("POST", "sync-preference/", [this](const httplib::Request &request, httplib::Response &response) {
        const Json body = bodyOf(request);
        const auto guard = lock();
        Session *session = authorize(request, response);
        if (!session)
            return;
        const auto it = body.is_object() ? body.find("sync_enabled") : body.end();
        User *u = findUser(session->username);
        // The object test comes first, and the end test must precede is_boolean(), which reads
        // through the iterator. Values such as 1 or "true" are refused.
        if (!u || !body.is_object() || it == body.end() || !it->is_boolean()) {
            sendJson(response, 400, Json{{"error", "sync_enabled must be a boolean."}});
            return;
        }
        u->syncEnabled = it->get<bool>();
        sendJson(response, 200, Json{{"sync_enabled", u->syncEnabled}});
    });

    on("GET", "sync-preference/get/", [this](const httplib::Request &request, httplib::Response &response) {
        const auto guard = lock();
        Session *session = authorize(request, response);
        if (!session)
            return;
        const User *u = findUser(session->username);
        // A user that is not found reads as sync switched off.
        sendJson(response, 200, Json{{"sync_enabled", u && u->syncEnabled}});
    });
}

// Device sessions, notifications, the event log, backup codes and profiles of the
// fake account service. Answers look like the real service's: lists of objects
// with integer ids and ISO times, {"error": "..."} for refusals.
#include "fakes/fakeaccountservice.h"

#include <httplib.h>

#include <QDateTime>

#include <algorithm>

namespace {

using Json = FakeAccountService::Json;

// 86,400,000 ms. 64-bit because multiples of it leave the 32-bit range soon: 30 days are
// 2,592,000,000 ms.
constexpr qint64 dayMs = 24LL * 60 * 60 * 1000;

// Whether a session is the current one is not stored in it: it depends on who asks, so the caller
// works it out for each request and passes it in. The id is kept as text in the state and goes out
// as a number.
Json sessionJson(const FakeAccountService::Session &s, bool current)
{
    return Json{{"id", s.id.toLongLong()},
                {"device_id", s.deviceId.toStdString()},
                {"device_label", s.deviceLabel.toStdString()},
                {"is_primary", s.primary},
                {"is_current", current},
                {"created_at", FakeAccountService::isoTime(s.createdAtMs).toStdString()},
                {"last_seen_at", FakeAccountService::isoTime(s.lastSeenAtMs).toStdString()}};
}

// The list and the single-entry route both build their answers here, so an entry looks the same in
// either. read_at needs the read flag and a time above 0; otherwise it is null, not a date in
// 1970.
Json notificationJson(const FakeAccountService::Notification &n)
{
    return Json{{"id", n.id.toLongLong()},
                {"notification_type", n.type.toStdString()},
                {"title", n.title.toStdString()},
                {"message", n.message.toStdString()},
                {"details", n.details.toStdString()},
                {"preview", n.preview.toStdString()},
                {"is_read", n.read},
                {"read_at", n.read && n.readAtMs > 0 ? Json(FakeAccountService::isoTime(n.readAtMs).toStdString())
                                                      : Json(nullptr)},
                {"created_at", FakeAccountService::isoTime(n.createdAtMs).toStdString()}};
}

// Shared by my_profile and update_profile, so an update answers with the same object a fresh read
// would give. A user without a photo gets null for profile_photo, not an empty string.
Json profileJson(const FakeAccountService::User &u)
{
    return Json{{"user", FakeAccountService::userJson(u)},
                {"profile",
                 Json{{"bio", u.bio.toStdString()},
                      {"profile_photo", u.profilePhotoPath.isEmpty() ? Json(nullptr)
                                                                    : Json(u.profilePhotoPath.toStdString())}}}};
}

// An uploaded name made safe for a media path, with `unique` before its extension:
// as a service's file storage does, a new upload never takes an older file's
// name, so a new photo always has a new address ("me.jpg" -> "me_7.jpg").
QString mediaName(const std::string &fileName, const QString &unique)
{
    // Works on one UTF-16 unit at a time and keeps ASCII letters, digits, dot, hyphen and
    // underscore: "my photo.jpg" becomes "my_photo.jpg", and an accented letter becomes an
    // underscore too. A slash is replaced as well, so the result stays a single path segment.
    QString name = QString::fromStdString(fileName);
    for (QChar &c : name) {
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'.' && c != u'-' && c != u'_')
            c = u'_';
    }
    if (name.isEmpty())
        name = QStringLiteral("photo");
    // Only the last dot starts the extension, and a dot in first place does not count as one. With
    // "7" as `unique`, "a.tar.gz" gives "a.tar_7.gz", "photo" gives "photo_7" and ".jpg" gives
    // ".jpg_7".
    const qsizetype dot = name.lastIndexOf(u'.');
    const qsizetype at = dot > 0 ? dot : name.size();
    return name.left(at) + u'_' + unique + name.mid(at);
}

} // namespace

// Handlers take the lock first and keep it until they return, because they read and change m_state
// through pointers and references into it. Every route but the media one then calls authorize();
// when that gives null the handler returns at once and leaves the response as authorize() left it.
// Lookups also compare the user name, so another user's entry gets the same 404 as one that does
// not exist. A new route should keep this order.
void FakeAccountService::registerExtrasRoutes()
{
    // ---- Device sessions ----
    // The asking device is the session whose device id the query names, else the
    // session of the token.
    on("GET", "device-sessions/", [this](const httplib::Request &request, httplib::Response &response) {
        const auto guard = lock();
        Session *me = authorize(request, response);
        if (!me)
            return;
        // The presence of the parameter decides, not its value: a device_id that fits no session
        // yields a list in which nothing is current, with no fallback to the token's session.
        const bool byDevice = request.has_param("device_id");
        const QString deviceId = QString::fromStdString(request.get_param_value("device_id"));
        Json list = Json::array();
        for (const Session &s : m_state.sessions) {
            if (s.username != me->username || s.revoked)
                continue;
            list.push_back(sessionJson(s, byDevice ? s.deviceId == deviceId : s.id == me->id));
        }
        sendJson(response, 200, list);
    });

    // Ends every session of the user but the asking one and the primary one.
    on("POST", "device-sessions/revoke-others/", [this](const httplib::Request &request, httplib::Response &response) {
        const auto guard = lock();
        Session *me = authorize(request, response);
        if (!me)
            return;
        int revoked = 0;
        for (Session &s : m_state.sessions) {
            // The asking session is the token's here; a device_id in the query plays no part.
            // Sessions revoked earlier are not counted: with the asking session, a primary one and
            // two others, the first call answers 2 and a second call 0.
            if (s.username == me->username && !s.revoked && s.id != me->id && !s.primary) {
                s.revoked = true;
                ++revoked;
            }
        }
        sendJson(response, 200, Json{{"success", true}, {"revoked_count", revoked}});
    });

    // Ends one session by its id. Unlike revoke-others it makes no exception for the asking
    // session or the primary one. Revoking the same session twice gives 404 the second time, since
    // a revoked session no longer matches.
    onPattern("POST", "device-sessions/([^/]+)/revoke/",
              [this](const httplib::Request &request, httplib::Response &response, const std::smatch &match) {
                  const auto guard = lock();
                  Session *me = authorize(request, response);
                  if (!me)
                      return;
                  const QString id = QString::fromStdString(match[1].str());
                  for (Session &s : m_state.sessions) {
                      if (s.id == id && s.username == me->username && !s.revoked) {
                          s.revoked = true;
                          sendJson(response, 200, Json{{"success", true}});
                          return;
                      }
                  }
                  sendJson(response, 404, Json{{"error", "Device session not found."}});
              });

    // {"password": "..."}: the account password confirms the change.
    onPattern("POST", "device-sessions/([^/]+)/set-primary/",
              [this](const httplib::Request &request, httplib::Response &response, const std::smatch &match) {
                  // Parsed before the lock is taken, so the lock covers only the work on the
                  // shared state.
                  const Json body = bodyOf(request);
                  const auto guard = lock();
                  Session *me = authorize(request, response);
                  if (!me)
                      return;
                  const User *u = findUser(me->username);
                  // Checked before the session is looked up: a wrong password gives 400 even when
                  // the id in the path is unknown, and 404 is reached only with the right one.
                  if (!u || u->password != textField(body, "password")) {
                      sendJson(response, 400, Json{{"error", "Incorrect password."}});
                      return;
                  }
                  const QString id = QString::fromStdString(match[1].str());
                  // The iterator stays valid down to its last use, because the loop in between
                  // changes flags and neither adds nor removes sessions. A revoked session cannot
                  // become primary.
                  const auto target = std::find_if(m_state.sessions.begin(), m_state.sessions.end(), [&](const Session &s) {
                      return s.id == id && s.username == me->username && !s.revoked;
                  });
                  if (target == m_state.sessions.end()) {
                      sendJson(response, 404, Json{{"error", "Device session not found."}});
                      return;
                  }
                  const QString username = me->username;
                  // Clears the flag on all of the user's sessions, revoked ones included, and only
                  // then sets it on the target, which leaves exactly one primary. The other way
                  // round, this loop would clear the target again.
                  for (Session &s : m_state.sessions) {
                      if (s.username == username)
                          s.primary = false;
                  }
                  target->primary = true;
                  sendJson(response, 200, Json{{"success", true}});
              });

    // ---- Notifications ----
    on("GET", "notifications/", [this](const httplib::Request &request, httplib::Response &response) {
        const auto guard = lock();
        Session *me = authorize(request, response);
        if (!me)
            return;
        // Copies, so that sorting them leaves the order in m_state alone.
        QList<Notification> mine;
        for (const Notification &n : m_state.notifications) {
            if (n.username == me->username)
                mine.append(n);
        }
        // Newest first, as the feed shows them.
        std::stable_sort(mine.begin(), mine.end(), [](const Notification &a, const Notification &b) {
            // Entries made in the same millisecond are ordered by id, compared as numbers: "10"
            // comes before "9" here, while a comparison as text would put "9" first.
            return a.createdAtMs != b.createdAtMs ? a.createdAtMs > b.createdAtMs : a.id.toLongLong() > b.id.toLongLong();
        });
        Json list = Json::array();
        for (const Notification &n : mine)
            list.push_back(notificationJson(n));
        sendJson(response, 200, list);
    });

    onPattern("GET", "notifications/([^/]+)/",
              [this](const httplib::Request &request, httplib::Response &response, const std::smatch &match) {
                  const auto guard = lock();
                  Session *me = authorize(request, response);
                  if (!me)
                      return;
                  const QString id = QString::fromStdString(match[1].str());
                  for (Notification &n : m_state.notifications) {
                      if (n.id == id && n.username == me->username) {
                          // Opening an entry reads it, as on the service.
                          if (!n.read) {
                              // Only the first opening sets the time; later ones keep it. The time
                              // is the fake's own clock, not the system's, so it follows whatever
                              // nowMs is set to.
                              n.read = true;
                              n.readAtMs = m_state.nowMs;
                          }
                          // Built after the change, so the first opening already answers with
                          // is_read true.
                          sendJson(response, 200, notificationJson(n));
                          return;
                      }
                  }
                  sendJson(response, 404, Json{{"detail", "Not found."}});
              });

    on("POST", "notifications/mark-all-read/", [this](const httplib::Request &request, httplib::Response &response) {
        const auto guard = lock();
        Session *me = authorize(request, response);
        if (!me)
            return;
        // Counts the entries this call changed, not all read ones: a second call in a row answers
        // 0.
        int marked = 0;
        for (Notification &n : m_state.notifications) {
            if (n.username == me->username && !n.read) {
                n.read = true;
                ++marked;
            }
        }
        sendJson(response, 200, Json{{"success", true}, {"marked_count", marked}});
    });

    // {"notification_type": "login" | "" | "all", "keep_unread": true, "older_than_days": 30}
    on("POST", "notifications/clear/", [this](const httplib::Request &request, httplib::Response &response) {
        const Json body = bodyOf(request);
        const auto guard = lock();
        Session *me = authorize(request, response);
        if (!me)
            return;
        const QString type = textField(body, "notification_type");
        const bool anyType = type.isEmpty() || type == u"all";
        // The key is looked for first because operator[] on a const Json must not be asked for a
        // key that is not there. The pointer refers into `body`, which outlives it.
        const Json *keep = body.is_object() && body.contains("keep_unread") ? &body["keep_unread"] : nullptr;
        // Only a JSON true keeps unread entries; the string "true" or the number 1 counts as
        // false.
        const bool keepUnread = keep && keep->is_boolean() && keep->get<bool>();
        // Unset means no age limit. That differs from a limit of 0 days, which leaves out entries
        // dated after the fake's present time.
        std::optional<qint64> olderThanMs;
        if (body.is_object() && body.contains("older_than_days")) {
            const Json &days = body["older_than_days"];
            // null, "30" and 30.0 are all refused here, before anything has been removed, so a
            // request answered with 400 leaves the feed as it was.
            if (!days.is_number_integer()) {
                sendJson(response, 400, Json{{"older_than_days", Json::array({"A valid integer is required."})}});
                return;
            }
            olderThanMs = days.get<qint64>() * dayMs;
        }
        const qint64 now = m_state.nowMs;
        // An entry goes only when every condition holds. The age limit includes its boundary: with
        // 30 days, an entry exactly 30 days old is removed and one a millisecond younger stays.
        // With keep_unread, an unread entry stays whatever its type or age.
        const auto matches = [&](const Notification &n) {
            return n.username == me->username && (anyType || n.type == type) && !(keepUnread && !n.read)
                && (!olderThanMs || now - n.createdAtMs >= *olderThanMs);
        };
        // Taken before the removal, since the deleted count is the difference between the two
        // sizes.
        const qsizetype before = m_state.notifications.size();
        m_state.notifications.removeIf(matches);
        sendJson(response, 200,
                 Json{{"success", true}, {"deleted_count", static_cast<int>(before - m_state.notifications.size())}});
    });

    // {"event_type": "account_added", "service_name": "...", "account_label": null}
    // {"event_type": "app_pin_changed", "device_label": "..."}
    on("POST", "notifications/log-event/", [this](const httplib::Request &request, httplib::Response &response) {
        const Json body = bodyOf(request);
        const auto guard = lock();
        Session *me = authorize(request, response);
        if (!me)
            return;
        const QString type = textField(body, "event_type");
        // Filled in step by step but stored only at the end, so an unknown event type answers 400
        // and leaves no half-made entry in the feed.
        Notification n;
        n.id = newId();
        n.username = me->username;
        n.type = type;
        n.createdAtMs = m_state.nowMs;
        // The whole request is kept beside the entry, including fields that the texts below leave
        // out, such as account_label.
        n.eventBody = body;
        if (type == u"account_added") {
            n.title = QStringLiteral("New account added");
            n.message = QStringLiteral("%1 was added to your authenticator.").arg(textField(body, "service_name"));
        } else if (type == u"app_pin_changed") {
            n.title = QStringLiteral("App PIN changed");
            n.message = QStringLiteral("The app PIN was changed on %1.").arg(textField(body, "device_label"));
        } else {
            sendJson(response, 400, Json{{"error", "Unknown event type."}});
            return;
        }
        n.preview = n.message;
        m_state.notifications.append(n);
        sendJson(response, 201, Json{{"success", true}, {"id", n.id.toLongLong()}});
    });

    // ---- Backup codes ----
    on("GET", "backup-codes/status/", [this](const httplib::Request &request, httplib::Response &response) {
        const auto guard = lock();
        Session *me = authorize(request, response);
        if (!me)
            return;
        // A user without codes still gets 200, with has_codes telling so; 404 is only for a
        // session whose user is gone. The download route below answers 404 in both cases.
        const User *u = findUser(me->username);
        if (!u) {
            sendJson(response, 404, Json{{"detail", "Not found."}});
            return;
        }
        sendJson(response, 200,
                 Json{{"has_codes", u->hasBackupCodes},
                      {"remaining_codes", u->remainingBackupCodes},
                      {"total_codes", u->totalBackupCodes},
                      {"last_used_at", u->backupCodesLastUsedAt.isEmpty()
                                           ? Json(nullptr)
                                           : Json(u->backupCodesLastUsedAt.toStdString())}});
    });

    on("GET", "backup-codes/download/", [this](const httplib::Request &request, httplib::Response &response) {
        const auto guard = lock();
        Session *me = authorize(request, response);
        if (!me)
            return;
        const User *u = findUser(me->username);
        if (!u || !u->hasBackupCodes) {
            sendJson(response, 404, Json{{"error", "No backup codes have been generated."}});
            return;
        }
        // The body is the PDF itself, not JSON, so the status, headers and content are set here
        // instead of through sendJson().
        response.status = 200;
        response.set_header("Content-Disposition", "attachment; filename=\"backup_codes.pdf\"");
        response.set_content(u->backupPdf.toStdString(), "application/pdf");
    });

    // ---- Profile ----
    on("GET", "profile/my_profile/", [this](const httplib::Request &request, httplib::Response &response) {
        const auto guard = lock();
        Session *me = authorize(request, response);
        if (!me)
            return;
        const User *u = findUser(me->username);
        if (!u) {
            sendJson(response, 404, Json{{"detail", "Not found."}});
            return;
        }
        sendJson(response, 200, profileJson(*u));
    });

    // JSON {"bio": "..."}, or multipart/form-data with the file part "profile_photo".
    on("POST", "profile/update_profile/", [this](const httplib::Request &request, httplib::Response &response) {
        const bool multipart = request.is_multipart_form_data();
        // A multipart body is not JSON, so it is not given to bodyOf(); `body` stays null and the
        // branch for the form does not look at it.
        const Json body = multipart ? Json() : bodyOf(request);
        const auto guard = lock();
        Session *me = authorize(request, response);
        if (!me)
            return;
        User *u = findUser(me->username);
        if (!u) {
            sendJson(response, 404, Json{{"detail", "Not found."}});
            return;
        }
        // One request changes either the photo or the bio: in a multipart form, a bio part beside
        // the photo is ignored.
        if (multipart) {
            // Checked before any field is touched, so a form without this part leaves the stored
            // photo as it was.
            if (!request.has_file("profile_photo")) {
                sendJson(response, 400, Json{{"profile_photo", Json::array({"No file was submitted."})}});
                return;
            }
            const httplib::MultipartFormData file = request.get_file_value("profile_photo");
            u->profilePhotoBytes = QByteArray::fromStdString(file.content);
            u->profilePhotoFileName = QString::fromStdString(file.filename);
            u->profilePhotoContentType = QString::fromStdString(file.content_type);
            // The name as uploaded is kept apart in profilePhotoFileName; only the address uses
            // the cleaned one. Each user has a single photo path, so storing the new one also ends
            // the old address: the media route finds no user with it and answers 404.
            u->profilePhotoPath = QStringLiteral("/media/profile_photos/") + mediaName(file.filename, newId());
        } else if (body.is_object() && body.contains("bio") && body["bio"].is_string()) {
            // An empty string is a valid bio and clears the old one, while null or a number falls
            // through to the 400 below.
            u->bio = textField(body, "bio");
        } else {
            sendJson(response, 400, Json{{"error", "Nothing to update."}});
            return;
        }
        sendJson(response, 200, profileJson(*u));
    });

    // The media area, outside "/api/" and open to anyone who has the address, as
    // the profile's "profile_photo" path names it.
    onPattern("GET", "/media/(.+)",
              [this](const httplib::Request &, httplib::Response &response, const std::smatch &match) {
                  const auto guard = lock();
                  // Puts back the prefix the pattern left out, so that the whole path can be
                  // compared with the stored one. Nothing is read from disk: the bytes come from
                  // the user whose current photo has this address.
                  const QString path = QStringLiteral("/media/") + QString::fromStdString(match[1].str());
                  for (const User &u : m_state.users) {
                      if (!u.profilePhotoPath.isEmpty() && u.profilePhotoPath == path) {
                          response.status = 200;
                          // The bytes go out as they were uploaded, zero bytes included, with the
                          // content type the upload named; an upload that named none is sent as
                          // plain binary data.
                          response.set_content(u.profilePhotoBytes.toStdString(),
                                               u.profilePhotoContentType.isEmpty()
                                                   ? std::string("application/octet-stream")
                                                   : u.profilePhotoContentType.toStdString());
                          return;
                      }
                  }
                  sendJson(response, 404, Json{{"detail", "Not found."}});
              });
}

// Puts the same text into the free-text places an account shows: the bio, the four texts of a
// notification and the label of one more session. One call thus shows how the screens cope with
// long or unusual text. The changes go through updateUser(), addNotification() and
// createSession(); this method takes no lock and does not touch m_state itself.
void FakeAccountService::fillWithText(const QString &username, const QString &text)
{
    updateUser(username, [&text](User &u) { u.bio = text; });
    Notification notification;
    notification.username = username;
    notification.type = QStringLiteral("login");
    notification.title = text;
    notification.message = text;
    notification.details = text;
    notification.preview = text;
    notification.createdAtMs = QDateTime::currentMSecsSinceEpoch();   // in the feed's recent days
    addNotification(notification);
    (void)createSession(username, QStringLiteral("untrusted-device"), text);
}

// Devices, notifications, the event log, backup codes and the profile client,
// against the fake account service on loopback over a real core.
#include "fakes/syncfixture.h"
#include "platform/folders.h"
#include "account/profileclient.h"
#include "account/profilerecord.h"
#include "support/accountclients.h"
#include "support/flowwait.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QtTest/QTest>

using Json = nlohmann::ordered_json;
using Fault = FakeAccountService::Fault;
// Fault travels through QVariant in the test tables, so it has to be a known metatype before
// addColumn<Fault> and QFETCH can use it. The macro must stand at global scope, outside the
// anonymous namespace.
Q_DECLARE_METATYPE(FakeAccountService::Fault)

char *toString(const DeviceSessionInfo &d)
{
    // QTest::toString returns a heap string that the caller frees, which is what QCOMPARE expects
    // from a toString overload. The label is cut to 40 characters because
    // deviceListSkipsOddElements compares one of 1,048,576 characters, which would drown the
    // failure message.
    return QTest::toString(QStringLiteral("{id=%1 device=%2 label=%3 primary=%4 current=%5 created=%6 seen=%7}")
                               .arg(d.id, d.deviceId, d.deviceLabel.left(40))
                               .arg(d.isPrimary)
                               .arg(d.isCurrent)
                               .arg(d.createdAt.toUTC().toString(Qt::ISODateWithMs),
                                    d.lastSeenAt.toUTC().toString(Qt::ISODateWithMs)));
}

// QCOMPARE picks this overload by argument type when it prints a mismatch, for list elements too.
// Keep it beside the other overload, outside the anonymous namespace, or the lookup no longer
// finds it and the values are not printed.
char *toString(const AppNotificationItem &n)
{
    return QTest::toString(QStringLiteral("{id=%1 type=%2 title=%3 message=%4 details=%5 preview=%6 read=%7 created=%8}")
                               .arg(n.id, n.notificationType, n.title, n.message, n.details, n.preview)
                               .arg(n.isRead)
                               .arg(n.createdAt.toUTC().toString(Qt::ISODateWithMs)));
}

namespace {

// The account is created with this password and setPrimaryDeviceSession sends it.
// deviceSessionFlow also spells the text out in an expected request body, so change both together.
const QString password = QStringLiteral("hunter22");

// A signed-in "bob" on the fake service.
struct Fixture : SyncFixture
{
    // Creates the account but no session. The tests for the signed-out state rely on this and
    // leave out signIn().
    Fixture()
    {
        service.addUser(QStringLiteral("bob"), QStringLiteral("bob@example.com"), password);
    }
    // Signing in this way puts no request in service.received(), so a test can sign in first and
    // still check afterwards that nothing was sent.
    void signIn() { signInDirectly(QStringLiteral("bob")); }

    // Requests that reached `apiPath` ("notifications/clear/"), oldest first.
    [[nodiscard]] QList<FakeHttpServer::Received> to(const QString &apiPath) const
    {
        // The match is on the exact path, trailing slash included. The query is kept in a field of
        // its own, so "device-sessions/" finds the list request whatever its query holds, but not
        // "device-sessions/5/revoke/". The newest match is constLast().
        QList<FakeHttpServer::Received> out;
        for (const auto &r : service.received()) {
            if (r.path == QStringLiteral("/api/") + apiPath)
                out.append(r);
        }
        return out;
    }
    [[nodiscard]] QString mySessionId()
    {
        // The session is found through the access token in the store at this moment, and the
        // result is dereferenced unchecked. Call it only after signIn(), while the service still
        // knows that token.
        return service.sessionByAccess(stored(QStringLiteral("access_token")).value_or(QString()))->id;
    }
    [[nodiscard]] QString downloads() const { return fx.folders.downloads(); }
};

// Runs one operation by name; true when it reported failure (empty, none, false).
bool runFailed(AccountClientSet &sync, const QString &op)
{
    // The names are those of the "op" column in notSignedIn_data and failedAnswers_data. The two
    // list operations have no separate failure value, so an empty list counts as failed here; a
    // table row for them must not describe a successful empty answer.
    if (op == u"devices")
        return WAIT_FOR_FLOW(sync.devices.getActiveDeviceSessions()).isEmpty();
    if (op == u"revokeOthers")
        return !WAIT_FOR_FLOW(sync.devices.revokeOtherDeviceSessions());
    // The id 5 is arbitrary but fixed: failedAnswers_data builds its paths from it, such as
    // "device-sessions/5/revoke/". With another id here the prepared fault would not be met.
    if (op == u"revoke")
        return !WAIT_FOR_FLOW(sync.devices.revokeDeviceSession(QStringLiteral("5")));
    if (op == u"setPrimary")
        return !WAIT_FOR_FLOW(sync.devices.setPrimaryDeviceSession(QStringLiteral("5"), password));
    if (op == u"notifications")
        return WAIT_FOR_FLOW(sync.notifications.getNotifications()).isEmpty();
    if (op == u"detail")
        return !WAIT_FOR_FLOW(sync.notifications.getNotificationDetail(QStringLiteral("5")));
    if (op == u"markAll")
        return !WAIT_FOR_FLOW(sync.notifications.markAllNotificationsRead());
    if (op == u"clear")
        return !WAIT_FOR_FLOW(sync.notifications.clearNotifications(false, QString()));
    if (op == u"status")
        return !WAIT_FOR_FLOW(sync.backupCodes.getBackupCodeStatus());
    if (op == u"pdf")
        return !WAIT_FOR_FLOW(sync.backupCodes.downloadBackupCodesPdf());
    if (op == u"logAccount")
        return !WAIT_FOR_FLOW(sync.notifications.logAccountAddedNotification(QStringLiteral("bob"), QStringLiteral("GitHub")));
    if (op == u"logPin")
        return !WAIT_FOR_FLOW(sync.notifications.logAppPinChangedNotification(QStringLiteral("Linux - desk")));
    // A misspelt name in a table aborts the run instead of passing as a failed operation, which is
    // what the callers expect to see.
    qFatal("unknown operation");
}

// The trailing Z in the text makes the result UTC. Fractions of a second are optional, so both
// "2025-03-07T14:05:09.123Z" and "2025-03-07T13:00:00Z" parse; text that doesn't parse yields an
// invalid QDateTime.
QDateTime utc(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs);
}

// Parsing and dumping strips the spaces, so {"password": "hunter22"} becomes
// {"password":"hunter22"}. Json is the ordered variant, so the keys stay as written, and comparing
// the result with a request body checks the order of the keys as well as their values.
QByteArray compact(const char *json)
{
    return QByteArray::fromStdString(Json::parse(json).dump());
}

// Folders whose downloads folder the platform does not report.
class NoDownloadsFolders final : public Folders
{
public:
    // The other folders lie below a root the caller owns. Nothing is created here; the root should
    // be a temporary directory that outlives the object.
    explicit NoDownloadsFolders(QString root) : m_root(std::move(root)) {}
    [[nodiscard]] QString applicationSupport() const override { return m_root + QStringLiteral("/support"); }
    [[nodiscard]] QString temporary() const override { return m_root + QStringLiteral("/tmp"); }
    [[nodiscard]] QString documents() const override { return m_root + QStringLiteral("/documents"); }
    // pdfFallsBackToDocuments depends on this null string: it is the sign on which the PDF has to
    // land in documents() instead.
    [[nodiscard]] QString downloads() const override { return {}; }

private:
    QString m_root;
};

} // namespace

// Qt Test runs the private slots in the order of their declaration, and a slot ending in _data
// fills the table for the slot of the same name. Every test builds its own fixture, so no tokens,
// requests or error messages pass from one test or row to the next.
class TestSyncExtras final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void notSignedIn_data();
    void notSignedIn();
    void failedAnswers_data();
    void failedAnswers();
    void failedRefreshEndsSession();
    void counts_data();
    void counts();
    void deviceListSkipsOddElements();
    void deviceSessionFlow();
    void refusedSessionIdSendsNothing();
    void notificationParsing();
    void notificationFlow();
    void clearNotifications_data();
    void clearNotifications();
    void eventLog();
    void eventLogFailureKeepsMessage();
    void backupCodeStatus();
    void pdfDownload_data();
    void pdfDownload();
    void pdfSameSecondReplaces();
    void pdfFallsBackToDocuments();
    void pdfUnwritableFolder();

    void profileWithoutToken();
    void profileBioRoundTrip();
    void profileAnswers_data();
    void profileAnswers();
    void profilePhoto_data();
    void profilePhoto();
    void profileUnreadablePhotoSendsNothing();
    void profileRefreshesOn401();
    void profileFailedRefreshKeepsSession();
    void profileOneRefreshPerInstance();
};

// ---- Not signed in ----

void TestSyncExtras::notSignedIn_data()
{
    // A string literal streamed into a row is stored as QString, so the columns must be declared
    // as QString for the types to match.
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("message");   // empty: the operation sets none
    QTest::newRow("devices") << "devices" << "You need to be signed in to view active devices.";
    QTest::newRow("revoke others") << "revokeOthers" << "You need to be signed in to manage devices.";
    QTest::newRow("revoke one") << "revoke" << "You need to be signed in to manage devices.";
    QTest::newRow("set primary") << "setPrimary" << "You need to be signed in to manage devices.";
    QTest::newRow("notifications") << "notifications" << "You need to be signed in to view notifications.";
    QTest::newRow("detail") << "detail" << "You need to be signed in to view notifications.";
    QTest::newRow("mark all read") << "markAll" << "You need to be signed in to manage notifications.";
    QTest::newRow("clear") << "clear" << "You need to be signed in to manage notifications.";
    QTest::newRow("backup status") << "status" << "You need to be signed in to view recovery code status.";
    QTest::newRow("backup pdf") << "pdf" << "You need to be signed in to download backup codes.";
    // The two loggers fail silently. Their empty message tells notSignedIn to expect the error
    // text that was there before, not an absent one.
    QTest::newRow("log account added") << "logAccount" << "";
    QTest::newRow("log pin changed") << "logPin" << "";
}

// Checks that the operations refuse on their own when there is no token. The refusal has to happen
// before the network, hence the final check that the service received nothing.
void TestSyncExtras::notSignedIn()
{
    QFETCH(QString, op);
    QFETCH(QString, message);
    Fixture f;
    f.secure().write(QStringLiteral("access_token"), QString());   // an empty token is no session
    // A message left by an earlier operation: the loggers must leave it alone.
    QVERIFY(WAIT_FOR_FLOW(f.sync->notifications.getNotifications()).isEmpty());
    // At this point the text is the one for viewing notifications, left by the call above. For the
    // rows "logAccount" and "logPin" it must come through unchanged; the other rows replace it
    // with their own message, which for "notifications" and "detail" happens to be the same.
    const std::optional<QString> before = f.sync->lastError();

    QVERIFY(runFailed(*f.sync, op));
    QCOMPARE(f.sync->lastError(), message.isEmpty() ? before : std::optional<QString>(message));
    QCOMPARE(f.service.received().size(), 0);
}

// ---- Answers that are failures ----

void TestSyncExtras::failedAnswers_data()
{
    // In each row, method and path name the request that is to fail, and message is what
    // lastError() must hold afterwards. The path is written without "/api/", which Fixture::to()
    // adds when the requests are counted.
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("message");   // empty: none set

    // The same bare 502 is used for three operations to show that the message then comes from the
    // operation: loading devices, clearing notifications and downloading the PDF end in three
    // different texts.
    const Fault empty502 = Fault::status_(502);
    // Status 200 is not enough. The device list must be a JSON array, so a well-formed object is
    // reported as a failure and not as an empty list.
    QTest::newRow("devices: object instead of list") << "devices" << "GET" << "device-sessions/"
                                                     << Fault::json(200, Json{{"a", 1}}) << "Could not load active devices.";
    // The body would parse as an empty list; the text/plain content type is what makes the answer
    // a failure.
    QTest::newRow("devices: text answer") << "devices" << "GET" << "device-sessions/"
                                          << Fault::status_(200, "[]", "text/plain") << "Could not load active devices.";
    QTest::newRow("devices: 502 shaped to fallback") << "devices" << "GET" << "device-sessions/" << empty502
                                                     << "Could not load active devices.";
    // Text supplied by the service wins over the fallback and is trimmed: " Slow down. " is shown
    // as "Slow down."
    QTest::newRow("devices: service detail") << "devices" << "GET" << "device-sessions/"
                                             << Fault::json(429, Json{{"detail", " Slow down. "}}) << "Slow down.";
    QTest::newRow("revoke others: list answer") << "revokeOthers" << "POST" << "device-sessions/revoke-others/"
                                                << Fault::json(200, Json::array()) << "Could not sign out the other devices.";
    QTest::newRow("revoke others: service text") << "revokeOthers" << "POST" << "device-sessions/revoke-others/"
                                                 << Fault::json(500, Json{{"error", "Boom"}}) << "Boom";
    // Service text only: a 500 without text is the fallback, not the shaped server-error line.
    QTest::newRow("revoke others: 500 without text") << "revokeOthers" << "POST" << "device-sessions/revoke-others/"
                                                     << Fault::status_(500) << "Could not sign out the other devices.";
    // The HTML page must not leak into the message. Revoking uses its own fallback here, while the
    // "detail: html 404" row below gets the general text about a missing endpoint for the same
    // fault.
    QTest::newRow("revoke one: html 404") << "revoke" << "POST" << "device-sessions/5/revoke/" << Fault::html404()
                                          << "Could not sign out this device.";
    // A 204 carries no object to read, so the call reports failure, yet it leaves lastError()
    // unset. Callers can't rely on a message being present after every failure.
    QTest::newRow("revoke one: 204 sets nothing") << "revoke" << "POST" << "device-sessions/5/revoke/"
                                                  << Fault::status_(204) << "";
    QTest::newRow("set primary: 500") << "setPrimary" << "POST" << "device-sessions/5/set-primary/"
                                      << Fault::status_(500) << "Could not set the primary device.";
    // Validation errors arrive as a list under the name of the field. The message is the text
    // inside the list, without the field name.
    QTest::newRow("set primary: field error") << "setPrimary" << "POST" << "device-sessions/5/set-primary/"
                                              << Fault::json(400, Json{{"password", Json::array({"Required."})}})
                                              << "Required.";
    QTest::newRow("notifications: object") << "notifications" << "GET" << "notifications/"
                                           << Fault::json(200, Json::object()) << "Could not load notifications.";
    QTest::newRow("notifications: 500 shaped") << "notifications" << "GET" << "notifications/" << Fault::status_(500)
                                               << "Server error while processing the request. Please try again.";
    // With no HTTP status at all, the message speaks of the connection. The request did reach the
    // fake service before the drop, so failedAnswers still counts one, which also shows that it
    // isn't sent again.
    QTest::newRow("notifications: dropped") << "notifications" << "GET" << "notifications/" << Fault::dropConnection()
                                            << "Could not reach the server. Check your internet connection, firewall, or proxy on this device.";
    QTest::newRow("detail: list") << "detail" << "GET" << "notifications/5/" << Fault::json(200, Json::array({1}))
                                  << "Could not load this notification.";
    QTest::newRow("detail: html 404") << "detail" << "GET" << "notifications/5/" << Fault::html404()
                                      << "Auth endpoint not found. Make sure the OTP backend is running, not just the update server.";
    QTest::newRow("mark all: list") << "markAll" << "POST" << "notifications/mark-all-read/"
                                    << Fault::json(200, Json::array()) << "Could not mark all notifications as read.";
    QTest::newRow("mark all: 403") << "markAll" << "POST" << "notifications/mark-all-read/" << Fault::status_(403)
                                   << "You are not authorized to perform this action.";
    QTest::newRow("clear: text") << "clear" << "POST" << "notifications/clear/"
                                 << Fault::status_(200, "done", "text/plain") << "Could not clear notifications.";
    QTest::newRow("clear: 502") << "clear" << "POST" << "notifications/clear/" << empty502
                                << "Could not clear notifications.";
    QTest::newRow("status: list") << "status" << "GET" << "backup-codes/status/" << Fault::json(200, Json::array({1}))
                                  << "Could not load recovery code status.";
    // The body null is valid JSON but not an object, so it counts as a failed load and not as a
    // status without fields.
    QTest::newRow("status: null") << "status" << "GET" << "backup-codes/status/" << Fault::status_(200, "null")
                                  << "Could not load recovery code status.";
    // An answer with the right status and content type but no bytes is refused; otherwise an empty
    // file would be saved as the user's backup codes.
    QTest::newRow("pdf: empty body") << "pdf" << "GET" << "backup-codes/download/" << Fault::status_(200, {}, "application/pdf")
                                     << "Backup code PDF download failed.";
    // The download accepts 200 alone: a 201 fails even though it has a body and the PDF content
    // type.
    QTest::newRow("pdf: 201") << "pdf" << "GET" << "backup-codes/download/" << Fault::status_(201, "%PDF", "application/pdf")
                              << "Backup code PDF download failed.";
    QTest::newRow("pdf: json error") << "pdf" << "GET" << "backup-codes/download/"
                                     << Fault::json(404, Json{{"error", "No backup codes have been generated."}})
                                     << "No backup codes have been generated.";
    QTest::newRow("pdf: 502") << "pdf" << "GET" << "backup-codes/download/" << empty502
                              << "Unable to download backup codes right now.";
}

// Prepares one faulty answer, runs the operation, then checks three things: the result, the
// message and the side effects. The fixture is new for each row, so an unset message means that
// this operation set none.
void TestSyncExtras::failedAnswers()
{
    QFETCH(QString, op);
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(Fault, fault);
    QFETCH(QString, message);
    Fixture f;
    f.signIn();
    f.service.fail(method.toStdString(), path.toStdString(), fault);

    QVERIFY(runFailed(*f.sync, op));
    QCOMPARE(f.sync->lastError(), message.isEmpty() ? std::nullopt : std::optional<QString>(message));
    // Exactly one request means that none of these failures triggers a repeat. Only an expired
    // token does that, as notificationFlow shows.
    QCOMPARE(f.to(path).size(), 1);
    // A refused PDF must leave no file behind, not even a partial one. The downloads folder may be
    // missing or may exist empty.
    QVERIFY(!QDir(f.downloads()).exists() || QDir(f.downloads()).isEmpty());
}

// The expired access token leads to a refresh, and the service rejects the refresh token. The sync
// client then drops the stored access token and reports the message of the refresh, not the
// fallback for devices. ProfileClient behaves differently; see profileFailedRefreshKeepsSession.
void TestSyncExtras::failedRefreshEndsSession()
{
    Fixture f;
    f.signIn();
    f.secure().write(QStringLiteral("refresh_token"), QStringLiteral("not-a-refresh-token"));
    f.service.expireAccessTokens();
    QVERIFY(WAIT_FOR_FLOW(f.sync->devices.getActiveDeviceSessions()).isEmpty());
    QCOMPARE(f.sync->lastError(), std::optional<QString>(QStringLiteral("Invalid username or password.")));
    QCOMPARE(f.stored(QStringLiteral("access_token")), std::nullopt);
    // The single request is the one that met the expired token. After a failed refresh the list
    // must not be asked for again.
    QCOMPARE(f.to(QStringLiteral("device-sessions/")).size(), 1);
}

// ---- Counts ----

void TestSyncExtras::counts_data()
{
    // The answers are raw bytes so that numbers such as 1e300 reach the client as JSON text. An
    // integer or its text form counts; anything else becomes 0 and is not treated as a failure.
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("count");
    QTest::newRow("integer") << compact(R"({"revoked_count": 3})") << 3;
    QTest::newRow("text 3") << compact(R"({"revoked_count": "3"})") << 3;
    QTest::newRow("null") << compact(R"({"revoked_count": null})") << 0;
    QTest::newRow("missing") << compact(R"({"success": true})") << 0;
    QTest::newRow("word") << compact(R"({"revoked_count": "three"})") << 0;
    // A fraction is dropped whole: 2.5 gives 0, not 2.
    QTest::newRow("fraction") << compact(R"({"revoked_count": 2.5})") << 0;
    QTest::newRow("huge number") << compact(R"({"revoked_count": 1e300})") << 0;
    // 99999999999 is above the int maximum of 2147483647. It must become 0 and not a wrapped value
    // that looks plausible.
    QTest::newRow("beyond int") << compact(R"({"revoked_count": 99999999999})") << 0;
    QTest::newRow("bool") << compact(R"({"revoked_count": true})") << 0;
    QTest::newRow("list") << compact(R"({"revoked_count": [3]})") << 0;
}

void TestSyncExtras::counts()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, count);
    Fixture f;
    f.signIn();
    f.service.fail("POST", "device-sessions/revoke-others/", Fault::status_(200, answer));
    // The result is an optional holding 0 or 3. An engaged 0 means the service did the work but
    // gave no usable number; nullopt is kept for failure, and runFailed relies on that difference.
    QCOMPARE(WAIT_FOR_FLOW(f.sync->devices.revokeOtherDeviceSessions()), std::optional<int>(count));
    QCOMPARE(f.sync->lastError(), std::nullopt);
}

// ---- Device sessions ----

void TestSyncExtras::deviceListSkipsOddElements()
{
    Fixture f;
    f.signIn();
    // A label of 1 << 20 characters, about a megabyte, must come back uncut.
    const std::string hugeLabel(1 << 20, 'x');
    Json list = Json::parse(R"([
        7, null, "text", [1],
        {"id": 5, "device_id": "1718000000000", "device_label": "Linux - desk", "is_primary": true,
         "is_current": true, "created_at": "2025-03-07T14:05:09.123456Z", "last_seen_at": "2025-03-07T15:00:00+02:00",
         "extra": {"nested": [1, 2]}},
        {"id": "abc", "is_primary": "true", "is_current": 1, "created_at": "yesterday", "last_seen_at": 12345},
        {"id": null, "device_id": 99, "device_label": null, "created_at": "99999-01-01T00:00:00Z"},
        {"id": {"x": 1}, "device_label": 42}
    ])");
    // Appended last, so it is also the last expected entry. Of the nine elements the four that
    // aren't objects are skipped, and the five objects stay in their order.
    list.push_back(Json{{"id", 8}, {"device_label", hugeLabel}});
    f.service.fail("GET", "device-sessions/", Fault::json(200, list));

    // Missing or unreadable times are replaced by the current time of the client's clock. The
    // comparison to the millisecond works because the test reads the same fixture clock, not the
    // system's.
    const QDateTime now = f.fx.clock.now();
    const auto info = [&](QString id, QString deviceId, QString label, bool primary, bool current, QDateTime created,
                          QDateTime seen) {
        return DeviceSessionInfo{id, deviceId, label, primary, current, created, seen};
    };
    const QString unknown = QStringLiteral("Unknown device");
    // The first entry shows the conversions: the number 5 becomes "5", microseconds .123456 are
    // cut to .123, and 15:00 at +02:00 is 13:00 UTC. In the others a value of the wrong type
    // counts as absent: "true" and 1 are not true, device_id 99 gives an empty id, and a label of
    // null or 42 gives the unknown name.
    const QList<DeviceSessionInfo> expected{
        info("5", "1718000000000", "Linux - desk", true, true, utc("2025-03-07T14:05:09.123Z"),
             utc("2025-03-07T13:00:00Z")),
        info("abc", "", unknown, false, false, now, now),
        info("", "", unknown, false, false, now, now),
        info("", "", unknown, false, false, now, now),
        info("8", "", QString::fromStdString(hugeLabel), false, false, now, now),
    };
    QCOMPARE(WAIT_FOR_FLOW(f.sync->devices.getActiveDeviceSessions()), expected);
    QCOMPARE(f.sync->lastError(), std::nullopt);

    // The device names itself so the service can mark its session as current.
    const QUrlQuery query(f.to(QStringLiteral("device-sessions/")).constLast().query);
    // Compared fully decoded because the label may hold characters, such as spaces, that are
    // percent-encoded in the URL.
    QCOMPARE(query.queryItemValue(QStringLiteral("device_id"), QUrl::FullyDecoded), f.sync->api.getOrCreateDeviceId());
    QCOMPARE(query.queryItemValue(QStringLiteral("device_label"), QUrl::FullyDecoded),
             f.sync->api.getCurrentDeviceLabel());
}

void TestSyncExtras::deviceSessionFlow()
{
    // The order of the three sessions matters. "Linux - a" comes first and is therefore the
    // primary, then this device signs in, then "Linux - b" follows. Later checks depend on those
    // roles and on the list keeping the order of creation.
    Fixture f;
    f.service.createSession(QStringLiteral("bob"), QStringLiteral("1000"), QStringLiteral("Linux - a"));   // primary
    f.signIn();
    f.service.createSession(QStringLiteral("bob"), QStringLiteral("2000"), QStringLiteral("Linux - b"));
    const QString mine = f.mySessionId();

    QList<DeviceSessionInfo> list = WAIT_FOR_FLOW(f.sync->devices.getActiveDeviceSessions());
    QCOMPARE(list.size(), 3);
    QStringList labels, current, primary;
    for (const DeviceSessionInfo &d : list) {
        labels << d.deviceLabel;
        if (d.isCurrent)
            current << d.id;
        if (d.isPrimary)
            primary << d.deviceLabel;
    }
    QCOMPARE(labels, (QStringList{"Linux - a", f.sync->api.getCurrentDeviceLabel(), "Linux - b"}));
    QCOMPARE(current, QStringList{mine});
    QCOMPARE(primary, QStringList{"Linux - a"});

    // Others: the primary and this device stay.
    QCOMPARE(WAIT_FOR_FLOW(f.sync->devices.revokeOtherDeviceSessions()), std::optional<int>(1));
    QCOMPARE(WAIT_FOR_FLOW(f.sync->devices.getActiveDeviceSessions()).size(), 2);

    // The wrong password is tried first so that the success after it also proves that lastError()
    // is cleared. The body checked below is that of the second request, the last one to this path.
    QVERIFY(!WAIT_FOR_FLOW(f.sync->devices.setPrimaryDeviceSession(mine, QStringLiteral("wrong"))));
    QCOMPARE(f.sync->lastError(), std::optional<QString>(QStringLiteral("Incorrect password.")));
    QVERIFY(WAIT_FOR_FLOW(f.sync->devices.setPrimaryDeviceSession(mine, password)));
    QCOMPARE(f.sync->lastError(), std::nullopt);
    QCOMPARE(f.to(QStringLiteral("device-sessions/%1/set-primary/").arg(mine)).constLast().body,
             compact(R"({"password": "hunter22"})"));
    // Read from the service and not through the client, so the change is confirmed where it is
    // kept.
    QVERIFY(f.service.sessionByAccess(*f.stored(QStringLiteral("access_token")))->primary);

    // Taken from the list fetched at the start, so this is "Linux - a". The service keeps a
    // revoked session and marks it, which is why it is still the first in sessions(); a second
    // attempt to revoke it is answered as not found.
    const QString first = list.constFirst().id;
    QVERIFY(WAIT_FOR_FLOW(f.sync->devices.revokeDeviceSession(first)));
    QVERIFY(f.service.sessions().constFirst().revoked);
    QVERIFY(!WAIT_FOR_FLOW(f.sync->devices.revokeDeviceSession(first)));
    QCOMPARE(f.sync->lastError(), std::optional<QString>(QStringLiteral("Device session not found.")));
}

// The ids become part of the request path, so an id that could change the path has to be refused
// beforehand. With "../../token/refresh" the path would climb out of device-sessions/, an empty id
// would leave out a segment, and the question mark in "5?x=1" would turn the rest into a query.
void TestSyncExtras::refusedSessionIdSendsNothing()
{
    Fixture f;
    f.signIn();
    for (const QString &id : {QStringLiteral("../../token/refresh"), QStringLiteral(".."), QString(),
                              QStringLiteral("5?x=1"), QStringLiteral("a\\b")}) {
        QVERIFY(!WAIT_FOR_FLOW(f.sync->devices.revokeDeviceSession(id)));
        QCOMPARE(f.sync->lastError(), std::optional<QString>(QStringLiteral("Could not sign out this device.")));
        // Only the failure is checked for this call. The message is compared again after the
        // detail call, which sets its own text.
        QVERIFY(!WAIT_FOR_FLOW(f.sync->devices.setPrimaryDeviceSession(id, password)));
        QVERIFY(!WAIT_FOR_FLOW(f.sync->notifications.getNotificationDetail(id)));
        QCOMPARE(f.sync->lastError(), std::optional<QString>(QStringLiteral("Could not load this notification.")));
    }
    // Fifteen calls were made, three for each of the five ids, and none of them reached the
    // service.
    QCOMPARE(f.service.received().size(), 0);
}

// ---- Notifications ----

void TestSyncExtras::notificationParsing()
{
    // The null and the 1 are skipped, and three objects remain. The second is fully formed and
    // acts as the control for the two with missing or mistyped fields.
    Fixture f;
    f.signIn();
    f.service.fail("GET", "notifications/", Fault::json(200, Json::parse(R"([
        null, 1,
        {"id": 3, "title": null, "is_read": "true", "created_at": ""},
        {"id": "4", "notification_type": "login", "title": "Signed in", "message": "m", "details": "d",
         "preview": "p", "is_read": true, "read_at": "2024-06-10T06:13:20Z", "created_at": "2024-06-10T06:13:20Z"},
        {"title": ["x"], "message": 5, "is_read": 1}
    ])")));
    const QDateTime now = f.fx.clock.now();
    const QString fallbackTitle = QStringLiteral("Notification");
    // An absent or mistyped title becomes the fallback, while other texts become empty. is_read
    // counts only as a JSON boolean, so "true" and 1 both read as unread. An empty or missing
    // created_at takes the time of the fixture's clock.
    const QList<AppNotificationItem> expected{
        {"3", "", fallbackTitle, "", "", "", false, now},
        {"4", "login", "Signed in", "m", "d", "p", true, utc("2024-06-10T06:13:20Z")},
        {"", "", fallbackTitle, "", "", "", false, now},
    };
    QCOMPARE(WAIT_FOR_FLOW(f.sync->notifications.getNotifications()), expected);
}

void TestSyncExtras::notificationFlow()
{
    Fixture f;
    f.signIn();
    // Milliseconds since the epoch. Bob's three entries are added oldest first at base - 3000, -
    // 2000 and - 1000, and the client must list them newest first. The entry for alice is the
    // newest of the four, so it would show up at the front if users were mixed.
    const qint64 base = 1'718'000'000'000;
    f.service.addNotification({"", "bob", "login", "Signed in", "msg", "details", "pre", true, base - 3000, {}});
    f.service.addNotification({"", "bob", "account_added", "New account", "m2", "", "", false, base - 2000, {}});
    f.service.addNotification({"", "bob", "app_pin_changed", "PIN", "m3", "", "", false, base - 1000, {}});
    f.service.addNotification({"", "alice", "login", "Not mine", "", "", "", false, base, {}});
    // An expired token is refreshed on the way, once.
    f.service.expireAccessTokens();

    const QList<AppNotificationItem> items = WAIT_FOR_FLOW(f.sync->notifications.getNotifications());
    QStringList titles;
    int unread = 0;
    for (const AppNotificationItem &n : items) {
        titles << n.title;
        unread += n.isRead ? 0 : 1;
    }
    QCOMPARE(titles, (QStringList{"PIN", "New account", "Signed in"}));
    QCOMPARE(unread, 2);
    // The list call met an expired token, refreshed and repeated itself unnoticed by the caller.
    // One refresh serves it.
    QCOMPARE(f.service.refreshRequests(), 1);

    const AppNotificationItem &last = items.constLast();
    // The detail answer must equal the list entry in every compared field, so both have to be
    // parsed by the same rules.
    QCOMPARE(WAIT_FOR_FLOW(f.sync->notifications.getNotificationDetail(last.id)), std::optional<AppNotificationItem>(last));
    QCOMPARE(last.createdAt, QDateTime::fromMSecsSinceEpoch(base - 3000));

    QVERIFY(!WAIT_FOR_FLOW(f.sync->notifications.getNotificationDetail(QStringLiteral("999"))));
    QCOMPARE(f.sync->lastError(), std::optional<QString>(QStringLiteral("Not found.")));

    // The count is of entries changed, not of entries present: two of three were unread. The
    // repeat below finds none and must return an engaged 0, not nullopt.
    QCOMPARE(WAIT_FOR_FLOW(f.sync->notifications.markAllNotificationsRead()), std::optional<int>(2));
    QCOMPARE(f.sync->lastError(), std::nullopt);
    for (const AppNotificationItem &n : WAIT_FOR_FLOW(f.sync->notifications.getNotifications()))
        QVERIFY2(n.isRead, qPrintable(n.title));
    QCOMPARE(WAIT_FOR_FLOW(f.sync->notifications.markAllNotificationsRead()), std::optional<int>(0));
}

void TestSyncExtras::clearNotifications_data()
{
    QTest::addColumn<bool>("keepUnread");
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("olderThanDays");   // -1: not given
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("left");

    // An age that isn't given is left out of the body altogether, while the empty type and the
    // false flag are sent.
    QTest::newRow("everything, no age key") << false << "" << -1
                                            << compact(R"({"notification_type": "", "keep_unread": false})")
                                            << QStringList{};
    QTest::newRow("keep unread") << true << "" << -1 << compact(R"({"notification_type": "", "keep_unread": true})")
                                 << QStringList{"old unread login"};
    // The entries are 40 days and 1 day old, so the limit of 30 separates them. Both old logins
    // go, read or not, and 4 - 2 = 2 is the expected count.
    QTest::newRow("logins older than 30 days")
        << false << "login" << 30 << compact(R"({"notification_type": "login", "keep_unread": false, "older_than_days": 30})")
        << QStringList{"new read login", "new read added"};
    QTest::newRow("read logins older than 30 days")
        << true << "login" << 30 << compact(R"({"notification_type": "login", "keep_unread": true, "older_than_days": 30})")
        << QStringList{"old unread login", "new read login", "new read added"};
    // Zero must not be mistaken for "not given". The key is sent with 0, and the one account_added
    // entry, a day old, is removed.
    QTest::newRow("zero days is sent") << false << "account_added" << 0
                                       << compact(R"({"notification_type": "account_added", "keep_unread": false, "older_than_days": 0})")
                                       << QStringList{"old read login", "old unread login", "new read login"};
}

void TestSyncExtras::clearNotifications()
{
    QFETCH(bool, keepUnread);
    QFETCH(QString, type);
    QFETCH(int, olderThanDays);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, left);
    Fixture f;
    f.signIn();
    const qint64 now = 1'718'000'000'000;
    // One day in milliseconds: 24 * 60 * 60 * 1000.
    const qint64 day = 86'400'000;
    f.service.addNotification({"", "bob", "login", "old read login", "", "", "", true, now - 40 * day, {}});
    f.service.addNotification({"", "bob", "login", "old unread login", "", "", "", false, now - 40 * day, {}});
    f.service.addNotification({"", "bob", "login", "new read login", "", "", "", true, now - day, {}});
    f.service.addNotification({"", "bob", "account_added", "new read added", "", "", "", true, now - day, {}});

    // The table can't leave out a value, so -1 stands for it and is turned into nullopt here. The
    // client itself never sees -1.
    const std::optional<int> days = olderThanDays < 0 ? std::nullopt : std::optional<int>(olderThanDays);
    const std::optional<int> deleted = WAIT_FOR_FLOW(f.sync->notifications.clearNotifications(keepUnread, type, days));
    QCOMPARE(f.to(QStringLiteral("notifications/clear/")).constLast().body, body);

    QStringList remaining;
    // The service starts without notifications, so what it holds now is exactly what the call
    // spared. The order is that of the four additions above, and the lists in the table must
    // follow it.
    for (const auto &n : f.service.notifications())
        remaining << n.title;
    QCOMPARE(remaining, left);
    QCOMPARE(deleted, std::optional<int>(4 - int(left.size())));
}

// ---- Event log ----

void TestSyncExtras::eventLog()
{
    // A missing account label must be sent as an explicit null; the key is not dropped. The bodies
    // are compared as bytes, so the order event_type, service_name, account_label is fixed here
    // too.
    Fixture f;
    f.signIn();
    QVERIFY(WAIT_FOR_FLOW(f.sync->notifications.logAccountAddedNotification(std::nullopt, QStringLiteral("GitHub"))));
    QVERIFY(WAIT_FOR_FLOW(f.sync->notifications.logAccountAddedNotification(QStringLiteral("bob@x"), QStringLiteral("Mail"))));
    QVERIFY(WAIT_FOR_FLOW(f.sync->notifications.logAppPinChangedNotification(QStringLiteral("Linux - desk"))));

    const auto sent = f.to(QStringLiteral("notifications/log-event/"));
    QCOMPARE(sent.size(), 3);
    QCOMPARE(sent[0].body, compact(R"({"event_type": "account_added", "service_name": "GitHub", "account_label": null})"));
    QCOMPARE(sent[1].body, compact(R"({"event_type": "account_added", "service_name": "Mail", "account_label": "bob@x"})"));
    QCOMPARE(sent[2].body, compact(R"({"event_type": "app_pin_changed", "device_label": "Linux - desk"})"));
    QCOMPARE(sent[2].headers.at("authorization"),
             "Bearer " + f.stored(QStringLiteral("access_token"))->toStdString());
    // The service turned each of the three events into a notification, so they were accepted and
    // not merely received.
    QCOMPARE(f.service.notifications().size(), 3);
}

// Logging runs beside other operations, so its failure must not overwrite the message of an
// operation the user started. The first failed call provides such a message.
void TestSyncExtras::eventLogFailureKeepsMessage()
{
    Fixture f;
    f.signIn();
    f.service.fail("GET", "notifications/", Fault::status_(500));
    QVERIFY(WAIT_FOR_FLOW(f.sync->notifications.getNotifications()).isEmpty());
    const std::optional<QString> before = f.sync->lastError();
    // Without this check the last comparison could pass with both sides unset and would prove
    // nothing.
    QVERIFY(before);

    // The service text "Unknown event type." would be taken as the message by other operations;
    // here it has to be ignored. The 204 prepared after it covers an answer without a body, which
    // the loggers also count as failed.
    f.service.fail("POST", "notifications/log-event/", Fault::json(400, Json{{"error", "Unknown event type."}}));
    QVERIFY(!WAIT_FOR_FLOW(f.sync->notifications.logAppPinChangedNotification(QStringLiteral("Linux - desk"))));
    f.service.fail("POST", "notifications/log-event/", Fault::status_(204));
    QVERIFY(!WAIT_FOR_FLOW(f.sync->notifications.logAccountAddedNotification(std::nullopt, QStringLiteral("GitHub"))));
    QCOMPARE(f.sync->lastError(), before);
}

// ---- Backup codes ----

void TestSyncExtras::backupCodeStatus()
{
    Fixture f;
    f.signIn();
    f.service.updateUser(QStringLiteral("bob"), [](FakeAccountService::User &u) {
        u.remainingBackupCodes = 1;
        u.totalBackupCodes = 10;
        u.backupCodesLastUsedAt = QStringLiteral("2024-06-01T10:00:00Z");
    });
    const std::optional<Json> status = WAIT_FOR_FLOW(f.sync->backupCodes.getBackupCodeStatus());
    QVERIFY(status);
    // Dumped and compared as text, so the fields must arrive in the order in which the service
    // sends them.
    QCOMPARE(QByteArray::fromStdString(status->dump()),
             compact(R"({"has_codes": true, "remaining_codes": 1, "total_codes": 10, "last_used_at": "2024-06-01T10:00:00Z"})"));

    // Handed over as sent, whatever its fields hold.
    const Json odd = Json::parse(R"({"has_codes": "yes", "remaining_codes": 1e300, "extra": [null]})");
    // Unlike counts(), nothing is converted here: the text "yes", 1e300 and the unknown key must
    // all survive. Whoever reads the status has to check the types of its fields.
    f.service.fail("GET", "backup-codes/status/", Fault::json(200, odd));
    QCOMPARE(WAIT_FOR_FLOW(f.sync->backupCodes.getBackupCodeStatus()), std::optional<Json>(odd));
}

void TestSyncExtras::pdfDownload_data()
{
    QTest::addColumn<QString>("user");   // "<none>": no current user stored
    QTest::addColumn<QString>("fileName");
    // Takes the user part as it should appear in the file name. The time is written with hyphens
    // because a colon is not allowed in file names on Windows.
    const auto name = [](const char *user) {
        return QStringLiteral("corvantix_backup_codes_%1_2025-03-07T14-05-09.pdf").arg(QLatin1String(user));
    };
    QTest::newRow("dotted name") << "bob.smith" << name("bob_smith");
    QTest::newRow("only dots") << "..." << name("___");
    // Each replaced character gives one underscore, with no merging. The five characters before x
    // (two dots, a slash, é and a space) give five underscores, and the slash before y gives one
    // more: "_____x_y".
    QTest::newRow("path and letters outside ASCII") << "../é x/y" << name("_____x_y");
    QTest::newRow("kept characters") << "Ab_9-z" << name("Ab_9-z");
    QTest::newRow("no current user") << "<none>" << name("user");
}

void TestSyncExtras::pdfDownload()
{
    QFETCH(QString, user);
    QFETCH(QString, fileName);
    Fixture f;
    f.signIn();
    // Only the stored name changes; the tokens remain bob's. The file name follows current_user
    // while the content is still bob's PDF, as the comparison with the service shows.
    if (user == u"<none>")
        f.secure().remove(QStringLiteral("current_user"));
    else
        f.secure().write(QStringLiteral("current_user"), user);
    // Built as local time, so the expected 14-05-09 holds in any time zone as long as the file
    // name is in local time too. The 987 ms must be cut off; rounding would give 14-05-10.
    f.fx.clock.set(QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9, 987)).toMSecsSinceEpoch());
    // Makes sure that the download itself has to create the folder.
    QVERIFY(!QDir(f.downloads()).exists());

    const std::optional<QString> path = WAIT_FOR_FLOW(f.sync->backupCodes.downloadBackupCodesPdf());
    QCOMPARE(f.sync->lastError(), std::nullopt);
    QCOMPARE(path, std::optional<QString>(QDir::toNativeSeparators(f.downloads() + u'/' + fileName)));
    QFile file(*path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), f.service.user(QStringLiteral("bob"))->backupPdf);
    QCOMPARE(QDir(f.downloads()).entryList(QDir::Files), QStringList{fileName});
}

void TestSyncExtras::pdfSameSecondReplaces()
{
    Fixture f;
    f.signIn();
    const std::optional<QString> first = WAIT_FOR_FLOW(f.sync->backupCodes.downloadBackupCodesPdf());
    QVERIFY(first);
    f.fx.clock.advance(900);   // same second
    // The content is replaced by a shorter one so that a rest of the old file would show if it
    // were overwritten without being truncated.
    f.service.updateUser(QStringLiteral("bob"), [](FakeAccountService::User &u) { u.backupPdf = "%PDF-2 shorter"; });
    QCOMPARE(WAIT_FOR_FLOW(f.sync->backupCodes.downloadBackupCodesPdf()), first);
    QFile file(*first);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("%PDF-2 shorter"));
    // Hidden files are listed too, so that a leftover temporary file would also be noticed.
    QCOMPARE(QDir(f.downloads()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void TestSyncExtras::pdfFallsBackToDocuments()
{
    Fixture f;
    // Declared before the client set, which is given its address: locals are destroyed in reverse
    // order, so the folders outlive their user.
    NoDownloadsFolders folders(f.fx.dir.path());
    // A second set of clients over the same core as f. It shares the stored tokens, so the
    // signIn() on the fixture below signs this set in as well.
    AccountClientSet sync(f.fx, QUrl(f.service.apiBase()), SyncFixture::shortTimeout, &folders);
    f.signIn();
    const std::optional<QString> path = WAIT_FOR_FLOW(sync.backupCodes.downloadBackupCodesPdf());
    QVERIFY(path);
    QCOMPARE(QFileInfo(*path).absolutePath(), folders.documents());
    QVERIFY(QFile::exists(*path));
}

void TestSyncExtras::pdfUnwritableFolder()
{
    Fixture f;
    f.signIn();
    // A file where the folder should be: it cannot be created, whoever runs the test.
    QFile blocker(f.downloads());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    QCOMPARE(WAIT_FOR_FLOW(f.sync->backupCodes.downloadBackupCodesPdf()), std::nullopt);
    QCOMPARE(f.sync->lastError(), std::optional<QString>(QStringLiteral("Unable to save backup codes on this device.")));
    // The PDF was fetched once, so the failure lies in saving it, and a failed save doesn't
    // trigger another download.
    QCOMPARE(f.to(QStringLiteral("backup-codes/download/")).size(), 1);
}

// ---- Profile ----

namespace {

struct ProfileFixture : Fixture
{
    // Initialised from the base class's sync, which is complete before members are built. The
    // constructor body then signs in, so the tests start with a valid token.
    ProfileClient profile{sync->api};
    ProfileFixture() { signIn(); }
    // Reads the store on each call, so after a refresh it returns the new token. Keep the result
    // in a variable to compare old with new.
    [[nodiscard]] QString access() { return stored(QStringLiteral("access_token")).value_or(QString()); }
    // Returns a copy of the account as it is now. Call it again after a change to see the new
    // values.
    [[nodiscard]] FakeAccountService::User bob() const { return *service.user(QStringLiteral("bob")); }
};

} // namespace

void TestSyncExtras::profileWithoutToken()
{
    Fixture f;
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("me.jpg"));
    QFile file(photo);
    // A real, readable file of 4 bytes, so that the photo upload can't fail for lack of a file.
    // What remains as the reason is the missing token.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("jpeg") == 4);
    file.close();
    ProfileClient profile(f.sync->api);

    QCOMPARE(WAIT_FOR_FLOW(profile.getProfile()), std::nullopt);
    QVERIFY(!WAIT_FOR_FLOW(profile.updateBio(QStringLiteral("hi"))));
    QVERIFY(!WAIT_FOR_FLOW(profile.updateProfilePhoto(photo)));
    QCOMPARE(f.service.received().size(), 0);
}

void TestSyncExtras::profileBioRoundTrip()
{
    ProfileFixture f;
    // Quotes need escaping in JSON and the check mark is outside ASCII, so this text shows whether
    // the bio survives encoding in both directions.
    const QString bio = QStringLiteral("Hello \"world\" ✓");
    const std::string bioUtf8 = bio.toStdString();
    QVERIFY(WAIT_FOR_FLOW(f.profile.updateBio(bio)));
    QCOMPARE(f.bob().bio, bio);
    const auto update = f.to(QStringLiteral("profile/update_profile/")).constLast();
    QCOMPARE(update.body, QByteArray::fromStdString(Json{{"bio", bioUtf8}}.dump()));
    QCOMPARE(update.headers.at("content-type"), std::string("application/json"));

    const std::optional<Json> answer = WAIT_FOR_FLOW(f.profile.getProfile());
    QVERIFY(answer);
    QCOMPARE(QByteArray::fromStdString((*answer)["profile"].dump()),
             QByteArray::fromStdString(Json{{"bio", bioUtf8}, {"profile_photo", nullptr}}.dump()));
    // Its own client: the bearer token and nothing of the sync client's device headers.
    const auto get = f.to(QStringLiteral("profile/my_profile/")).constLast();
    QCOMPARE(get.headers.at("authorization"), "Bearer " + f.access().toStdString());
    QCOMPARE(get.headers.count("x-device-id"), size_t(0));
}

void TestSyncExtras::profileAnswers_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<bool>("ok");
    QTest::newRow("profile: list") << "get" << Fault::json(200, Json::array()) << false;
    QTest::newRow("profile: text") << "get" << Fault::status_(200, "hello", "text/plain") << false;
    // Reading the profile requires exactly 200 and a JSON object. This row has the object but not
    // the status, the two rows above it the reverse.
    QTest::newRow("profile: 201") << "get" << Fault::json(201, Json::object()) << false;
    QTest::newRow("profile: 500") << "get" << Fault::status_(500) << false;
    QTest::newRow("profile: dropped") << "get" << Fault::dropConnection() << false;
    QTest::newRow("profile: odd fields kept") << "get" << Fault::json(200, Json{{"profile", nullptr}}) << true;
    QTest::newRow("bio: 201") << "bio" << Fault::status_(201) << false;
    QTest::newRow("bio: 400") << "bio" << Fault::json(400, Json{{"bio", Json::array({"Too long."})}}) << false;
    // For the bio only the status counts. The body isn't read, so even HTML with 200 is a success,
    // while 201 is not.
    QTest::newRow("bio: 200 any body") << "bio" << Fault::status_(200, "<html>", "text/html") << true;
}

void TestSyncExtras::profileAnswers()
{
    QFETCH(QString, op);
    QFETCH(Fault, fault);
    QFETCH(bool, ok);
    ProfileFixture f;
    const std::string path = op == u"get" ? "profile/my_profile/" : "profile/update_profile/";
    // The asterisk makes the fault apply whatever the method, so the test doesn't depend on how
    // the update is sent.
    f.service.fail("*", path, fault);
    if (op == u"get") {
        const std::optional<Json> answer = WAIT_FOR_FLOW(f.profile.getProfile());
        QCOMPARE(bool(answer), ok);
        if (ok)
            QCOMPARE(QByteArray::fromStdString(answer->dump()), fault.body);
    } else {
        QCOMPARE(WAIT_FOR_FLOW(f.profile.updateBio(QStringLiteral("x"))), ok);
    }
    // One request even for the failing rows: the profile client repeats after an expired token,
    // not after these answers.
    QCOMPARE(f.to(QString::fromStdString(path)).size(), 1);
}

void TestSyncExtras::profilePhoto_data()
{
    QTest::addColumn<QString>("fileName");   // created as is in a temporary folder
    QTest::addColumn<QString>("sentName");
    // The content type sent is image/jpeg whatever the extension says; the file name keeps its
    // .png.
    QTest::newRow("plain png, still declared jpeg") << "me.png" << "me.png";
    // Where a backslash is an ordinary character in file names, this creates a single file with
    // the whole text as its name. The name sent must be cut after the last backslash.
    QTest::newRow("windows path") << "C:\\Users\\bob\\Pictures\\me.jpg" << "me.jpg";
}

void TestSyncExtras::profilePhoto()
{
    QFETCH(QString, fileName);
    QFETCH(QString, sentName);
    ProfileFixture f;
    QTemporaryDir dir;
    const QString photo = dir.path() + u'/' + fileName;
    // The loop fills the buffer completely, as it starts uninitialised. Since 7 is odd, i * 7
    // takes on all 256 byte values in every run of 256, so zeros and line breaks are included and
    // any text handling of the upload would damage the comparison.
    QByteArray bytes(300'000, Qt::Uninitialized);
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    QFile file(photo);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    file.close();

    QVERIFY(WAIT_FOR_FLOW(f.profile.updateProfilePhoto(photo)));
    const FakeAccountService::User bob = f.bob();
    QCOMPARE(bob.profilePhotoFileName, sentName);
    QCOMPARE(bob.profilePhotoContentType, QStringLiteral("image/jpeg"));
    QCOMPARE(bob.profilePhotoBytes, bytes);
    const std::optional<Json> answer = WAIT_FOR_FLOW(f.profile.getProfile());
    QVERIFY(answer);
    const QString stored = QString::fromStdString((*answer)["profile"]["profile_photo"].get<std::string>());
    // For "me.png" the stem is "me" and the extension ".png". The stored address must look like
    // "/media/profile_photos/me_", then a part chosen by the service, then ".png".
    const QString stem = sentName.section(u'.', 0, 0);
    const QString extension = u'.' + sentName.section(u'.', 1);
    QVERIFY2(stored.startsWith(QStringLiteral("/media/profile_photos/") + stem + u'_') && stored.endsWith(extension),
             qPrintable(stored));

    // The photo is served at its address, and the same file sent again gets a new
    // one: an address never shows another picture than it did.
    QNetworkAccessManager network;
    const QUrl address(ProfileRecord::photoUrl(f.sync->api.http().baseUrl(), stored));
    // Declared after the network manager, so the reply is deleted first. The spy below can't miss
    // the signal because the reply finishes from the event loop, which runs only inside wait().
    std::unique_ptr<QNetworkReply> served(network.get(QNetworkRequest(address)));
    QSignalSpy finished(served.get(), &QNetworkReply::finished);
    QVERIFY(finished.wait(5000));
    QCOMPARE(served->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QCOMPARE(served->readAll(), bytes);
    QVERIFY(WAIT_FOR_FLOW(f.profile.updateProfilePhoto(photo)));
    const std::optional<Json> again = WAIT_FOR_FLOW(f.profile.getProfile());
    QVERIFY(again);
    QVERIFY(QString::fromStdString((*again)["profile"]["profile_photo"].get<std::string>()) != stored);
}

void TestSyncExtras::profileUnreadablePhotoSendsNothing()
{
    ProfileFixture f;
    QTemporaryDir dir;
    QVERIFY(!WAIT_FOR_FLOW(f.profile.updateProfilePhoto(dir.filePath(QStringLiteral("missing.jpg")))));
    QVERIFY(!WAIT_FOR_FLOW(f.profile.updateProfilePhoto(dir.path())));   // a folder
    QCOMPARE(f.service.received().size(), 0);
}

// The first request meets a 401, one refresh follows, and the request is sent again with the new
// token. That gives two profile requests, each with the token that was valid in the store when it
// was sent.
void TestSyncExtras::profileRefreshesOn401()
{
    ProfileFixture f;
    const QString old = f.access();
    const QString refresh = *f.stored(QStringLiteral("refresh_token"));
    f.service.expireAccessTokens();
    QVERIFY(WAIT_FOR_FLOW(f.profile.getProfile()));
    QCOMPARE(f.service.refreshRequests(), 1);
    const QString renewed = f.access();
    QVERIFY(renewed != old);
    QCOMPARE(*f.stored(QStringLiteral("refresh_token")), refresh);   // never replaced

    const auto gets = f.to(QStringLiteral("profile/my_profile/"));
    QCOMPARE(gets.size(), 2);
    QCOMPARE(gets[0].headers.at("authorization"), "Bearer " + old.toStdString());
    QCOMPARE(gets[1].headers.at("authorization"), "Bearer " + renewed.toStdString());
    const auto refreshes = f.to(QStringLiteral("token/refresh/"));
    QCOMPARE(refreshes.constLast().body, QByteArray::fromStdString(Json{{"refresh", refresh.toStdString()}}.dump()));
    // The refresh request identifies itself by its body and must not carry the expired bearer
    // token.
    QCOMPARE(refreshes.constLast().headers.count("authorization"), size_t(0));

    // The photo form is built again for the retry, whole.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("me.jpg")));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("JPEGDATA") == 8);
    file.close();
    f.service.expireAccessTokens();
    QVERIFY(WAIT_FOR_FLOW(f.profile.updateProfilePhoto(file.fileName())));
    QCOMPARE(f.service.refreshRequests(), 2);
    QCOMPARE(f.bob().profilePhotoBytes, QByteArray("JPEGDATA"));
    // One attempt with the expired token and one after the refresh. The bytes stored above are
    // complete, so the second form didn't start from an already consumed body.
    QCOMPARE(f.to(QStringLiteral("profile/update_profile/")).size(), 2);
}

// The profile client leaves the session alone when its refresh fails: the access token and
// current_user stay in the store. Ending the session is left to the sync client, as
// failedRefreshEndsSession shows.
void TestSyncExtras::profileFailedRefreshKeepsSession()
{
    ProfileFixture f;
    f.secure().write(QStringLiteral("refresh_token"), QStringLiteral("not-a-refresh-token"));
    const QString old = f.access();
    f.service.expireAccessTokens();

    QCOMPARE(WAIT_FOR_FLOW(f.profile.getProfile()), std::nullopt);
    QVERIFY(!WAIT_FOR_FLOW(f.profile.updateBio(QStringLiteral("x"))));
    // One refresh for each of the two calls. The second shows that a failed refresh doesn't block
    // later ones, which is also why isRefreshingNow() must be false at the end.
    QCOMPARE(f.service.refreshRequests(), 2);
    QCOMPARE(f.to(QStringLiteral("profile/my_profile/")).size(), 1);   // not retried
    QCOMPARE(f.access(), old);
    QCOMPARE(f.stored(QStringLiteral("current_user")), std::optional<QString>(QStringLiteral("bob")));
    QVERIFY(!f.profile.isRefreshingNow());
}

void TestSyncExtras::profileOneRefreshPerInstance()
{
    ProfileFixture f;
    f.service.expireAccessTokens();
    // The answer to the refresh is held back for 400 ms so that the second request meets its 401
    // while the refresh is still running.
    f.service.fail("POST", "token/refresh/", Fault::delay(400), 1);

    // QCoro tasks start when called, so both requests are under way before the first co_await. The
    // lambda captures by reference and is kept in a named variable because the coroutine uses its
    // captures after suspending; a temporary lambda would be gone by then.
    auto both = [&]() -> QCoro::Task<int> {
        auto first = f.profile.getProfile();
        auto second = f.profile.getProfile();
        const bool a = (co_await std::move(first)).has_value();
        const bool b = (co_await std::move(second)).has_value();
        co_return int(a) + int(b);
    };
    // The request that meets the 401 while the other one refreshes is not retried.
    QCOMPARE(WAIT_FOR_FLOW(both()), 1);
    QCOMPARE(f.service.refreshRequests(), 1);
    // Two first attempts and one repeat. If both were repeated the count would be 4.
    QCOMPARE(f.to(QStringLiteral("profile/my_profile/")).size(), 3);

    // A second instance refreshes on its own.
    ProfileClient other(f.sync->api);
    // Expired once more, so that the second client meets a 401 itself. The total of refreshes
    // rises from 1 to 2.
    f.service.expireAccessTokens();
    QVERIFY(WAIT_FOR_FLOW(other.getProfile()));
    QCOMPARE(f.service.refreshRequests(), 2);
}

// Provides a main() with a QCoreApplication and no GUI. The event loop is needed for the network
// and the coroutines. The include below it brings in the moc output for the Q_OBJECT class defined
// in this source file.
QTEST_GUILESS_MAIN(TestSyncExtras)
#include "tst_syncextras.moc"

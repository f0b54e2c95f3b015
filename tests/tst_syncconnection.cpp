// The account service connection: device label, the 401 policy with one shared
// refresh, the heartbeat's keep-or-end decision, and the wording of every failure.
#include "fakes/syncfixture.h"
#include "fakes/trickleserver.h"
#include "account/accountapi.h"
#include "support/flowwait.h"

#include <httplib.h>

#include <QCoroTask>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

using Json = nlohmann::ordered_json;

namespace {

// These wordings are compared character for character with what the client reports, so a change to
// the client's text has to be made here too.
const QString timeoutText =
    QStringLiteral("Connection timed out. Check your internet connection, firewall, or proxy on this device.");
const QString unreachableText =
    QStringLiteral("Could not reach the server. Check your internet connection, firewall, or proxy on this device.");
// Expected when neither the answer's body nor its status gives a better sentence, as in the 502
// row of friendlyMessage_data().
const QString sendCodeFallback = QStringLiteral("Unable to send the verification code.");

// A loopback port with nothing listening on it.
int deadPort()
{
    QTcpServer probe;
    // Port 0 lets the system pick a free port. The number has to be read before close(), because a
    // closed QTcpServer reports port 0.
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    return port;
}

// An HTTPS server on loopback with a self-signed certificate made for this run.
struct SelfSignedServer
{
    // Holds the certificate and key, and is deleted with the struct. Members are destroyed in
    // reverse order, so the server goes before its folder.
    QTemporaryDir dir;
    // Stays null until the certificate files exist, since the constructor loads them; the
    // destructor has to allow for that.
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    int port = 0;
    // The certificate itself, for a test that wants its client to trust this server through
    // addCaCertificatesPem().
    QByteArray certPem;

    // Makes the certificate, loads it, binds a port and only then starts the listening thread.
    // False means a step failed, and the callers skip their test, so a machine without openssl
    // does not report a failure.
    bool start()
    {
        const QString cert = dir.filePath(QStringLiteral("cert.pem"));
        const QString key = dir.filePath(QStringLiteral("key.pem"));
        // Blocks until openssl exits, and gives a negative number if it cannot be started or
        // crashes. The key is left unencrypted (-nodes) so the server can load it without a
        // passphrase, -batch stops openssl from asking questions, and the IP entry in
        // subjectAltName lets the certificate match a URL that uses 127.0.0.1.
        const int rc = QProcess::execute(
            QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
             QStringLiteral("-nodes"), QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert,
             QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
             QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-batch")});
        if (rc != 0)
            return false;
        QFile pem(cert);
        if (!pem.open(QIODevice::ReadOnly))
            return false;
        certPem = pem.readAll();
        server = std::make_unique<httplib::SSLServer>(cert.toLocal8Bit().constData(), key.toLocal8Bit().constData());
        if (!server->is_valid())
            return false;
        // The one route needed: it lets send2FACode() succeed once the TLS handshake has been
        // accepted.
        server->Post("/api/send-2fa/", [](const httplib::Request &, httplib::Response &response) {
            response.set_content(R"({"success": true})", "application/json");
        });
        // Binding happens on this thread, so the port is known before the listener starts and can
        // go straight into a URL.
        port = server->bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server->listen_after_bind(); });
        // The thread may not have reached its accept loop yet. Waiting here keeps a fast test from
        // connecting, or from stopping the server, before it runs.
        while (!server->is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return port > 0;
    }
    // stop() makes listen_after_bind() return, which lets join() finish. Both checks matter after
    // a failed start(): the server may be null and the thread not started, while destroying a
    // thread that is still joinable would end the program.
    ~SelfSignedServer()
    {
        if (server)
            server->stop();
        if (thread.joinable())
            thread.join();
    }
};

} // namespace

// Drives the real client against a fake service on loopback. A networked test builds its own
// SyncFixture, so sessions, stored values and queued faults do not leak from one row to the next.
// It then scripts faults with service.fail(), runs a client call to its end, and checks the
// outcome, what is still stored and what the service received. The last two table tests skip the
// network and feed bodies straight to the AccountWording readers.
class TestSyncConnection final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest pairs a slot with its table by name: deviceLabel_data() fills the rows and
    // deviceLabel() runs once for each. Renaming one without the other breaks the pair.
    void deviceLabel_data();
    void deviceLabel();
    void deviceLabelOfThisSystem();
    void deviceIdIsCreatedOnceAndSentAsHeaders();

    void concurrentUnauthorizedShareOneRefresh();
    void retriedUnauthorizedIsNotRefreshedAgain();
    void failedRefreshEndsSessionByDefault();
    void heartbeatKeepsOrEndsSession_data();
    void heartbeatKeepsOrEndsSession();
    void missingTokenIsAStateError();
    void callGradesTheOutcome_data();
    void callGradesTheOutcome();

    void friendlyMessage_data();
    void friendlyMessage();
    void transportFailures_data();
    void transportFailures();
    void trickledAnswerEndsAtTheDeadline();
    void trustedTestCaConnects();

    void extractServerError_data();
    void extractServerError();
    void sessionRevoked_data();
    void sessionRevoked();
};

// ---- Device identity ----

void TestSyncConnection::deviceLabel_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("deviceId");   // "-" = none stored
    QTest::addColumn<QString>("expected");

    QTest::newRow("usable host") << "desk-7" << "1718000000000" << "Linux - desk-7";
    QTest::newRow("host is trimmed") << "  desk-7 \n" << "1718000000000" << "Linux - desk-7";
    // The host is refused whatever its case, and the last 8 of the 13 digits in 1718000000123 are
    // 00000123.
    QTest::newRow("LOCALHOST falls back to last 8 of id") << "LOCALHOST" << "1718000000123" << "Linux - 00000123";
    QTest::newRow("localhost.localdomain unusable") << "Localhost.LocalDomain" << "1718000000123"
                                                    << "Linux - 00000123";
    QTest::newRow("android unusable") << "Android" << "1718000000123" << "Linux - 00000123";
    // Exactly 8 characters is the boundary: taking the last 8 gives the whole id, and the next row
    // shows that a shorter one is not padded.
    QTest::newRow("8-character id used whole") << "" << "12345678" << "Linux - 12345678";
    QTest::newRow("short id used whole") << "" << "42" << "Linux - 42";
    QTest::newRow("no host, no id") << "" << "-" << "Linux";
    // A host of blanks trims to nothing and an empty id adds nothing, so the label is the bare
    // platform without a dangling " - ".
    QTest::newRow("no host, empty id") << "   " << "" << "Linux";
}

void TestSyncConnection::deviceLabel()
{
    QFETCH(QString, host);
    QFETCH(QString, deviceId);
    QFETCH(QString, expected);
    // Keeps "no id stored" apart from "an empty id stored"; the table has a row for both.
    const std::optional<QString> id = deviceId == u"-" ? std::nullopt : std::optional<QString>(deviceId);
    QCOMPARE(AccountApiClient::composeDeviceLabel(QStringLiteral("Linux"), host, id), expected);
}

void TestSyncConnection::deviceLabelOfThisSystem()
{
    SyncFixture f;
    // An unusable host name forces the label to fall back to the device id.
    f.fx.host.host = QStringLiteral("localhost");
#ifdef Q_OS_LINUX
    QCOMPARE(AccountApiClient::platformName(), QStringLiteral("Linux"));
#endif
    // Must come before getOrCreateDeviceId(). It also shows that asking for the label does not
    // create an id, as the label would then have a suffix.
    QCOMPARE(f.sync->api.getCurrentDeviceLabel(), AccountApiClient::platformName());   // no id yet
    const QString id = f.sync->api.getOrCreateDeviceId();
    QCOMPARE(f.sync->api.getCurrentDeviceLabel(), AccountApiClient::platformName() + QStringLiteral(" - ") + id.right(8));
}

void TestSyncConnection::deviceIdIsCreatedOnceAndSentAsHeaders()
{
    SyncFixture f;
    QVERIFY(!f.fx.core->preferences().contains(QStringLiteral("device_id")));
    const QString id = f.sync->api.getOrCreateDeviceId();
    // The id is the clock's millisecond count at the moment of creation, written as decimal text.
    QCOMPARE(id, QString::number(f.fx.clock.nowMs()));
    // With the clock 5000 ms further on, an id made afresh would differ, so equality below proves
    // the stored one was reused.
    f.fx.clock.advance(5000);
    QCOMPARE(f.sync->api.getOrCreateDeviceId(), id);

    f.service.addUser(QStringLiteral("bob"), QStringLiteral("bob@example.com"), QStringLiteral("pw"));
    f.signInDirectly(QStringLiteral("bob"));
    QVERIFY(WAIT_FOR_FLOW(f.sync->auth.heartbeatSession()));
    // The heartbeat was the last request sent, so its headers are the ones to look at.
    const auto sent = f.service.received().constLast();
    QCOMPARE(sent.headers.at("x-device-id"), id.toStdString());
    QCOMPARE(sent.headers.at("x-device-label"), ("Linux - " + f.fx.host.host).toStdString());
    // rfind() from position 0 can match only at the very start, which makes this a prefix test.
    QVERIFY(sent.headers.at("authorization").rfind("Bearer acc.", 0) == 0);
}

// ---- The 401 policy ----

void TestSyncConnection::concurrentUnauthorizedShareOneRefresh()
{
    SyncFixture f;
    f.service.addUser(QStringLiteral("bob"), QString(), QStringLiteral("pw"));
    f.signInDirectly(QStringLiteral("bob"));
    // Kept so that the end of the test can tell a replaced token from the old one.
    const QString oldToken = *f.stored(QStringLiteral("access_token"));
    f.service.expireAccessTokens();
    // A slow refresh, so every 401 surely lands while it runs.
    f.service.fail("POST", "token/refresh/", FakeAccountService::Fault::delay(300), 1);

    const HttpRequest heartbeat = HttpRequest::postEmpty(QStringLiteral("device-sessions/heartbeat/"));
    // All three requests are made before the first is awaited, so they overlap. Awaiting each in
    // turn would let the first one refresh the token, and the others would not see a 401.
    auto a = f.sync->api.requestWithRetry(heartbeat);
    auto b = f.sync->api.requestWithRetry(heartbeat);
    auto c = f.sync->api.requestWithRetry(heartbeat);
    // Goes through pointers because attempt() takes over the task by move.
    for (auto *task : {&a, &b, &c}) {
        const RequestOutcome outcome = attempt(std::move(*task));
        QVERIFY(outcome.response);
        QCOMPARE(outcome.response->status, 200);
    }

    QCOMPARE(f.service.refreshRequests(), 1);
    // Three refused first tries plus three retries with the new token make 6, while the single
    // refresh is counted apart.
    QCOMPARE(f.service.count(QStringLiteral("POST"), QStringLiteral("/api/device-sessions/heartbeat/")), 6);
    const QString newToken = *f.stored(QStringLiteral("access_token"));
    QVERIFY(newToken != oldToken);
    // Only the accepted retries count as heartbeats for the session, hence 3 and not 6.
    QCOMPARE(f.service.sessions().constFirst().heartbeats, 3);
    // The refresh went out bare: no bearer, but the device headers.
    for (const auto &r : f.service.received()) {
        if (r.path == u"/api/token/refresh/") {
            // The access token has expired by now, so the refresh must not depend on it; the
            // device headers still tell the service which device is asking.
            QVERIFY(!r.headers.count("authorization"));
            QVERIFY(r.headers.count("x-device-id"));
        }
    }
}

void TestSyncConnection::retriedUnauthorizedIsNotRefreshedAgain()
{
    SyncFixture f;
    f.service.addUser(QStringLiteral("bob"), QString(), QStringLiteral("pw"));
    f.signInDirectly(QStringLiteral("bob"));
    // No count is given, unlike the slow refresh above, and this fault meets both the first try
    // and the retry. The refresh is left working.
    f.service.fail("POST", "device-sessions/heartbeat/",
                   FakeAccountService::Fault::json(401, Json{{"detail", "Token expired"}}));

    const RequestOutcome outcome =
        attempt(f.sync->api.requestWithRetry(HttpRequest::postEmpty(QStringLiteral("device-sessions/heartbeat/"))));
    // The path is 401, refresh, retry, 401 again. The second 401 goes to the caller, which gives
    // one refresh and two heartbeats and rules out an endless loop.
    QCOMPARE(outcome.failedStatus(), 401);
    QCOMPARE(f.service.refreshRequests(), 1);
    QCOMPARE(f.service.count(QStringLiteral("POST"), QStringLiteral("/api/device-sessions/heartbeat/")), 2);
    QVERIFY(f.sync->api.isLoggedIn());   // the refresh itself worked
}

void TestSyncConnection::failedRefreshEndsSessionByDefault()
{
    SyncFixture f;
    f.service.addUser(QStringLiteral("bob"), QString(), QStringLiteral("pw"));
    f.signInDirectly(QStringLiteral("bob"));
    f.service.expireAccessTokens();
    // The session needs a refresh and cannot get one. Outside the heartbeat, even a passing server
    // error such as 503 ends the session.
    f.service.fail("POST", "token/refresh/", FakeAccountService::Fault::status_(503));

    const RequestOutcome outcome = attempt(f.sync->api.requestWithRetry(HttpRequest::get(QStringLiteral("sync/tombstones/"))));
    // The caller sees the 401 of its own request, not the 503 of the refresh.
    QCOMPARE(outcome.failedStatus(), 401);
    QVERIFY(!f.sync->api.isLoggedIn());
    // Ending the session drops the sign-in but keeps the name of the local vault's user.
    QCOMPARE(f.stored(QStringLiteral("local_vault_user")), std::optional<QString>(QStringLiteral("bob")));
    // A bearer left in the default headers would go out with later requests.
    QVERIFY(!f.sync->api.http().defaultHeader("Authorization"));
}

void TestSyncConnection::callGradesTheOutcome_data()
{
    // A keyword that callGradesTheOutcome() turns into faults; "ok" and "signed out" script none.
    QTest::addColumn<QString>("setup");
    // Held as int, so the enum need not be registered with Qt's meta-type system to be a table
    // column.
    QTest::addColumn<int>("grade");
    QTest::addColumn<bool>("signedInAfter");
    using G = ApiResult::Grade;
    QTest::newRow("answer") << "ok" << int(G::Ok) << true;
    QTest::newRow("no token: nothing sent") << "signed out" << int(G::NotSignedIn) << false;
    // Differs from "revoked" below in the last column: here the failed refresh has already signed
    // the client out.
    QTest::newRow("refresh fails") << "expired" << int(G::SessionEnded) << false;
    // Graded as ended; the local session is left to the caller, as before the grade.
    QTest::newRow("revoked") << "revoked" << int(G::SessionEnded) << true;
    QTest::newRow("service error") << "500" << int(G::ServerMessage) << true;
    QTest::newRow("no answer") << "dropped" << int(G::Network) << true;
}

void TestSyncConnection::callGradesTheOutcome()
{
    QFETCH(QString, setup);
    QFETCH(int, grade);
    QFETCH(bool, signedInAfter);
    using Fault = FakeAccountService::Fault;
    SyncFixture f;
    f.service.addUser(QStringLiteral("bob"), QString(), QStringLiteral("pw"));
    if (setup != u"signed out")
        f.signInDirectly(QStringLiteral("bob"));
    // Two conditions are needed: expired tokens alone would be cured by a refresh, so the refresh
    // is made to fail as well.
    if (setup == u"expired") {
        f.service.expireAccessTokens();
        f.service.fail("POST", "token/refresh/", Fault::status_(503));
    } else if (setup == u"revoked") {
        f.service.fail("GET", "sync/tombstones/", Fault::sessionRevoked());
    } else if (setup == u"500") {
        f.service.fail("GET", "sync/tombstones/", Fault::status_(500));
    } else if (setup == u"dropped") {
        f.service.fail("GET", "sync/tombstones/", Fault::dropConnection());
    }

    HttpRequest request = HttpRequest::get(QStringLiteral("sync/tombstones/"));
    const ApiResult result = WAIT_FOR_FLOW(f.sync->api.call(std::move(request)));
    QCOMPARE(int(result.grade), grade);
    // A response is present exactly when the call succeeded. A 500 therefore counts as a failure
    // here, although the service did answer.
    QCOMPARE(result.ok(), result.response.has_value());
    // A call made while signed out has neither response nor failure, since nothing was sent that
    // could fail. The remaining grades carry a failure.
    QCOMPARE(result.failure.has_value(), grade != int(ApiResult::Grade::Ok) && grade != int(ApiResult::Grade::NotSignedIn));
    QCOMPARE(f.sync->api.isLoggedIn(), signedInAfter);
}

void TestSyncConnection::heartbeatKeepsOrEndsSession_data()
{
    QTest::addColumn<int>("heartbeatFault");   // 0 none, 1 plain 401, 2 revoked 401, 3 delay past timeout
    QTest::addColumn<QString>("revokedCode");
    QTest::addColumn<int>("refreshFault");     // 0 none, 1 dropped, 2 server error
    QTest::addColumn<bool>("expectedAlive");
    QTest::addColumn<bool>("expectedSignedIn");
    QTest::addColumn<QString>("expectedError");

    // Shown when the heartbeat got a 401 and the refresh failed without proof that the session is
    // over.
    const QString keeping = QStringLiteral("Session check could not refresh right now. Keeping you signed in.");
    QTest::newRow("healthy") << 0 << QString() << 0 << true << true << QString();
    // A heartbeat is more lenient than an ordinary request: a refresh that cannot be completed
    // leaves the user signed in, where failedRefreshEndsSessionByDefault() expects the session to
    // end.
    QTest::newRow("401, refresh unreachable: kept") << 1 << QString() << 1 << true << true << keeping;
    QTest::newRow("401, refresh 500: kept") << 1 << QString() << 2 << true << true << keeping;
    // The refresh fails just as in the row above, so the revoked code alone makes the difference.
    // The three spellings show that its case does not matter.
    QTest::newRow("revoked lower case: ended") << 2 << "session_revoked" << 2 << false << false
                                               << "Invalid username or password.";
    QTest::newRow("revoked upper case: ended") << 2 << "SESSION_REVOKED" << 1 << false << false
                                               << "Invalid username or password.";
    QTest::newRow("revoked mixed case: ended") << 2 << "Session_Revoked" << 2 << false << false
                                               << "Invalid username or password.";
    // No 401 arrived, so there is nothing to refresh. The session stays and no error is reported,
    // not even the "keeping you signed in" text.
    QTest::newRow("timeout: kept") << 3 << QString() << 0 << true << true << QString();
}

void TestSyncConnection::heartbeatKeepsOrEndsSession()
{
    QFETCH(int, heartbeatFault);
    QFETCH(QString, revokedCode);
    QFETCH(int, refreshFault);
    QFETCH(bool, expectedAlive);
    QFETCH(bool, expectedSignedIn);
    QFETCH(QString, expectedError);

    SyncFixture f;
    f.service.addUser(QStringLiteral("bob"), QString(), QStringLiteral("pw"));
    f.signInDirectly(QStringLiteral("bob"));
    using Fault = FakeAccountService::Fault;
    // Both faults are scripted before the heartbeat runs. A refresh fault only comes into play if
    // the heartbeat's 401 leads to a refresh.
    if (heartbeatFault == 1)
        f.service.fail("POST", "device-sessions/heartbeat/", Fault::json(401, Json{{"detail", "Token expired"}}));
    else if (heartbeatFault == 2)
        f.service.fail("POST", "device-sessions/heartbeat/", Fault::sessionRevoked(revokedCode));
    else if (heartbeatFault == 3)
        f.service.fail("POST", "device-sessions/heartbeat/", Fault::delay(1500));
    if (refreshFault == 1)
        f.service.fail("POST", "token/refresh/", Fault::dropConnection());
    else if (refreshFault == 2)
        f.service.fail("POST", "token/refresh/", Fault::status_(500));

    QCOMPARE(WAIT_FOR_FLOW(f.sync->auth.heartbeatSession()), expectedAlive);
    QCOMPARE(f.sync->api.isLoggedIn(), expectedSignedIn);
    // An absent error reads as an empty string, which is what the healthy and timeout rows expect.
    QCOMPARE(f.sync->lastError().value_or(QString()), expectedError);
    // Holds for every row: the vault's user name outlives even a revoked session.
    QCOMPARE(f.stored(QStringLiteral("local_vault_user")), std::optional<QString>(QStringLiteral("bob")));
}

void TestSyncConnection::missingTokenIsAStateError()
{
    SyncFixture f;
    const RequestOutcome outcome = attempt(f.sync->api.requestWithRetry(HttpRequest::get(QStringLiteral("sync/tombstones/"))));
    // Reported as otherError and not as an HTTP status, because the client stops before sending;
    // the empty request list below confirms it.
    QCOMPARE(outcome.otherError, QStringLiteral("Missing access token for authenticated request."));
    QCOMPARE(f.service.received().size(), 0);
}

// ---- Failure wording, through a real sign-in step ----

void TestSyncConnection::friendlyMessage_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<QString>("expected");

    // The body is a web page, so its text is not shown and the status picks the sentence.
    QTest::newRow("HTML 404 page") << 404 << QByteArray("<!DOCTYPE html><html><title>Page not found</title></html>")
                                   << "text/html"
                                   << "Auth endpoint not found. Make sure the OTP backend is running, not just the update server.";
    // A usable detail, trimmed, wins over the fixed 404 sentence of the row above.
    QTest::newRow("404 with detail") << 404 << QByteArray(R"({"detail": "  No such route here. "})")
                                     << "application/json" << "No such route here.";
    // With no general message present, the first entry of the first field's list is used; the
    // email message is left out.
    QTest::newRow("field error list") << 400
                                      << QByteArray(R"({"username": ["A user with that username already exists."], "email": ["Enter a valid email."]})")
                                      << "application/json" << "A user with that username already exists.";
    // "error" wins although "detail" comes first in the body, so the choice follows the key and
    // not the position.
    QTest::newRow("error before detail") << 400 << QByteArray(R"({"detail": "second", "error": "first"})")
                                         << "application/json" << "first";
    // A value of blanks counts as missing, and the search goes on to "message".
    QTest::newRow("blank error skipped") << 400 << QByteArray(R"({"error": "   ", "message": "third"})")
                                         << "application/json" << "third";
    // For a 401 in a sign-in step the server's own detail is replaced.
    QTest::newRow("401 whatever the body") << 401 << QByteArray(R"({"detail": "Token is invalid or expired"})")
                                           << "application/json" << "Invalid username or password.";
    // The status is 400, so here it is the text of the detail that leads to the sign-in wording.
    QTest::newRow("no active account") << 400 << QByteArray(R"({"detail": "No active account found with the given credentials"})")
                                       << "application/json" << "Invalid username or password.";
    QTest::newRow("403 without body") << 403 << QByteArray() << "application/json"
                                      << "You are not authorized to perform this action.";
    QTest::newRow("500 without body") << 500 << QByteArray() << "application/json"
                                      << "Server error while processing the request. Please try again.";
    // Unlike 500, a 502 has no sentence of its own and falls back to the one for the step that
    // failed.
    QTest::newRow("502 without body") << 502 << QByteArray() << "application/json" << sendCodeFallback;
    QTest::newRow("plain text body") << 503 << QByteArray("  Down for maintenance \n") << "text/plain"
                                     << "Down for maintenance";
    // The object sits inside a list and is not searched for its detail, so the status decides.
    QTest::newRow("JSON of wrong shape") << 500 << QByteArray(R"([1, 2, {"detail": "x"}])") << "application/json"
                                         << "Server error while processing the request. Please try again.";
    // The JSON is cut short, so the body is read as plain text. Trimming removes the blank after
    // the colon, hence the expected text ends right there.
    QTest::newRow("broken JSON declared") << 418 << QByteArray(R"({"detail": )") << "application/json"
                                          << R"({"detail":)";
}

void TestSyncConnection::friendlyMessage()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, contentType);
    QFETCH(QString, expected);

    SyncFixture f;
    f.service.fail("POST", "send-2fa/", FakeAccountService::Fault::status_(status, body, contentType.toStdString()));
    // send2FACode() reports only success or failure; the wording is left in lastError(), which is
    // read once the flow has ended.
    QVERIFY(!WAIT_FOR_FLOW(f.sync->auth.send2FACode(QStringLiteral("bob"), QStringLiteral("pw"))));
    QCOMPARE(f.sync->lastError().value_or(QString()), expected);
}

void TestSyncConnection::transportFailures_data()
{
    QTest::addColumn<QString>("base");   // "" = the fake service
    QTest::addColumn<int>("fault");      // 0 none, 1 delay past timeout, 2 dropped connection
    QTest::addColumn<QString>("expected");

    QTest::newRow("timeout") << QString() << 1 << timeoutText;
    QTest::newRow("dropped connection") << QString() << 2 << unreachableText;
    // deadPort() runs while the table is built and closes its port again, so the later connection
    // finds no listener and is refused.
    QTest::newRow("refused connection") << QStringLiteral("http://127.0.0.1:%1/api/").arg(deadPort()) << 0
                                        << unreachableText;
    // The .invalid top-level domain is reserved and does not resolve, so the lookup fails without
    // relying on a real host.
    QTest::newRow("unknown host") << QStringLiteral("https://no-such-host.invalid/api/") << 0
                                  << "Could not reach the server. This device may have a DNS or internet issue.";
    // The expected text comes from the client's own function. The row checks that this reason
    // reaches the user, not how it is worded.
    QTest::newRow("plain http off loopback")
        << QStringLiteral("http://accounts.example.com/api/") << 0
        << AccountApi::insecureBaseReason(QUrl(QStringLiteral("http://accounts.example.com/api/")));
    // "tls" is a marker, not a URL: the server's port is known only once the test has started it.
    QTest::newRow("self-signed TLS") << QStringLiteral("tls") << 0
                                     << "Secure connection failed. This device may not trust the server certificate.";
}

void TestSyncConnection::transportFailures()
{
    QFETCH(QString, base);
    QFETCH(int, fault);
    QFETCH(QString, expected);

    SyncFixture f;
    // Made for every row but started only for the "tls" one; unstarted, its destructor has nothing
    // to stop.
    SelfSignedServer tls;
    if (base == u"tls") {
        if (!tls.start())
            QSKIP("openssl or the TLS server is not available");
        base = QStringLiteral("https://127.0.0.1:%1/api/").arg(tls.port);
    }
    if (fault == 1)
        f.service.fail("POST", "send-2fa/", FakeAccountService::Fault::delay(1500));
    else if (fault == 2)
        f.service.fail("POST", "send-2fa/", FakeAccountService::Fault::dropConnection());

    // A client set of its own, because the base address changes by row and f.sync belongs to the
    // fixture. Errors must be read from this one.
    AccountClientSet sync(f.fx, QUrl(base.isEmpty() ? f.service.apiBase() : base), SyncFixture::shortTimeout);
    QVERIFY(!WAIT_FOR_FLOW(sync.auth.send2FACode(QStringLiteral("bob"), QStringLiteral("secret pw"))));
    QCOMPARE(sync.lastError().value_or(QString()), expected);
}

void TestSyncConnection::trickledAnswerEndsAtTheDeadline()
{
    // One byte a second: never silent for the 5 s timeout, and the 40 bytes would
    // take 40 s. The deadline of the whole exchange ends it.
    SyncFixture f;
    const QByteArray body = R"({"message": "code sent", "pad": "......"})";
    TrickleServer slow(TrickleServer::okHead(body.size()), body);
    // The client's ordinary timeout is 5000 ms, well above the gap of a second between bytes, so
    // it cannot be what ends the exchange.
    AccountClientSet sync(f.fx, QUrl(slow.baseUrl() + QStringLiteral("api/")), std::chrono::milliseconds(5000));
    // Shorter than the timeout, so the deadline fires first, after about a byte or two of the
    // body.
    sync.api.setRequestDeadline(std::chrono::milliseconds(1500));

    QVERIFY(!WAIT_FOR_FLOW(sync.auth.send2FACode(QStringLiteral("bob"), QStringLiteral("secret pw"))));
    // The user reads the same sentence as for a server that stays silent.
    QCOMPARE(sync.lastError().value_or(QString()), timeoutText);
    // Running into the deadline must not lead to a second try.
    QCOMPARE(slow.requests(), 1);
}

void TestSyncConnection::trustedTestCaConnects()
{
    SyncFixture f;
    SelfSignedServer tls;
    if (!tls.start())
        QSKIP("openssl or the TLS server is not available");
    AccountClientSet sync(f.fx, QUrl(QStringLiteral("https://127.0.0.1:%1/api/").arg(tls.port)), SyncFixture::shortTimeout);
    // Has to be added before the request. The "self-signed TLS" row uses the same kind of server
    // without this step and is refused.
    sync.api.addCaCertificatesPem(tls.certPem);
    QVERIFY(WAIT_FOR_FLOW(sync.auth.send2FACode(QStringLiteral("bob"), QStringLiteral("pw"))));
}

// ---- Answer readers, directly ----

void TestSyncConnection::extractServerError_data()
{
    QTest::addColumn<int>("kind");   // HttpBody::Kind
    QTest::addColumn<QByteArray>("raw");
    // A marker is needed because a plain empty string could not tell "no message" from "an empty
    // message".
    QTest::addColumn<QString>("expected");   // "<none>" = absent

    const int json = int(HttpBody::Kind::Json);
    const int text = int(HttpBody::Kind::Text);
    const int bytes = int(HttpBody::Kind::Bytes);
    const QString none = QStringLiteral("<none>");
    QTest::newRow("text trimmed") << text << QByteArray("  Bad gateway  ") << "Bad gateway";
    QTest::newRow("text blank") << text << QByteArray(" \n\t ") << none;
    QTest::newRow("doctype html") << text << QByteArray("<!DOCTYPE HTML><p>x</p>") << none;
    QTest::newRow("html tag") << text << QByteArray("  <html><body>oops</body></html>") << none;
    // Has neither a doctype nor an html tag; the title alone, in mixed case, marks it as an error
    // page.
    QTest::newRow("page-not-found title") << text << QByteArray("<head><TITLE>Page Not Found</TITLE></head>") << none;
    // Bytes carry no declared type, so the reader has to find out for itself that they hold JSON.
    QTest::newRow("bytes of JSON") << bytes << QByteArray(R"( {"message": "From bytes"} )") << "From bytes";
    QTest::newRow("bytes of text") << bytes << QByteArray("plain words") << "plain words";
    QTest::newRow("bytes of html") << bytes << QByteArray("<html>x</html>") << none;
    // The bytes 0xff and 0xfe cannot occur in UTF-8, so there is no text to show.
    QTest::newRow("bytes not UTF-8") << bytes << QByteArray("\xff\xfe\x80") << none;
    QTest::newRow("bytes empty") << bytes << QByteArray() << none;
    // Only the first entry of a list counts. "a" is a number, "b" starts with an empty string so
    // its "x" is not reached, and "c" gives " y ", trimmed to "y".
    QTest::newRow("object: first list message") << json << QByteArray(R"({"a": 5, "b": ["", "x"], "c": [" y "]})")
                                                << "y";
    QTest::newRow("object: plain text value") << json << QByteArray(R"({"n": null, "status": " failed "})") << "failed";
    // Known keys holding an object or a number give no message; they are not turned into text.
    QTest::newRow("object: detail not text") << json << QByteArray(R"({"detail": {"x": 1}, "error": 3})") << none;
    // The search does not go down into nested objects, so "m" is not found.
    QTest::newRow("object: nested field errors") << json << QByteArray(R"({"errors": {"f": ["m"]}})") << none;
    QTest::newRow("top-level list") << json << QByteArray(R"(["message"])") << none;
    QTest::newRow("top-level number") << json << QByteArray("42") << none;
    // Among the top-level values that are not objects, only a string gives a message, and it is
    // trimmed.
    QTest::newRow("top-level string") << json << QByteArray(R"("  Just text ")") << "Just text";
    QTest::newRow("null") << json << QByteArray("null") << none;
}

void TestSyncConnection::extractServerError()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, raw);
    QFETCH(QString, expected);

    // Each kind is built the way it is named, so the reader is tested on JSON, text and raw bytes
    // apart.
    HttpBody body;
    switch (HttpBody::Kind(kind)) {
    case HttpBody::Kind::Json: body = HttpBody::decode(raw, "application/json", false); break;
    case HttpBody::Kind::Text: body = HttpBody::fromText(QString::fromUtf8(raw)); break;
    case HttpBody::Kind::Bytes: body = HttpBody::fromBytes(raw); break;
    case HttpBody::Kind::None: break;
    }
    // Guards the set-up: JSON that fails to parse could come back from decode() as another kind,
    // and the row would then test the wrong path.
    QCOMPARE(int(body.kind), kind);
    QCOMPARE(AccountWording::extractServerError(body).value_or(QStringLiteral("<none>")), expected);
}

void TestSyncConnection::sessionRevoked_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("expected");

    QTest::newRow("code") << QByteArray(R"({"code": "session_revoked"})") << true;
    QTest::newRow("code upper case") << QByteArray(R"({"code": "SESSION_REVOKED", "detail": "x"})") << true;
    // The sentence is enough by itself, without a code.
    QTest::newRow("signed-out text") << QByteArray(R"({"detail": "Your session has been signed out."})") << true;
    // An expired token can be refreshed, so it must not be taken for a revoked session.
    QTest::newRow("other code") << QByteArray(R"({"code": "token_not_valid", "detail": "expired"})") << false;
    // A code of the wrong type has to be read as "not revoked" and must not throw.
    QTest::newRow("code not text") << QByteArray(R"({"code": 17})") << false;
    // Only a top-level object is looked at, so the right code inside a list does not count.
    QTest::newRow("code in a list") << QByteArray(R"([{"code": "session_revoked"}])") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestSyncConnection::sessionRevoked()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, expected);
    HttpResponse response;
    // The status is the same 401 for all rows, so the body alone decides the result.
    response.status = 401;
    response.body = HttpBody::decode(body, "application/json", false);
    const RequestFailure failure(RequestFailure::Kind::BadResponse, QString(), response);
    QCOMPARE(AccountWording::isSessionRevokedError(failure), expected);
    // A connection error has no response to inspect. It must read as "not revoked", or losing the
    // network would sign the user out.
    QCOMPARE(AccountWording::isSessionRevokedError(RequestFailure(RequestFailure::Kind::ConnectionError, QString())), false);
}

// Runs on a QCoreApplication, which gives the flows an event loop without needing a display.
QTEST_GUILESS_MAIN(TestSyncConnection)
#include "tst_syncconnection.moc"

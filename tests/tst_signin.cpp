// Sign-in, registration, recovery, sign-out and the sync key, against the fake
// account service on loopback; and corvantix-cli's session commands.
#include "fakes/syncfixture.h"
#include "fakes/trickleserver.h"
#include "account/sessionkeeper.h"
#include "support/logcapture.h"
#include "support/flowwait.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>

using Json = nlohmann::ordered_json;

namespace {

// Drives the account client over loopback: the in-process tests build a SyncFixture, seed users or
// scripted faults on its fake service, wait for the coroutine calls, then check the result with
// lastError(), the stored settings and the recorded requests. Normal sign-in passes a
// second-factor step first, after which login stores the session and the sync key. The last test
// runs the command-line program as a separate process instead. The settings listed here are the
// ones a logout must erase; the vault owner, PIN hash and device id are left out because they have
// to outlive it.
const QString sessionKeys[] = {QStringLiteral("access_token"), QStringLiteral("refresh_token"),
                               QStringLiteral("current_user"), QStringLiteral("user_email"),
                               QStringLiteral("user_id"), QStringLiteral("encryption_key")};

// Gives the top-level names in body order, which works because Json is ordered_json; plain
// nlohmann::json would sort them. Comparing the result with a list therefore pins the order of the
// fields as well as their names. With exceptions switched off, a body that is not JSON becomes a
// discarded value, is_object() is false and the list stays empty.
QStringList keysOf(const QByteArray &body)
{
    QStringList keys;
    const Json json = Json::parse(body.toStdString(), nullptr, false);
    if (json.is_object()) {
        for (auto it = json.begin(); it != json.end(); ++it)
            keys << QString::fromStdString(it.key());
    }
    return keys;
}

// Malformed text gives a discarded value instead of an exception. Reading a field of a const Json
// with operator[] requires the field to exist, so compare keysOf() first, as the two-step test
// does.
Json jsonOf(const QByteArray &body)
{
    return Json::parse(body.toStdString(), nullptr, false);
}

// Searches from the end of the recorded list, so after a refused try and a retry on one path it is
// the retry that comes back. With no match the result is a default record, and keysOf() on its
// empty body gives an empty list, so the comparison fails cleanly. Paths here include "/api/",
// unlike those given to fail().
FakeHttpServer::Received lastTo(const FakeAccountService &service, const QString &path)
{
    const auto all = service.received();
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        if (it->path == path)
            return *it;
    }
    return {};
}

} // namespace

class TestSignIn final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void twoStepSignInStoresEverySessionKey();
    void recoveryCodeReplacesEmailedCode();
    void loginAnswerVariants_data();
    void loginAnswerVariants();
    void wrongPasswordIsInvalidCredentials();
    void secondFactorAnswerWithoutSuccessGivesFallback_data();
    void secondFactorAnswerWithoutSuccessGivesFallback();
    void registerHoldsKeyWithoutStoringIt_data();
    void registerHoldsKeyWithoutStoringIt();
    void logoutWhileServiceIsDownStillEndsSession();
    void logoutTellsTheService();
    void validateWithoutTokenAsksToSignIn();
    void recoveryResetAnsweringNoLeavesNoMessage();
    void recoveryResetSignsIn();
    void passwordResetTexts_data();
    void passwordResetTexts();

    void syncKeyRules();
    void restoreSessionAtStart_data();
    void restoreSessionAtStart();
    void restoreKeepsTheSessionWhileTheServiceIsSlow();

    void cliSessionCommands();
};

void TestSignIn::twoStepSignInStoresEverySessionKey()
{
    SyncFixture f;
    const QString id = f.service.addUser(QStringLiteral("bob"), QStringLiteral("bob@example.com"),
                                         QStringLiteral(" pass word "));

    QVERIFY(WAIT_FOR_FLOW(f.sync->auth.send2FACode(QStringLiteral(" bob "), QStringLiteral(" pass word "))));
    const QString code = f.service.lastEmailedCode(QStringLiteral("bob"));
    QCOMPARE(code.size(), 6);
    QVERIFY(WAIT_FOR_FLOW(f.sync->auth.verify2FACode(QStringLiteral("bob"), QLatin1Char(' ') + code)));
    QVERIFY(WAIT_FOR_FLOW(f.sync->auth.login(QStringLiteral("bob "), QStringLiteral(" pass word "))));
    QVERIFY(!f.sync->lastError());

    const auto sent = lastTo(f.service, QStringLiteral("/api/auth/login/"));
    QCOMPARE(keysOf(sent.body), (QStringList{"username", "password", "device_id", "device_label"}));
    const Json body = jsonOf(sent.body);
    QCOMPARE(body["username"].get<std::string>(), "bob");                 // trimmed
    QCOMPARE(body["password"].get<std::string>(), " pass word ");         // as typed
    QCOMPARE(body["device_id"].get<std::string>(), f.sync->api.getOrCreateDeviceId().toStdString());

    const auto session = f.service.sessionByAccess(*f.stored(QStringLiteral("access_token")));
    QVERIFY(session);
    QCOMPARE(f.stored(QStringLiteral("refresh_token")), std::optional<QString>(session->refreshToken));
    QCOMPARE(session->deviceLabel, QStringLiteral("Linux - test-host"));
    QCOMPARE(f.stored(QStringLiteral("current_user")), std::optional<QString>(QStringLiteral("bob")));
    QCOMPARE(f.stored(QStringLiteral("local_vault_user")), std::optional<QString>(QStringLiteral("bob")));
    QCOMPARE(f.stored(QStringLiteral("user_email")), std::optional<QString>(QStringLiteral("bob@example.com")));
    QCOMPARE(f.stored(QStringLiteral("user_id")), std::optional<QString>(id));

    const QString key = f.stored(QStringLiteral("encryption_key")).value_or(QString());
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(key).hasMatch());
    QCOMPARE(key, SyncKeyStore::deriveSyncKey(QStringLiteral("bob"), QStringLiteral(" pass word ")));
    QCOMPARE(f.sync->keys().held(), std::optional<QString>(key));
    QCOMPARE(f.sync->api.http().defaultHeader("Authorization"), std::optional<QByteArray>("Bearer " + session->accessToken.toUtf8()));

    // Nothing the service receives carries the sync key.
    for (const auto &r : f.service.received())
        QVERIFY2(!r.body.contains(key.toUtf8()), qPrintable(r.path));
}

void TestSignIn::recoveryCodeReplacesEmailedCode()
{
    SyncFixture f;
    f.service.addUser(QStringLiteral("bob"), QStringLiteral("bob@example.com"), QStringLiteral("pw"));
    const QString recovery = f.service.recoveryCodes(QStringLiteral("bob")).constFirst();

    QVERIFY(WAIT_FOR_FLOW(f.sync->auth.send2FACode(QStringLiteral("bob"), QStringLiteral("pw"))));
    QVERIFY(!WAIT_FOR_FLOW(f.sync->auth.verifyLoginWithRecoveryCode(QStringLiteral("bob"), QStringLiteral("pw"),
                                                                QStringLiteral("WRONGCODE1"))));
    QCOMPARE(f.sync->lastError(), std::optional<QString>(QStringLiteral("Invalid recovery code.")));
    QVERIFY(WAIT_FOR_FLOW(f.sync->auth.verifyLoginWithRecoveryCode(QStringLiteral("bob"), QStringLiteral("pw"), recovery)));
    QCOMPARE(keysOf(lastTo(f.service, QStringLiteral("/api/recovery-code/login/")).body),
             (QStringList{"username", "password", "recovery_code", "device_id", "device_label"}));
    QVERIFY(WAIT_FOR_FLOW(f.sync->auth.login(QStringLiteral("bob"), QStringLiteral("pw"))));
    QVERIFY(f.sync->api.isLoggedIn());
    QVERIFY(!f.service.recoveryCodes(QStringLiteral("bob")).contains(recovery));
}

// The answers are all sent with status 200, so the body alone decides the outcome. $A and $R are
// replaced by real tokens in the test; the failing rows use dummy text because login has to stop
// before it needs a working token.
void TestSignIn::loginAnswerVariants_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<QString>("expectedUser");    // "" = none stored
    QTest::addColumn<QString>("expectedUserId");
    QTest::addColumn<QString>("expectedError");

    const QString failed = QStringLiteral("Login failed. Please try again.");
    // The typed name " carol " is trimmed and fills in for the missing username, and the numeric
    // id 7 is stored as the text "7".
    QTest::newRow("no username: typed name") << QByteArray(R"({"access": "$A", "refresh": "$R", "user": {"id": 7}})")
                                             << true << "carol" << "7" << QString();
    // The service's username wins over the typed one, and the number 12 is stored as "12". The
    // email is treated differently: the number 5 is not turned into text, and no address is
    // stored.
    QTest::newRow("numeric username in text form")
        << QByteArray(R"({"access": "$A", "refresh": "$R", "user": {"username": 12, "id": "u-9", "email": 5}})")
        << true << "12" << "u-9" << QString();
    QTest::newRow("no refresh") << QByteArray(R"({"access": "a", "user": {"username": "carol"}})") << false << ""
                                << "" << failed;
    QTest::newRow("no user") << QByteArray(R"({"access": "a", "refresh": "r"})") << false << "" << "" << failed;
    // A number is tolerated as a username or id, but not as an access token, where it fails the
    // whole sign-in.
    QTest::newRow("access not text") << QByteArray(R"({"access": 1, "refresh": "r", "user": {}})") << false << ""
                                     << "" << failed;
    QTest::newRow("not JSON") << QByteArray("OK") << false << "" << "" << failed;
}

void TestSignIn::loginAnswerVariants()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, expected);
    QFETCH(QString, expectedUser);
    QFETCH(QString, expectedUserId);
    QFETCH(QString, expectedError);

    SyncFixture f;
    // Real tokens, so the steps after sign-in (sync preference, cloud restore) are served.
    const auto [access, refresh] = f.service.createSession(QStringLiteral("carol"), QStringLiteral("1"), QString());
    answer.replace("$A", access.toUtf8()).replace("$R", refresh.toUtf8());
    f.service.fail("POST", "auth/login/", FakeAccountService::Fault::status_(200, answer));
    QCOMPARE(WAIT_FOR_FLOW(f.sync->auth.login(QStringLiteral(" carol "), QStringLiteral("pw"))), expected);
    QCOMPARE(f.sync->lastError().value_or(QString()), expectedError);
    QCOMPARE(f.stored(QStringLiteral("current_user")).value_or(QString()), expectedUser);
    QCOMPARE(f.stored(QStringLiteral("user_id")).value_or(QString()), expectedUserId);
    if (expected) {
        // An empty protected value reads back as absent.
        QCOMPARE(f.stored(QStringLiteral("user_email")).value_or(QString()), QString());
        QCOMPARE(f.stored(QStringLiteral("encryption_key")),
                 std::optional<QString>(SyncKeyStore::deriveSyncKey(expectedUser, QStringLiteral("pw"))));
    } else {
        QVERIFY(!f.stored(QStringLiteral("encryption_key")));
    }
}

void TestSignIn::wrongPasswordIsInvalidCredentials()
{
    SyncFixture f;
    f.service.addUser(QStringLiteral("bob"), QString(), QStringLiteral("right"));
    f.service.setRequireSecondFactor(false);
    QVERIFY(!WAIT_FOR_FLOW(f.sync->auth.send2FACode(QStringLiteral("bob"), QStringLiteral("wrong"))));
    QCOMPARE(f.sync->lastError(), std::optional<QString>(QStringLiteral("Invalid username or password.")));
    QVERIFY(!WAIT_FOR_FLOW(f.sync->auth.login(QStringLiteral("bob"), QStringLiteral("wrong"))));
    QCOMPARE(f.sync->lastError(), std::optional<QString>(QStringLiteral("Invalid username or password.")));
    QVERIFY(!f.sync->api.isLoggedIn());
}

void TestSignIn::secondFactorAnswerWithoutSuccessGivesFallback_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");

    const QString notSent = QStringLiteral("Unable to send the verification code.");
    const QString notVerified = QStringLiteral("Verification failed.");
    QTest::newRow("send: false with the service's text") << "send-2fa/" << QByteArray(R"({"success": false, "error": "nope"})") << notSent;
    QTest::newRow("send: no success key") << "send-2fa/" << QByteArray(R"({"message": "Code sent."})") << notSent;
    QTest::newRow("send: the string true") << "send-2fa/" << QByteArray(R"({"success": "true"})") << notSent;
    QTest::newRow("verify: false with the service's text") << "verify-2fa/" << QByteArray(R"({"success": false, "detail": "Code expired"})") << notVerified;
    QTest::newRow("verify: not an object") << "verify-2fa/" << QByteArray("[true]") << notVerified;
}

void TestSignIn::secondFactorAnswerWithoutSuccessGivesFallback()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);

    SyncFixture f;
    f.service.addUser(QStringLiteral("bob"), QString(), QStringLiteral("pw"));
    f.service.fail("POST", path.toStdString(), FakeAccountService::Fault::status_(200, body));
    const bool ok = path == u"send-2fa/"
                        ? WAIT_FOR_FLOW(f.sync->auth.send2FACode(QStringLiteral("bob"), QStringLiteral("pw")))
                        : WAIT_FOR_FLOW(f.sync->auth.verify2FACode(QStringLiteral("bob"), QStringLiteral("123456")));
    QVERIFY(!ok);
    QCOMPARE(f.sync->lastError(), std::optional<QString>(expected));
    QCOMPARE(f.service.count(QStringLiteral("POST"), QStringLiteral("/api/") + path), 1);
}

// Status 0 lets the fake carry out the registration itself. The other rows send a body complete
// with tokens and user, so the status alone decides: 200 counts as created, 202 is a failure
// despite the full body.
void TestSignIn::registerHoldsKeyWithoutStoringIt_data()
{
    QTest::addColumn<int>("status");      // 0 = the fake's own answer (201)
    QTest::addColumn<bool>("expected");
    QTest::addColumn<QString>("expectedError");

    QTest::newRow("201 created") << 0 << true << QString();
    QTest::newRow("200 ok") << 200 << true << QString();
    QTest::newRow("202 accepted") << 202 << false << "Registration failed. Please try again.";
}

void TestSignIn::registerHoldsKeyWithoutStoringIt()
{
    QFETCH(int, status);
    QFETCH(bool, expected);
    QFETCH(QString, expectedError);

    SyncFixture f;
    if (status != 0) {
        f.service.fail("POST", "auth/register/",
                       FakeAccountService::Fault::json(
                           status, Json{{"access", "a"}, {"refresh", "r"}, {"user", {{"id", 3}, {"username", "dora"}}}}));
    }
    QCOMPARE(WAIT_FOR_FLOW(f.sync->auth.registerUser(QStringLiteral("dora"), QStringLiteral("dora@example.com"),
                                                 QStringLiteral("long password"))),
             expected);
    QCOMPARE(f.sync->lastError().value_or(QString()), expectedError);
    QVERIFY(!f.stored(QStringLiteral("encryption_key")));
    if (expected) {
        QCOMPARE(f.sync->keys().held(),
                 std::optional<QString>(SyncKeyStore::deriveSyncKey(QStringLiteral("dora"), QStringLiteral("long password"))));
        QCOMPARE(f.stored(QStringLiteral("user_email")), std::optional<QString>(QStringLiteral("dora@example.com")));
        QCOMPARE(f.stored(QStringLiteral("local_vault_user")), std::optional<QString>(QStringLiteral("dora")));
    }
    QCOMPARE(keysOf(lastTo(f.service, QStringLiteral("/api/auth/register/")).body),
             (QStringList{"username", "email", "password", "device_id", "device_label"}));

    // A second registration of the same name gets the service's field message.
    if (status == 0) {
        QVERIFY(!WAIT_FOR_FLOW(f.sync->auth.registerUser(QStringLiteral("dora"), QStringLiteral("d2@example.com"),
                                                     QStringLiteral("long password"))));
        QCOMPARE(f.sync->lastError(), std::optional<QString>(QStringLiteral("A user with that username already exists.")));
    }
}

void TestSignIn::logoutWhileServiceIsDownStillEndsSession()
{
    SyncFixture f;
    f.service.addUser(QStringLiteral("bob"), QString(), QStringLiteral("pw"));
    f.signInDirectly(QStringLiteral("bob"));
    f.secure().write(QStringLiteral("encryption_key"), QStringLiteral("0123456789abcdef0123456789abcdef"));
    f.secure().write(QStringLiteral("user_email"), QStringLiteral("bob@example.com"));
    f.secure().write(QStringLiteral("app_pin_hash"), QStringLiteral("pinv1:kept"));
    QVERIFY(f.sync->keys().restore());

    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const QUrl dead(QStringLiteral("http://127.0.0.1:%1/api/").arg(probe.serverPort()));
    probe.close();
    AccountClientSet offline(f.fx, dead, SyncFixture::shortTimeout);
    QVERIFY(offline.keys().restore());
    offline.api.updateAuthHeader();

    WAIT_FOR_FLOW(offline.auth.logout(true));
    for (const QString &key : sessionKeys)
        QVERIFY2(!f.stored(key), qPrintable(key));
    QCOMPARE(f.stored(QStringLiteral("local_vault_user")), std::optional<QString>(QStringLiteral("bob")));
    QCOMPARE(f.stored(QStringLiteral("app_pin_hash")), std::optional<QString>(QStringLiteral("pinv1:kept")));
    QVERIFY(f.fx.core->preferences().contains(QStringLiteral("device_id")));
    QVERIFY(!offline.keys().held());
    QVERIFY(!offline.api.http().defaultHeader("Authorization"));
    QVERIFY(!offline.api.isLoggedIn());
}

void TestSignIn::logoutTellsTheService()
{
    SyncFixture f;
    f.service.addUser(QStringLiteral("bob"), QString(), QStringLiteral("pw"));
    f.signInDirectly(QStringLiteral("bob"));
    WAIT_FOR_FLOW(f.sync->auth.logout());
    QVERIFY(f.service.sessions().constFirst().revoked);
    QVERIFY(!f.sync->api.isLoggedIn());

    // Without notifying, nothing is sent.
    f.signInDirectly(QStringLiteral("bob"));
    f.service.clearReceived();
    WAIT_FOR_FLOW(f.sync->auth.logout(false));
    QCOMPARE(f.service.received().size(), 0);
    QVERIFY(!f.sync->api.isLoggedIn());
}

void TestSignIn::validateWithoutTokenAsksToSignIn()
{
    SyncFixture f;
    f.secure().write(QStringLiteral("access_token"), QString());
    QVERIFY(!f.sync->api.isLoggedIn());
    QVERIFY(!WAIT_FOR_FLOW(f.sync->auth.validateCurrentSession()));
    QCOMPARE(f.sync->lastError(), std::optional<QString>(QStringLiteral("You need to be signed in.")));
    QVERIFY(!WAIT_FOR_FLOW(f.sync->auth.heartbeatSession()));
    QVERIFY(!f.sync->lastError());
    QCOMPARE(f.service.received().size(), 0);
}

void TestSignIn::recoveryResetAnsweringNoLeavesNoMessage()
{
    SyncFixture f;
    f.service.fail("POST", "recovery-code/reset-password/",
                   FakeAccountService::Fault::json(200, Json{{"success", false}, {"error", "nope"}}));
    QVERIFY(!WAIT_FOR_FLOW(f.sync->auth.resetPasswordWithRecoveryCode(QStringLiteral("a@b.c"), QStringLiteral("X"),
                                                                  QStringLiteral("new"))));
    QVERIFY(!f.sync->lastError());
    QVERIFY(!f.sync->api.isLoggedIn());
}

void TestSignIn::recoveryResetSignsIn()
{
    SyncFixture f;
    f.service.addUser(QStringLiteral("bob"), QStringLiteral("bob@example.com"), QStringLiteral("old"));
    f.secure().write(QStringLiteral("local_vault_user"), QStringLiteral("earlier"));
    const QString recovery = f.service.recoveryCodes(QStringLiteral("bob")).constLast();
    QVERIFY(WAIT_FOR_FLOW(f.sync->auth.resetPasswordWithRecoveryCode(QStringLiteral(" BOB@example.com "),
                                                                 QLatin1Char(' ') + recovery,
                                                                 QStringLiteral("new pw"))));
    QCOMPARE(f.service.user(QStringLiteral("bob"))->password, QStringLiteral("new pw"));
    QCOMPARE(f.stored(QStringLiteral("current_user")), std::optional<QString>(QStringLiteral("bob")));
    QCOMPARE(f.stored(QStringLiteral("local_vault_user")), std::optional<QString>(QStringLiteral("earlier")));
    QCOMPARE(f.stored(QStringLiteral("encryption_key")),
             std::optional<QString>(SyncKeyStore::deriveSyncKey(QStringLiteral("bob"), QStringLiteral("new pw"))));

    // A used code fails with the service's text.
    QVERIFY(!WAIT_FOR_FLOW(f.sync->auth.resetPasswordWithRecoveryCode(QStringLiteral("bob@example.com"), recovery,
                                                                  QStringLiteral("x"))));
    QCOMPARE(f.sync->lastError(), std::optional<QString>(QStringLiteral("Invalid recovery code.")));
}

// The message comes from the "error" field alone. "detail" is never shown: with both present
// "error" wins, and with "detail" alone the fixed fallback text appears.
void TestSignIn::passwordResetTexts_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");

    QTest::newRow("error field") << 400 << QByteArray(R"({"error": "Too many attempts", "detail": "x"})")
                                 << "Too many attempts";
    // A value that is not text is still shown, so the number 429 becomes the message "429".
    QTest::newRow("error field not text") << 400 << QByteArray(R"({"error": 429})") << "429";
    QTest::newRow("detail only: fallback") << 400 << QByteArray(R"({"detail": "x"})") << "Unable to send reset code.";
    QTest::newRow("no body: fallback") << 500 << QByteArray() << "Unable to send reset code.";
}

void TestSignIn::passwordResetTexts()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    SyncFixture f;
    f.service.fail("POST", "send-reset-code/", FakeAccountService::Fault::status_(status, body));
    QVERIFY(!WAIT_FOR_FLOW(f.sync->auth.sendPasswordResetCode(QStringLiteral("a@b.c"))));
    QCOMPARE(f.sync->lastError().value_or(QString()), expected);
}

// Covers how the held copy and the stored copy of the key work together: which one fills the
// other, and when neither is left.
void TestSignIn::syncKeyRules()
{
    SyncFixture f;
    // The same credentials give the same key on every device; the salt is fixed.
    const QString key = SyncKeyStore::deriveSyncKey(QStringLiteral("bob"), QStringLiteral("pw"));
    QCOMPARE(key.size(), 32);
    // The name is followed directly by the password, so "bob" and "pw" become "bobpw". A change to
    // this joining or to the salt would give a key that no longer matches the ones already stored.
    QCOMPARE(key, EncryptionService::generateKey(QStringLiteral("bobpw"), QStringLiteral("quillFernOtter4172")));

    // initFrom() fills an empty holder and does nothing when a key is held, so the call with
    // "other" has no effect.
    f.sync->keys().initFrom(QStringLiteral("bob"), QStringLiteral("pw"));
    f.sync->keys().initFrom(QStringLiteral("bob"), QStringLiteral("other"));
    QCOMPARE(f.sync->keys().held(), std::optional<QString>(key));   // the first one stays

    // That nothing is found also shows that initFrom() does not write to storage. The failed
    // restore must leave the held key alone, and ensureAvailable() then succeeds from memory.
    QVERIFY(!f.sync->keys().restore());                              // nothing stored
    QCOMPARE(f.sync->keys().held(), std::optional<QString>(key));   // held key untouched
    QVERIFY(f.sync->keys().ensureAvailable());

    f.sync->keys().store(QStringLiteral("fedcba9876543210fedcba9876543210"));
    // Empties memory but not storage, so ensureAvailable() has to load the stored key, which
    // differs from the one held before.
    f.sync->keys().drop();
    QVERIFY(f.sync->keys().ensureAvailable());
    QCOMPARE(f.sync->keys().held(), std::optional<QString>(QStringLiteral("fedcba9876543210fedcba9876543210")));
    // Stored protected, never in the clear.
    QVERIFY(!f.fx.core->preferences().getString(QStringLiteral("encryption_key"))->contains(QLatin1String("fedcba")));
    // Both copies have to go before ensureAvailable() fails; the steps above show that either one
    // alone is enough.
    f.sync->keys().clearStored();
    f.sync->keys().drop();
    QVERIFY(!f.sync->keys().ensureAvailable());
}

// Rows 3 and 4 start from the same stored session and key. A refusal by the service ends the
// session, while a broken connection says nothing about it, so the user starts signed in.
void TestSignIn::restoreSessionAtStart_data()
{
    QTest::addColumn<int>("scenario");   // 0 no token, 1 valid with key, 2 valid without key, 3 revoked, 4 unreachable
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("hasSyncKey");
    // Equal to signedIn in all five rows, but checked elsewhere: signedIn against the returned
    // result, this against isLoggedIn() afterwards.
    QTest::addColumn<bool>("tokenKept");

    QTest::newRow("no token") << 0 << false << false << false;
    QTest::newRow("valid, key stored") << 1 << true << true << true;
    QTest::newRow("valid, no key") << 2 << true << false << true;
    // The key was stored here too, yet it must not be reported once the session is over.
    QTest::newRow("revoked elsewhere") << 3 << false << false << false;
    QTest::newRow("service down") << 4 << true << true << true;
}

void TestSignIn::restoreSessionAtStart()
{
    QFETCH(int, scenario);
    QFETCH(bool, signedIn);
    QFETCH(bool, hasSyncKey);
    QFETCH(bool, tokenKept);

    SyncFixture f;
    f.service.addUser(QStringLiteral("bob"), QStringLiteral("bob@example.com"), QStringLiteral("pw"));
    if (scenario != 0) {
        f.signInDirectly(QStringLiteral("bob"));
        f.secure().write(QStringLiteral("user_email"), QStringLiteral("bob@example.com"));
        f.secure().write(QStringLiteral("user_id"), QStringLiteral("1"));
        if (scenario != 2)
            f.secure().write(QStringLiteral("encryption_key"), SyncKeyStore::deriveSyncKey(QStringLiteral("bob"), QStringLiteral("pw")));
    }
    if (scenario == 3)
        f.service.revokeSessions();
    if (scenario == 4)
        f.service.fail("POST", "device-sessions/heartbeat/", FakeAccountService::Fault::dropConnection());

    SessionKeeper keeper(f.sync->api, f.sync->auth, f.sync->vault);
    const LogCapture log;
    const SessionKeeper::Restored restored = WAIT_FOR_FLOW(keeper.restoreSession());
    // The root says a key is missing, once; the restore itself does not.
    QVERIFY(!log.mentions(QStringLiteral("Cloud encryption key missing")));
    QCOMPARE(restored.signedIn, signedIn);
    QCOMPARE(restored.hasSyncKey, hasSyncKey);
    QCOMPARE(f.sync->api.isLoggedIn(), tokenKept);
    if (signedIn) {
        QCOMPARE(restored.username, QStringLiteral("bob"));
        QCOMPARE(restored.email, QStringLiteral("bob@example.com"));
        QCOMPARE(restored.userId, QStringLiteral("1"));
        QCOMPARE(WAIT_FOR_FLOW(keeper.runSessionHeartbeat()), std::optional<bool>(true));
    }
}

void TestSignIn::restoreKeepsTheSessionWhileTheServiceIsSlow()
{
    // The start-up waits for the service's word on the stored session, and the
    // launch screen with it: a service that answers one byte a second (100 bytes,
    // 100 s) must not keep the codes behind it.
    SyncFixture f;
    f.service.addUser(QStringLiteral("bob"), QStringLiteral("bob@example.com"), QStringLiteral("pw"));
    f.signInDirectly(QStringLiteral("bob"));
    f.secure().write(QStringLiteral("encryption_key"), SyncKeyStore::deriveSyncKey(QStringLiteral("bob"), QStringLiteral("pw")));
    const QByteArray body(100, ' ');
    TrickleServer slow(TrickleServer::okHead(body.size()), body);
    AccountClientSet slowSync(f.fx, QUrl(slow.baseUrl() + QStringLiteral("api/")), std::chrono::milliseconds(5000));

    SessionKeeper keeper(slowSync.api, slowSync.auth, slowSync.vault);
    keeper.setStartupWait(std::chrono::milliseconds(500));
    const SessionKeeper::Restored restored = WAIT_FOR_FLOW(keeper.restoreSession());
    QVERIFY(restored.signedIn);
    QCOMPARE(restored.username, QStringLiteral("bob"));
    QVERIFY(restored.hasSyncKey);
    QVERIFY(slowSync.api.isLoggedIn());
    QCOMPARE(slow.requests(), 1);
}

// Each command is a new process, so what one leaves behind reaches the next through the shared
// data folder.
void TestSignIn::cliSessionCommands()
{
    const QString cli = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/corvantix-cli");
    if (!QFileInfo::exists(cli))
        QSKIP("corvantix-cli is not built next to the tests");
    FakeAccountService service;
    service.addUser(QStringLiteral("bob"), QStringLiteral("bob@example.com"), QStringLiteral("pw secret"));
    // Fixes the code in advance, so it can be part of the input before the program has asked for
    // it.
    service.setFixedCode(QStringLiteral("246810"));
    QTemporaryDir data;

    // Returns the exit code: 0 for success, 1 for a refused sign-in, 2 for wrong usage. Closing
    // the write channel gives the program an end of input, so a read beyond the supplied text ends
    // instead of waiting. The output is all of stdout followed by all of stderr, not in the order
    // written.
    const auto run = [&](const QStringList &args, const QByteArray &input, QString *out = nullptr) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CORVANTIX_ACCOUNT_API_BASE"), service.apiBase());
        p.setProcessEnvironment(env);
        p.start(cli, QStringList{QStringLiteral("--data-dir"), data.path()} + args);
        p.write(input);
        p.closeWriteChannel();
        p.waitForFinished(20000);
        if (out)
            *out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        return p.exitCode();
    };

    QString text;
    // Having no session is an ordinary state for this command, not a failure, so the exit code is
    // 0.
    QCOMPARE(run({QStringLiteral("status")}, {}, &text), 0);
    QVERIFY2(text.startsWith(QLatin1String("Offline")), qPrintable(text));

    QCOMPARE(run({QStringLiteral("login"), QStringLiteral("bob"), QStringLiteral("--password-stdin"),
                  QStringLiteral("--code"), QStringLiteral("000000")},
                 "pw secret\n", &text),
             1);
    QVERIFY2(text.contains(QLatin1String("Invalid or expired verification code.")), qPrintable(text));

    // Without --code the second input line is taken as the code. The first is the password, with
    // its line break left off.
    QCOMPARE(run({QStringLiteral("login"), QStringLiteral("bob"), QStringLiteral("--password-stdin")},
                 "pw secret\n246810\n", &text),
             0);
    QVERIFY2(text.contains(QLatin1String("Signed in as bob.")), qPrintable(text));
    QVERIFY2(!text.contains(QLatin1String("pw secret")), qPrintable(text));

    QCOMPARE(run({QStringLiteral("status")}, {}, &text), 0);
    QVERIFY2(text.contains(QLatin1String("Signed in as bob <bob@example.com>")), qPrintable(text));

    QCOMPARE(run({QStringLiteral("logout")}, {}, &text), 0);
    // Shows that the program notified the service and did not merely clear its own data folder.
    QVERIFY(service.sessions().constFirst().revoked);
    QCOMPARE(run({QStringLiteral("status")}, {}, &text), 0);
    // The vault keeps its owner after the logout, so the name still appears although nobody is
    // signed in.
    QVERIFY2(text.startsWith(QLatin1String("Offline (vault of bob)")), qPrintable(text));

    // A password is never an argument.
    QCOMPARE(run({QStringLiteral("login"), QStringLiteral("bob"), QStringLiteral("--password"), QStringLiteral("x")}, {}),
             2);
}

// Creates a QCoreApplication without a GUI, which supplies the event loop for the awaited calls
// and the directory where the command-line test looks for the program.
QTEST_GUILESS_MAIN(TestSignIn)
#include "tst_signin.moc"

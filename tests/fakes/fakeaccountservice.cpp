/*
 * Answers account requests over HTTP from state held in memory, which callers can prepare, change
 * and inspect while the server runs. A request is first counted as running, then checked against
 * the scripted faults, and only then reaches its handler, either directly through on or by pattern
 * through unrouted. Handlers parse the body, take the lock, look up the user or session, change
 * m_state and answer with sendJson. The helper methods work on the same m_state under the same
 * lock, and some handlers call them while already holding it, so lock() has to allow nested
 * locking by one thread.
 */
#include "fakes/fakeaccountservice.h"

#include <httplib.h>

#include <QDateTime>
#include <QRandomGenerator>

#include <chrono>
#include <thread>

namespace {

// on puts this in front of a route and unrouted strips it again, so routes and faults are named
// without it: a fault for /api/auth/login/ is scripted as "auth/login/".
const std::string apiPrefix = "/api/";

// Two random 64-bit numbers in base 36, up to 13 digits each and not padded, so the length of a
// token varies. The prefix only tells access and refresh tokens apart for a reader; no lookup here
// depends on it.
QString randomToken(const char *prefix)
{
    return QString::fromLatin1(prefix) + QString::number(QRandomGenerator::global()->generate64(), 36)
        + QString::number(QRandomGenerator::global()->generate64(), 36);
}

} // namespace

// Counts a handler as running for the destructor.
struct FakeAccountService::InFlight
{
    // The count falls again in the destructor, so early returns and exceptions in a handler are
    // covered too.
    explicit InFlight(FakeAccountService &service) : m_service(service) { ++m_service.m_inFlight; }
    ~InFlight() { --m_service.m_inFlight; }
    FakeAccountService &m_service;
};

// ---- Fault factories ----

FakeAccountService::Fault FakeAccountService::Fault::status_(int status, QByteArray body, std::string contentType)
{
    Fault fault;
    fault.status = status;
    // An empty body is allowed: applyFault then sends the status without content.
    fault.body = std::move(body);
    fault.contentType = std::move(contentType);
    return fault;
}

FakeAccountService::Fault FakeAccountService::Fault::json(int status, const Json &body)
{
    // The content type is left to the default argument of status_.
    return status_(status, QByteArray::fromStdString(body.dump()));
}

FakeAccountService::Fault FakeAccountService::Fault::html404()
{
    // A 404 whose body is not JSON, unlike the one from unrouted, so a client that parses it as
    // JSON gets a parse error.
    return status_(404,
                   QByteArrayLiteral("<!DOCTYPE html>\n<html><head><title>Page not found</title></head>"
                                     "<body><h1>Not Found</h1></body></html>"),
                   "text/html");
}

FakeAccountService::Fault FakeAccountService::Fault::sessionRevoked(const QString &code)
{
    // Only the answer is forged: no session in m_state is revoked, and once the fault is used up
    // the same token works again. The shape is that of the 401 from authorize, with a code chosen
    // by the caller.
    return json(401, Json{{"detail", "Your session has been signed out."}, {"code", code.toStdString()}});
}

FakeAccountService::Fault FakeAccountService::Fault::delay(int ms)
{
    Fault fault;
    fault.delayMs = ms;
    // Makes applyFault return false after the wait, so the request is then handled as usual, only
    // later.
    fault.passThrough = true;
    return fault;
}

FakeAccountService::Fault FakeAccountService::Fault::dropConnection()
{
    Fault fault;
    fault.drop = true;
    return fault;
}

// ---- Set-up ----

FakeAccountService::FakeAccountService(int port)
    : FakeHttpServer(port)
{
    // The handlers registered here capture this, which is why the destructor has to wait for
    // running ones.
    registerAuthRoutes();
    registerVaultRoutes();
    registerExtrasRoutes();
}

FakeAccountService::~FakeAccountService()
{
    // Set before waiting, so that requests arriving from now on get 503 and do not touch the
    // state. Without the wait, a handler could still be using members that are being destroyed. A
    // handler sleeping in a delay fault is counted as well, so destruction can take as long as
    // that delay.
    m_closing = true;
    while (m_inFlight.load() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

QString FakeAccountService::apiBase() const
{
    // No slash is added in between, so baseUrl() has to end in one.
    return baseUrl() + QStringLiteral("api/");
}

void FakeAccountService::on(const std::string &method, const std::string &apiPath, Handler handler)
{
    route(method, apiPrefix + apiPath,
          [this, method, apiPath, handler = std::move(handler)](const httplib::Request &request,
                                                                httplib::Response &response) {
              // Counted before m_closing is read: in the opposite order a request could pass the
              // check and still be missed by the destructor.
              const InFlight guard(*this);
              if (m_closing) {
                  response.status = 503;
                  return;
              }
              // A scripted answer replaces the handler completely, so the request has no effect on
              // users, sessions or notifications.
              if (applyFault(method, apiPath, request, response))
                  return;
              handler(request, response);
          });
}

void FakeAccountService::onPattern(const std::string &method, const std::string &apiPathRegex, PatternHandler handler)
{
    const auto guard = lock();
    // Patterns are tried in the order they were added and the first match wins, so a narrower
    // pattern has to be registered before a wider one.
    m_patterns.push_back(PatternRoute{method, std::regex(apiPathRegex), std::move(handler)});
}

void FakeAccountService::unrouted(const httplib::Request &request, httplib::Response &response)
{
    const InFlight inFlight(*this);
    if (m_closing) {
        response.status = 503;
        return;
    }
    // rfind with position 0 tests for a prefix. "/api/device-sessions/7/revoke/" becomes
    // "device-sessions/7/revoke/", while a path outside the prefix keeps its leading slash.
    const std::string path = request.path.rfind(apiPrefix, 0) == 0 ? request.path.substr(apiPrefix.size())
                                                                  : request.path;
    // The fault key is the actual path, not the pattern, so a fault can be aimed at a single id.
    if (applyFault(request.method, path, request, response))
        return;
    // The handler is copied out so that it runs after this lock is released. The match holds
    // iterators into path, not copies of the text, so path must stay alive and unchanged until the
    // handler returns.
    PatternHandler handler;
    std::smatch match;
    {
        const auto guard = lock();
        for (const PatternRoute &p : m_patterns) {
            // regex_match needs the whole path to fit, so a missing final slash ends in the 404
            // below.
            if (p.method == request.method && std::regex_match(path, match, p.pattern)) {
                handler = p.handler;
                break;
            }
        }
    }
    if (handler) {
        handler(request, response, match);
        return;
    }
    sendJson(response, 404, Json{{"detail", "Not found."}});
}

void FakeAccountService::fail(const std::string &method, const std::string &path, const Fault &fault, int times)
{
    const auto guard = lock();
    // Replaces an earlier fault for the same method and path, including its remaining count. The
    // method "*" stands for any method.
    m_faults[{method, path}] = ScriptedFault{fault, times};
}

void FakeAccountService::clearFaults()
{
    const auto guard = lock();
    m_faults.clear();
}

bool FakeAccountService::applyFault(const std::string &method, const std::string &apiPath,
                                    const httplib::Request &, httplib::Response &response)
{
    Fault fault;
    {
        const auto guard = lock();
        // A fault for the exact method takes precedence over one for "*", and only the one that is
        // found is counted down.
        auto it = m_faults.find({method, apiPath});
        if (it == m_faults.end())
            it = m_faults.find({"*", apiPath});
        if (it == m_faults.end())
            return false;
        fault = it->second.fault;
        // With times 2, the first request leaves 1, the second reaches 0 and removes the entry,
        // and the third is handled normally. A count of 0 or less is never lowered, so such a
        // fault stays until clearFaults. The fault was copied above, so erasing the entry is fine.
        if (it->second.remaining > 0 && --it->second.remaining == 0)
            m_faults.erase(it);
    }
    // The sleep happens outside the lock, so other requests and the helper methods go on
    // meanwhile. It comes before the other cases, so a delay can be combined with a status or a
    // dropped connection.
    if (fault.delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(fault.delayMs));
    if (fault.passThrough)
        return false;
    if (fault.drop) {
        // A provider that gives up closes the socket before any byte of an answer.
        response.set_content_provider(
            16, "application/json", [](size_t, size_t, httplib::DataSink &) { return false; });
        return true;
    }
    response.status = fault.status;
    if (!fault.body.isEmpty())
        response.set_content(fault.body.toStdString(), fault.contentType);
    return true;
}

// ---- State helpers ----

QString FakeAccountService::addUser(const QString &username, const QString &email, const QString &password)
{
    // Whether the name is already taken is not checked here; the register route does that before
    // it calls this.
    const auto guard = lock();
    User user;
    user.id = newId();
    user.username = username;
    user.email = email;
    user.password = password;
    for (int i = 0; i < 10; ++i) {
        QString code;
        for (int c = 0; c < 10; ++c)
            code += QLatin1Char("ABCDEFGHJKLMNPQRSTUVWXYZ23456789"[QRandomGenerator::global()->bounded(32)]);
        user.recoveryCodes.append(code);
    }
    m_state.users.append(user);
    return user.id;
}

std::optional<FakeAccountService::User> FakeAccountService::user(const QString &usernameOrEmail) const
{
    const auto guard = lock();
    // findUser is not const because handlers change the user it returns. Here the user is only
    // read and copied, so the result can be used without the lock.
    if (const User *u = const_cast<FakeAccountService *>(this)->findUser(usernameOrEmail))
        return *u;
    return std::nullopt;
}

void FakeAccountService::updateUser(const QString &username, const std::function<void(User &)> &change)
{
    const auto guard = lock();
    // The change runs on the stored user with the lock held. Its reference must not be kept, since
    // adding a user can move the list. For an unknown user the function is not called.
    if (User *u = findUser(username))
        change(*u);
}

QString FakeAccountService::lastEmailedCode(const QString &usernameOrEmail) const
{
    const std::optional<User> u = user(usernameOrEmail);
    // Sign-in and reset codes share this field, so the result is whichever was mailed last.
    return u ? u->lastEmailedCode : QString();
}

QStringList FakeAccountService::recoveryCodes(const QString &username) const
{
    const std::optional<User> u = user(username);
    return u ? u->recoveryCodes : QStringList();
}

std::pair<QString, QString> FakeAccountService::createSession(const QString &username, const QString &deviceId,
                                                              const QString &deviceLabel)
{
    const auto guard = lock();
    Session session;
    session.id = newId();
    session.username = username;
    session.deviceId = deviceId;
    session.deviceLabel = deviceLabel;
    session.accessToken = randomToken("acc.");
    session.refreshToken = randomToken("ref.");
    session.createdAtMs = m_state.nowMs;
    session.lastSeenAtMs = m_state.nowMs;
    // The user's first live session becomes primary, and revoked ones do not count: after all have
    // ended, the next sign-in is primary again. This is worked out before the append, or the new
    // session would count itself.
    bool anyLive = false;
    for (const Session &s : m_state.sessions)
        anyLive = anyLive || (s.username == username && !s.revoked);
    session.primary = !anyLive;
    m_state.sessions.append(session);
    return {session.accessToken, session.refreshToken};
}

QList<FakeAccountService::Session> FakeAccountService::sessions() const
{
    const auto guard = lock();
    return m_state.sessions;
}

std::optional<FakeAccountService::Session> FakeAccountService::sessionByAccess(const QString &accessToken) const
{
    const auto guard = lock();
    // Finds revoked and expired sessions too, unlike authorize, and does not touch lastSeenAtMs.
    for (const Session &s : m_state.sessions) {
        if (s.accessToken == accessToken)
            return s;
    }
    return std::nullopt;
}

void FakeAccountService::expireAccessTokens()
{
    // The refresh tokens keep working: token/refresh issues a new access token and clears the flag
    // for its session.
    const auto guard = lock();
    for (Session &s : m_state.sessions)
        s.accessExpired = true;
}

void FakeAccountService::revokeSessions(const QString &deviceId)
{
    const auto guard = lock();
    for (Session &s : m_state.sessions) {
        // An empty device id revokes the sessions of all users and devices.
        if (deviceId.isEmpty() || s.deviceId == deviceId)
            s.revoked = true;
    }
}

void FakeAccountService::setRequireSecondFactor(bool required)
{
    const auto guard = lock();
    m_state.requireSecondFactor = required;
}

void FakeAccountService::setFixedCode(const QString &code)
{
    const auto guard = lock();
    // Applies to codes created from now on; those already mailed stay as they are. An empty code
    // brings random ones back.
    m_state.fixedCode = code;
}

int FakeAccountService::refreshRequests() const
{
    const auto guard = lock();
    return m_state.refreshRequests;
}

void FakeAccountService::addNotification(const Notification &notification)
{
    const auto guard = lock();
    Notification n = notification;
    // An empty id and a time of 0 mean "not given" and are filled in; other values are kept as
    // passed.
    if (n.id.isEmpty())
        n.id = newId();
    if (n.createdAtMs == 0)
        n.createdAtMs = m_state.nowMs;
    m_state.notifications.append(n);
}

QList<FakeAccountService::Notification> FakeAccountService::notifications() const
{
    const auto guard = lock();
    return m_state.notifications;
}

void FakeAccountService::setMailer(std::function<void(const QString &, const QString &, const QString &)> mailer)
{
    const auto guard = lock();
    // The mailer is called from a handler that holds the lock, so it must not wait for another
    // thread that needs this service.
    m_mailer = std::move(mailer);
}

// ---- Helpers for the route files (lock held) ----

FakeAccountService::Session *FakeAccountService::authorize(const httplib::Request &request,
                                                           httplib::Response &response)
{
    const std::string header = request.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    // The prefix is case-sensitive. A missing header reads as empty text and ends here as well.
    if (header.rfind(prefix, 0) != 0) {
        sendJson(response, 401, Json{{"detail", "Authentication credentials were not provided."}});
        return nullptr;
    }
    const QString token = QString::fromStdString(header.substr(prefix.size()));
    for (Session &s : m_state.sessions) {
        if (s.accessToken != token)
            continue;
        // Checked before expiry, so a session that is both revoked and expired answers
        // session_revoked, which a refresh could not cure.
        if (s.revoked) {
            sendJson(response, 401,
                     Json{{"detail", "This device session has been signed out."}, {"code", "session_revoked"}});
            return nullptr;
        }
        // An expired token gets the same answer as an unknown one.
        if (s.accessExpired)
            break;
        s.lastSeenAtMs = m_state.nowMs;
        // Points into m_state.sessions: valid only while the caller holds the lock and adds no
        // session.
        return &s;
    }
    sendJson(response, 401,
             Json{{"detail", "Given token not valid for any token type"}, {"code", "token_not_valid"}});
    return nullptr;
}

FakeAccountService::User *FakeAccountService::findUser(const QString &usernameOrEmail)
{
    for (User &u : m_state.users) {
        // Usernames must match exactly, e-mail addresses in any case. The check for an empty
        // address keeps a lookup with empty text, which is what textField gives for a missing
        // field, from finding a user without e-mail.
        if (u.username == usernameOrEmail || (!u.email.isEmpty() && u.email.compare(usernameOrEmail, Qt::CaseInsensitive) == 0))
            return &u;
    }
    return nullptr;
}

QString FakeAccountService::newId()
{
    // Users, sessions and notifications draw from this one counter, so they do not share ids.
    return QString::number(m_state.nextId++);
}

QString FakeAccountService::newCode(int digits)
{
    // A fixed code is returned as it is, whatever number of digits was asked for.
    if (!m_state.fixedCode.isEmpty())
        return m_state.fixedCode;
    QString code;
    // Built digit by digit so that leading zeros survive: with 6 digits, 004217 is possible.
    for (int i = 0; i < digits; ++i)
        code += QLatin1Char(static_cast<char>('0' + QRandomGenerator::global()->bounded(10)));
    return code;
}

void FakeAccountService::mail(User &user, const QString &subject, const QString &code)
{
    // Recorded even without a mailer, so lastEmailedCode works without one.
    user.lastEmailedCode = code;
    if (m_mailer)
        m_mailer(user.email.isEmpty() ? user.username : user.email, subject, code);
}

FakeAccountService::Json FakeAccountService::bodyOf(const httplib::Request &request)
{
    // The last argument turns exceptions off. A body that is empty or not JSON becomes null, which
    // handlers treat like an object without fields.
    Json body = Json::parse(request.body, nullptr, false);
    return body.is_discarded() ? Json() : body;
}

QString FakeAccountService::textField(const Json &body, const char *key)
{
    if (!body.is_object())
        return {};
    const auto it = body.find(key);
    // Missing, null and non-text values all come back as empty text, so callers that accept an
    // empty value cannot tell these apart.
    if (it == body.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

void FakeAccountService::sendJson(httplib::Response &response, int status, const Json &body)
{
    response.status = status;
    response.set_content(body.dump(), "application/json");
}

FakeAccountService::Json FakeAccountService::userJson(const User &user)
{
    return Json{{"id", user.id.toLongLong()}, {"username", user.username.toStdString()},
                {"email", user.email.toStdString()}};
}

QString FakeAccountService::isoTime(qint64 ms)
{
    // In UTC, so the text ends in Z: 0 gives 1970-01-01T00:00:00.000Z.
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

// ---- Auth, session and refresh endpoints ----
// Errors look like the real service's: {"error": "..."} for the code steps,
// {"detail": "..."} for credentials, field lists for registration.

void FakeAccountService::registerAuthRoutes()
{
    // Signing in with a second factor takes three calls: send-2fa checks the password and mails a
    // code, verify-2fa trades the code for secondFactorPassed, and auth/login uses that flag up.
    // recovery-code/login can take the place of the first two.
    on("POST", "send-2fa/", [this](const httplib::Request &request, httplib::Response &response) {
        const Json body = bodyOf(request);
        const auto guard = lock();
        User *u = findUser(textField(body, "username"));
        if (!u || u->password != textField(body, "password")) {
            sendJson(response, 401, Json{{"success", false}, {"error", "Invalid username or password."}});
            return;
        }
        u->twoFactorCode = newCode();
        // Asking for a new code replaces the old one and cancels a verification that no login has
        // used yet.
        u->secondFactorPassed = false;
        mail(*u, QStringLiteral("Your sign-in code"), u->twoFactorCode);
        sendJson(response, 200, Json{{"success", true}, {"message", "Verification code sent."}});
    });

    on("POST", "verify-2fa/", [this](const httplib::Request &request, httplib::Response &response) {
        const Json body = bodyOf(request);
        const auto guard = lock();
        User *u = findUser(textField(body, "username"));
        // The test for an empty stored code is needed: after it has been cleared, a request
        // without a code would otherwise compare equal. A wrong guess leaves the stored code in
        // place for another try.
        if (!u || u->twoFactorCode.isEmpty() || u->twoFactorCode != textField(body, "code")) {
            sendJson(response, 400, Json{{"success", false}, {"error", "Invalid or expired verification code."}});
            return;
        }
        u->twoFactorCode.clear();
        u->secondFactorPassed = true;
        sendJson(response, 200, Json{{"success", true}});
    });

    on("POST", "recovery-code/login/", [this](const httplib::Request &request, httplib::Response &response) {
        const Json body = bodyOf(request);
        const auto guard = lock();
        User *u = findUser(textField(body, "username"));
        if (!u || u->password != textField(body, "password")) {
            sendJson(response, 401, Json{{"success", false}, {"error", "Invalid username or password."}});
            return;
        }
        const QString code = textField(body, "recovery_code");
        // removeOne looks up and removes in one step, so a code works once; the first use of 10
        // codes reports 9 remaining.
        if (!u->recoveryCodes.removeOne(code)) {
            sendJson(response, 400, Json{{"success", false}, {"error", "Invalid recovery code."}});
            return;
        }
        u->secondFactorPassed = true;
        sendJson(response, 200, Json{{"success", true}, {"remaining_codes", u->recoveryCodes.size()}});
    });

    on("POST", "auth/login/", [this](const httplib::Request &request, httplib::Response &response) {
        const Json body = bodyOf(request);
        const auto guard = lock();
        User *u = findUser(textField(body, "username"));
        if (!u || u->password != textField(body, "password")) {
            sendJson(response, 401, Json{{"detail", "No active account found with the given credentials"}});
            return;
        }
        // Comes after the password check, so wrong credentials give 401 whether or not a second
        // factor is pending.
        if (m_state.requireSecondFactor && !u->secondFactorPassed) {
            sendJson(response, 403, Json{{"detail", "Verify the code sent to your e-mail first."}});
            return;
        }
        // One verification covers one login; the next needs a new code.
        u->secondFactorPassed = false;
        const User copy = *u;
        // The stored username is passed, not the typed text, which may be an e-mail address:
        // sessions are later matched by exact username.
        const auto [access, refresh] =
            createSession(copy.username, textField(body, "device_id"), textField(body, "device_label"));
        sendJson(response, 200,
                 Json{{"access", access.toStdString()}, {"refresh", refresh.toStdString()}, {"user", userJson(copy)}});
    });

    on("POST", "auth/register/", [this](const httplib::Request &request, httplib::Response &response) {
        const Json body = bodyOf(request);
        const QString username = textField(body, "username");
        const QString email = textField(body, "email");
        const QString password = textField(body, "password");
        const auto guard = lock();
        // findUser also compares e-mail addresses, so a username equal to another user's address
        // is refused too.
        if (username.isEmpty() || findUser(username)) {
            sendJson(response, 400, Json{{"username", Json::array({"A user with that username already exists."})}});
            return;
        }
        if (password.size() < 8) {
            sendJson(response, 400, Json{{"password", Json::array({"This password is too short."})}});
            return;
        }
        addUser(username, email, password);
        // Looked up only after addUser, whose append can move the list. It cannot be null, because
        // the lock has been held since the user was added.
        const User copy = *findUser(username);
        const auto [access, refresh] =
            createSession(username, textField(body, "device_id"), textField(body, "device_label"));
        sendJson(response, 201,
                 Json{{"access", access.toStdString()}, {"refresh", refresh.toStdString()}, {"user", userJson(copy)}});
    });

    on("POST", "token/refresh/", [this](const httplib::Request &request, httplib::Response &response) {
        const Json body = bodyOf(request);
        const QString refresh = textField(body, "refresh");
        const auto guard = lock();
        // Counted before the token is looked at, so refused refreshes are included in
        // refreshRequests().
        ++m_state.refreshRequests;
        for (Session &s : m_state.sessions) {
            if (refresh.isEmpty() || s.refreshToken != refresh)
                continue;
            if (s.revoked) {
                sendJson(response, 401,
                         Json{{"detail", "This device session has been signed out."}, {"code", "session_revoked"}});
                return;
            }
            // The old access token stops matching at once, while the refresh token stays the same
            // and can be used again.
            s.accessToken = randomToken("acc.");
            s.accessExpired = false;
            sendJson(response, 200, Json{{"access", s.accessToken.toStdString()}});
            return;
        }
        sendJson(response, 401, Json{{"detail", "Token is invalid or expired"}, {"code", "token_not_valid"}});
    });

    on("POST", "device-sessions/heartbeat/", [this](const httplib::Request &request, httplib::Response &response) {
        const auto guard = lock();
        Session *s = authorize(request, response);
        if (!s)
            return;
        // authorize has already updated lastSeenAtMs; this only counts the calls.
        ++s->heartbeats;
        sendJson(response, 200, Json{{"status", "ok"}});
    });

    on("POST", "device-sessions/logout-current/", [this](const httplib::Request &request, httplib::Response &response) {
        const auto guard = lock();
        Session *s = authorize(request, response);
        if (!s)
            return;
        // The session stays in the list, so its token is answered with session_revoked and not as
        // unknown.
        s->revoked = true;
        sendJson(response, 200, Json{{"success", true}});
    });

    on("POST", "send-reset-code/", [this](const httplib::Request &request, httplib::Response &response) {
        const Json body = bodyOf(request);
        const auto guard = lock();
        User *u = findUser(textField(body, "email"));
        if (!u) {
            sendJson(response, 404, Json{{"success", false}, {"error", "No account found with this email."}});
            return;
        }
        // Kept apart from twoFactorCode, so a reset and a sign-in can be pending at the same time.
        u->resetCode = newCode();
        mail(*u, QStringLiteral("Your password reset code"), u->resetCode);
        sendJson(response, 200, Json{{"success", true}});
    });

    on("POST", "reset-password/", [this](const httplib::Request &request, httplib::Response &response) {
        const Json body = bodyOf(request);
        const auto guard = lock();
        User *u = findUser(textField(body, "email"));
        // As in verify-2fa, the empty check stops a request without a code from matching a cleared
        // one.
        if (!u || u->resetCode.isEmpty() || u->resetCode != textField(body, "code")) {
            sendJson(response, 400, Json{{"error", "Invalid or expired reset code."}});
            return;
        }
        u->resetCode.clear();
        u->password = textField(body, "new_password");
        sendJson(response, 200, Json{{"success", true}});
    });

    on("POST", "recovery-code/check-email/", [this](const httplib::Request &request, httplib::Response &response) {
        const Json body = bodyOf(request);
        const auto guard = lock();
        // Only reports whether the account exists; no code is created or used.
        if (!findUser(textField(body, "email"))) {
            sendJson(response, 404, Json{{"success", false}, {"error", "No account found with this email."}});
            return;
        }
        sendJson(response, 200, Json{{"success", true}});
    });

    on("POST", "recovery-code/reset-password/", [this](const httplib::Request &request, httplib::Response &response) {
        const Json body = bodyOf(request);
        const auto guard = lock();
        User *u = findUser(textField(body, "email"));
        // The recovery code stands in for the old password and is used up here. The caller is
        // signed in right away, without the second-factor check of auth/login.
        if (!u || !u->recoveryCodes.removeOne(textField(body, "recovery_code"))) {
            sendJson(response, 400, Json{{"success", false}, {"error", "Invalid recovery code."}});
            return;
        }
        u->password = textField(body, "new_password");
        const User copy = *u;
        const auto [access, refresh] =
            createSession(copy.username, textField(body, "device_id"), textField(body, "device_label"));
        sendJson(response, 200,
                 Json{{"success", true}, {"access", access.toStdString()}, {"refresh", refresh.toStdString()},
                      {"user", userJson(copy)}});
    });

    on("POST", "auth/change_password/", [this](const httplib::Request &request, httplib::Response &response) {
        const Json body = bodyOf(request);
        const auto guard = lock();
        Session *s = authorize(request, response);
        if (!s)
            return;
        User *u = findUser(s->username);
        if (!u || u->password != textField(body, "current_password")) {
            sendJson(response, 400, Json{{"current_password", Json::array({"Wrong password."})}});
            return;
        }
        // No session is revoked, so this device and the user's others stay signed in.
        u->password = textField(body, "new_password");
        sendJson(response, 200, Json{{"success", true}});
    });
}

#pragma once

#include "fakes/fakehttpserver.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <vector>

// An in-memory account service on loopback: users, e-mailed codes, tokens that
// expire, device sessions, the sealed vault copy, notifications, backup codes and
// profiles, with scripted failures on any path. Every path lives under "/api/".
//
// Handlers run on the server thread; tests read and change the state through the
// helpers below (or lock() and state()), which take the state lock.
class FakeAccountService final : public FakeHttpServer
{
public:
    using Json = nlohmann::ordered_json;

    struct User
    {
        QString id;                  // "1", "2", ...
        QString username;
        QString email;
        QString password;
        QStringList recoveryCodes;   // 10 characters each; used ones are removed
        QString lastEmailedCode;     // the last code "sent" for any purpose
        QString twoFactorCode;       // pending second-factor code
        bool secondFactorPassed = false;   // set by verify-2fa or a recovery code, used by login
        QString resetCode;           // pending password-reset code
        QString deleteCode;          // pending delete-everywhere code
        bool syncEnabled = false;    // "sync-preference/"
        // The sealed vault copy.
        bool hasVault = false;
        QString encryptedContent;
        qint64 vaultVersion = 0;
        QString deletedAccounts;     // as last uploaded ("[]")
        QStringList tombstones;      // ids deleted everywhere
        // Backup codes.
        bool hasBackupCodes = true;
        int remainingBackupCodes = 3;
        int totalBackupCodes = 3;
        QString backupCodesLastUsedAt;   // ISO text or empty
        QByteArray backupPdf = QByteArrayLiteral("%PDF-1.4\n% fake backup codes\n%%EOF\n");
        // Profile.
        QString bio;
        QString profilePhotoPath;    // "/media/profile_photos/<name>" or empty
        QByteArray profilePhotoBytes;
        QString profilePhotoFileName;
        QString profilePhotoContentType;
    };

    struct Session
    {
        QString id;                  // "1", "2", ...
        QString username;
        QString deviceId;
        QString deviceLabel;
        QString accessToken;
        QString refreshToken;
        bool accessExpired = false;
        bool revoked = false;
        bool primary = false;
        qint64 createdAtMs = 0;
        qint64 lastSeenAtMs = 0;
        int heartbeats = 0;
    };

    struct Notification
    {
        QString id;
        QString username;
        QString type;                // "account_added", "app_pin_changed", "login", ...
        QString title;
        QString message;
        QString details;
        QString preview;
        bool read = false;
        qint64 createdAtMs = 0;
        Json eventBody;              // the log-event body as received
        qint64 readAtMs = 0;         // when the entry was first opened; 0 while unread
    };

    // A scripted answer for one path, used instead of the real handler.
    struct Fault
    {
        int status = 500;
        QByteArray body;
        std::string contentType = "application/json";
        int delayMs = 0;             // wait before answering (past the client timeout)
        bool drop = false;           // close the connection without an answer
        bool passThrough = false;    // after the delay, run the real handler

        [[nodiscard]] static Fault status_(int status, QByteArray body = {},
                                           std::string contentType = "application/json");
        [[nodiscard]] static Fault json(int status, const Json &body);
        [[nodiscard]] static Fault html404();
        // 401 {"detail": "...", "code": <code>}
        [[nodiscard]] static Fault sessionRevoked(const QString &code = QStringLiteral("session_revoked"));
        [[nodiscard]] static Fault delay(int ms);
        [[nodiscard]] static Fault dropConnection();
    };

    struct State
    {
        QList<User> users;
        QList<Session> sessions;
        QList<Notification> notifications;
        int nextId = 1;
        qint64 nowMs = 1'718'000'000'000;   // the service's clock for created/last-seen times
        bool requireSecondFactor = true;    // auth/login/ only after verify-2fa / recovery login
        int refreshRequests = 0;
        QString fixedCode;                  // when set, every e-mailed code is this one
    };

    explicit FakeAccountService(int port = 0);
    ~FakeAccountService() override;

    // "http://127.0.0.1:<port>/api/"
    [[nodiscard]] QString apiBase() const;

    // ---- State (each takes the lock) ----
    // Adds a user with ten recovery codes; returns its id.
    QString addUser(const QString &username, const QString &email, const QString &password);
    [[nodiscard]] std::optional<User> user(const QString &usernameOrEmail) const;
    void updateUser(const QString &username, const std::function<void(User &)> &change);
    [[nodiscard]] QString lastEmailedCode(const QString &usernameOrEmail) const;
    [[nodiscard]] QStringList recoveryCodes(const QString &username) const;
    // Signs a device in without the second factor; returns {access, refresh}.
    std::pair<QString, QString> createSession(const QString &username, const QString &deviceId,
                                              const QString &deviceLabel);
    [[nodiscard]] QList<Session> sessions() const;
    [[nodiscard]] std::optional<Session> sessionByAccess(const QString &accessToken) const;
    // Every access token issued so far stops working (refresh still works).
    void expireAccessTokens();
    // The session of `deviceId` (or every session when empty) is signed out.
    void revokeSessions(const QString &deviceId = {});
    void setRequireSecondFactor(bool required);
    // Every e-mailed code from now on is `code` (empty: random again).
    void setFixedCode(const QString &code);
    [[nodiscard]] int refreshRequests() const;
    void addNotification(const Notification &notification);
    [[nodiscard]] QList<Notification> notifications() const;
    // Everything `username`'s devices read from the service as free text is `text`:
    // the bio, a notification's title, message, details and preview, and the
    // label of one more signed-in device. For trying hostile texts in the views.
    void fillWithText(const QString &username, const QString &text);
    // The console line printer of "e-mails" (the standalone program prints them).
    void setMailer(std::function<void(const QString &to, const QString &subject, const QString &code)> mailer);

    // ---- Scripted failures; `path` is relative to the API ("token/refresh/") ----
    // `times` answers, then the real handler again (-1: until cleared).
    void fail(const std::string &method, const std::string &path, const Fault &fault, int times = -1);
    void clearFaults();

    // ---- For the route files ----
    std::unique_lock<std::recursive_mutex> lock() const { return std::unique_lock(m_stateMutex); }
    // Only with lock() held.
    [[nodiscard]] State &state() { return m_state; }
    [[nodiscard]] const State &state() const { return m_state; }

    using Handler = FakeHttpServer::Handler;
    // An exact API path, with scripted failures applied first.
    void on(const std::string &method, const std::string &apiPath, Handler handler);
    // A path pattern relative to the API ("device-sessions/([^/]+)/revoke/"); the
    // captures arrive in `match`.
    using PatternHandler = std::function<void(const httplib::Request &, httplib::Response &, const std::smatch &match)>;
    void onPattern(const std::string &method, const std::string &apiPathRegex, PatternHandler handler);

    // With the lock held: the session of the request's bearer token, or nullptr
    // after answering 401 ("code" "token_not_valid" or "session_revoked").
    Session *authorize(const httplib::Request &request, httplib::Response &response);
    // With the lock held.
    User *findUser(const QString &usernameOrEmail);
    QString newId();
    QString newCode(int digits = 6);
    void mail(User &user, const QString &subject, const QString &code);

    [[nodiscard]] static Json bodyOf(const httplib::Request &request);
    [[nodiscard]] static QString textField(const Json &body, const char *key);
    static void sendJson(httplib::Response &response, int status, const Json &body);
    [[nodiscard]] static Json userJson(const User &user);
    [[nodiscard]] static QString isoTime(qint64 ms);

protected:
    void unrouted(const httplib::Request &request, httplib::Response &response) override;

private:
    struct InFlight;
    struct ScriptedFault
    {
        Fault fault;
        int remaining;
    };
    struct PatternRoute
    {
        std::string method;
        std::regex pattern;
        PatternHandler handler;
    };

    // Auth, session and refresh endpoints (fakeaccountservice.cpp).
    void registerAuthRoutes();
    // Sync data, tombstones, deletions, delete codes, sync preference (fakeaccountvault.cpp).
    void registerVaultRoutes();
    // Device sessions, notifications, backup codes, profile (fakeaccountextras.cpp).
    void registerExtrasRoutes();

    // True when a scripted fault answered the request.
    bool applyFault(const std::string &method, const std::string &apiPath, const httplib::Request &request,
                    httplib::Response &response);

    // Handlers still running on the server thread; the destructor waits for them,
    // since the base class stops the server only after these members are gone.
    std::atomic<int> m_inFlight{0};
    std::atomic<bool> m_closing{false};
    mutable std::recursive_mutex m_stateMutex;
    State m_state;
    std::map<std::pair<std::string, std::string>, ScriptedFault> m_faults;
    std::vector<PatternRoute> m_patterns;
    std::function<void(const QString &, const QString &, const QString &)> m_mailer;
};

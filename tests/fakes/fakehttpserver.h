#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

// A real HTTP server on a free loopback port for tests and development runs. Routes
// can be added or replaced at any time, also while it serves; what it received is
// kept for assertions.
class FakeHttpServer
{
public:
    using Handler = std::function<void(const httplib::Request &, httplib::Response &)>;

    struct Received
    {
        QString method;
        QString path;   // without the query
        QString query;  // without "?"
        std::map<std::string, std::string> headers;   // lower-case names
        QByteArray body;
    };

    // Listens on `port` (0: any free one) of 127.0.0.1 and serves on its own thread.
    explicit FakeHttpServer(int port = 0);
    virtual ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer &) = delete;
    FakeHttpServer &operator=(const FakeHttpServer &) = delete;

    [[nodiscard]] int port() const { return m_port; }
    // "http://127.0.0.1:<port>/"
    [[nodiscard]] QString baseUrl() const;

    // `path` is matched exactly (without the query); "*" as method matches any.
    void route(const std::string &method, const std::string &path, Handler handler);
    // A fixed answer.
    void reply(const std::string &method, const std::string &path, int status, const QByteArray &body,
               const std::string &contentType = "application/json");
    void removeRoute(const std::string &method, const std::string &path);

    // How an answer cut short ends after its first bytes.
    enum class CutShort {
        Stall,   // the connection stays open and silent until the server closes
        Drop,    // the connection is closed
    };
    // Answers `status` announcing all of `body`, sends its first `sentBytes`, then
    // ends as `how` says.
    void replyCutShort(const std::string &method, const std::string &path, int status, const QByteArray &body,
                       qsizetype sentBytes, CutShort how, const std::string &contentType = "application/octet-stream");

    [[nodiscard]] QList<Received> received() const;
    [[nodiscard]] int count(const QString &method, const QString &path) const;
    void clearReceived();

    // Blocks until the server thread has ended (for a standalone run).
    void wait();

protected:
    // Called for a request no route answers; the default is a plain 404.
    virtual void unrouted(const httplib::Request &request, httplib::Response &response);

private:
    void dispatch(const httplib::Request &request, httplib::Response &response);

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::map<std::pair<std::string, std::string>, Handler> m_routes;
    QList<Received> m_received;
    // Set first when the server closes, so answers that stall end.
    std::shared_ptr<std::atomic_bool> m_closing = std::make_shared<std::atomic_bool>(false);
};

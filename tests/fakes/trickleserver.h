#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

// A loopback HTTP server that answers slowly but never falls silent: every
// connection gets `head` at once and then `body` one byte per `interval`. Such an
// answer keeps a time-out that counts only silence from ever firing.
class TrickleServer
{
public:
    TrickleServer(QByteArray head, QByteArray body, std::chrono::milliseconds interval = std::chrono::seconds(1));
    ~TrickleServer();
    TrickleServer(const TrickleServer &) = delete;
    TrickleServer &operator=(const TrickleServer &) = delete;

    [[nodiscard]] int port() const { return m_port; }
    // "http://127.0.0.1:<port>/"
    [[nodiscard]] QString baseUrl() const;
    // Connections whose request arrived in full.
    [[nodiscard]] int requests() const { return m_requests.load(); }

    // A 200 head announcing `bodyBytes` of `contentType`.
    [[nodiscard]] static QByteArray okHead(qsizetype bodyBytes, const QByteArray &contentType = "application/json");

private:
    void acceptLoop();
    void answer(int fd);
    // Waits `duration` unless the server closes first; false when it closed.
    [[nodiscard]] bool pause(std::chrono::milliseconds duration) const;

    const QByteArray m_head;
    const QByteArray m_body;
    const std::chrono::milliseconds m_interval;
    int m_listener = -1;
    int m_port = 0;
    std::atomic_bool m_closing{false};
    std::atomic_int m_requests{0};
    std::mutex m_mutex;
    std::vector<std::thread> m_connections;
    std::thread m_acceptor;   // last: starts once the rest is built
};

/*
 * Serves every connection on its own thread: the constructor opens the listener and starts the
 * accept loop, which hands each accepted socket to answer(). That reads the request head, sends
 * the fixed head, then trickles the body with pause() between bytes. The threads share m_closing,
 * which each wait rechecks, so destruction need not wait for a body to finish.
 */
#include "fakes/trickleserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr auto slice = std::chrono::milliseconds(20);

} // namespace

TrickleServer::TrickleServer(QByteArray head, QByteArray body, std::chrono::milliseconds interval)
    : m_head(std::move(head)), m_body(std::move(body)), m_interval(interval)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname() below then overwrites `address` with
    // the real one.
    address.sin_port = 0;
    socklen_t size = sizeof(address);
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0
        || ::listen(m_listener, 16) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &size) != 0)
        qFatal("TrickleServer: cannot listen on loopback");
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
}

TrickleServer::~TrickleServer()
{
    m_closing = true;
    // The acceptor is joined first because it alone appends to m_connections; after that the loop
    // can walk the vector without the lock.
    m_acceptor.join();
    for (std::thread &connection : m_connections)
        connection.join();
    ::close(m_listener);
}

QString TrickleServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(m_port);
}

QByteArray TrickleServer::okHead(qsizetype bodyBytes, const QByteArray &contentType)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: " + contentType + "\r\nContent-Length: " + QByteArray::number(bodyBytes)
           + "\r\nConnection: close\r\n\r\n";
}

bool TrickleServer::pause(std::chrono::milliseconds duration) const
{
    const auto end = std::chrono::steady_clock::now() + duration;
    while (!m_closing) {
        const auto left = end - std::chrono::steady_clock::now();
        if (left <= std::chrono::milliseconds(0))
            return true;
        // Sleeps in slices to notice closing early: 50 ms becomes about 20, 20 and 10.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, slice));
    }
    return false;
}

void TrickleServer::acceptLoop()
{
    while (!m_closing) {
        pollfd waiting{m_listener, POLLIN, 0};
        if (::poll(&waiting, 1, int(slice.count())) <= 0)
            continue;
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        const std::lock_guard lock(m_mutex);
        // The new thread owns `fd` and closes it however answer() returns.
        m_connections.emplace_back([this, fd] {
            answer(fd);
            ::close(fd);
        });
    }
}

void TrickleServer::answer(int fd)
{
    // The request's head, however it is cut; a body it announces is not needed.
    QByteArray request;
    // Searches all bytes gathered so far, so a blank line split across two reads is still found.
    while (!request.contains("\r\n\r\n")) {
        if (m_closing)
            return;
        pollfd readable{fd, POLLIN, 0};
        if (::poll(&readable, 1, int(slice.count())) <= 0)
            continue;
        char buffer[4096];
        const ssize_t got = ::recv(fd, buffer, sizeof(buffer), 0);
        if (got <= 0)
            return;
        request.append(buffer, qsizetype(got));
    }
    // Counted before the head goes out, so a client that sees an answer is already included.
    ++m_requests;
    // MSG_NOSIGNAL makes a vanished client a failed send instead of a SIGPIPE that would end the
    // process.
    if (::send(fd, m_head.constData(), size_t(m_head.size()), MSG_NOSIGNAL) != m_head.size())
        return;
    for (const char byte : m_body) {
        // The pause comes before the byte, so the first one follows the head by a full interval.
        if (!pause(m_interval) || ::send(fd, &byte, 1, MSG_NOSIGNAL) != 1)
            return;   // closing, or the client gave up
    }
}

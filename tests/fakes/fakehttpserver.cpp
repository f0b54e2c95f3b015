/*
 * Runs an HTTP server on a loopback port in its own thread, records the requests it gets and
 * answers them from a table keyed by method and exact path. The library's own routing is reduced
 * to catch-alls that lead to dispatch(), which logs the request, picks a handler and falls back to
 * unrouted(). The table and the log share m_mutex, so a test can change routes or read the log
 * while the server runs. m_closing is the flag that lets deliberately stalled answers finish at
 * shutdown.
 */
#include "fakes/fakehttpserver.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

FakeHttpServer::FakeHttpServer(int port)
    : m_server(std::make_unique<httplib::Server>())
{
    const auto handler = [this](const httplib::Request &request, httplib::Response &response) {
        dispatch(request, response);
    };
    // Matching every path here leaves the choice to dispatch(), so routes can come and go after
    // listening has begun.
    const std::string any = ".*";
    m_server->Get(any, handler);
    m_server->Post(any, handler);
    m_server->Put(any, handler);
    m_server->Patch(any, handler);
    m_server->Delete(any, handler);
    m_server->Options(any, handler);
    m_server->set_keep_alive_max_count(100);
    if (port == 0) {
        m_port = m_server->bind_to_any_port("127.0.0.1");
    } else if (m_server->bind_to_port("127.0.0.1", port)) {
        m_port = port;
    }
    // Thrown before m_thread starts: unwinding past a joinable std::thread would terminate the
    // process.
    if (m_port <= 0)
        throw std::runtime_error("fake HTTP server: cannot bind a loopback port");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // The socket is bound already, so connections queue until the loop runs; still
    // wait for it so a test's first request is not raced against thread start.
    while (!m_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeHttpServer::~FakeHttpServer()
{
    // Must come before the join: a stalled answer from replyCutShort() loops until this flag is
    // set, and the server thread cannot finish while it does.
    m_closing->store(true);
    m_server->stop();
    // After wait() has returned the thread is already joined, and a second join would throw.
    if (m_thread.joinable())
        m_thread.join();
}

QString FakeHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(m_port);
}

void FakeHttpServer::route(const std::string &method, const std::string &path, Handler handler)
{
    const std::lock_guard lock(m_mutex);
    // An existing entry for the same pair is replaced; a request already being handled keeps the
    // copy it took.
    m_routes[{method, path}] = std::move(handler);
}

void FakeHttpServer::reply(const std::string &method, const std::string &path, int status,
                           const QByteArray &body, const std::string &contentType)
{
    route(method, path, [status, body, contentType](const httplib::Request &, httplib::Response &response) {
        response.status = status;
        response.set_content(body.toStdString(), contentType);
    });
}

void FakeHttpServer::replyCutShort(const std::string &method, const std::string &path, int status,
                                   const QByteArray &body, qsizetype sentBytes, CutShort how,
                                   const std::string &contentType)
{
    const auto closing = m_closing;
    // Clamped to the body: for 10 bytes, -1 becomes 0 and nothing of the body is sent, while 50
    // becomes 10 and the answer is complete.
    const size_t cut = static_cast<size_t>(qBound<qsizetype>(0, sentBytes, body.size()));
    route(method, path, [=](const httplib::Request &, httplib::Response &response) {
        response.status = status;
        // The full size is announced as the content length, so the client can tell that bytes are
        // missing. With a 10-byte body and a cut of 4, the first call writes 4 bytes and the next,
        // at offset 4, drops or stalls.
        response.set_content_provider(
            static_cast<size_t>(body.size()), contentType,
            [body, cut, how, closing](size_t offset, size_t length, httplib::DataSink &sink) {
                if (offset < cut)
                    return sink.write(body.constData() + offset, std::min(length, cut - offset));
                if (how == CutShort::Drop)
                    return false;
                // Holds the connection open without sending, so the client has to rely on its own
                // timeout.
                while (!closing->load())
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                return false;
            });
    });
}

void FakeHttpServer::removeRoute(const std::string &method, const std::string &path)
{
    const std::lock_guard lock(m_mutex);
    m_routes.erase({method, path});
}

QList<FakeHttpServer::Received> FakeHttpServer::received() const
{
    const std::lock_guard lock(m_mutex);
    return m_received;
}

int FakeHttpServer::count(const QString &method, const QString &path) const
{
    const std::lock_guard lock(m_mutex);
    int n = 0;
    for (const Received &r : m_received)
        n += (r.method == method && r.path == path) ? 1 : 0;
    return n;
}

void FakeHttpServer::clearReceived()
{
    const std::lock_guard lock(m_mutex);
    m_received.clear();
}

void FakeHttpServer::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

void FakeHttpServer::unrouted(const httplib::Request &, httplib::Response &response)
{
    response.status = 404;
    response.set_content("Not Found", "text/plain");
}

void FakeHttpServer::dispatch(const httplib::Request &request, httplib::Response &response)
{
    Received seen;
    seen.method = QString::fromStdString(request.method);
    seen.path = QString::fromStdString(request.path);
    const auto q = request.target.find('?');
    if (q != std::string::npos)
        seen.query = QString::fromStdString(request.target.substr(q + 1));
    // Names are stored in lower case so that lookups don't depend on the client's spelling; a
    // repeated header keeps the value visited last.
    for (const auto &[name, value] : request.headers) {
        std::string lower = name;
        for (char &c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        seen.headers[lower] = value;
    }
    seen.body = QByteArray::fromStdString(request.body);

    Handler handler;
    {
        const std::lock_guard lock(m_mutex);
        // Logged before the handler runs, so count() includes requests that are still being
        // answered or have no route.
        m_received.append(seen);
        // A route for the exact method wins over one registered under "*" for the same path.
        auto it = m_routes.find({request.method, request.path});
        if (it == m_routes.end())
            it = m_routes.find({"*", request.path});
        if (it != m_routes.end())
            handler = it->second;
    }
    // Outside the lock: a handler may sleep to act as a slow server.
    if (handler)
        handler(request, response);
    else
        unrouted(request, response);
}

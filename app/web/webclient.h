#pragma once

#include <QObject>
#include <QUrl>

#include <chrono>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// The one HTTP client for the maker's web site, shared by the update and legal
// services: one network manager, requests with connect and receive time-outs and a
// deadline for the whole exchange, the replies of a service aborted when it goes,
// and how a finished reply failed.
class WebClient final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WebClient)

public:
    // How a finished reply ended.
    enum class Outcome {
        Answered,    // a status arrived (any status; the caller reads it)
        Network,     // no connection, refused, unknown host, dropped after the status, ...
        Timeout,     // no answer in the connect time-out, no bytes in the receive time-out,
                     // or not done by the deadline
        Cancelled,   // aborted by its owner (abortFor) or its caller
        NoAnswer,    // no error and no status
    };

    // Qt offers only a whole-transfer time-out; these two are timed by the client.
    struct Timeouts
    {
        std::chrono::milliseconds connect{20000};   // from the start until the status and headers
        std::chrono::milliseconds receive{20000};   // longest pause between two pieces after that
        // From the start until the last byte: a server that trickles its answer
        // never trips the two above.
        std::chrono::milliseconds total{60000};
    };

    struct Options
    {
        Timeouts timeouts;
        // Redirects to a less safe scheme are refused when true; same origin only when false.
        bool noLessSafeRedirects = false;
        bool jsonContentType = false;
    };

    explicit WebClient(QObject *parent = nullptr);
    // Aborts every reply still running, so their awaiting callers resume.
    ~WebClient() override;

    // A GET started for `owner`; the caller deletes the reply (deleteLater) when done.
    [[nodiscard]] QNetworkReply *get(const QUrl &url, const Options &options, const QObject *owner);
    // A POST of `body` started for `owner`; the caller deletes the reply when done.
    [[nodiscard]] QNetworkReply *post(const QUrl &url, const QByteArray &body, const Options &options,
                                      const QObject *owner);
    // Aborts the running replies `owner` started; they end as cancelled.
    void abortFor(const QObject *owner);

    [[nodiscard]] static Outcome outcomeOf(const QNetworkReply &reply);
    // An error of the connection itself (refused, dropped, timed out, TLS, ...), which
    // can also end a reply after its status arrived.
    [[nodiscard]] static bool isTransportError(int error);

private:
    [[nodiscard]] static QNetworkRequest _request(const QUrl &url, const Options &options);
    void _own(QNetworkReply *reply, const QObject *owner);
    // Aborts `reply` as timed out when a time-out passes without progress, or when
    // its deadline passes.
    static void _watch(QNetworkReply *reply, const Timeouts &timeouts);

    QNetworkAccessManager *m_network;
};

#pragma once

#include <QObject>
#include <QUrl>

#include <chrono>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// The one HTTP client for the maker's web site, shared by the update and legal
// services: one network manager, requests with a transfer time-out, the replies
// of a service aborted when it goes, and how a finished reply failed.
class WebClient final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WebClient)

public:
    // How a finished reply ended.
    enum class Outcome {
        Answered,    // a status arrived (any status; the caller reads it)
        Network,     // no connection, refused, unknown host, ...
        Timeout,     // the transfer took longer than the time-out
        Cancelled,   // its owner aborted it (abortFor)
        NoAnswer,    // no error and no status
    };

    struct Options
    {
        std::chrono::milliseconds timeout{30000};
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
    // Aborts the running replies `owner` started, marked as cancelled by their owner.
    void abortFor(const QObject *owner);

    [[nodiscard]] static Outcome outcomeOf(const QNetworkReply &reply);

private:
    [[nodiscard]] static QNetworkRequest _request(const QUrl &url, const Options &options);
    void _own(QNetworkReply *reply, const QObject *owner);

    QNetworkAccessManager *m_network;
};

// The network steps of the update service: requests through the shared web
// client, small answers read with a cap, and the installer streamed to its file.
#include "web/appupdateservice.h"

#include "platform/logging.h"
#include "web/updatefolder.h"
#include "web/webclient.h"

#include <QElapsedTimer>
#include <QFile>

#include <QCoro/QCoroNetworkReply>

namespace {

// The version as it may appear in a file name: letters, digits, ".", "-" and "_"
// only, so the server's text can never reach outside the updates folder.
QString fileNamePart(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        const bool safe = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
                          || c == u'.' || c == u'-' || c == u'_';
        // Characters are replaced one for one, never dropped: "1.6/../x" becomes "1.6_.._x", which
        // holds no path separator.
        out += safe ? c : u'_';
    }
    return out;
}

} // namespace

QNetworkReply *AppUpdateService::_get(const QUrl &url, std::optional<std::chrono::milliseconds> deadline)
{
    WebClient::Options options;
    options.timeouts = m_options.timeouts;
    // The deadline replaces only the total time; the other time-outs stay as configured.
    if (deadline)
        options.timeouts.total = *deadline;
    options.noLessSafeRedirects = true;
    options.jsonContentType = true;
    return m_web->get(url, options, this);
}

// Reads an answer of at most maxBytes into memory. Failures are reported in the result's error,
// status and cancelled fields, so callers must check those before using the body.
QCoro::Task<AppUpdateService::FetchResult> AppUpdateService::_fetch(QUrl url, std::shared_ptr<Cancellation> cancellation,
                                                                     qint64 maxBytes)
{
    FetchResult result;
    if (m_destroying) {
        result.error = QNetworkReply::OperationCanceledError;
        co_return result;
    }
    QNetworkReply *reply = _get(url);
    if (cancellation) {
        // The reply is stored first so that a later cancel can reach it; the flag is then checked
        // because the cancel may have come before there was a reply to abort.
        cancellation->reply = reply;
        if (cancellation->cancelled)
            reply->abort();
    }
    bool tooLarge = false;
    // The lambda captures locals by reference. They live in the coroutine frame across co_await,
    // and the connection is cut right after it.
    const auto readConnection = connect(reply, &QNetworkReply::readyRead, reply, [&] {
        result.body += reply->readAll();
        if (result.body.size() > maxBytes && !tooLarge) {
            // Set before abort(), which can emit signals at once, so that a nested call does not
            // abort again. Exactly maxBytes still passes.
            tooLarge = true;
            reply->abort();
        }
    });
    co_await reply;
    disconnect(readConnection);
    // Picks up bytes that arrived with the end of the reply; an aborted reply may already be
    // closed and cannot be read.
    if (!tooLarge && reply->isOpen())
        result.body += reply->readAll();
    result.error = reply->error();
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.cancelled = cancellation && cancellation->cancelled;
    if (tooLarge) {
        // Overrides the cancelled error left by our own abort, so an oversized answer is not taken
        // for a user's cancel.
        result.error = QNetworkReply::UnknownContentError;
        result.body.clear();
    }
    reply->deleteLater();
    co_return result;
}

// Streams the installer to a new file in `folder` and returns its name, not its path, or a
// Failure. `folder` is a plain pointer and must outlive the coroutine; `cancellation` must not be
// null here, unlike in _fetch.
QCoro::Task<std::variant<QString, AppUpdateService::Failure>>
AppUpdateService::_downloadInstaller(AppUpdateInfo info, QUrl address, std::shared_ptr<Cancellation> cancellation,
                                     std::function<void(const AppDownloadProgress &)> onProgress,
                                     UpdateFolder *folder)
{
    using Result = std::variant<QString, Failure>;
    // corvantix_1.6.14_29.deb, new in the run's own folder.
    const QString fileName = QStringLiteral("corvantix_%1_%2%3")
                                 .arg(fileNamePart(info.latestVersion))
                                 .arg(info.latestBuildNumber)
                                 .arg(_installerExtension(address));
    QString createError;
    const std::unique_ptr<QFile> created = folder->createFile(fileName, &createError);
    if (!created)
        co_return Result(Failure{false, _selfUpdaterText(createError)});
    QFile &file = *created;
    if (m_destroying) {
        // The file exists by now, so this early exit has to remove it as well.
        folder->removeFile(fileName);
        co_return Result(Failure{false, _requestFailureText(QNetworkReply::OperationCanceledError, 0, false)});
    }

    QNetworkReply *reply = _get(address, m_options.downloadDeadline);
    cancellation->reply = reply;
    if (cancellation->cancelled)
        reply->abort();
    QElapsedTimer started;
    started.start();
    QString writeError;
    const auto writeChunk = [&] {
        const QByteArray chunk = reply->readAll();
        // A short write, as on a full disk, counts as a failure. The first error text is kept and
        // stops further writes, and it is saved before abort() adds a network error.
        if (writeError.isEmpty() && file.write(chunk) != chunk.size()) {
            writeError = file.errorString();
            reply->abort();
        }
    };
    const auto readConnection = connect(reply, &QNetworkReply::readyRead, reply, writeChunk);
    const auto progressConnection =
        connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 received, qint64 total) {
            if (!onProgress)
                return;
            AppDownloadProgress progress;
            progress.receivedBytes = received;
            progress.totalBytes = total;
            const double elapsed = double(started.elapsed()) / 1000.0;
            // No rate at zero elapsed time, which avoids a division by zero. Example: 10 MB of 40
            // MB after 5 s gives 2 MB/s and (40 - 10) / 2 = 15 s left; an unknown total of -1
            // gives a rate but no remaining time.
            if (elapsed > 0)
                progress.bytesPerSecond = double(received) / elapsed;
            if (progress.bytesPerSecond && *progress.bytesPerSecond > 0 && total > 0 && total >= received)
                progress.etaSeconds = double(total - received) / *progress.bytesPerSecond;
            onProgress(progress);
        });
    co_await reply;
    disconnect(readConnection);
    disconnect(progressConnection);
    // Writes what is still buffered in the reply. This must come before the size check below, or a
    // complete download would look short.
    if (reply->error() == QNetworkReply::NoError)
        writeChunk();
    QNetworkReply::NetworkError error = reply->error();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Qt may end a reply whose connection closed early without an error: fewer bytes
    // than the answer announced is a dropped connection, not an installer.
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    // The file was new, so its position is the number of bytes written: 600 against an announced
    // 1000 is an error. Without the header there is nothing to compare.
    if (error == QNetworkReply::NoError && writeError.isEmpty() && announced.isValid()
        && file.pos() != announced.toLongLong())
        error = QNetworkReply::RemoteHostClosedError;
    reply->deleteLater();

    // The order matters: a write error comes first because its abort also leaves a network error,
    // which would hide the real cause. Flushing comes last, as buffered bytes may fail to reach
    // the disk only then.
    std::optional<Failure> failure;
    if (!writeError.isEmpty())
        failure = Failure{false, _selfUpdaterText(writeError)};
    else if (error != QNetworkReply::NoError)
        failure = Failure{cancellation->cancelled, _requestFailureText(error, status, cancellation->cancelled)};
    else if (!file.flush())
        failure = Failure{false, _selfUpdaterText(file.errorString())};
    // Closed before the removal below, because Windows does not delete a file that is still open
    // this way.
    file.close();
    if (failure) {
        // A partial installer is useless and must never be started later.
        folder->removeFile(fileName);
        qCInfo(lcApp) << "Update download failed:" << error << status;
        co_return Result(*failure);
    }
    co_return Result(fileName);
}

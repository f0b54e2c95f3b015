#pragma once

#include "web/appupdateinfo.h"
#include "web/processlauncher.h"
#include "web/webclient.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class UpdateFolder;
class UrlLauncher;

// The client of the maker's update service: asks whether a newer build exists,
// downloads and checks the installer, installs it and starts the new version, and
// finds the installed version's release notes. One per process, made by the
// composition root.
class AppUpdateService final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppUpdateService)

public:
    struct Options
    {
        // Base64 Ed25519 key that signs Linux installers; AppConfig::updatePublicKey
        // when not set. Empty: no downloaded installer is ever started.
        std::optional<QString> publicKeyBase64;
        // Ends the app once the update is installed (Windows: once its installer
        // runs); QCoreApplication::quit when not set.
        std::function<void()> exitApp;
        // Runs the installer and starts the new version; a SystemProcessLauncher
        // when not set.
        ProcessLauncher *processes = nullptr;
        // The app's program, started again after an install, with its arguments;
        // QCoreApplication::applicationFilePath() and arguments() when not set. A
        // program gone after the install is looked up as "authdesk" on the PATH.
        std::optional<QString> runningProgram;
        std::optional<QStringList> restartArguments;
        // Opens the manual download page; without one openUpdate answers false.
        UrlLauncher *urls = nullptr;
        // The installed version and build; AppConfig's when not set.
        std::optional<QString> version;
        std::optional<QString> buildNumber;
        // 20 s each unless a test sets shorter ones.
        WebClient::Timeouts timeouts;
        // The installer's whole download, in place of the deadline of `timeouts`
        // (which is sized for the small answers): slow links take their time, but
        // a server that trickles it does not hold the download for ever.
        std::chrono::milliseconds downloadDeadline{std::chrono::minutes(30)};
        // The shared web client; the service makes one of its own when null.
        WebClient *web = nullptr;
    };

    // Each download goes to a new private folder below `downloadsFolder`.
    AppUpdateService(QString downloadsFolder, Options options, QObject *parent = nullptr);
    ~AppUpdateService() override;

    // The service's answer, kept as the last answer; on a failure the last answer
    // kept (possibly none) with lastError set. Never fails.
    QCoro::Task<std::optional<AppUpdateInfo>> checkForUpdate();
    [[nodiscard]] std::optional<QString> lastError() const { return m_lastError; }
    [[nodiscard]] std::optional<AppUpdateInfo> lastAnswer() const { return m_lastInfo; }

    // "1.6.13 (Build 28)", or the version alone when there is no build number.
    [[nodiscard]] QString getCurrentVersionLabel() const;
    // The installed version and build number ("" when there is none).
    [[nodiscard]] QString _version() const;
    [[nodiscard]] QString _buildText() const;

    // Opens the answer's downloads page (or the site's) in the browser.
    bool openUpdate(const AppUpdateInfo &info);
    // The page to give the user by hand when no browser opened it: the answer's
    // downloads page when it is a web page, else the site's.
    [[nodiscard]] static QString manualDownloadAddress(const AppUpdateInfo &info);

    // Downloads the installer, checks it and prepares it to be started. Never fails:
    // every failure is a result with success false. `onProgress` is called on this
    // thread while the download runs.
    QCoro::Task<AppSelfUpdateResult> installUpdate(AppUpdateInfo info,
                                                   std::function<void(const AppDownloadProgress &)> onProgress);
    void cancelUpdateDownload();
    [[nodiscard]] bool hasPreparedUpdate() const { return m_prepared.has_value(); }

    // Checks the prepared installer again and runs it. Linux: waits for the package
    // installer; once it has succeeded, starts the new version and ends the app.
    // Windows: the installer closes and restarts the app itself. False (and
    // lastLaunchError says why) when nothing is prepared, the file fails its checks, or the installer
    // could not start or failed; the app then keeps running. The downloaded file is
    // removed in every case but a started Windows installer.
    QCoro::Task<bool> launchPreparedUpdateAndExit();
    // Why the last launchPreparedUpdateAndExit did not install the update.
    [[nodiscard]] QString lastLaunchError() const { return m_launchError; }

    // The installed version's label and notes, or a text saying why there are none.
    QCoro::Task<InstalledReleaseNotesResult> getInstalledReleaseNotes();

    // The folder for downloads in the app: "updates" in the user's cache folder.
    [[nodiscard]] static QString defaultDownloadsFolder();
    // The platform this build sends to the update service: "linux" or "windows".
    [[nodiscard]] static QString platformName();
    // ".exe", ".apk", ".deb" or ".rpm" from the address's last path segment; ".exe"
    // for anything else.
    [[nodiscard]] static QString _installerExtension(const QUrl &address);
    // The release-notes id that `page` gives the installed version and build:
    // the first call openNotes('1.6.13','28',42) whose version and build match.
    [[nodiscard]] static std::optional<int> _findReleaseNotesIdInPage(const QString &page, const QString &version,
                                                                      const QString &buildText);
    // The user's text for a failed request, shared by the check and the download.
    [[nodiscard]] static QString _requestFailureText(QNetworkReply::NetworkError error, int httpStatus,
                                                     bool cancelled);

private:
    struct Cancellation
    {
        bool cancelled = false;
        QPointer<QNetworkReply> reply;
    };
    // Why a step failed, as the text for the user.
    struct Failure
    {
        bool cancelled = false;
        QString text;
    };
    struct FetchResult
    {
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        int status = 0;
        bool cancelled = false;
        QByteArray body;
        [[nodiscard]] bool ok() const { return error == QNetworkReply::NoError; }
    };
    struct Prepared
    {
        std::unique_ptr<UpdateFolder> folder;
        QString fileName;
        QByteArray signatureText;
    };

    // "Could not start the self-updater: " and the reason.
    [[nodiscard]] static QString _selfUpdaterText(const QString &reason);
    // A GET of `url` through the web client with this service's time-out.
    // `deadline`: the whole exchange's, when not that of the options' time-outs.
    [[nodiscard]] QNetworkReply *_get(const QUrl &url, std::optional<std::chrono::milliseconds> deadline = {});
    QCoro::Task<FetchResult> _fetch(QUrl url, std::shared_ptr<Cancellation> cancellation, qint64 maxBytes);
    // The downloaded file's name in `folder`, or the failure (the partial file deleted).
    QCoro::Task<std::variant<QString, Failure>>
    _downloadInstaller(AppUpdateInfo info, QUrl address, std::shared_ptr<Cancellation> cancellation,
                       std::function<void(const AppDownloadProgress &)> onProgress, UpdateFolder *folder);
    // Linux: fetches the signature and verifies the file; the signature text, or why not.
    QCoro::Task<std::variant<QByteArray, Failure>> _verifyDownload(QUrl address, UpdateFolder *folder, QString fileName,
                                                                   std::shared_ptr<Cancellation> cancellation);
    // Before any download: the reason this build cannot install `address`, or none.
    [[nodiscard]] std::optional<QString> _cannotInstallReason(const QUrl &address) const;
    void _prepareDesktopUpdate(std::unique_ptr<UpdateFolder> folder, const QString &fileName,
                               const QByteArray &signatureText);
    // Verifies the prepared file once more right before it starts; the path to hand
    // the installer, or why not.
    [[nodiscard]] std::variant<QString, Failure> _checkBeforeLaunch(const Prepared &prepared) const;
    // Why the installer did not install the update, or none when it did.
    [[nodiscard]] static std::optional<QString> _installerFailureText(const ProcessLauncher::Finished &finished);
    // The new version's program after an install; empty when none is found.
    [[nodiscard]] static QString _newVersionProgram(const QString &runningProgram);
    [[nodiscard]] ProcessLauncher &_launcher();
    void _exitApp();
    // Fetches the downloads page, then the archive; none when neither names the build.
    QCoro::Task<std::variant<std::optional<int>, Failure>> _findReleaseNotesAppId(QString buildText, QString version);

    QString m_downloadsFolder;
    Options m_options;
    SystemProcessLauncher *m_systemLauncher = nullptr;
    QString m_publicKey;
    WebClient *m_web;
    std::optional<AppUpdateInfo> m_lastInfo;
    std::optional<QString> m_lastError;
    QString m_launchError;
    std::shared_ptr<Cancellation> m_running;
    std::optional<Prepared> m_prepared;
    bool m_destroying = false;
};

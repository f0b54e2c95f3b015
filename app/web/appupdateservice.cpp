#include "web/appupdateservice.h"

#include "appconfig.h"
#include "platform/logging.h"
#include "platform/urllauncher.h"
#include "web/installerverifier.h"
#include "web/siteconfig.h"
#include "web/updatefolder.h"
#include "web/webclient.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrlQuery>

#include <QCoro/QCoroNetworkReply>

#include <nlohmann/json.hpp>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <softpub.h>
#include <wintrust.h>
#pragma comment(lib, "wintrust")
#endif

namespace {

const QString kDownloadNotAvailable = QStringLiteral("The update download is not available yet.");
const QString kReady = QStringLiteral("Update is ready. Click OK to install and restart Corvantix.");
const QString kCancelled = QStringLiteral("Update download cancelled.");
const QString kSelfUpdaterPrefix = QStringLiteral("Could not start the self-updater: ");
const QString kCheckFailed = QStringLiteral("Could not check for updates right now.");
const QString kSignatureFailed = QStringLiteral("The update's signature could not be verified.");
// Both pages were read and neither lists the installed version and build; kNotesNotLoaded is for a
// request that failed on the way.
const QString kNotesNotFound =
    QStringLiteral("Release notes for the current installed version could not be found right now.");
const QString kNotesNotLoaded =
    QStringLiteral("Release notes for the current installed version could not be loaded right now.");
const QString kNoNotes = QStringLiteral("No release notes are available for the current installed version.");

// Answers of the site are small; these caps keep a broken or hostile server from
// filling memory.
constexpr qint64 kMaxJsonBytes = 1 << 20;
// 8 << 20 is 8388608 bytes, eight times the JSON cap, because whole HTML pages are searched for
// the release notes id.
constexpr qint64 kMaxPageBytes = 8 << 20;
constexpr qint64 kMaxSignatureBytes = 4096;

AppSelfUpdateResult failed(QString message)
{
    return {false, std::move(message), false, false};
}

#ifdef Q_OS_WIN
// A valid Authenticode signature that chains to a trusted root. Which publisher
// must have signed is a build setting still to come; until then any trusted one passes.
std::optional<QString> verifyAuthenticode(const QString &path)
{
    const std::wstring file = QDir::toNativeSeparators(path).toStdWString();
    WINTRUST_FILE_INFO fileInfo{};
    fileInfo.cbStruct = sizeof(fileInfo);
    fileInfo.pcwszFilePath = file.c_str();
    WINTRUST_DATA data{};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &fileInfo;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG status = WinVerifyTrust(nullptr, &action, &data);
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(nullptr, &action, &data);
    if (status == ERROR_SUCCESS)
        return std::nullopt;
    return QStringLiteral("The installer's signature could not be verified (0x%1).")
        .arg(quint32(status), 8, 16, QChar(u'0'));
}
#else
// A verified installer is handed, through polkit, to the helper that copies it where
// only root reaches it, checks the copy again and installs that.
const QString kPkexec = QStringLiteral("/usr/bin/pkexec");
#endif

} // namespace

// The key and the web client are read from m_options and not from the parameter, which has been
// moved from by then. Members are initialised in the order of their declaration, so m_options has
// to be declared before both. Values in the options take the place of the built-in ones.
AppUpdateService::AppUpdateService(QString downloadsFolder, Options options, QObject *parent)
    : QObject(parent)
    , m_downloadsFolder(std::move(downloadsFolder))
    , m_options(std::move(options))
    , m_publicKey(m_options.publicKeyBase64.value_or(QString::fromUtf8(AppConfig::updatePublicKey)))
    , m_web(m_options.web ? m_options.web : new WebClient(this))
{
}

AppUpdateService::~AppUpdateService()
{
    // A coroutine waiting on a reply that is destroyed never resumes: abort them so
    // each ends with a failure, and let no continuation start a new request.
    m_destroying = true;
    // QPointers to this object are cleared only in QObject's destructor, after this body, so a
    // coroutine resumed by the abort still finds self set. That is why the flag has to be set
    // before this call.
    m_web->abortFor(this);
}

QString AppUpdateService::defaultDownloadsFolder()
{
    // Per user, unlike the system's temporary folder, where anyone can make the
    // folder first.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("updates"));
}

QString AppUpdateService::platformName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("windows");
#else
    return QStringLiteral("linux");
#endif
}

QString AppUpdateService::_version() const
{
    // Trimmed, because it is compared for equality with the version in the service's answer and
    // with the one in the download pages.
    return m_options.version.value_or(QString::fromUtf8(AppConfig::version)).trimmed();
}

QString AppUpdateService::_buildText() const
{
    // Kept as text, since the option may be empty or no number. Callers that need a number convert
    // it themselves and use 0 when that fails.
    return m_options.buildNumber.value_or(QString::number(AppConfig::buildNumber)).trimmed();
}

QString AppUpdateService::getCurrentVersionLabel() const
{
    const QString build = _buildText();
    // "1.6.13 (Build 28)", or just "1.6.13" when the build text is empty.
    return build.isEmpty() ? _version() : QStringLiteral("%1 (Build %2)").arg(_version(), build);
}

QString AppUpdateService::_selfUpdaterText(const QString &reason)
{
    return kSelfUpdaterPrefix + reason;
}

QString AppUpdateService::_requestFailureText(QNetworkReply::NetworkError error, int httpStatus, bool cancelled)
{
    if (cancelled)
        return QStringLiteral("Update check was cancelled.");
    if (error == QNetworkReply::SslHandshakeFailedError)
        return QStringLiteral("Secure update connection failed. Check this device date and certificate trust.");
    // Time-outs (the web client's abort, OperationCanceledError), refused or lost
    // connections, unknown hosts; also a download that stalls or drops after its 200.
    const QString noConnection = QStringLiteral("No internet connection. Connect to the internet and try again.");
    if (WebClient::isTransportError(error))
        return noConnection;
    if (httpStatus == 404)
        return QStringLiteral("The update file was not found on the server.");
    if (httpStatus >= 500)
        return QStringLiteral("The update server is unavailable right now.");
    // Another error status, or an answer whose status is unknown (content and
    // protocol errors of a server that did answer).
    const bool answered = httpStatus > 0 || (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
                          || (error >= QNetworkReply::ProtocolUnknownError && error <= QNetworkReply::ProtocolFailure)
                          || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
    return answered ? kCheckFailed : noConnection;
}

QCoro::Task<std::optional<AppUpdateInfo>> AppUpdateService::checkForUpdate()
{
    // The service can be destroyed during the wait below. The coroutine's frame lives on, so self
    // has to be tested before a member is used again.
    QPointer self(this);
    m_lastError.reset();
    bool isInt = false;
    const int build = _buildText().toInt(&isInt);

    // GET .../api/update-check/?platform=linux&version=1.6.13&build_number=28
    QUrl url(SiteConfig::updateCheckUrl());
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("platform"), platformName());
    query.addQueryItem(QStringLiteral("version"), _version());
    // A build text that is not a number is sent as 0, the same value getInstalledReleaseNotes
    // compares with.
    query.addQueryItem(QStringLiteral("build_number"), QString::number(isInt ? build : 0));
    url.setQuery(query);

    const FetchResult answer = co_await _fetch(url, nullptr, kMaxJsonBytes);
    if (!self)
        co_return std::nullopt;
    if (!answer.ok()) {
        // A failed check still hands back the last good answer, or none if there has been none.
        // The caller learns of the failure through m_lastError, which was cleared at the start.
        m_lastError = _requestFailureText(answer.error, answer.status, answer.cancelled);
        qCInfo(lcApp) << "Update check failed:" << answer.error << answer.status;
        co_return m_lastInfo;
    }
    if (answer.status == 200) {
        // m_lastInfo is replaced only by an answer that parsed, so a broken one does not wipe out
        // a good one.
        if (auto info = AppUpdateInfo::fromJsonText(answer.body)) {
            m_lastInfo = info;
            co_return info;
        }
    }
    // Reached by a status other than 200 or a body that is no JSON object: the earlier answer is
    // returned and m_lastError stays unset.
    co_return m_lastInfo;
}

bool AppUpdateService::openUpdate(const AppUpdateInfo &info)
{
    // The page from the answer goes first, the site's own page stands in when it is empty or only
    // spaces.
    const QString page = info.manualDownloadPageUrl().isEmpty() ? SiteConfig::manualDownloadUrl()
                                                                  : info.manualDownloadPageUrl();
    const QUrl url(page, QUrl::StrictMode);
    // Only web pages: an address from the server must not open local files or programs.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"https" && scheme != u"http") || !m_options.urls)
        return false;
    return m_options.urls->openUrl(url);
}

QString AppUpdateService::manualDownloadAddress(const AppUpdateInfo &info)
{
    const QUrl url(info.manualDownloadPageUrl(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == u"https" || scheme == u"http"))
        return url.toString();
    return SiteConfig::manualDownloadUrl();
}

QString AppUpdateService::_installerExtension(const QUrl &address)
{
    // The path leaves out the query, so /files/App_1.DEB?x=1 gives ".deb". Only the part after the
    // last slash counts, in lower case.
    const QString path = address.path();
    const QString last = path.mid(path.lastIndexOf(u'/') + 1).toLower();
    for (const QString &extension : {QStringLiteral(".exe"), QStringLiteral(".apk"), QStringLiteral(".deb"),
                                    QStringLiteral(".rpm")}) {
        if (last.endsWith(extension))
            return extension;
    }
    // An address without a known ending counts as ".exe". Outside Windows _cannotInstallReason
    // then refuses it before anything is downloaded.
    return QStringLiteral(".exe");
}

std::optional<QString> AppUpdateService::_cannotInstallReason(const QUrl &address) const
{
#ifdef Q_OS_WIN
    // The address does not matter here, as the signature is checked through Windows itself at
    // launch, in _checkBeforeLaunch.
    Q_UNUSED(address);
    return std::nullopt;
#else
    // Checked before the download so that nothing is fetched that could never run.
    if (!InstallerVerifier(m_publicKey).hasKey())
        return kSignatureFailed + QStringLiteral(" This build has no update signing key.");
    const QString extension = _installerExtension(address);
    if (extension != u".deb" && extension != u".rpm")
        return QStringLiteral("This update cannot be installed automatically on this system.");
    return std::nullopt;
#endif
}

// Downloads, verifies and prepares, but starts nothing. The info is taken by value because the
// coroutine goes on after the caller's own object may be gone. Each run ends in one of three ways:
// ready to launch, cancelled, or failed with a text for the user.
QCoro::Task<AppSelfUpdateResult> AppUpdateService::installUpdate(AppUpdateInfo info,
                                                                 std::function<void(const AppDownloadProgress &)> onProgress)
{
    QPointer self(this);
    // An empty address would resolve against nothing useful; only web addresses count.
    const QString text = info.downloadUrl.trimmed();
    // Strict mode makes a malformed address invalid instead of repairing it, so it is refused
    // below.
    const QUrl address(text, QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    if (text.isEmpty() || !address.isValid() || (scheme != u"https" && scheme != u"http"))
        co_return failed(kDownloadNotAvailable);
    if (const auto reason = _cannotInstallReason(address))
        co_return failed(*reason);

    // A new folder of this run's own: nobody else can have made it first, put a
    // file in it or change the file after its signature is checked.
    QString folderError;
    // This coroutine owns the folder until _prepareDesktopUpdate takes it, so an early return
    // destroys it too.
    std::unique_ptr<UpdateFolder> folder = UpdateFolder::create(m_downloadsFolder, &folderError);
    if (!folder) {
        qCWarning(lcApp).noquote() << "No folder for the update download:" << folderError;
        co_return failed(kSelfUpdaterPrefix + QStringLiteral("the updates folder could not be created."));
    }

    // Shared by this run, its helper coroutines and m_running, so it stays valid for whichever of
    // them ends last.
    auto cancellation = std::make_shared<Cancellation>();
    m_running = cancellation;
    // A later run may have put its own handle into m_running. Comparing first keeps an older run
    // that ends late from taking away the newer one's means to cancel.
    const auto releaseHandle = [&] {
        if (self && m_running == cancellation)
            m_running.reset();
    };

    // A plain pointer for the helpers. It stays valid because the folder is moved on only after
    // both of them have ended.
    UpdateFolder *target = folder.get();
    auto downloaded = co_await _downloadInstaller(info, address, cancellation, std::move(onProgress), target);
    if (!self)
        co_return failed(kSelfUpdaterPrefix + QStringLiteral("the update service has stopped."));
    // Failures of the download and of the verification are both gathered here, so that one path
    // below drops the folder and releases the handle.
    std::optional<Failure> failure;
    if (auto *f = std::get_if<Failure>(&downloaded)) {
        failure = *f;
    } else {
        const QString fileName = std::get<QString>(downloaded);
        QByteArray signatureText;
#ifndef Q_OS_WIN
        // Left out on Windows, where signatureText stays empty and the launch check relies on the
        // signature inside the installer.
        auto verified = co_await _verifyDownload(address, target, fileName, cancellation);
        if (!self)
            co_return failed(kSelfUpdaterPrefix + QStringLiteral("the update service has stopped."));
        if (auto *signatureFailure = std::get_if<Failure>(&verified))
            failure = *signatureFailure;
        else
            signatureText = std::get<QByteArray>(verified);
#endif
        // After this move folder is empty, and the reset below does nothing: the downloaded file
        // now lives as long as m_prepared.
        if (!failure)
            _prepareDesktopUpdate(std::move(folder), fileName, signatureText);
    }
    // On any failure the folder goes here, with whatever was downloaded into it.
    folder.reset();
    releaseHandle();
    if (!failure)
        co_return AppSelfUpdateResult{true, kReady, true, false};
    // Cancelling is told apart from failing by its own flag, so a view need not compare texts.
    if (failure->cancelled)
        co_return AppSelfUpdateResult{false, kCancelled, false, true};
    co_return failed(failure->text);
}

// Gives back the signature text when the file on disk matches it, or else a Failure. The folder is
// only borrowed and has to outlive the coroutine; the other arguments are copies or shared, so
// they last through the wait.
QCoro::Task<std::variant<QByteArray, AppUpdateService::Failure>>
AppUpdateService::_verifyDownload(QUrl address, UpdateFolder *folder, QString fileName,
                                  std::shared_ptr<Cancellation> cancellation)
{
    // The signature sits beside the installer: .../corvantix_1.6.14.deb.sig (the
    // query, if any, is kept).
    QUrl signatureUrl = address;
    signatureUrl.setPath(address.path() + QStringLiteral(".sig"));
    const FetchResult answer = co_await _fetch(signatureUrl, cancellation, kMaxSignatureBytes);
    // Tested before the other failures, so that the user's own cancelling is not reported as a
    // network error.
    if (answer.cancelled)
        co_return Failure{true, kCancelled};
    // A 404 here concerns the signature, not the installer, so the general text about a missing
    // update file would mislead.
    if (!answer.ok() && answer.status == 404)
        co_return Failure{false, kSignatureFailed + QStringLiteral(" No signature was published for it.")};
    if (!answer.ok())
        co_return Failure{false, _requestFailureText(answer.error, answer.status, false)};

    // The bytes checked are the ones on disk, read back through a descriptor that
    // follows no link.
    const InstallerVerifier verifier(m_publicKey);
    const std::unique_ptr<QFile> file = folder->openFile(fileName);
    // A file that cannot be opened counts as a failed check. The exact outcome goes to the log,
    // while the user sees one text for all of them.
    const auto outcome = file ? verifier.verifyFile(*file, answer.body) : InstallerVerifier::Outcome::FileUnreadable;
    if (outcome != InstallerVerifier::Outcome::Verified) {
        qCWarning(lcApp) << "Update signature check failed:" << int(outcome);
        co_return Failure{false, kSignatureFailed};
    }
    // Handed back so that _checkBeforeLaunch can verify the file again without a second request.
    co_return answer.body.trimmed();
}

void AppUpdateService::_prepareDesktopUpdate(std::unique_ptr<UpdateFolder> folder, const QString &fileName,
                                             const QByteArray &signatureText)
{
    // The command is built at launch, from the path checked then.
    Prepared prepared;
    prepared.folder = std::move(folder);
    prepared.fileName = fileName;
    prepared.signatureText = signatureText;
    // An update prepared earlier is replaced, and its folder object is destroyed with it.
    m_prepared = std::move(prepared);
}

void AppUpdateService::cancelUpdateDownload()
{
    if (!m_running)
        return;
    // The flag goes first: abort() can finish the reply at once and resume the waiting coroutine,
    // which must already find it set. Without a reply in progress, setting the flag is all that
    // happens.
    m_running->cancelled = true;
    if (m_running->reply)
        m_running->reply->abort();
}

std::variant<QString, AppUpdateService::Failure> AppUpdateService::_checkBeforeLaunch(const Prepared &prepared) const
{
    // Opened once, and the same open file serves the folder check here and, outside Windows, the
    // signature check. Opening it anew for each step would leave room for a swap in between.
    const std::unique_ptr<QFile> file = prepared.folder->openFile(prepared.fileName);
    if (!file)
        return Failure{false, QStringLiteral("The downloaded update is gone or was changed.")};
    QString why;
    const std::optional<QString> path = prepared.folder->trustworthyPath(prepared.fileName, *file, &why);
    if (!path) {
        // The detailed reason goes to the log only; the user gets the general text.
        qCWarning(lcApp).noquote() << "The downloaded update is not installed:" << why;
        return Failure{false, QStringLiteral("The downloaded update is in a folder that other users can change.")};
    }
#ifdef Q_OS_WIN
    if (const auto problem = verifyAuthenticode(*path))
        return Failure{false, *problem};
#else
    // Checked again right before it starts, through the file that the installer will
    // be handed: nothing can have changed it since.
    const InstallerVerifier verifier(m_publicKey);
    if (verifier.verifyFile(*file, prepared.signatureText) != InstallerVerifier::Outcome::Verified)
        return Failure{false, kSignatureFailed};
#endif
    return *path;
}

// None means success. The order matters: an exit code says something only for a process that
// started and ended normally. Exit code 100 with the error text "x" gives "The installer failed
// with exit code 100. It said: x".
std::optional<QString> AppUpdateService::_installerFailureText(const ProcessLauncher::Finished &finished)
{
    if (!finished.started)
        return QStringLiteral("The installer could not be started: %1").arg(finished.errorText);
    if (finished.crashed)
        return QStringLiteral("The installer stopped unexpectedly.");
    if (finished.exitCode == 0)
        return std::nullopt;
    // pkexec's own answer when the password prompt was closed.
    if (finished.exitCode == 126)
        return QStringLiteral("The update was not installed: the password prompt was cancelled.");
    QString text = QStringLiteral("The installer failed with exit code %1.").arg(finished.exitCode);
    if (!finished.errorText.isEmpty())
        text += QStringLiteral(" It said: %1").arg(finished.errorText);
    return text;
}

// Called after the install, so the test sees the program as the package left it.
QString AppUpdateService::_newVersionProgram(const QString &runningProgram)
{
    // The package replaces the program where it stands; where it moved, the PATH
    // knows the new one.
    if (!runningProgram.isEmpty() && QFileInfo(runningProgram).isExecutable())
        return runningProgram;
    // Searches the PATH and gives an empty text when nothing is found, which the caller has to
    // handle.
    return QStandardPaths::findExecutable(QStringLiteral("authdesk"));
}

ProcessLauncher &AppUpdateService::_launcher()
{
    if (m_options.processes)
        return *m_options.processes;
    // Made on first use and kept for later calls; a launcher from the options goes before it.
    if (!m_systemLauncher)
        m_systemLauncher = new SystemProcessLauncher(this);
    return *m_systemLauncher;
}

void AppUpdateService::_exitApp()
{
    // The replacement from the options runs instead of quit(), not in addition. quit() only asks
    // the event loop to end, so the caller's code after this still runs.
    if (m_options.exitApp)
        m_options.exitApp();
    else
        QCoreApplication::quit();
}

QCoro::Task<bool> AppUpdateService::launchPreparedUpdateAndExit()
{
    QPointer self(this);
    if (!m_prepared) {
        m_launchError = QStringLiteral("No prepared desktop update was found.");
        co_return false;
    }
    // Taken out of the service: the downloaded file and its folder end with this call.
    const Prepared prepared = std::move(*std::exchange(m_prepared, std::nullopt));
    m_launchError.clear();
    const auto checked = _checkBeforeLaunch(prepared);
    if (const auto *failure = std::get_if<Failure>(&checked)) {
        m_launchError = failure->text;
        co_return false;
    }
    const QString path = std::get<QString>(checked);
    ProcessLauncher &launcher = _launcher();

#ifdef Q_OS_WIN
    // Inno Setup: no start prompt, no windows, no message boxes, no reboot; close the
    // running app and restart it afterwards.
    const QStringList arguments{QStringLiteral("/SP-"), QStringLiteral("/VERYSILENT"),
                                QStringLiteral("/SUPPRESSMSGBOXES"), QStringLiteral("/NORESTART"),
                                QStringLiteral("/CLOSEAPPLICATIONS"), QStringLiteral("/RESTARTAPPLICATIONS")};
    if (!launcher.startDetached(path, arguments)) {
        m_launchError = QStringLiteral("The installer could not be started.");
        co_return false;
    }
    prepared.folder->keep();   // the installer reads it after the app has ended
    _exitApp();
    co_return true;
#else
    // Noted before the install replaces the program on disk.
    const QString running = m_options.runningProgram.value_or(QCoreApplication::applicationFilePath());
    const QStringList restartArguments = m_options.restartArguments.value_or(QCoreApplication::arguments().mid(1));

    // As root through polkit, by the install helper: a program of this user could
    // still rewrite the file after the check above, so the helper installs its own
    // copy once that copy's signature holds. Arguments are given directly, never
    // through a shell.
    const QStringList arguments{QString::fromUtf8(AppConfig::installHelper), QStringLiteral("--signature"),
                                QString::fromLatin1(prepared.signatureText), path};
    qCInfo(lcApp).noquote() << "Installing the update with" << arguments.first();
    const QString program = kPkexec;
    const ProcessLauncher::Finished finished = co_await launcher.run(program, arguments);
    if (!self)
        co_return false;
    if (const auto failure = _installerFailureText(finished)) {
        qCWarning(lcApp).noquote() << "Update install failed:" << *failure;
        m_launchError = *failure;
        co_return false;
    }
    const QString newVersion = _newVersionProgram(running);
    if (newVersion.isEmpty())
        qCWarning(lcApp) << "The update is installed, but no program was found to start it";
    else
        launcher.startAfterExit(newVersion, restartArguments);
    _exitApp();
    co_return true;
#endif
}

// Finds the number the site uses for one release. With openNotes('1.6.12','27',41) and
// openNotes('1.6.13','28',42) in the page, version 1.6.13 and build 28 give 42. Version and build
// must both match, and the first match wins.
std::optional<int> AppUpdateService::_findReleaseNotesIdInPage(const QString &page, const QString &version,
                                                               const QString &buildText)
{
    // In the page's script: openNotes('1.6.13','28',42)
    static const QRegularExpression call(QStringLiteral(R"(openNotes\('([^']*)','([^']*)',(\d+)\))"));
    const auto clean = [](QString text) { return text.replace(QStringLiteral("\\'"), QStringLiteral("'")).trimmed(); };
    auto matches = call.globalMatch(page);
    while (matches.hasNext()) {
        const auto match = matches.next();
        if (clean(match.captured(1)) != version || clean(match.captured(2)) != buildText)
            continue;
        bool ok = false;
        const int id = match.captured(3).toInt(&ok);
        // A number too large for int does not convert; the search then goes on with the next
        // match.
        if (ok)
            return id;
    }
    return std::nullopt;
}

// Has three outcomes: an id, an empty optional when both pages were read without a match, and a
// Failure when a page could not be loaded.
QCoro::Task<std::variant<std::optional<int>, AppUpdateService::Failure>>
AppUpdateService::_findReleaseNotesAppId(QString buildText, QString version)
{
    using Result = std::variant<std::optional<int>, Failure>;
    QPointer self(this);
    // The current download page is tried first, the archive only when that has no match.
    for (const QString &page : {SiteConfig::manualDownloadUrl(), SiteConfig::downloadsArchiveUrl()}) {
        const FetchResult answer = co_await _fetch(QUrl(page), nullptr, kMaxPageBytes);
        // The first page that fails ends the search, as "not found" would be a guess without it.
        // The text stays empty because the caller words the failure itself.
        if (!self || !answer.ok())
            co_return Result(Failure{false, {}});
        if (const auto id = _findReleaseNotesIdInPage(QString::fromUtf8(answer.body), version, buildText))
            co_return Result(id);
    }
    co_return Result(std::optional<int>());
}

QCoro::Task<InstalledReleaseNotesResult> AppUpdateService::getInstalledReleaseNotes()
{
    QPointer self(this);
    // Label, version and build are read before the first wait, so they can still be used in a
    // result after the service is gone.
    const QString label = getCurrentVersionLabel();
    const QString version = _version();
    const QString buildText = _buildText();
    bool isInt = false;
    int build = buildText.toInt(&isInt);
    if (!isInt)
        build = 0;

    // An ordinary check, so it also renews m_lastInfo and m_lastError. A failed one does not end
    // the search: it may still bring an earlier answer, and the pages are tried next.
    const auto answer = co_await checkForUpdate();
    if (!self)
        co_return InstalledReleaseNotesResult{label, kNotesNotLoaded};
    // The answer carries the notes of the latest version only, so they fit just when that one is
    // installed. With 1.6.13 installed and 1.6.14 the latest, the pages have to be searched.
    if (answer && answer->latestVersion == version && answer->latestBuildNumber == build
        && !answer->releaseNotes.trimmed().isEmpty())
        co_return InstalledReleaseNotesResult{label, answer->releaseNotes.trimmed()};

    const auto found = co_await _findReleaseNotesAppId(buildText, version);
    if (!self || std::holds_alternative<Failure>(found))
        co_return InstalledReleaseNotesResult{label, kNotesNotLoaded};
    const std::optional<int> id = std::get<std::optional<int>>(found);
    if (!id)
        co_return InstalledReleaseNotesResult{label, kNotesNotFound};

    // GET .../release-notes/42/ -> {"notes": "..."}
    const FetchResult notes = co_await _fetch(QUrl(SiteConfig::releaseNotesUrl(QString::number(*id))), nullptr,
                                              kMaxJsonBytes);
    if (!self || !notes.ok())
        co_return InstalledReleaseNotesResult{label, kNotesNotLoaded};
    // A syntax error gives a discarded value instead of an exception, and the text then stays
    // empty.
    const auto body = nlohmann::json::parse(notes.body.begin(), notes.body.end(), nullptr, false);
    QString text;
    if (!body.is_discarded() && body.is_object()) {
        const auto it = body.find("notes");
        if (it != body.end() && !it->is_null())
            text = QString::fromStdString(it->is_string() ? it->get<std::string>() : it->dump()).trimmed();
    }
    // An empty text stands for notes that are missing, null or blank, and for a body that is no
    // JSON object.
    co_return InstalledReleaseNotesResult{label, text.isEmpty() ? kNoNotes : text};
}

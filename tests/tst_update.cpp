/*
 * Drives the desktop update client from the update check to the restart against a web site on
 * loopback, recording installer starts, restarts and app exits instead of carrying them out. A
 * Fixture joins the site, a temporary cache folder, the recorders and one service; its install()
 * downloads and verifies a package, and launch() then hands that package to the recorded
 * installer, so install() has to succeed first. After each step the tests compare the returned
 * result, the requests the site received, the files left on disk and the recorded starts. Slots
 * ending in _data supply the rows for the slot of the same name. The site address, PATH and umask
 * belong to the whole process, so tests that change PATH or umask restore them through scope
 * guards.
 */
#include "appconfig.h"
#include "fakes/fakewebsite.h"
#include "fakes/trickleserver.h"
#include "support/flowwait.h"
#include "support/scriptedui.h"
#include "web/appupdateinfo.h"
#include "web/appupdateservice.h"
#include "web/processlauncher.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest/QTest>

#include <httplib.h>

#include <chrono>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

using Signature = FakeWebsite::Signature;
// Lets a list of links travel through a QVariant, which is how test tables store their columns.
// The macro has to stand at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(QList<FakeWebsite::NotesLink>)

namespace {

// These texts are compared whole with what the service returns, so rewording a message there means
// changing it here as well.
const QString kNoConnection = QStringLiteral("No internet connection. Connect to the internet and try again.");
const QString kNotFound = QStringLiteral("The update file was not found on the server.");
const QString kUnavailable = QStringLiteral("The update server is unavailable right now.");
const QString kCheckFailed = QStringLiteral("Could not check for updates right now.");
const QString kSignatureFailed = QStringLiteral("The update's signature could not be verified.");

// Programs as the service would start them, recorded instead of run. The installer
// notes what it found at the path it was handed, as a real one would read it.
class FakeLauncher final : public ProcessLauncher
{
public:
    // One start request: the program and the arguments exactly as they were passed, in order.
    struct Call
    {
        QString program;
        QStringList arguments;
    };
    // Programs whose end the caller waits for. In these tests that is the installer, so an empty
    // list means nothing was installed.
    QList<Call> runs;
    // Holds starts from both startDetached() and startAfterExit(); a test that reads this list
    // cannot tell which of the two was used.
    QList<Call> afterExit;
    // What run() reports back, in the order started, crashed, exit code, error text. The default
    // is a clean success; a test wanting a failed installer replaces it before calling launch().
    Finished answer{true, false, 0, {}};
    // The bytes found at the installer path at the moment of the start. They are kept because the
    // service removes the file afterwards, so a test could not read it later.
    QByteArray installerRead;
    // File type and permission bits at the same moment, or 0 if nothing was there.
    mode_t installerMode = 0;

    // Both parameters are taken by value because a coroutine outlives the call expression:
    // references could dangle once it suspends. The recording is done before the first co_await,
    // while the package still has to be in place.
    QCoro::Task<Finished> run(QString program, QStringList arguments) override
    {
        runs.append({program, arguments});
        struct stat st {};
        // The package path is the last argument. lstat does not follow links, so a link put in the
        // package's place would be recorded as a link and not as the regular file it points to.
        if (!arguments.isEmpty() && ::lstat(QFile::encodeName(arguments.last()).constData(), &st) == 0)
            installerMode = st.st_mode;
        // With no arguments the file has no name, the open fails and installerRead keeps its
        // earlier value.
        QFile file(arguments.isEmpty() ? QString() : arguments.last());
        if (file.open(QIODevice::ReadOnly))
            installerRead = file.readAll();
        // A real installer takes a while: the app's loop keeps turning meanwhile.
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        co_return answer;
    }
    // Reports success without starting anything.
    bool startDetached(const QString &program, const QStringList &arguments) override
    {
        afterExit.append({program, arguments});
        return true;
    }
    void startAfterExit(const QString &program, const QStringList &arguments) override
    {
        afterExit.append({program, arguments});
    }
};

// Returns the type bits together with the permissions, so comparing with S_IFDIR | 0700 checks
// both at once. A path that cannot be examined gives 0, which matches none of the expected modes.
// A link is reported as itself.
mode_t modeOf(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

// One service over one fake site and one temporary folder, with the programs it
// starts and the app's exit recorded instead of run.
struct Fixture
{
    // Members are destroyed in reverse order, so the service, declared last, goes first, while the
    // launchers it points to and the site still exist. Keep it last. The site sits behind a
    // pointer so that a test can reset it and leave the port without a listener.
    std::unique_ptr<FakeWebsite> site = std::make_unique<FakeWebsite>();
    QTemporaryDir temp;
    RecordingUrlLauncher urls;
    FakeLauncher launcher;
    // Counts calls of the service's exit callback: 1 after a finished installation, 0 whenever an
    // update is refused or fails.
    int exits = 0;
    std::unique_ptr<AppUpdateService> service;

    // Leaving out the key means the site's own public key, so its good signatures verify; a key
    // that is given, whatever it holds, is passed on unchanged. Leaving out the program means
    // /bin/true, while an explicit nullopt leaves the option unset.
    explicit Fixture(std::optional<QString> key = {}, WebClient::Timeouts timeouts = {},
                     std::optional<QString> runningProgram = QStringLiteral("/bin/true"),
                     std::optional<std::chrono::milliseconds> downloadDeadline = {})
    {
        // The service finds the site through this variable. It stays set after the fixture is
        // gone, and the next fixture overwrites it with its own address.
        qputenv("CORVANTIX_SITE_BASE", site->baseUrl().toUtf8());
        AppUpdateService::Options options;
        options.publicKeyBase64 = key ? *key : site->publicKeyBase64();
        // The callback captures this fixture's address, so a fixture has to stay where it was
        // built.
        options.exitApp = [this] { ++exits; };
        options.processes = &launcher;
        options.runningProgram = std::move(runningProgram);
        // The service should pass these on unchanged when it restarts the app; the install test
        // compares them.
        options.restartArguments = QStringList{QStringLiteral("--data-dir"), QStringLiteral("/srv/vault")};
        options.urls = &urls;
        // The installed version and build. update() offers 1.6.14 build 29, one step newer, and
        // the release notes tests look for exactly 1.6.13 with 28.
        options.version = QStringLiteral("1.6.13");
        options.buildNumber = QStringLiteral("28");
        options.timeouts = timeouts;
        // Without a value the service's own default deadline stays in force.
        if (downloadDeadline)
            options.downloadDeadline = *downloadDeadline;
        service = std::make_unique<AppUpdateService>(downloadsFolder(), std::move(options));
    }

    // The user's cache folder and the downloads folder in it.
    [[nodiscard]] QString cacheFolder() const { return temp.filePath(QStringLiteral("cache")); }
    // Neither folder is created here. A test can therefore tell an update refused early, which
    // leaves no folder at all, from a failed download, which leaves an empty downloads folder.
    [[nodiscard]] QString downloadsFolder() const { return cacheFolder() + QStringLiteral("/updates"); }
    // Every file and folder below the cache folder (links not followed).
    [[nodiscard]] QStringList cacheEntries(QDir::Filters filters = QDir::Files | QDir::Dirs) const
    {
        QStringList found;
        // Hidden and System are included so that dot files and dangling links also count as
        // leftovers. A cache folder that does not exist gives an empty list, not an error.
        QDirIterator it(cacheFolder(), filters | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            found.append(it.next());
        return found;
    }
    [[nodiscard]] QStringList downloadedFiles() const { return cacheEntries(QDir::Files); }
    // The one downloaded installer; empty (and a failure) when there is not exactly one.
    [[nodiscard]] QString downloadedFile() const
    {
        // Callers use the returned path at once, so zero or several files give an empty path and a
        // warning that lists what was found; the comparison that follows then fails.
        const QStringList files = downloadedFiles();
        if (files.size() != 1) {
            qWarning() << "downloaded files:" << files;
            return {};
        }
        return files.first();
    }
    // Builds an answer by hand, so install tests need no update check first. Version and build
    // matter beyond the labels: the package is saved under a name made from them, such as
    // corvantix_1.6.14_29.deb.
    [[nodiscard]] static AppUpdateInfo update(const QString &downloadUrl)
    {
        AppUpdateInfo info;
        info.latestVersion = QStringLiteral("1.6.14");
        info.latestBuildNumber = 29;
        info.updateAvailable = true;
        info.downloadUrl = downloadUrl;
        return info;
    }
    // Waits until the whole download and verification is over and returns its result. The list is
    // optional; when given, it receives each progress report in order and must live until this
    // returns.
    AppSelfUpdateResult install(const QString &downloadUrl, QList<AppDownloadProgress> *reports = nullptr)
    {
        return WAIT_FOR_FLOW(service->installUpdate(update(downloadUrl), [reports](const AppDownloadProgress &p) {
            if (reports)
                reports->append(p);
        }));
    }
    // Installs what install() prepared. False means the app was kept running, and the service's
    // lastLaunchError() then says why.
    bool launch() { return WAIT_FOR_FLOW(service->launchPreparedUpdateAndExit()); }
};

// The result of an update that failed by itself. A cancelled one differs in its last flag, so it
// never equals this.
AppSelfUpdateResult failure(const QString &message)
{
    return {false, message, false, false};
}

} // namespace

namespace QTest {
// Makes a failed QCOMPARE print all four fields instead of only saying that the values differ. The
// text comes from qstrdup because QtTest releases it with delete[].
template<>
char *toString(const AppSelfUpdateResult &r)
{
    return qstrdup(QStringLiteral("{success=%1, message=\"%2\", ready=%3, cancelled=%4}")
                       .arg(r.success)
                       .arg(r.message)
                       .arg(r.readyToLaunch)
                       .arg(r.cancelled)
                       .toUtf8()
                       .constData());
}
} // namespace QTest

// The update client against a fake maker web site on loopback.
class TestUpdate final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs each slot whose name ends in _data first and then calls its partner once per
    // row. The pairing goes by name alone, so renaming one of the two separates them.
    void parsesUpdateInfo_data();
    void parsesUpdateInfo();
    void rejectsAnswerThatIsNotAnObject_data();
    void rejectsAnswerThatIsNotAnObject();
    void installerExtension_data();
    void installerExtension();
    void progressLabels_data();
    void progressLabels();
    void requestFailureText_data();
    void requestFailureText();

    void checkSendsInstalledVersionAndKeepsAnswer();
    void failedCheckReturnsLastAnswer_data();
    void failedCheckReturnsLastAnswer();
    void unreachableServiceReturnsLastAnswer();

    void installDownloadsVerifiesInstallsAndRestarts_data();
    void installDownloadsVerifiesInstallsAndRestarts();
    void downloadIsPrivateUnderUmask022();
    void preCreatedFolderIsNotUsed_data();
    void preCreatedFolderIsNotUsed();
    void leftoversOfEarlierRunsAreRemoved();
    void signatureFailureDeletesInstaller_data();
    void signatureFailureDeletesInstaller();
    void noKeyConfiguredDownloadsNothing();
    void rejectedBeforeDownload_data();
    void rejectedBeforeDownload();
    void installerErrorsLeaveNoFile_data();
    void installerErrorsLeaveNoFile();
    void cancellingDownloadLeavesNoFile();
    void timeoutsAreTwentySecondsEach();
    void brokenDownloadSaysNoConnection_data();
    void brokenDownloadSaysNoConnection();
    void slowDownloadOutlastsBothTimeouts();
    void trickledAnswerEndsAtItsDeadline_data();
    void trickledAnswerEndsAtItsDeadline();
    void launchRefusesChangedDownload_data();
    void launchRefusesChangedDownload();
    void launchWithoutPreparedUpdateFails();
    void failedInstallerKeepsAppAndSaysWhy_data();
    void failedInstallerKeepsAppAndSaysWhy();
    void systemLauncherReportsHowProgramsEnd_data();
    void systemLauncherReportsHowProgramsEnd();

    void openUpdate_data();
    void openUpdate();

    void findReleaseNotesIdInPage_data();
    void findReleaseNotesIdInPage();
    void installedReleaseNotes_data();
    void installedReleaseNotes();
};

void TestUpdate::parsesUpdateInfo_data()
{
    // The field column names a key of the map the information is turned into, so one test body can
    // check numbers, flags, texts and derived labels alike.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("build as text 29") << QByteArray(R"({"latest_build_number": "29"})") << "latestBuildNumber" << QVariant(29);
    QTest::newRow("build as number 29") << QByteArray(R"({"latest_build_number": 29})") << "latestBuildNumber" << QVariant(29);
    // A build counts only if the whole text is an integer: "29" gives 29, while "29b" is not cut
    // down to 29 but gives 0. The next row holds a number with a decimal part to the same rule.
    QTest::newRow("build text 29b gives 0") << QByteArray(R"({"latest_build_number": "29b"})") << "latestBuildNumber" << QVariant(0);
    QTest::newRow("build number 29.0 gives 0") << QByteArray(R"({"latest_build_number": 29.0})") << "latestBuildNumber" << QVariant(0);
    QTest::newRow("build null gives 0") << QByteArray(R"({"current_build_number": null})") << "currentBuildNumber" << QVariant(0);
    QTest::newRow("build missing gives 0") << QByteArray("{}") << "currentBuildNumber" << QVariant(0);
    // This row and the next use the same JSON. A real true counts, but the text "true" does not,
    // so a badly typed answer cannot force an update on the user.
    QTest::newRow("available true") << QByteArray(R"({"update_available": true, "force_update": "true"})") << "updateAvailable" << QVariant(true);
    QTest::newRow("force as text true is false") << QByteArray(R"({"update_available": true, "force_update": "true"})") << "forceUpdate" << QVariant(false);
    QTest::newRow("force as 1 is false") << QByteArray(R"({"force_update": 1})") << "forceUpdate" << QVariant(false);
    QTest::newRow("force null is false") << QByteArray(R"({"force_update": null})") << "forceUpdate" << QVariant(false);
    QTest::newRow("version as number") << QByteArray(R"({"latest_version": 2})") << "latestVersion" << QVariant(QStringLiteral("2"));
    QTest::newRow("version as real") << QByteArray(R"({"latest_version": 1.5})") << "latestVersion" << QVariant(QStringLiteral("1.5"));
    QTest::newRow("reason null") << QByteArray(R"({"reason": null})") << "reason" << QVariant(QString());
    // Notes keep their surrounding white space at this stage, whereas the address of the downloads
    // page is trimmed a few rows below.
    QTest::newRow("notes kept as sent") << QByteArray(R"({"release_notes": " a\nb "})") << "releaseNotes" << QVariant(QStringLiteral(" a\nb "));
    QTest::newRow("latest label") << QByteArray(R"({"latest_version": "1.6.14", "latest_build_number": 29})") << "latestLabel" << QVariant(QStringLiteral("1.6.14 (Build 29)"));
    // A build number that is missing still shows up in the label, as Build 0.
    QTest::newRow("current label") << QByteArray(R"({"current_version": "1.6.13"})") << "currentLabel" << QVariant(QStringLiteral("1.6.13 (Build 0)"));
    QTest::newRow("downloads page trimmed") << QByteArray(R"({"downloads_page_url": "  https://x.example/d/ \n"})") << "manualDownloadPageUrl" << QVariant(QStringLiteral("https://x.example/d/"));
    QTest::newRow("platform ignored") << QByteArray(R"({"platform": "linux", "download_url": "https://x.example/a.deb"})") << "downloadUrl" << QVariant(QStringLiteral("https://x.example/a.deb"));
}

void TestUpdate::parsesUpdateInfo()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);
    const auto info = AppUpdateInfo::fromJsonText(json);
    // Has to come first: the pointer access below needs a parsed answer.
    QVERIFY(info);
    const QVariantMap map = info->toVariantMap();
    // A wrong field name would otherwise show up as a puzzling comparison with an invalid value;
    // this names the field.
    QVERIFY2(map.contains(field), qPrintable(field));
    QCOMPARE(map.value(field), expected);
}

void TestUpdate::rejectsAnswerThatIsNotAnObject_data()
{
    // The first three bodies are valid JSON of another type and the last two are not JSON at all.
    // Both kinds have to give no information instead of an object full of defaults, which would
    // read as no update available.
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("list") << QByteArray("[1, 2]");
    QTest::newRow("null") << QByteArray("null");
    QTest::newRow("text") << QByteArray("\"update\"");
    QTest::newRow("html") << QByteArray("<html>maintenance</html>");
    QTest::newRow("cut short") << QByteArray(R"({"update_available": tr)");
}

void TestUpdate::rejectsAnswerThatIsNotAnObject()
{
    QFETCH(QByteArray, json);
    QVERIFY(!AppUpdateInfo::fromJsonText(json));
}

void TestUpdate::installerExtension_data()
{
    // Only the last segment of the path decides, in any letter case. For setup.EXE?token=a.deb the
    // query is left out and the result is .exe; for a.deb/setup the folder does not count. A name
    // without a known ending gives .exe.
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expected");
    QTest::newRow("setup.EXE with a query") << "https://x.example/files/setup.EXE?token=a.deb" << ".exe";
    QTest::newRow("segment without extension") << "https://x.example/files/latest" << ".exe";
    QTest::newRow("deb") << "https://x.example/files/corvantix_1.6.14.deb" << ".deb";
    QTest::newRow("rpm upper case") << "https://x.example/files/corvantix.RPM" << ".rpm";
    QTest::newRow("apk") << "https://x.example/app.apk" << ".apk";
    QTest::newRow("no path") << "https://x.example" << ".exe";
    QTest::newRow("deb folder, other file") << "https://x.example/a.deb/setup" << ".exe";
    QTest::newRow("fragment not the path") << "https://x.example/setup#x.deb" << ".exe";
}

void TestUpdate::installerExtension()
{
    QFETCH(QString, address);
    QFETCH(QString, expected);
    QCOMPARE(AppUpdateService::_installerExtension(QUrl(address)), expected);
}

void TestUpdate::progressLabels_data()
{
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QVariant>("rate");
    QTest::addColumn<QVariant>("eta");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");

    // An invalid variant stands for a value that is not known, as opposed to a known zero. The
    // rate and ETA rows cover both, and both must read as still calculating.
    const QVariant none;
    QTest::newRow("total unknown: preparing") << qint64(5000) << qint64(-1) << none << none << "percentLabel" << "Preparing download...";
    // 3145728 is 3 times 1048576, hence 3.0 MiB. With no total there is nothing to divide by, so
    // the label drops the second half.
    QTest::newRow("total unknown: received only") << qint64(3145728) << qint64(-1) << none << none << "sizeLabel" << "Downloaded: 3.0 MiB";
    QTest::newRow("total zero: received only") << qint64(0) << qint64(0) << none << none << "sizeLabel" << "Downloaded: 0 MiB";
    // 1005 of 2000 is 50.25 percent and rounds to 50. In the next row 1 of 200 is exactly 0.5 and
    // rounds up to 1.
    QTest::newRow("percent rounds") << qint64(1005) << qint64(2000) << none << none << "percentLabel" << "50%";
    QTest::newRow("percent rounds half up") << qint64(1) << qint64(200) << none << none << "percentLabel" << "1%";
    // A server can send more than it announced: 3000 of 2000 would be 150 percent and is held at
    // 100.
    QTest::newRow("percent clamped") << qint64(3000) << qint64(2000) << none << none << "percentLabel" << "100%";
    // 52428 bytes are just under 0.05 MiB and would round to 0.0, which looks as if nothing had
    // arrived; the label says <0.1 instead. The total, 104857600 bytes, is exactly 100 MiB and so
    // already loses its decimal.
    QTest::newRow("below 0.1 MiB") << qint64(52428) << qint64(104857600) << none << none << "sizeLabel" << "Downloaded: <0.1 MiB / 100 MiB";
    QTest::newRow("one decimal below 100 MiB") << qint64(12897484) << qint64(83886080) << none << none << "sizeLabel" << "Downloaded: 12.3 MiB / 80.0 MiB";
    QTest::newRow("no decimals from 100 MiB") << qint64(155189248) << qint64(155189248) << none << none << "sizeLabel" << "Downloaded: 148 MiB / 148 MiB";
    QTest::newRow("rate none") << qint64(0) << qint64(10) << none << none << "speedLabel" << "Rate: Calculating...";
    QTest::newRow("rate zero") << qint64(0) << qint64(10) << QVariant(0.0) << none << "speedLabel" << "Rate: Calculating...";
    QTest::newRow("rate in MiB") << qint64(0) << qint64(10) << QVariant(1572864.0) << none << "speedLabel" << "Rate: 1.5 MiB/s avg";
    QTest::newRow("rate in KiB") << qint64(0) << qint64(10) << QVariant(512000.0) << none << "speedLabel" << "Rate: 500 KiB/s avg";
    // One byte per second short of a MiB is still shown in KiB: 1048575 / 1024 rounds to 1024. The
    // unit is chosen before rounding.
    QTest::newRow("rate just below a MiB") << qint64(0) << qint64(10) << QVariant(1048575.0) << none << "speedLabel" << "Rate: 1024 KiB/s avg";
    QTest::newRow("eta none") << qint64(0) << qint64(10) << none << none << "etaLabel" << "ETA: Calculating...";
    QTest::newRow("eta zero") << qint64(0) << qint64(10) << none << QVariant(0.0) << "etaLabel" << "ETA: Calculating...";
    QTest::newRow("eta infinite") << qint64(0) << qint64(10) << none << QVariant(qInf()) << "etaLabel" << "ETA: Calculating...";
    // 5400 s divided by 3600 gives 1.5 h and 150 s divided by 60 gives 2.5 min. Exactly 60 s
    // already counts as a minute, as the last row shows.
    QTest::newRow("eta hours") << qint64(0) << qint64(10) << none << QVariant(5400.0) << "etaLabel" << "ETA: 1.5 h";
    QTest::newRow("eta minutes") << qint64(0) << qint64(10) << none << QVariant(150.0) << "etaLabel" << "ETA: 2.5 min";
    QTest::newRow("eta seconds") << qint64(0) << qint64(10) << none << QVariant(42.4) << "etaLabel" << "ETA: 42 s";
    QTest::newRow("eta one minute") << qint64(0) << qint64(10) << none << QVariant(60.0) << "etaLabel" << "ETA: 1.0 min";
}

void TestUpdate::progressLabels()
{
    QFETCH(qint64, received);
    QFETCH(qint64, total);
    QFETCH(QVariant, rate);
    QFETCH(QVariant, eta);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    AppDownloadProgress progress;
    progress.receivedBytes = received;
    progress.totalBytes = total;
    // Rate and ETA are assigned only when the row has a value, so the other rows test a freshly
    // built progress object with both left unset.
    if (rate.isValid())
        progress.bytesPerSecond = rate.toDouble();
    if (eta.isValid())
        progress.etaSeconds = eta.toDouble();
    QCOMPARE(progress.toVariantMap().value(field).toString(), expected);
}

void TestUpdate::requestFailureText_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<QString>("expected");
    QTest::newRow("certificate rejected") << int(QNetworkReply::SslHandshakeFailedError) << 0 << false
                                          << "Secure update connection failed. Check this device date and certificate trust.";
    QTest::newRow("404") << int(QNetworkReply::ContentNotFoundError) << 404 << false << kNotFound;
    QTest::newRow("503") << int(QNetworkReply::ServiceUnavailableError) << 503 << false << kUnavailable;
    QTest::newRow("401") << int(QNetworkReply::AuthenticationRequiredError) << 401 << false << kCheckFailed;
    QTest::newRow("protocol error, no status") << int(QNetworkReply::ProtocolFailure) << 0 << false << kCheckFailed;
    // Qt reports the same error whether the user cancelled or a time-out ended the request. Only
    // the separate flag tells them apart: this row and the next differ in nothing else but the
    // text expected.
    QTest::newRow("cancelled by the user") << int(QNetworkReply::OperationCanceledError) << 0 << true << "Update check was cancelled.";
    QTest::newRow("time-out") << int(QNetworkReply::OperationCanceledError) << 0 << false << kNoConnection;
    // The status can be 200 although the body never arrived completely. Such a request must still
    // be reported as a lost connection, not judged by its status.
    QTest::newRow("stalled after its 200") << int(QNetworkReply::OperationCanceledError) << 200 << false << kNoConnection;
    QTest::newRow("dropped after its 200") << int(QNetworkReply::RemoteHostClosedError) << 200 << false << kNoConnection;
    QTest::newRow("refused") << int(QNetworkReply::ConnectionRefusedError) << 0 << false << kNoConnection;
    QTest::newRow("unknown host") << int(QNetworkReply::HostNotFoundError) << 0 << false << kNoConnection;
}

void TestUpdate::requestFailureText()
{
    QFETCH(int, error);
    QFETCH(int, status);
    QFETCH(bool, cancelled);
    QFETCH(QString, expected);
    QCOMPARE(AppUpdateService::_requestFailureText(QNetworkReply::NetworkError(error), status, cancelled), expected);
}

void TestUpdate::checkSendsInstalledVersionAndKeepsAnswer()
{
    Fixture fx;
    // A forced update is used so that both flags are true; an answer read with default values
    // could not pass.
    fx.site->setUpdateCheckAnswer(FakeWebsite::updateAnswer(FakeWebsite::Update::Forced, QStringLiteral("https://x.example/a.deb")));
    const auto info = WAIT_FOR_FLOW(fx.service->checkForUpdate());
    QVERIFY(info);
    QVERIFY(info->updateAvailable && info->forceUpdate);
    QCOMPARE(info->latestLabel(), QStringLiteral("1.6.14 (Build 29)"));
    QCOMPARE(info->reason, QStringLiteral("Security fix"));
    QCOMPARE(fx.service->lastError(), std::nullopt);
    // The service has to keep the very answer it returned, because later failed checks fall back
    // on it.
    QCOMPARE(fx.service->lastAnswer(), info);

    const auto received = fx.site->received();
    // One check makes exactly one request, so the query examined below is certainly the one it
    // sent.
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.first().path, QStringLiteral("/corvantix-apps/api/update-check/"));
    const QUrlQuery query(received.first().query);
    // The version and build have to be those given in the fixture's options, not those of the
    // program that runs the tests.
    QCOMPARE(query.queryItemValue(QStringLiteral("platform")), QStringLiteral("linux"));
    QCOMPARE(query.queryItemValue(QStringLiteral("version")), QStringLiteral("1.6.13"));
    QCOMPARE(query.queryItemValue(QStringLiteral("build_number")), QStringLiteral("28"));
    QCOMPARE(fx.service->getCurrentVersionLabel(), QStringLiteral("1.6.13 (Build 28)"));
}

void TestUpdate::failedCheckReturnsLastAnswer_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("delayMs");
    // Tells two kinds of fallback apart: a failed request leaves an error text, while a completed
    // one with an unusable answer leaves none.
    QTest::addColumn<QVariant>("error");   // invalid: none

    QTest::newRow("503") << 503 << QByteArray("{}") << 0 << QVariant(kUnavailable);
    QTest::newRow("404") << 404 << QByteArray("{}") << 0 << QVariant(kNotFound);
    QTest::newRow("403") << 403 << QByteArray("{}") << 0 << QVariant(kCheckFailed);
    // The 900 ms delay is measured against the 400 ms time-outs that the test sets, so the client
    // gives up well before the answer is sent.
    QTest::newRow("no answer within the connect time-out") << 200 << QByteArray("{}") << 900 << QVariant(kNoConnection);
    QTest::newRow("200 but not an object: no error") << 200 << QByteArray("[]") << 0 << QVariant();
    // The body is a proper answer saying that there is no update. Were it taken, the result would
    // differ from the forced update remembered from the first check.
    QTest::newRow("202 with an answer: not taken") << 202 << FakeWebsite::updateAnswer(FakeWebsite::Update::None) << 0 << QVariant();
}

void TestUpdate::failedCheckReturnsLastAnswer()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, delayMs);
    QFETCH(QVariant, error);

    Fixture fx({}, {std::chrono::milliseconds(400), std::chrono::milliseconds(400)});
    fx.site->setUpdateCheckAnswer(FakeWebsite::updateAnswer(FakeWebsite::Update::Forced));
    // Gives the service an answer to fall back on. Without this first success there would be
    // nothing for the second check to return.
    const auto first = WAIT_FOR_FLOW(fx.service->checkForUpdate());
    QVERIFY(first && first->forceUpdate);

    // Takes over the path that the first check used. The handler runs on a thread of the HTTP
    // server and holds copies of its values; in the slow row it is still asleep when the client
    // has already given up.
    fx.site->route("GET", "/corvantix-apps/api/update-check/",
                   [=](const httplib::Request &, httplib::Response &response) {
                       std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                       response.status = status;
                       response.set_content(body.toStdString(), "application/json");
                   });
    const auto second = WAIT_FOR_FLOW(fx.service->checkForUpdate());
    // Whatever went wrong, the caller gets the earlier answer back unchanged, including its force
    // flag.
    QCOMPARE(second, first);
    QCOMPARE(fx.service->lastError(), error.isValid() ? std::optional(error.toString()) : std::nullopt);
}

void TestUpdate::unreachableServiceReturnsLastAnswer()
{
    Fixture fx;
    fx.site->setUpdateCheckAnswer(FakeWebsite::updateAnswer(FakeWebsite::Update::Optional));
    // The first answer must come from a working site, so the site is only taken down after this.
    const auto first = WAIT_FOR_FLOW(fx.service->checkForUpdate());
    QVERIFY(first && first->updateAvailable && !first->forceUpdate);

    fx.site.reset();   // nothing listens on the port any more
    const auto second = WAIT_FOR_FLOW(fx.service->checkForUpdate());
    QCOMPARE(second, first);
    QCOMPARE(fx.service->lastError(), std::optional(kNoConnection));
}

void TestUpdate::installDownloadsVerifiesInstallsAndRestarts_data()
{
    // The words in braces are placeholders that the test replaces, because the real paths are
    // known only when it runs.
    QTest::addColumn<QString>("runningProgram");   // "{app}": not set; "{gone}": removed by the install
    QTest::addColumn<bool>("authdeskOnPath");
    QTest::addColumn<QString>("restarted");        // empty: nothing started

    QTest::newRow("the running program again") << "/bin/true" << false << "/bin/true";
    QTest::newRow("by default this process's program") << "{app}" << false << "{app}";
    QTest::newRow("program moved: authdesk on the PATH") << "{gone}" << true << "{bin}/authdesk";
    // With nothing to restart the update still counts as installed: launch() succeeds and the app
    // exits once, but no start is recorded.
    QTest::newRow("no program found: ends all the same") << "{gone}" << false << "";
}

void TestUpdate::installDownloadsVerifiesInstallsAndRestarts()
{
    QFETCH(QString, runningProgram);
    QFETCH(bool, authdeskOnPath);
    QFETCH(QString, restarted);

    // Becomes the only folder on the PATH, so an authdesk that happens to be installed on the
    // machine cannot be found and change the outcome.
    QTemporaryDir bin;
    if (authdeskOnPath) {
        // An empty file with the executable bit is enough: it only has to be found, since the
        // launcher records the restart without running it.
        QFile stub(bin.filePath(QStringLiteral("authdesk")));
        QVERIFY(stub.open(QIODevice::WriteOnly));
        QVERIFY(stub.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", bin.path().toLocal8Bit());
    // PATH is shared by all tests in this process, and a failed check returns from the middle of
    // the function. The guard restores it in that case too.
    const auto restorePath = qScopeGuard([&] { qputenv("PATH", savedPath); });
    // The folder "gone" is never created, so a path built from {gone} is missing from the start,
    // just like a program that an installation has moved away.
    const auto expand = [&](QString text) {
        return text.replace(QStringLiteral("{app}"), QCoreApplication::applicationFilePath())
            .replace(QStringLiteral("{gone}"), bin.filePath(QStringLiteral("gone/authdesk")))
            .replace(QStringLiteral("{bin}"), bin.path());
    };
    // The nullopt leaves the option unset, and the service then has to fall back on the program of
    // the current process, which is what {app} expands to.
    Fixture fx({}, {},
               runningProgram == u"{app}" ? std::nullopt : std::optional<QString>(expand(runningProgram)));

    // 300 KiB of changing bytes. With i * 7 each byte differs from its neighbour, so pieces joined
    // at the wrong place would show up, which a file of one repeated byte could hide. The loop
    // fills the whole uninitialised buffer.
    QByteArray content(300 * 1024, Qt::Uninitialized);
    for (int i = 0; i < content.size(); ++i)
        content[i] = char(i * 7);
    const QString url = fx.site->publishInstaller(QStringLiteral("corvantix_1.6.14.deb"), content);

    QList<AppDownloadProgress> reports;
    const AppSelfUpdateResult result = fx.install(url, &reports);
    // The extra parentheses keep the commas inside the braces from being taken as separate macro
    // arguments.
    QCOMPARE(result, (AppSelfUpdateResult{true, "Update is ready. Click OK to install and restart Corvantix.", true, false}));
    QVERIFY(fx.service->hasPreparedUpdate());
    const QString path = fx.downloadedFile();
    // The saved name comes from the offered version and build, not from the address:
    // corvantix_1.6.14.deb was published and corvantix_1.6.14_29.deb is stored.
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("corvantix_1.6.14_29.deb"));
    QVERIFY(!reports.isEmpty());
    // The final report has to cover the whole file, so a progress bar ends at 100 percent.
    QCOMPARE(reports.last().receivedBytes, qint64(content.size()));
    QCOMPARE(reports.last().totalBytes, qint64(content.size()));
    QCOMPARE(fx.site->count(QStringLiteral("GET"), QStringLiteral("/corvantix-apps/files/corvantix_1.6.14.deb.sig")), 1);
    // Downloading only prepares the update. Nothing may be started until the user agrees and
    // launch() is called.
    QVERIFY(fx.launcher.runs.isEmpty());

    QVERIFY(fx.launch());
    QCOMPARE(fx.service->lastLaunchError(), QString());
    QCOMPARE(fx.launcher.runs.size(), 1);
    QCOMPARE(fx.launcher.runs.first().program, QStringLiteral("/usr/bin/pkexec"));
    // The install helper, which installs its own checked copy, not the path.
    QCOMPARE(fx.launcher.runs.first().arguments,
             (QStringList{QString::fromUtf8(AppConfig::installHelper), QStringLiteral("--signature"),
                          QString::fromLatin1(fx.site->signatureBase64(content)), path}));
    // The installer was handed the very bytes that were signed, in a file only we may use.
    QCOMPARE(fx.launcher.installerRead, content);
    // The type bits show that the path was a regular file and not a link; 0600 leaves group and
    // others without access.
    QCOMPARE(fx.launcher.installerMode, mode_t(S_IFREG | 0600));

    const QStringList restartArguments{QStringLiteral("--data-dir"), QStringLiteral("/srv/vault")};
    // The restart is expected once, or not at all when neither the old program nor one on the PATH
    // exists.
    QCOMPARE(fx.launcher.afterExit.size(), restarted.isEmpty() ? 0 : 1);
    if (!restarted.isEmpty()) {
        QCOMPARE(fx.launcher.afterExit.first().program, expand(restarted));
        QCOMPARE(fx.launcher.afterExit.first().arguments, restartArguments);
    }
    QCOMPARE(fx.exits, 1);
    // A finished update is used up, so a second launch has nothing left to install.
    QVERIFY(!fx.service->hasPreparedUpdate());
    // Installed: the package file and its folder are gone.
    QCOMPARE(fx.cacheEntries(), QStringList{fx.downloadsFolder()});
}

void TestUpdate::downloadIsPrivateUnderUmask022()
{
    // Under this common umask a folder made with default rights ends up as 0755 and a file as
    // 0644. The modes below can therefore only come from rights the service asked for itself.
    const mode_t saved = ::umask(022);
    const auto restore = qScopeGuard([saved] { ::umask(saved); });
    Fixture fx;
    const QString url = fx.site->publishInstaller(QStringLiteral("corvantix.deb"), QByteArray(2000, 'p'));
    QVERIFY(fx.install(url).success);

    const QString file = fx.downloadedFile();
    const QString runFolder = QFileInfo(file).path();
    // The package does not lie directly in the downloads folder: each run has a folder of its own
    // one level below it.
    QCOMPARE(QFileInfo(runFolder).path(), fx.downloadsFolder());
    QCOMPARE(modeOf(file), mode_t(S_IFREG | 0600));
    // Every folder made for it, the cache folder included, is closed to others.
    for (const QString &folder : {runFolder, fx.downloadsFolder(), fx.cacheFolder()})
        QVERIFY2(modeOf(folder) == mode_t(S_IFDIR | 0700), qPrintable(folder));
    // modeOf() gives no owner, so the folder is examined once more for its user id.
    struct stat st {};
    QCOMPARE(::lstat(QFile::encodeName(runFolder).constData(), &st), 0);
    QCOMPARE(st.st_uid, ::geteuid());
}

void TestUpdate::preCreatedFolderIsNotUsed_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("open to everyone (0777)") << "0777";
    QTest::newRow("readable by others (0755)") << "0755";
    QTest::newRow("a link to another folder") << "link";
    QTest::newRow("someone else's") << "owner";
    QTest::newRow("a file in its place") << "file";
}

void TestUpdate::preCreatedFolderIsNotUsed()
{
    QFETCH(QString, kind);
    // Only root can give a folder away, so for other users this row is skipped rather than failed.
    if (kind == u"owner" && ::geteuid() != 0)
        QSKIP("giving a folder to another user needs root");
    Fixture fx;
    // What another user (or a program of theirs) put at the place first.
    const QString place = fx.downloadsFolder();
    // Lies outside the cache folder, so whatever is written through the link goes unseen by
    // downloadedFiles(); the folder is listed separately below.
    const QString elsewhere = fx.temp.filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(fx.cacheFolder()));
    QVERIFY(QDir().mkpath(elsewhere));
    const QByteArray encoded = QFile::encodeName(place);
    if (kind == u"link") {
        QCOMPARE(::symlink(QFile::encodeName(elsewhere).constData(), encoded.constData()), 0);
    } else if (kind == u"file") {
        QFile file(place);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else {
        // The mode passed to mkdir is reduced by the umask, so 0777 could come out as 0755. The
        // exact mode is therefore set afterwards with chmod, from the row's name read as octal.
        QCOMPARE(::mkdir(encoded.constData(), 0700), 0);
        if (kind == u"owner")
            QCOMPARE(::chown(encoded.constData(), 65534, 65534), 0);
        else
            QCOMPARE(::chmod(encoded.constData(), kind.toUInt(nullptr, 8)), 0);
    }
    // Remembered to show later that the service neither repaired nor replaced what it found there.
    const mode_t before = modeOf(place);

    const QString url = fx.site->publishInstaller(QStringLiteral("corvantix.deb"), QByteArray(3000, 'n'));
    QVERIFY(fx.install(url).success);
    QStringList files = fx.downloadedFiles();
    // In the file row the obstacle itself is a file below the cache folder and would be counted as
    // a second download.
    files.removeAll(place);
    QCOMPARE(files.size(), 1);
    const QString file = files.first();
    // The trailing slash matters: the folder actually used has a name that starts with the same
    // text, followed by a dash.
    QVERIFY2(!file.startsWith(place + u'/'), qPrintable(file));
    QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    // A new folder of its own beside it, and the place left as it was.
    const QString runFolder = QFileInfo(file).path();
    QVERIFY2(runFolder.startsWith(place + u'-'), qPrintable(runFolder));
    QCOMPARE(modeOf(runFolder), mode_t(S_IFDIR | 0700));
    QCOMPARE(modeOf(place), before);

    // The folder used instead has to serve for the rest of the update too: the installer gets the
    // file from there, and the folder is removed afterwards.
    QVERIFY(fx.launch());
    QCOMPARE(fx.launcher.runs.size(), 1);
    QCOMPARE(fx.launcher.runs.first().arguments.last(), file);
    QVERIFY(!QFileInfo::exists(runFolder));
}

void TestUpdate::leftoversOfEarlierRunsAreRemoved()
{
    Fixture fx;
    // Makes a run folder with a package in it, dated the given number of hours back. A failed
    // check inside the lambda only leaves the lambda, though the test is still marked as failed.
    const auto makeRun = [&](const QString &name, int ageHours) {
        const QString folder = fx.downloadsFolder() + u'/' + name;
        QVERIFY(QDir().mkpath(folder));
        QFile file(folder + QStringLiteral("/corvantix_1.6.12_27.deb"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The date is set last, because creating the file in the folder would bring the folder's
        // modification time back to now.
        const time_t when = ::time(nullptr) - ageHours * 3600;
        const utimbuf times{when, when};
        QCOMPARE(::utime(QFile::encodeName(folder).constData(), &times), 0);
    };
    QVERIFY(QDir().mkpath(fx.downloadsFolder()));
    // Closed to other users on purpose. A downloads folder that others can read is passed over for
    // a new one beside it, and the old runs in it would then not be looked at.
    QVERIFY(QFile::setPermissions(fx.downloadsFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    makeRun(QStringLiteral("run-crashd"), 48);   // an app that ended before installing
    makeRun(QStringLiteral("run-recent"), 1);    // perhaps another instance, still running
    makeRun(QStringLiteral("keepme"), 48);       // not a run folder

    const QString url = fx.site->publishInstaller(QStringLiteral("corvantix.deb"), QByteArray(1000, 'l'));
    QVERIFY(fx.install(url).success);
    QStringList left = QDir(fx.downloadsFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Three remain: the recent run, the folder with another name and the one just made by this
    // download. The ages of 48 hours and 1 hour lie on either side of the limit without fixing its
    // exact value.
    QCOMPARE(left.size(), 3);
    QVERIFY(left.contains(QStringLiteral("run-recent")));
    QVERIFY(left.contains(QStringLiteral("keepme")));
    QVERIFY(!left.contains(QStringLiteral("run-crashd")));
}

void TestUpdate::signatureFailureDeletesInstaller_data()
{
    QTest::addColumn<int>("signature");
    QTest::addColumn<QString>("message");
    // A wrong signature and one that cannot be decoded give the same message. Only a signature
    // that was never published adds a sentence of its own.
    QTest::newRow("bad signature") << int(Signature::Bad) << kSignatureFailed;
    QTest::newRow("signature not Base64") << int(Signature::NotBase64) << kSignatureFailed;
    QTest::newRow("no signature published") << int(Signature::Missing)
                                            << kSignatureFailed + QStringLiteral(" No signature was published for it.");
}

void TestUpdate::signatureFailureDeletesInstaller()
{
    QFETCH(int, signature);
    QFETCH(QString, message);
    Fixture fx;
    const QString url = fx.site->publishInstaller(QStringLiteral("corvantix.rpm"), QByteArray(4096, 'r'),
                                                  Signature(signature));
    QCOMPARE(fx.install(url), failure(message));
    // Shows that the package really was downloaded, so the empty folder checked next is the result
    // of deleting it.
    QCOMPARE(fx.site->count(QStringLiteral("GET"), QStringLiteral("/corvantix-apps/files/corvantix.rpm")), 1);
    QCOMPARE(fx.cacheEntries(), QStringList{fx.downloadsFolder()});
    QVERIFY(!fx.service->hasPreparedUpdate());
    // A launch after a failed verification must find nothing to install: no program is started and
    // the app stays open.
    QVERIFY(!fx.launch());
    QVERIFY(fx.launcher.runs.isEmpty());
    QCOMPARE(fx.exits, 0);
}

void TestUpdate::noKeyConfiguredDownloadsNothing()
{
    for (const QString &key : {QString(), QStringLiteral("not a key"), QStringLiteral("AAAA")}) {
        // Each key is passed explicitly, so the fixture does not put in the site's own key.
        Fixture fx(key);
        const QString url = fx.site->publishInstaller(QStringLiteral("corvantix.deb"), QByteArray(1024, 'd'));
        QCOMPARE(fx.install(url), failure(kSignatureFailed + QStringLiteral(" This build has no update signing key.")));
        // The key is examined before any network use: neither the package nor its signature is
        // requested, and not even the cache folder is created.
        QCOMPARE(fx.site->received().size(), 0);
        QCOMPARE(fx.cacheEntries(), QStringList());
    }
}

void TestUpdate::rejectedBeforeDownload_data()
{
    QTest::addColumn<QString>("downloadUrl");
    QTest::addColumn<QString>("message");
    // An address that is empty, malformed, relative or not on the web is treated as a download
    // that has not been published yet.
    const QString notYet = QStringLiteral("The update download is not available yet.");
    QTest::newRow("empty") << "" << notYet;
    QTest::newRow("white space") << "  \n " << notYet;
    QTest::newRow("not an address") << "http://[::1" << notYet;
    QTest::newRow("local file") << "file:///tmp/corvantix.deb" << notYet;
    QTest::newRow("relative") << "files/corvantix.deb" << notYet;
    // This address is a proper one, so the refusal rests on the kind of package alone and gets a
    // message of its own.
    QTest::newRow("Windows installer on Linux") << "{base}corvantix-apps/files/setup.exe"
                                                << "This update cannot be installed automatically on this system.";
}

void TestUpdate::rejectedBeforeDownload()
{
    QFETCH(QString, downloadUrl);
    QFETCH(QString, message);
    Fixture fx;
    // The file is really there, so a refusal cannot be mistaken for a missing file on the server.
    fx.site->publishInstaller(QStringLiteral("setup.exe"), QByteArray(100, 'x'));
    QCOMPARE(fx.install(downloadUrl.replace(QStringLiteral("{base}"), fx.site->baseUrl())), failure(message));
    QCOMPARE(fx.site->received().size(), 0);
    QCOMPARE(fx.cacheEntries(), QStringList());
}

void TestUpdate::installerErrorsLeaveNoFile_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("404") << 404 << kNotFound;
    // 503 and 500 share one message, while 404 has its own and 403 gets the general one.
    QTest::newRow("503") << 503 << kUnavailable;
    QTest::newRow("500") << 500 << kUnavailable;
    QTest::newRow("403") << 403 << kCheckFailed;
}

void TestUpdate::installerErrorsLeaveNoFile()
{
    QFETCH(int, status);
    QFETCH(QString, message);
    Fixture fx;
    const QString url = fx.site->failInstaller(QStringLiteral("corvantix.deb"), status);
    QCOMPARE(fx.install(url), failure(message));
    // The downloads folder may stay, but the folder made for this run has to go along with
    // whatever was in it.
    QCOMPARE(fx.cacheEntries(), QStringList{fx.downloadsFolder()});
    QVERIFY(!fx.service->hasPreparedUpdate());
}

void TestUpdate::cancellingDownloadLeavesNoFile()
{
    Fixture fx;
    // 2 MiB in 16 KiB pieces every 20 ms: about 2.5 s unless cancelled.
    const QString url = fx.site->publishInstaller(QStringLiteral("corvantix.deb"), QByteArray(2 << 20, 'c'),
                                                  Signature::Good, 20);
    int reports = 0;
    bool sawFile = false;
    // The cancel call comes from inside a progress report, so the service has to accept it while
    // its own download is still on the stack.
    const auto result = WAIT_FOR_FLOW(fx.service->installUpdate(Fixture::update(url), [&](const AppDownloadProgress &p) {
        ++reports;
        if (p.receivedBytes > 0 && !sawFile) {
            // Looks at the disk before cancelling, while the partial file should still exist.
            // Without this, an empty folder at the end would prove nothing about cleaning up.
            sawFile = !fx.downloadedFiles().isEmpty();
            fx.service->cancelUpdateDownload();
        }
    }));
    // Cancelling is no success, but it sets the last flag, so callers can tell it from an error.
    QCOMPARE(result, (AppSelfUpdateResult{false, "Update download cancelled.", false, true}));
    QVERIFY(sawFile);   // there was a partial file to clean up
    QCOMPARE(fx.cacheEntries(), QStringList{fx.downloadsFolder()});
    // The signature is requested only after a complete download, so a cancelled one never gets
    // that far.
    QCOMPARE(fx.site->count(QStringLiteral("GET"), QStringLiteral("/corvantix-apps/files/corvantix.deb.sig")), 0);
    QVERIFY(!fx.service->hasPreparedUpdate());

    // Cancelling when nothing runs is harmless, and a later download works.
    fx.service->cancelUpdateDownload();
    const QString quick = fx.site->publishInstaller(QStringLiteral("corvantix.deb"), QByteArray(1000, 'q'));
    QVERIFY(fx.install(quick).success);
}

void TestUpdate::timeoutsAreTwentySecondsEach()
{
    // The other tests shorten these values to run quickly; this one holds the defaults that apply
    // when nothing is set.
    const WebClient::Timeouts configured = AppUpdateService::Options{}.timeouts;
    QCOMPARE(configured.connect, std::chrono::milliseconds(20000));
    QCOMPARE(configured.receive, std::chrono::milliseconds(20000));
}

void TestUpdate::brokenDownloadSaysNoConnection_data()
{
    QTest::addColumn<int>("how");
    QTest::addColumn<int>("sentBytes");
    // A stall keeps the connection open and silent, so only a time-out can end it, whereas a drop
    // closes it. Stopping after 0 bytes covers the moment between the status and the first piece
    // of the body.
    QTest::newRow("stalls after its 200 and a first part") << int(FakeHttpServer::CutShort::Stall) << 64 * 1024;
    QTest::newRow("stalls after its 200 before any byte") << int(FakeHttpServer::CutShort::Stall) << 0;
    QTest::newRow("drops after its 200 and a first part") << int(FakeHttpServer::CutShort::Drop) << 64 * 1024;
}

void TestUpdate::brokenDownloadSaysNoConnection()
{
    QFETCH(int, how);
    QFETCH(int, sentBytes);
    // A connect time-out far longer than the receive one: the stall must be caught
    // by the receive time-out that the status started.
    Fixture fx({}, {std::chrono::milliseconds(60000), std::chrono::milliseconds(300)});
    const std::string path = FakeWebsite::filePath(QStringLiteral("corvantix.deb"));
    // Of a body of 1 MiB only sentBytes are sent, at most 64 KiB, so the download can never be
    // complete.
    fx.site->replyCutShort("GET", path, 200, QByteArray(1 << 20, 'b'), sentBytes, FakeHttpServer::CutShort(how));
    // The base address already ends with a slash and the path starts with one, so the first
    // character of the path is left out.
    const QString url = fx.site->baseUrl() + QString::fromStdString(path.substr(1));

    QCOMPARE(fx.install(url), failure(kNoConnection));
    QCOMPARE(fx.cacheEntries(), QStringList{fx.downloadsFolder()});
    QVERIFY(!fx.service->hasPreparedUpdate());
}

void TestUpdate::slowDownloadOutlastsBothTimeouts()
{
    // 320 KiB in 16 KiB pieces every 40 ms: about 0.8 s in all, longer than either
    // time-out, with no pause as long as the receive one.
    Fixture fx({}, {std::chrono::milliseconds(300), std::chrono::milliseconds(500)});
    const QString url = fx.site->publishInstaller(QStringLiteral("corvantix.deb"), QByteArray(320 * 1024, 's'),
                                                  Signature::Good, 40);
    QList<AppDownloadProgress> reports;
    const AppSelfUpdateResult result = fx.install(url, &reports);
    QCOMPARE(result, (AppSelfUpdateResult{true, "Update is ready. Click OK to install and restart Corvantix.", true, false}));
    // Several reports show that the body really came in pieces over time, which is what the pauses
    // between them are meant to cause.
    QVERIFY(reports.size() > 1);
}

void TestUpdate::trickledAnswerEndsAtItsDeadline_data()
{
    QTest::addColumn<bool>("download");   // else the update check

    QTest::newRow("the update check") << false;
    QTest::newRow("the installer download") << true;
}

void TestUpdate::trickledAnswerEndsAtItsDeadline()
{
    QFETCH(bool, download);
    // One byte a second never trips a receive time-out of 5 s; only the deadline of
    // the whole exchange ends it, long before the 40 bytes are in.
    const auto wide = std::chrono::milliseconds(5000);
    // At one byte a second the 40 bytes would take about 40 s, so an exchange that ends after 1.5
    // s can only have been ended by this deadline.
    const auto deadline = std::chrono::milliseconds(1500);
    // The check takes its deadline from the third time-out and the download from the separate last
    // argument. Both are set, so either row ends early.
    Fixture fx({}, {wide, wide, deadline}, QStringLiteral("/bin/true"), deadline);
    const QByteArray body(40, 'x');
    TrickleServer slow(TrickleServer::okHead(body.size(), download ? "application/octet-stream" : "application/json"),
                       body);

    if (download) {
        QCOMPARE(fx.install(slow.baseUrl() + QStringLiteral("corvantix.deb")), failure(kNoConnection));
        QCOMPARE(fx.cacheEntries(), QStringList{fx.downloadsFolder()});
        QVERIFY(!fx.service->hasPreparedUpdate());
    } else {
        // The fixture has pointed the service at its own site, so the address is changed here,
        // after the service was built. The row relies on the service looking it up again for each
        // check.
        qputenv("CORVANTIX_SITE_BASE", slow.baseUrl().toUtf8());
        WAIT_FOR_FLOW(fx.service->checkForUpdate());
        QCOMPARE(fx.service->lastError(), std::optional(kNoConnection));
    }
    // Shows that the slow server was really asked, and that running into the deadline does not
    // start a second try.
    QCOMPARE(slow.requests(), 1);
}

void TestUpdate::launchRefusesChangedDownload_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("filesLeft");   // files the change itself put below the cache folder

    const QString changed = QStringLiteral("The downloaded update is gone or was changed.");
    const QString open = QStringLiteral("The downloaded update is in a folder that other users can change.");
    // The changed byte leaves size, name and rights as they were, so only a fresh signature check
    // at launch can notice it. The other rows keep the bytes intact or remove the file, and are
    // caught by looking at the file or its folders.
    QTest::newRow("a byte changed") << "byte" << kSignatureFailed << 0;
    QTest::newRow("file gone") << "remove" << changed << 0;
    QTest::newRow("file swapped for a link to a copy") << "link" << changed << 0;
    QTest::newRow("file given a second name") << "hardlink" << changed << 0;
    QTest::newRow("a folder above opened to everyone") << "open" << open << 0;
    QTest::newRow("its folder swapped for a copy") << "swap" << open << 1;
}

void TestUpdate::launchRefusesChangedDownload()
{
    QFETCH(QString, change);
    QFETCH(QString, message);
    QFETCH(int, filesLeft);
    Fixture fx;
    const QByteArray content(5000, 'a');
    const QString url = fx.site->publishInstaller(QStringLiteral("corvantix.deb"), content);
    QVERIFY(fx.install(url).success);
    const QString path = fx.downloadedFile();
    const QString folder = QFileInfo(path).path();
    const QString copy = fx.temp.filePath(QStringLiteral("copy.deb"));
    // Kept outside the cache folder, so it does not count among the downloaded files at the end.
    QVERIFY(QFile::copy(path, copy));

    if (change == u"byte") {
        QFile file(path);
        // Opened for reading and writing so that the content is not cut off: one byte at offset
        // 100 changes from a to X. The file is closed at the end of this block, before the launch
        // reads it.
        QVERIFY(file.open(QIODevice::ReadWrite));
        file.seek(100);
        file.write("X");
    } else if (change == u"remove") {
        QVERIFY(QFile::remove(path));
    } else if (change == u"link") {
        QVERIFY(QFile::remove(path));
        // The link at the package's path leads to identical bytes, so the signature would still
        // match; the link itself has to be the reason for refusing.
        QVERIFY(QFile::link(copy, path));
    } else if (change == u"hardlink") {
        // A second name leaves the content alone but gives another way to reach and change the
        // same file. It shows in the link count, which rises from 1 to 2.
        QCOMPARE(::link(QFile::encodeName(path).constData(),
                        QFile::encodeName(fx.temp.filePath(QStringLiteral("second.deb"))).constData()),
                 0);
    } else if (change == u"open") {
        // Opens the cache folder, two levels above the package. Whoever can write there could
        // exchange the folders below, so the parents have to be checked as well as the package's
        // own folder.
        QCOMPARE(::chmod(QFile::encodeName(fx.cacheFolder()).constData(), 0777), 0);
    } else if (change == u"swap") {
        // The path and the bytes end up the same, but the folder is a different one. Two files
        // then lie below the cache folder, the moved original and the copy, and one of them is
        // expected to remain after the refusal.
        QVERIFY(QDir().rename(folder, folder + QStringLiteral(".moved")));
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(QFile::copy(copy, path));
    }

    QVERIFY(!fx.launch());
    QCOMPARE(fx.service->lastLaunchError(), message);
    QVERIFY(fx.launcher.runs.isEmpty());
    QCOMPARE(fx.exits, 0);
    // A refused package is given up for good, so trying again needs a new download.
    QVERIFY(!fx.service->hasPreparedUpdate());
    QCOMPARE(fx.downloadedFiles().size(), filesLeft);
}

void TestUpdate::launchWithoutPreparedUpdateFails()
{
    Fixture fx;
    // A new service has prepared nothing, so the launch has to fail with a message instead of
    // starting an installer without a file.
    QVERIFY(!fx.launch());
    QCOMPARE(fx.service->lastLaunchError(), QStringLiteral("No prepared desktop update was found."));
    QVERIFY(fx.launcher.runs.isEmpty());
}

void TestUpdate::failedInstallerKeepsAppAndSaysWhy_data()
{
    QTest::addColumn<bool>("started");
    QTest::addColumn<bool>("crashed");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("errorText");
    QTest::addColumn<QString>("message");

    QTest::newRow("could not start") << false << false << -1 << "execve: No such file or directory"
                                     << "The installer could not be started: execve: No such file or directory";
    // Exit code 126 is the one case with its own wording, since the user closed the prompt
    // deliberately. Code 127 is reported like other failures, with the number and what the program
    // said.
    QTest::newRow("password prompt cancelled")
        << true << false << 126 << "Error executing command as another user: Request dismissed"
        << "The update was not installed: the password prompt was cancelled.";
    QTest::newRow("not authorized")
        << true << false << 127 << "Error executing command as another user: Not authorized"
        << "The installer failed with exit code 127. It said: Error executing command as another user: Not authorized";
    QTest::newRow("package refused") << true << false << 1 << "error: Failed dependencies"
                                     << "The installer failed with exit code 1. It said: error: Failed dependencies";
    // With no error text the message ends after the code, without an empty "It said".
    QTest::newRow("failed without a word") << true << false << 100 << "" << "The installer failed with exit code 100.";
    // The exit code is 0 here, as for a success. The crash flag therefore has to be looked at
    // before the code, or a killed installer would count as installed.
    QTest::newRow("crashed") << true << true << 0 << "" << "The installer stopped unexpectedly.";
}

void TestUpdate::failedInstallerKeepsAppAndSaysWhy()
{
    QFETCH(bool, started);
    QFETCH(bool, crashed);
    QFETCH(int, exitCode);
    QFETCH(QString, errorText);
    QFETCH(QString, message);
    Fixture fx;
    // Has to be set before launch(), because the launcher hands this value back when its run ends.
    fx.launcher.answer = {started, crashed, exitCode, errorText};
    const QString url = fx.site->publishInstaller(QStringLiteral("corvantix.rpm"), QByteArray(5000, 'b'));
    QVERIFY(fx.install(url).success);
    const QString path = fx.downloadedFile();

    QVERIFY(!fx.launch());
    QCOMPARE(fx.launcher.runs.size(), 1);
    QCOMPARE(fx.launcher.runs.first().arguments,
             (QStringList{QString::fromUtf8(AppConfig::installHelper), QStringLiteral("--signature"),
                          QString::fromLatin1(fx.site->signatureBase64(QByteArray(5000, 'b'))), path}));
    QCOMPARE(fx.service->lastLaunchError(), message);
    // A failed installation must leave the app as it is: neither a restart nor an exit may follow.
    QVERIFY(fx.launcher.afterExit.isEmpty());
    QCOMPARE(fx.exits, 0);
    // Nothing is kept for a retry: the next try downloads afresh.
    QCOMPARE(fx.cacheEntries(), QStringList{fx.downloadsFolder()});
}

void TestUpdate::systemLauncherReportsHowProgramsEnd_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("started");
    QTest::addColumn<bool>("crashed");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("errorText");   // "*": any text but none

    const QString sh = QStringLiteral("/bin/sh");
    QTest::newRow("success") << "/bin/true" << QStringList() << true << false << 0 << "";
    // The shell writes one line to its standard output and two to its error output. Only the last
    // error line, E: broken, is expected as the text, so the user sees the conclusion and not the
    // whole log.
    QTest::newRow("exit code and last error line")
        << sh << QStringList{"-c", "echo noise; echo first >&2; echo 'E: broken' >&2; exit 100"} << true << false << 100
        << "E: broken";
    // $$ is the shell's own process id, so it kills itself and ends by a signal instead of an exit
    // code.
    QTest::newRow("killed") << sh << QStringList{"-c", "kill -KILL $$"} << true << true << 0 << "";
    // The wording of a failed start comes from the system, so the row only asks for some text.
    QTest::newRow("no such program") << "/nonexistent/installer" << QStringList() << false << false << -1 << "*";
}

void TestUpdate::systemLauncherReportsHowProgramsEnd()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(bool, started);
    QFETCH(bool, crashed);
    QFETCH(int, exitCode);
    QFETCH(QString, errorText);
    // Here the real launcher runs real programs; no site or service is involved.
    SystemProcessLauncher launcher;
    const ProcessLauncher::Finished finished = WAIT_FOR_FLOW(launcher.run(program, arguments));
    QCOMPARE(finished.started, started);
    QCOMPARE(finished.crashed, crashed);
    // The exit code says nothing about a program that was killed, so it is compared only after a
    // normal end.
    if (!crashed)
        QCOMPARE(finished.exitCode, exitCode);
    if (errorText == u"*")
        QVERIFY(!finished.errorText.isEmpty());
    else
        QCOMPARE(finished.errorText, errorText);
}

void TestUpdate::openUpdate_data()
{
    QTest::addColumn<QString>("pageUrl");
    QTest::addColumn<bool>("launcherAnswer");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<QString>("opened");   // empty: nothing opened
    // What the user is given to open by hand: never an address that is no web page.
    QTest::addColumn<QString>("byHand");
    QTest::newRow("answer's page, trimmed")
        << " https://x.example/dl/ " << true << true << "https://x.example/dl/" << "https://x.example/dl/";
    QTest::newRow("no page: the site's") << "" << true << true << "{apps}downloads/" << "{apps}downloads/";
    // False has two meanings in this table. Here the address was handed to the launcher, which
    // refused it; in the two rows below the address is no web page and never reaches the launcher.
    QTest::newRow("launcher refuses")
        << "https://x.example/dl/" << false << false << "https://x.example/dl/" << "https://x.example/dl/";
    QTest::newRow("script address refused") << "javascript:alert(1)" << true << false << "" << "{apps}downloads/";
    QTest::newRow("local file refused") << "file:///etc/passwd" << true << false << "" << "{apps}downloads/";
}

void TestUpdate::openUpdate()
{
    QFETCH(QString, pageUrl);
    QFETCH(bool, launcherAnswer);
    QFETCH(bool, expected);
    QFETCH(QString, opened);
    QFETCH(QString, byHand);
    Fixture fx;
    // Decides what the recording launcher answers, so a desktop that cannot open links can be
    // played as well.
    fx.urls.result = launcherAnswer;
    AppUpdateInfo info;
    info.downloadsPageUrl = pageUrl;
    QCOMPARE(fx.service->openUpdate(info), expected);
    opened.replace(QStringLiteral("{apps}"), fx.site->appsBase());
    // Shows that a refused address was not passed on, which the result false alone would not tell.
    QCOMPARE(fx.urls.opened, opened.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(opened)});
    // This is a static function and gets no service, yet its fallback has to name the downloads
    // page of the site the fixture has set up.
    QCOMPARE(AppUpdateService::manualDownloadAddress(info), byHand.replace(QStringLiteral("{apps}"), fx.site->appsBase()));
}

void TestUpdate::findReleaseNotesIdInPage_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("match") << "<a onclick=\"openNotes('1.6.13','28',42)\">" << QVariant(42);
    // When a page lists the same build twice, the first entry counts.
    QTest::newRow("first of several matches") << "openNotes('1.6.13','28',7) openNotes('1.6.13','28',8)" << QVariant(7);
    // Version and build must both match: the entry for build 27 is passed over although it comes
    // first and has the right version.
    QTest::newRow("other build first") << "openNotes('1.6.13','27',5) openNotes('1.6.13','28',6)" << QVariant(6);
    // White space inside the quotes is ignored, but in the next row a space between the arguments
    // means the text is not taken for a call at all.
    QTest::newRow("white space inside quotes") << "openNotes(' 1.6.13 ',' 28',9)" << QVariant(9);
    QTest::newRow("space after comma is no call") << "openNotes('1.6.13', '28', 42)" << QVariant();
    QTest::newRow("other version") << "openNotes('1.6.12','28',41)" << QVariant();
    // The number does not fit into an int. It has to be treated as not found instead of wrapping
    // round to some other page's id.
    QTest::newRow("id too large") << "openNotes('1.6.13','28',99999999999999)" << QVariant();
    QTest::newRow("no calls") << "<html></html>" << QVariant();
}

void TestUpdate::findReleaseNotesIdInPage()
{
    QFETCH(QString, page);
    QFETCH(QVariant, expected);
    const auto id = AppUpdateService::_findReleaseNotesIdInPage(page, QStringLiteral("1.6.13"), QStringLiteral("28"));
    QCOMPARE(id, expected.isValid() ? std::optional(expected.toInt()) : std::nullopt);
}

void TestUpdate::installedReleaseNotes_data()
{
    using Links = QList<FakeWebsite::NotesLink>;
    QTest::addColumn<QString>("answerNotes");   // notes in an update answer for the installed build
    QTest::addColumn<Links>("downloads");
    QTest::addColumn<int>("downloadsStatus");
    QTest::addColumn<Links>("archive");
    QTest::addColumn<QByteArray>("notesJson");
    QTest::addColumn<QString>("expectedNotes");
    QTest::addColumn<QString>("notesPath");     // the release-notes page that must be asked, or empty

    const Links none;
    // The installed build comes second, so taking the first link on the page would ask for 41
    // instead of 42.
    const Links installed{{"1.6.12", "27", 41}, {"1.6.13", "28", 42}};
    const QByteArray notes = R"({"notes": "  Faster codes.\n"})";
    // The sources are tried in the order of these first three rows: the notes in the update
    // answer, then the downloads page, then the archive. The first one that fits makes the later
    // ones unnecessary.
    QTest::newRow("from the update answer") << " Fresh notes " << none << 200 << none << notes << "Fresh notes" << "";
    QTest::newRow("from the downloads page") << "" << installed << 200 << none << notes << "Faster codes." << "/corvantix-apps/release-notes/42/";
    // The downloads page only names the newer build 29, so the search goes on to the archive,
    // where the installed build has the id 7.
    QTest::newRow("from the archive") << "" << Links{{"1.6.14", "29", 43}} << 200 << Links{{"1.6.13", "28", 7}} << notes
                                      << "Faster codes." << "/corvantix-apps/release-notes/7/";
    QTest::newRow("no page names the build") << "" << Links{{"1.6.13", "27", 40}} << 200 << none << notes
                                             << "Release notes for the current installed version could not be found right now." << "";
    // Notes made of white space alone count as none. The page was found and requested, so the text
    // differs from the one for a build that no page names.
    QTest::newRow("empty notes") << "" << installed << 200 << none << QByteArray(R"({"notes": "   "})")
                                 << "No release notes are available for the current installed version." << "/corvantix-apps/release-notes/42/";
    QTest::newRow("notes not an object") << "" << installed << 200 << none << QByteArray("[]")
                                         << "No release notes are available for the current installed version." << "/corvantix-apps/release-notes/42/";
    // The archive does list the installed build here, yet a failing downloads page ends the
    // search: the text says that loading failed, and no notes page is requested.
    QTest::newRow("downloads page fails") << "" << installed << 500 << installed << notes
                                          << "Release notes for the current installed version could not be loaded right now." << "";
}

void TestUpdate::installedReleaseNotes()
{
    using Links = QList<FakeWebsite::NotesLink>;
    QFETCH(QString, answerNotes);
    QFETCH(Links, downloads);
    QFETCH(int, downloadsStatus);
    QFETCH(Links, archive);
    QFETCH(QByteArray, notesJson);
    QFETCH(QString, expectedNotes);
    QFETCH(QString, notesPath);

    Fixture fx;
    fx.site->setUpdateCheckAnswer(FakeWebsite::updateAnswer(FakeWebsite::Update::None, {}, answerNotes));
    fx.site->setDownloadsPage(downloads, downloadsStatus);
    fx.site->setArchivePage(archive);
    // Both ids return the same notes, so the text alone cannot show which page was used. The path
    // check further down does that.
    for (const int id : {7, 42})
        fx.site->setReleaseNotes(id, notesJson);

    const auto result = WAIT_FOR_FLOW(fx.service->getInstalledReleaseNotes());
    QCOMPARE(result, (InstalledReleaseNotesResult{QStringLiteral("1.6.13 (Build 28)"), expectedNotes}));
    int notesRequests = 0;
    for (const auto &request : fx.site->received()) {
        if (request.path.startsWith(QStringLiteral("/corvantix-apps/release-notes/"))) {
            // Counting as well as comparing catches a page requested twice, and also one that was
            // never requested when the row expects it.
            ++notesRequests;
            QCOMPARE(request.path, notesPath);
        }
    }
    QCOMPARE(notesRequests, notesPath.isEmpty() ? 0 : 1);
}

// Runs the tests with a QCoreApplication, which gives the coroutines an event loop and needs no
// display. The include that follows brings in the meta-object code for a Q_OBJECT class defined in
// a source file.
QTEST_GUILESS_MAIN(TestUpdate)
#include "tst_update.moc"

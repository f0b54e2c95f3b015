// The settings' update rows against a fake maker web site on loopback: the row's
// subtitle and badge in every state, the offer, download, ready and installing
// dialogs with their answers, cancelling a download, the manual-page fallback, and
// the installed version's release notes.

#include "fakes/fakewebsite.h"
#include "support/flowwait.h"
#include "web/processlauncher.h"
#include "screens/settings/settingsrequests.h"
#include "screens/settings/settingsupdates.h"
#include "support/uifixture.h"
#include "web/appupdateservice.h"

#include <QCoro/QCoroTask>
#include <QDirIterator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <memory>

using namespace Qt::StringLiterals;
using Update = FakeWebsite::Update;

namespace {

// Installers as the service would run them, recorded instead of run.
class RecordingLauncher final : public ProcessLauncher
{
public:
    // Counts calls to run(), so a test can tell that an installer was started without anything
    // running on the machine.
    int runs = 0;
    // What run() hands back. No test changes it, and with this answer the flow goes on to end the
    // app, as the "OK" row of downloadThenReadyDialog() expects.
    Finished answer{true, false, 0, {}};

    // A QCoro task starts at the call, and this one awaits nothing, so the count goes up and the
    // answer is ready before the caller gets the task back.
    QCoro::Task<Finished> run(QString, QStringList) override
    {
        ++runs;
        co_return answer;
    }
    // Reports success without starting anything and leaves `runs` alone, so a detached start would
    // not show up in the tests' count.
    bool startDetached(const QString &, const QStringList &) override { return true; }
    void startAfterExit(const QString &, const QStringList &) override {}
};

// The update part over one fake site, with the app's exit recorded. Dialogs are
// answered per kind from `replies`; the download dialog's form is kept.
struct Fixture : UiFixture
{
    // Order matters here: members are destroyed from the bottom up, so `updates` goes before the
    // `service` it refers to, and `service` goes before the launcher and folder it was given.
    std::unique_ptr<FakeWebsite> site = std::make_unique<FakeWebsite>();
    QTemporaryDir temp;
    RecordingLauncher launcher;
    int exits = 0;
    std::unique_ptr<AppUpdateService> service;
    std::unique_ptr<SettingsUpdates> updates;
    QHash<Ui::DialogKind, QVariant> replies;
    // A QPointer, because the form is not owned here and can be gone once the flow ends; it then
    // reads as null instead of dangling.
    QPointer<UpdateProgressForm> progress;
    // Called from inside the dialog request, so a test can look at the form and the row while the
    // update flow is still in the middle of its work.
    std::function<void(UpdateProgressForm *)> onProgressDialog;

    Fixture()
    {
        // The offline rows overwrite this variable after the Fixture is built and expect the next
        // check to fail, so the address has to be looked up when a check runs and not kept from
        // construction.
        qputenv("CORVANTIX_SITE_BASE", site->baseUrl().toUtf8());
        AppUpdateService::Options options;
        // The key has to be the fake site's own, since offer() publishes installers signed by that
        // site.
        options.publicKeyBase64 = site->publicKeyBase64();
        // Counted instead of quitting, which would end the test program halfway through a test.
        options.exitApp = [this] { ++exits; };
        options.processes = &launcher;
        options.runningProgram = u"/bin/true"_s;
        options.urls = &urls;
        // The service's answers name 1.6.13 (Build 28) as current; the rows show the build that runs.
        options.version = u"1.6.12"_s;
        // Must stay below the offered 1.6.14 (Build 29); the expected row and dialog texts name
        // this version and build too.
        options.buildNumber = u"27"_s;
        service = std::make_unique<AppUpdateService>(downloadsFolder(), std::move(options));
        updates = std::make_unique<SettingsUpdates>(ctx, *service);
        // Answers a dialog from `replies`. A kind without an entry gives an invalid QVariant, the
        // same as a tap outside the dialog. No test sets a reply for UpdateProgress, so that
        // request gets the invalid answer straight away while the download goes on.
        dialogs.responder = [this](const ScriptedDialogHost::Request &request) -> QVariant {
            if (request.kind == Ui::DialogKind::UpdateProgress) {
                progress = qobject_cast<UpdateProgressForm *>(request.args.value(u"form"_s).value<QObject *>());
                if (onProgressDialog)
                    onProgressDialog(progress);
            }
            return replies.value(request.kind);
        };
    }
    // The body runs before the members are destroyed, so the variable stops naming the fake site
    // before the site is gone. The address put in its place is the one the offline rows use.
    ~Fixture() { qputenv("CORVANTIX_SITE_BASE", "http://127.0.0.1:9/"); }

    [[nodiscard]] QString downloadsFolder() const { return temp.filePath(u"updates"_s); }
    // Hidden files and subfolders are included so that a partial download is found whatever it is
    // called and wherever it lies under the folder. A folder that does not exist gives an empty
    // list.
    [[nodiscard]] QStringList downloadedFiles() const
    {
        QStringList found;
        QDirIterator it(downloadsFolder(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            found.append(it.next());
        return found;
    }
    // Offers an update whose installer is `content` (a .deb), with `notes`.
    void offer(Update kind, const QByteArray &content = QByteArray(2000, 'u'), int chunkDelayMs = 0,
               const QString &notes = {})
    {
        // The installer is published first because the update answer has to carry the link that
        // publishing returns.
        const QString url = site->publishInstaller(u"corvantix.deb"_s, content, FakeWebsite::Signature::Good,
                                                   chunkDelayMs);
        site->setUpdateCheckAnswer(FakeWebsite::updateAnswer(kind, url, notes));
    }
    // The kinds in the order they were asked for, with repeats kept, so one comparison checks
    // which dialogs came, how often and in what order.
    [[nodiscard]] QList<Ui::DialogKind> kindsShown() const
    {
        QList<Ui::DialogKind> kinds;
        for (const auto &request : dialogs.requests)
            kinds.append(request.kind);
        return kinds;
    }
    // With no message shown this gives a default Message, so a comparison fails with a readable
    // difference instead of last() being called on an empty list.
    [[nodiscard]] Message lastMessage() const { return messenger.shown.isEmpty() ? Message{} : messenger.shown.last(); }
};

// The same sentence is expected as the row's subtitle after a failed check and as the message
// after a tap.
const QString noConnection = u"No internet connection. Connect to the internet and try again."_s;

} // namespace

// QtTest calls a slot ending in _data first and then runs the slot of the same name once per row.
// Every test builds its own Fixture, so no row sees the site, dialogs or messages of another.
class TestSettingsUpdates final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rowForEveryAnswer_data();
    void rowForEveryAnswer();
    void rowWhileChecking();
    void tapWithoutAnUpdate_data();
    void tapWithoutAnUpdate();
    void offerDialog_data();
    void offerDialog();
    void downloadThenReadyDialog_data();
    void downloadThenReadyDialog();
    void cancelMidDownloadLeavesNoFile();
    void failedInstallOpensManualPage_data();
    void failedInstallOpensManualPage();
    void releaseNotes();
};

void TestSettingsUpdates::rowForEveryAnswer_data()
{
    QTest::addColumn<QString>("answer");   // "none", "optional", "forced", "offline", "unchecked"
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<QString>("badgeText");
    QTest::newRow("not checked yet") << "unchecked" << "Check for a newer version" << "refresh" << "";
    QTest::newRow("no network, no earlier answer") << "offline" << noConnection << "refresh" << "";
    QTest::newRow("latest") << "none" << "You are using the latest version" << "refresh" << "";
    QTest::newRow("optional") << "optional" << "Optional: 1.6.12 (Build 27) to 1.6.14 (Build 29)" << "update"
                              << "Update";
    QTest::newRow("forced") << "forced" << "Required: 1.6.12 (Build 27) to 1.6.14 (Build 29)" << "required"
                            << "Required";
}

void TestSettingsUpdates::rowForEveryAnswer()
{
    QFETCH(QString, answer);
    QFETCH(QString, subtitle);
    QFETCH(QString, badge);
    QFETCH(QString, badgeText);
    Fixture fx;
    if (answer == u"optional"_s)
        fx.offer(Update::Optional);
    else if (answer == u"forced"_s)
        fx.offer(Update::Forced);
    else if (answer == u"offline"_s)
        qputenv("CORVANTIX_SITE_BASE", "http://127.0.0.1:9/");
    // The "unchecked" row must skip the refresh, because it looks at the state before any check
    // has run.
    if (answer != u"unchecked"_s)
        WAIT_FOR_FLOW(fx.updates->refreshFlow());
    QCOMPARE(fx.updates->subtitle(), subtitle);
    QCOMPARE(fx.updates->badge(), badge);
    QCOMPARE(fx.updates->badgeText(), badgeText);
    QVERIFY(!fx.updates->checking());
}

void TestSettingsUpdates::rowWhileChecking()
{
    Fixture fx;
    fx.offer(Update::Optional);
    int finished = 0;
    // Started but not awaited: the flow runs up to its first suspension and then returns, which
    // leaves the row in its checking state for the two comparisons below.
    QCoro::connect(fx.updates->refreshFlow(), fx.updates.get(), [&finished] { ++finished; });
    QCOMPARE(fx.updates->subtitle(), u"Checking for updates..."_s);
    QCOMPARE(fx.updates->badge(), u"spinner"_s);
    // A second check while one runs returns at once and asks nothing.
    WAIT_FOR_FLOW(fx.updates->refreshFlow());
    QVERIFY(QTest::qWaitFor([&finished] { return finished == 1; }, 5000));
    // One request for two calls shows that the second call neither asked the site itself nor
    // queued another check for later.
    QCOMPARE(fx.site->count(u"GET"_s, u"/corvantix-apps/api/update-check/"_s), 1);
    QCOMPARE(fx.updates->badge(), u"update"_s);
}

void TestSettingsUpdates::tapWithoutAnUpdate_data()
{
    QTest::addColumn<bool>("offline");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("no network: orange") << true << int(Message::Kind::Warning) << noConnection;
    QTest::newRow("latest: green") << false << int(Message::Kind::Success)
                                   << "You are already on the latest version.";
}

void TestSettingsUpdates::tapWithoutAnUpdate()
{
    QFETCH(bool, offline);
    QFETCH(int, kind);
    QFETCH(QString, message);
    Fixture fx;
    if (offline)
        qputenv("CORVANTIX_SITE_BASE", "http://127.0.0.1:9/");
    // No refresh comes first, so the tap has to do the check itself. For the "latest" row nothing
    // is set on the site either, as its untouched answer offers no update.
    WAIT_FOR_FLOW(fx.updates->updateFlow());
    QCOMPARE(fx.lastMessage().text, message);
    QCOMPARE(int(fx.lastMessage().kind), kind);
    QVERIFY(fx.dialogs.requests.isEmpty());
}

void TestSettingsUpdates::offerDialog_data()
{
    QTest::addColumn<bool>("forced");
    QTest::addColumn<QString>("notes");
    QTest::addColumn<QVariant>("reply");   // invalid: tapped outside
    QTest::newRow("optional, no notes, Later") << false << "" << QVariant(false);
    // The spaces and the line break around the notes are there to be trimmed: the dialog is
    // expected to get "- Faster sync".
    QTest::newRow("forced with notes, tapped outside") << true << "  - Faster sync\n" << QVariant();
}

void TestSettingsUpdates::offerDialog()
{
    QFETCH(bool, forced);
    QFETCH(QString, notes);
    QFETCH(QVariant, reply);
    Fixture fx;
    fx.offer(forced ? Update::Forced : Update::Optional, QByteArray(2000, 'u'), 0, notes);
    fx.replies[Ui::DialogKind::UpdateOffer] = reply;
    WAIT_FOR_FLOW(fx.updates->updateFlow());

    // One dialog and no more: both false and the invalid answer end the flow before the progress
    // dialog.
    QCOMPARE(fx.kindsShown(), QList{Ui::DialogKind::UpdateOffer});
    const QVariantMap args = fx.dialogs.requests.first().args;
    QCOMPARE(args[u"title"_s].toString(), forced ? u"Required update"_s : u"Update available"_s);
    QCOMPARE(args[u"currentLabel"_s].toString(), u"1.6.12 (Build 27)"_s);
    QCOMPARE(args[u"latestLabel"_s].toString(), u"1.6.14 (Build 29)"_s);
    QCOMPARE(args[u"reason"_s].toString(), forced ? u"Security fix"_s : QString());
    QCOMPARE(args[u"releaseNotes"_s].toString(), notes.trimmed());
    QCOMPARE(args[u"actionLabel"_s].toString(), u"Download update"_s);
    // Anything but "Download update" downloads nothing.
    QCOMPARE(fx.site->count(u"GET"_s, u"/corvantix-apps/files/corvantix.deb"_s), 0);
    QVERIFY(fx.messenger.shown.isEmpty());
    QVERIFY(!fx.updates->downloading());
}

void TestSettingsUpdates::downloadThenReadyDialog_data()
{
    QTest::addColumn<bool>("ok");
    QTest::newRow("OK installs and ends the app") << true;
    QTest::newRow("Later leaves the app running") << false;
}

void TestSettingsUpdates::downloadThenReadyDialog()
{
    QFETCH(bool, ok);
    Fixture fx;
    fx.offer(Update::Optional, QByteArray(300000, 'u'));
    fx.replies[Ui::DialogKind::UpdateOffer] = true;
    fx.replies[Ui::DialogKind::UpdateReady] = ok;
    QString subtitleWhileDownloading;
    // Runs inside updateFlow(), which is awaited below, so the locals taken by reference are still
    // alive. A failing QCOMPARE returns from this lambda and not from the test; the failure is
    // recorded all the same.
    fx.onProgressDialog = [&](UpdateProgressForm *form) {
        subtitleWhileDownloading = fx.updates->subtitle();
        // Before the first report.
        QCOMPARE(form->percentLabel(), u"Preparing download..."_s);
        QCOMPARE(form->speedLabel(), u"Rate: Calculating..."_s);
        QCOMPARE(form->etaLabel(), u"ETA: Calculating..."_s);
        QCOMPARE(form->sizeLabel(), u"Downloaded: 0 MiB"_s);
        // A negative ratio stands for "not known yet", which keeps it apart from a real 0 percent.
        QVERIFY(form->ratio() < 0);
        QCOMPARE(form->title(), u"Downloading 1.6.14 (Build 29)"_s);
    };
    WAIT_FOR_FLOW(fx.updates->updateFlow());

    // Kept from inside the dialog request, because the row has left the downloading state by the
    // time the flow ends.
    QCOMPARE(subtitleWhileDownloading, u"Downloading the update..."_s);
    QList expected{Ui::DialogKind::UpdateOffer, Ui::DialogKind::UpdateProgress, Ui::DialogKind::UpdateReady};
    if (ok)
        expected.append(Ui::DialogKind::UpdateInstalling);
    QCOMPARE(fx.kindsShown(), expected);
    QCOMPARE(fx.dialogs.requests[2].args[u"message"_s].toString(),
             u"Update is ready. Click OK to install and restart Corvantix."_s);
    QCOMPARE(fx.launcher.runs, ok ? 1 : 0);
    QCOMPARE(fx.exits, ok ? 1 : 0);
    // After "Later" the downloaded update stays prepared; after "OK" it has been used up by the
    // install.
    QCOMPARE(fx.service->hasPreparedUpdate(), !ok);
    // The form may already be gone, so either outcome is fine. If it is still there, it must have
    // had at least one progress report.
    QVERIFY(fx.progress.isNull() || fx.progress->progress().has_value());
    QVERIFY(!fx.updates->downloading());
    QCOMPARE(fx.updates->badge(), u"update"_s);
}

// The download is 2097152 / 16384 = 128 pieces, so at 20 ms apart it needs about 2.5 seconds. That
// leaves time to see real progress and cancel well before the end.
void TestSettingsUpdates::cancelMidDownloadLeavesNoFile()
{
    Fixture fx;
    // 2 MiB in 16 KiB pieces every 20 ms: seconds unless cancelled.
    fx.offer(Update::Optional, QByteArray(2 << 20, 'c'), 20);
    fx.replies[Ui::DialogKind::UpdateOffer] = true;
    bool done = false;
    QCoro::connect(fx.updates->updateFlow(), fx.updates.get(), [&done] { done = true; });
    // The checks run from left to right: first that the form exists, then that it has a report,
    // and then that some bytes have come. Another order could read a null form.
    QVERIFY(QTest::qWaitFor([&fx] { return fx.progress && fx.progress->progress() && fx.progress->ratio() > 0; }, 5000));
    QVERIFY(fx.progress->percentLabel().endsWith(u'%'));
    // Without this check the empty folder expected at the end would prove nothing, as there might
    // never have been a file to remove.
    QVERIFY(!fx.downloadedFiles().isEmpty());
    // The spy has to be in place before cancel(), which sends the signal before it returns; the
    // count is compared with no wait between.
    QSignalSpy closed(fx.progress.data(), &UpdateProgressForm::closeRequested);
    fx.progress->cancel();
    QCOMPARE(closed.size(), 1);
    QVERIFY(QTest::qWaitFor([&done] { return done; }, 5000));

    QCOMPARE(fx.lastMessage().text, u"Update download cancelled."_s);
    QCOMPARE(fx.lastMessage().kind, Message::Kind::Warning);
    QCOMPARE(fx.downloadedFiles(), QStringList());
    QCOMPARE(fx.kindsShown(), (QList{Ui::DialogKind::UpdateOffer, Ui::DialogKind::UpdateProgress}));
    // Cancelling is the user's choice and not a failed install, so the manual download page must
    // stay closed.
    QVERIFY(fx.urls.opened.isEmpty());
    QVERIFY(fx.navigator.pops == 0);
    QVERIFY(!fx.updates->downloading());
}

void TestSettingsUpdates::failedInstallOpensManualPage_data()
{
    QTest::addColumn<bool>("browserOpens");
    QTest::newRow("page opened: orange") << true;
    QTest::newRow("no browser: red") << false;
}

void TestSettingsUpdates::failedInstallOpensManualPage()
{
    QFETCH(bool, browserOpens);
    Fixture fx;
    fx.urls.result = browserOpens;
    // Both rows fail the same way, with a 404 for the installer; they differ in whether opening a
    // link works.
    const QString url = fx.site->failInstaller(u"corvantix.deb"_s, 404);
    fx.site->setUpdateCheckAnswer(FakeWebsite::updateAnswer(Update::Optional, url));
    fx.replies[Ui::DialogKind::UpdateOffer] = true;
    WAIT_FOR_FLOW(fx.updates->updateFlow());

    QCOMPARE(fx.urls.opened, QList{QUrl(u"https://corvantix.example/corvantix-apps/downloads/"_s)});
    const QString notFound = u"The update file was not found on the server."_s;
    QCOMPARE(fx.lastMessage().text, browserOpens ? notFound + u" Opening the download page instead."_s : notFound);
    QCOMPARE(fx.lastMessage().kind, browserOpens ? Message::Kind::Warning : Message::Kind::Error);
    // The download is tried before it fails, so the progress dialog has been shown, but the ready
    // dialog must not follow.
    QCOMPARE(fx.kindsShown(), (QList{Ui::DialogKind::UpdateOffer, Ui::DialogKind::UpdateProgress}));
    QVERIFY(!fx.updates->downloading());
    // Without a browser the page's address stays on the settings screen to copy.
    CopyableAddress *page = fx.updates->downloadPage();
    QCOMPARE(page->shown(), !browserOpens);
    if (browserOpens)
        return;
    QCOMPARE(page->address(), u"https://corvantix.example/corvantix-apps/downloads/"_s);
    page->copy();
    QCOMPARE(fx.clipboard.texts, QStringList{u"https://corvantix.example/corvantix-apps/downloads/"_s});
    QVERIFY(page->copied());
    // Once a browser opens it, the address goes.
    fx.urls.result = true;
    // The update found by the check is still held after the failed install, and the page can be
    // opened from it later without another check.
    QVERIFY(fx.updates->openDownloadPage(*fx.updates->info()));
    QVERIFY(!page->shown());
}

void TestSettingsUpdates::releaseNotes()
{
    Fixture fx;
    // The 42 ties the two answers together: the downloads page lists the installed version and
    // build under it, and the notes are served for that same number.
    fx.site->setDownloadsPage({{u"1.6.12"_s, u"27"_s, 42}});
    fx.site->setReleaseNotes(42, R"({"notes": "  Faster sync.\n"})");
    WAIT_FOR_FLOW(fx.updates->releaseNotesFlow());

    QCOMPARE(fx.kindsShown(), QList{Ui::DialogKind::ReleaseNotes});
    const QVariantMap args = fx.dialogs.requests.first().args;
    QCOMPARE(args[u"title"_s].toString(), u"Release Notes"_s);
    QCOMPARE(args[u"versionText"_s].toString(), u"Current installed version: 1.6.12 (Build 27)"_s);
    QCOMPARE(args[u"notes"_s].toString(), u"Faster sync."_s);
    QCOMPARE(args[u"doneLabel"_s].toString(), u"Done"_s);
}

QTEST_GUILESS_MAIN(TestSettingsUpdates)
#include "tst_settingsupdates.moc"

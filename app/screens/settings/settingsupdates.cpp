/*
 * Checks for an update, offers it, downloads it behind a progress dialog and, after a second
 * confirmation, has the service launch it. updateFlow() runs the check first and decides from the
 * stored result; a failed download falls back to the download page in a browser. The row's
 * subtitle and badge are computed from that result and the checking and downloading flags, all
 * announced by one signal. The flows are coroutines that can outlive their object, so they test a
 * guarded pointer before using members after a wait.
 */
#include "screens/settings/settingsupdates.h"

#include "platform/dialoghost.h"
#include "screens/settings/settingsrequests.h"
#include "screens/update/updatereadyrequest.h"
#include "web/appupdateservice.h"

#include <QCoro/QCoroTimer>
#include <utility>

using namespace Qt::StringLiterals;

UpdateProgressForm::UpdateProgressForm(AppUpdateService &service, QString latestLabel, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_latestLabel(std::move(latestLabel))
{
}

QString UpdateProgressForm::description()
{
    return u"Downloading the update. The rate shown is the average transfer speed. When it finishes, "
           u"Corvantix will ask for one more OK before the app closes and the update begins."_s;
}

// Until the first setProgress() there is no report, so this label and the three below show
// placeholder texts.
QString UpdateProgressForm::percentLabel() const
{
    return m_progress ? m_progress->percentLabel() : u"Preparing download..."_s;
}

QString UpdateProgressForm::speedLabel() const
{
    return m_progress ? m_progress->speedLabel() : u"Rate: Calculating..."_s;
}

QString UpdateProgressForm::etaLabel() const
{
    return m_progress ? m_progress->etaLabel() : u"ETA: Calculating..."_s;
}

QString UpdateProgressForm::sizeLabel() const
{
    return m_progress ? m_progress->sizeLabel() : u"Downloaded: 0 MiB"_s;
}

// Gives -1 in two cases: no report has come yet, or the report has no ratio of its own.
double UpdateProgressForm::ratio() const
{
    const std::optional<double> ratio = m_progress ? m_progress->ratio() : std::nullopt;
    return ratio ? *ratio : -1.0;
}

void UpdateProgressForm::setProgress(const AppDownloadProgress &progress)
{
    m_progress = progress;
    Q_EMIT progressChanged();
}

void UpdateProgressForm::close()
{
    // exchange() returns the old value, so only the first call emits. After a cancel, the close()
    // in updateFlow() therefore does nothing.
    if (std::exchange(m_closed, true))
        return;
    Q_EMIT closeRequested();
}

// Closes the dialog without awaiting the download's end. updateFlow() is still waiting on
// installUpdate() and reports the outcome from its result.
void UpdateProgressForm::cancel()
{
    m_service.cancelUpdateDownload();
    close();
}

// Members are initialised in declaration order, so m_ctx is ready when m_downloadPage takes the
// clipboard's address from it.
SettingsUpdates::SettingsUpdates(const UiContext &ctx, AppUpdateService &service, QObject *parent)
    : QObject(parent)
    , m_ctx(ctx)
    , m_service(service)
    , m_downloadPage(&m_ctx.clipboard)
{
}

bool SettingsUpdates::openDownloadPage(const AppUpdateInfo &info)
{
    if (m_service.openUpdate(info)) {
        // Removes an address left on the screen by an earlier failed attempt.
        m_downloadPage.clear();
        return true;
    }
    m_downloadPage.offer(u"No browser could be opened. Open this address in a browser to download the update:"_s,
                         AppUpdateService::manualDownloadAddress(info));
    return false;
}

// Work in progress hides the last result, and downloading wins over checking. With current label
// "1.2" and a forced latest "1.3", the text is "Required: 1.2 to 1.3".
QString SettingsUpdates::subtitle() const
{
    if (m_downloading)
        return u"Downloading the update..."_s;
    if (m_checking)
        return u"Checking for updates..."_s;
    if (!m_info)
        return m_service.lastError().value_or(u"Check for a newer version"_s);
    if (!m_info->updateAvailable)
        return u"You are using the latest version"_s;
    // The build that runs, whatever the service believes it to be.
    const QString versions = m_service.getCurrentVersionLabel() + u" to "_s + m_info->latestLabel();
    return (m_info->forceUpdate ? u"Required: "_s : u"Optional: "_s) + versions;
}

QString SettingsUpdates::badge() const
{
    if (m_checking || m_downloading)
        return u"spinner"_s;
    if (!m_info || !m_info->updateAvailable)
        return u"refresh"_s;
    return m_info->forceUpdate ? u"required"_s : u"update"_s;
}

// Only the two offer badges carry text; "spinner" and "refresh" give an empty string.
QString SettingsUpdates::badgeText() const
{
    const QString kind = badge();
    if (kind == u"required"_s)
        return u"Required"_s;
    if (kind == u"update"_s)
        return u"Update"_s;
    return {};
}

void SettingsUpdates::openUpdate()
{
    if (m_downloading)
        return;
    QCoro::connect(updateFlow(), this, [] {});
}

void SettingsUpdates::showReleaseNotes()
{
    QCoro::connect(releaseNotesFlow(), this, [] {});
}

void SettingsUpdates::showFloating(Message::Kind kind, QString text)
{
    m_ctx.messenger.show(Message::lasting(kind, std::move(text)));
}

void SettingsUpdates::setChecking(bool checking)
{
    m_checking = checking;
    Q_EMIT changed();
}

void SettingsUpdates::setDownloading(bool downloading)
{
    m_downloading = downloading;
    Q_EMIT changed();
}

QCoro::Task<> SettingsUpdates::refreshFlow()
{
    // A call during a running check returns at once and sends no second request.
    if (m_checking)
        co_return;
    QPointer<SettingsUpdates> self(this);
    setChecking(true);
    const std::optional<AppUpdateInfo> info = co_await m_service.checkForUpdate();
    if (!self)
        co_return;
    // Stored before the flag drops, so the single signal from setChecking() shows the new result.
    // A failed check also replaces an older result with nothing, and the subtitle then falls back
    // to the service's last error.
    m_info = info;
    setChecking(false);
}

QCoro::Task<> SettingsUpdates::updateFlow()
{
    QPointer<SettingsUpdates> self(this);
    co_await refreshFlow();
    if (!self)
        co_return;
    if (!m_info) {
        showFloating(Message::Kind::Warning, m_service.lastError().value_or(u"Could not check for updates right now."_s));
        co_return;
    }
    if (!m_info->updateAvailable) {
        showFloating(Message::Kind::Success, u"You are already on the latest version."_s);
        co_return;
    }

    // A copy, because another refresh may replace m_info while the dialogs and the download are
    // awaited; the flow must stay with the release the user accepted.
    const AppUpdateInfo info = *m_info;
    UpdateOfferRequest offer;
    offer.title = info.forceUpdate ? u"Required update"_s : u"Update available"_s;
    offer.currentLabel = m_service.getCurrentVersionLabel();
    offer.latestLabel = info.latestLabel();
    offer.message = u"Corvantix can download this update now. When the download finishes, click OK to close the "
                    u"app and continue the update on Windows or Linux/Kali."_s;
    offer.reason = info.reason.trimmed();
    offer.releaseNotes = info.releaseNotes.trimmed();
    offer.laterLabel = u"Later"_s;
    offer.actionLabel = u"Download update"_s;
    const QVariant answer = co_await m_ctx.dialogs.show(std::move(offer));
    // An empty QVariant converts to false, so a dialog that ends without an answer counts as a
    // refusal.
    if (!self || answer.toBool() != true)
        co_return;

    setDownloading(true);
    auto *form = new UpdateProgressForm(m_service, info.latestLabel(), this);
    m_progressForm = form;
    // The dialog is shown without being awaited, so the download can start while it is open.
    QCoro::connect(m_ctx.dialogs.showForm(Ui::DialogKind::UpdateProgress, form), this,
                   [](const QVariant &) {});
    QPointer<UpdateProgressForm> formGuard(form);
    // Holds a guarded pointer rather than the form itself, so a report that arrives after the form
    // is deleted is ignored.
    auto onProgress = [formGuard](const AppDownloadProgress &progress) {
        if (formGuard)
            formGuard->setProgress(progress);
    };
    const AppSelfUpdateResult result = co_await m_service.installUpdate(info, std::move(onProgress));
    // The form is a child of this object and is deleted with it, so this check must come before
    // form is used.
    if (!self)
        co_return;
    // The view gets closeRequested while the form still exists; deleteLater() leaves the deletion
    // to the event loop. m_progressForm then becomes null by itself.
    form->close();
    form->deleteLater();
    setDownloading(false);

    if (result.success && result.readyToLaunch) {
        co_await readyToLaunchFlow(result.message);
    } else if (result.success) {
        // Success without readyToLaunch leaves nothing to start, so only the message is shown.
        showFloating(Message::Kind::Success, result.message);
    } else if (result.cancelled) {
        // Tested before the general failure, so that a download the user cancelled does not open a
        // browser.
        showFloating(Message::Kind::Warning, result.message);
    } else {
        // On failure the page is tried first, as the message depends on it. If no browser opens,
        // openDownloadPage() has already put the address on the screen.
        const bool opened = openDownloadPage(info);
        if (opened)
            showFloating(Message::Kind::Warning, result.message + u" Opening the download page instead."_s);
        else
            showFloating(Message::Kind::Error, result.message);
    }
}

QCoro::Task<> SettingsUpdates::readyToLaunchFlow(QString message)
{
    QPointer<SettingsUpdates> self(this);
    UpdateReadyRequest ready;
    ready.message = std::move(message);
    const QVariant answer = co_await m_ctx.dialogs.show(std::move(ready));
    const bool install = answer.toBool();
    if (!self || !install)
        co_return;

    auto *closer = new DialogCloser(this);
    QCoro::connect(m_ctx.dialogs.showForm(Ui::DialogKind::UpdateInstalling, closer), this,
                   [](const QVariant &) {});
    // Waits 300 ms without blocking the event loop, so the installing notice can be drawn before
    // the launch begins.
    co_await QCoro::sleepFor(launchDelay);
    if (!self)
        co_return;
    const bool launched = co_await m_service.launchPreparedUpdateAndExit();
    // After a successful launch the notice stays open. Only a failed one goes on to close it and
    // show the error.
    if (launched || !self)
        co_return;
    closer->close();
    closer->deleteLater();
    showFloating(Message::Kind::Error, u"Could not start the update after closing: "_s + m_service.lastLaunchError());
}

// Nothing of this object is used after the dialog's answer, so the guard is needed only after the
// first wait.
QCoro::Task<> SettingsUpdates::releaseNotesFlow()
{
    QPointer<SettingsUpdates> self(this);
    const InstalledReleaseNotesResult notes = co_await m_service.getInstalledReleaseNotes();
    if (!self)
        co_return;
    ReleaseNotesRequest request;
    request.title = u"Release Notes"_s;
    request.versionText = u"Current installed version: "_s + notes.versionLabel;
    request.notes = notes.notes.trimmed();
    request.doneLabel = u"Done"_s;
    (void)co_await m_ctx.dialogs.show(std::move(request));
}

/*
 * Keeps the update the service demands in m_required, renewed by a timer, and drives its
 * installation for the screen. Both jobs are coroutines: refresh() sets or clears the demand,
 * while _install() works on a copy of it, so a check can finish while a download runs. They share
 * m_required, the failure text and the download page, and the screen learns of changes through
 * signals. The controller may be destroyed while either one waits, so both test a QPointer after
 * an await before touching members.
 */
#include "screens/update/requiredupdatecontroller.h"

#include "platform/dialoghost.h"
#include "platform/logging.h"
#include "platform/timersource.h"
#include "screens/update/updatereadyrequest.h"

#include <QPointer>

RequiredUpdateController::RequiredUpdateController(UpdateGate &updates, DialogHost &dialogs, TimerSource &timers,
                                                   Clipboard *clipboard, QObject *parent)
    : QObject(parent)
    , m_updates(updates)
    , m_dialogs(dialogs)
    , m_downloadPage(clipboard)
{
    // The empty lambda ignores the end of the task; refresh() emits requiredChanged itself.
    timers.start(checkInterval, true, this, [this] { QCoro::connect(refresh(), this, [] {}); });
}

void RequiredUpdateController::install()
{
    QCoro::connect(_install(), this, [] {});
}

void RequiredUpdateController::checkAgain()
{
    QCoro::connect(refresh(), this, [] {});
}

QString RequiredUpdateController::reasonText() const
{
    return m_required ? m_required->reason.trimmed() : QString();
}

QString RequiredUpdateController::notesText() const
{
    return m_required ? m_required->releaseNotes.trimmed() : QString();
}

QString RequiredUpdateController::currentLabel() const
{
    // The build that runs, whatever the service believes it to be.
    return m_required ? m_updates.currentVersionLabel() : QString();
}

QString RequiredUpdateController::latestLabel() const
{
    return m_required ? m_required->latestLabel() : QString();
}

double RequiredUpdateController::ratio() const
{
    // 0.0 stands both for no report yet and for a report without a ratio; hasRatio() tells these
    // from a real zero.
    return m_progress ? m_progress->ratio().value_or(0.0) : 0.0;
}

QString RequiredUpdateController::percentLabel() const
{
    return m_progress ? m_progress->percentLabel() : QStringLiteral("Preparing download...");
}

QString RequiredUpdateController::speedLabel() const
{
    return m_progress ? m_progress->speedLabel() : QStringLiteral("Speed: Calculating...");
}

QString RequiredUpdateController::sizeLabel() const
{
    return m_progress ? m_progress->sizeLabel() : QStringLiteral("Downloaded: 0 MB");
}

void RequiredUpdateController::setProgress(std::optional<AppDownloadProgress> progress)
{
    m_progress = std::move(progress);
    Q_EMIT progressChanged();
}

void RequiredUpdateController::setFailure(QString why)
{
    // refresh() clears the failure on each check that finds no demand, so an unchanged text must
    // not signal again.
    if (why == m_failure)
        return;
    m_failure = std::move(why);
    Q_EMIT failureChanged();
}

void RequiredUpdateController::offerManualDownload(const QString &why, QString note)
{
    setFailure(QStringLiteral("The update could not be installed automatically: ") + why.trimmed());
    // Dereferences m_required untested: callers check it first, after their last await.
    m_downloadPage.offer(std::move(note), m_updates.manualDownloadAddress(*m_required));
}

QCoro::Task<> RequiredUpdateController::refresh()
{
    // A tick or checkAgain() during a running check is dropped; the check under way reports for
    // both.
    if (m_checking)
        co_return;
    QPointer<RequiredUpdateController> self(this);
    m_checking = true;
    try {
        const std::optional<AppUpdateInfo> answer = co_await m_updates.checkForUpdate();
        if (self) {
            // Only an update that is both available and forced counts. An optional one, or no
            // answer, withdraws an earlier demand together with its failure text and download
            // page.
            if (answer && answer->updateAvailable && answer->forceUpdate) {
                m_required = answer;
            } else {
                m_required.reset();
                setFailure({});
                m_downloadPage.clear();
            }
        }
    } catch (const std::exception &e) {
        qCWarning(lcApp) << "Update check error:" << e.what();
    }
    if (!self)
        co_return;
    // Reached after an exception too, or m_checking would stay true and block every later check.
    // In that case m_required is as it was, but the signal still marks the end of the check.
    m_checking = false;
    Q_EMIT requiredChanged();
}

QCoro::Task<> RequiredUpdateController::_install()
{
    if (!m_required || m_installing)
        co_return;
    QPointer<RequiredUpdateController> self(this);
    m_installing = true;
    Q_EMIT installingChanged();
    setProgress(std::nullopt);
    setFailure({});
    m_downloadPage.clear();
    try {
        // Arguments of an awaited call are named locals: GCC 12 mishandles
        // temporaries that live across a suspension.
        AppUpdateInfo info = *m_required;
        // Holds its own copy of the guarded pointer, so a report that comes after the controller
        // is gone does nothing.
        std::function<void(const AppDownloadProgress &)> onProgress = [self](const AppDownloadProgress &progress) {
            if (self)
                self->setProgress(progress);
        };
        const AppSelfUpdateResult result = co_await m_updates.installUpdate(std::move(info), std::move(onProgress));
        if (!self)
            co_return;
        // Success without readyToLaunch asks nothing and shows no failure; it goes straight to the
        // cleanup at the end.
        if (result.success && result.readyToLaunch) {
            UpdateReadyRequest ready;
            ready.message = result.message;
            // "Later", or an answer that does not convert to true, ends the attempt without a
            // failure.
            const bool launch = (co_await m_dialogs.show(std::move(ready))).toBool();
            bool launched = false;
            if (self && launch)
                launched = co_await m_updates.launchPreparedUpdateAndExit();
            if (self && launch && !launched) {
                // The screen stays; say why nothing happened.
                const QString why = m_updates.lastLaunchError();
                qCWarning(lcApp).noquote() << "Self-update failed:" << why;
                ConfirmRequest failed;
                failed.title = QStringLiteral("Update Failed");
                failed.text = (why.isEmpty() ? QStringLiteral("The installer could not be started.") : why)
                              + QStringLiteral(" Try again, or download the update from the web site.");
                failed.cancelLabel = QString();
                co_await m_dialogs.confirm(std::move(failed));
                // A check may have withdrawn the demand while the dialog was open, so m_required
                // is tested again.
                if (self && m_required)
                    offerManualDownload(why.isEmpty() ? QStringLiteral("The installer could not be started.") : why,
                                        QStringLiteral("Open this address in a browser to download the update:"));
            }
        } else if (!result.success) {
            qCWarning(lcApp).noquote() << "Self-update failed:" << result.message;
            // The demand may also have gone during the download; then the failure is only logged.
            if (m_required) {
                const bool opened = m_updates.openUpdate(*m_required);
                if (!opened)
                    qCWarning(lcApp) << "Failed to open manual update download page.";
                offerManualDownload(result.message,
                                    opened ? QStringLiteral("The download page was opened in your browser. If it did "
                                                            "not appear, open this address in a browser to download "
                                                            "the update:")
                                           : QStringLiteral("No browser could be opened. Open this address in a "
                                                            "browser to download the update:"));
            }
        }
    } catch (const std::exception &e) {
        qCWarning(lcApp) << "Self-update error:" << e.what();
    }
    if (!self)
        co_return;
    // While the controller lives, every outcome ends here, and dropping the progress puts the
    // labels back to their placeholders.
    m_installing = false;
    setProgress(std::nullopt);
    Q_EMIT installingChanged();
}

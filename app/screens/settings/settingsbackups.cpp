/*
 * Presents the BackupService to the settings view and carries out the user's changes to it. The
 * texts and flags are worked out from the service on each read, with no copy kept here, and its
 * stateChanged signal is passed on as changed() so that the view reads them again. Intents that
 * wait for a dialog, the file picker or a backup start a coroutine; when it resumes it tests a
 * QPointer before using a member, since the screen may be gone by then.
 */
#include "screens/settings/settingsbackups.h"

#include "platform/dialoghost.h"
#include "platform/filepicker.h"
#include "platform/messenger.h"
#include "platform/routes.h"
#include "screens/settings/backuppasswordform.h"
#include "transfer/backupservice.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

SettingsBackups::SettingsBackups(const UiContext &ctx, BackupService &backups, QObject *parent)
    : QObject(parent)
    , m_ctx(ctx)
    , m_backups(backups)
{
    connect(&m_backups, &BackupService::stateChanged, this, &SettingsBackups::changed);
}

QString SettingsBackups::folderSubtitle() const
{
    if (const std::optional<QString> folder = m_backups.folder())
        return QDir::toNativeSeparators(*folder);
    return QStringLiteral("Choose a folder, for example one your cloud drive syncs");
}

QString SettingsBackups::passwordSubtitle() const
{
    if (m_backups.settingPassword())
        return QStringLiteral("Making the key for the new password...");
    return m_backups.hasPassword() ? QStringLiteral("Set. Backups open with it here and in Aegis.")
                                   : QStringLiteral("Not set. Backups need a password.");
}

int SettingsBackups::keepCount() const
{
    return m_backups.keepCount();
}

int SettingsBackups::maxKeepCount()
{
    return BackupService::maxKeepCount;
}

bool SettingsBackups::setUp() const
{
    return m_backups.isSetUp();
}

bool SettingsBackups::writing() const
{
    return m_backups.writing();
}

bool SettingsBackups::failed() const
{
    // An error the service still holds counts only while backups are set up, so no failure is
    // flagged while the title says they are off.
    return m_backups.isSetUp() && m_backups.lastError().has_value();
}

QString SettingsBackups::lastBackupText(qint64 ms)
{
    // Seconds are cut off, not rounded: 119999 ms reads "1970-01-01 00:01" where local time is
    // UTC.
    return QStringLiteral("Last backup: ")
        + QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString SettingsBackups::statusTitle() const
{
    if (!m_backups.isSetUp())
        return QStringLiteral("Backups are off");
    // The failure wins over the time of an older success, which statusSubtitle() then adds after
    // the reason.
    if (failed())
        return QStringLiteral("The last backup failed");
    if (const std::optional<qint64> ms = m_backups.lastWrittenMs())
        return lastBackupText(*ms);
    return QStringLiteral("No backup yet");
}

QString SettingsBackups::statusSubtitle() const
{
    if (!m_backups.isSetUp())
        return QStringLiteral("Choose a folder and a password to back up after every change");
    if (const std::optional<QString> error = m_backups.lastError()) {
        // With the error "disk full" and an earlier success this gives "Reason: disk full. Last
        // backup: 2027-01-03 21:45."; without one it ends after the reason. The full stop is added
        // here, so an error that brings its own would show two.
        QString text = QStringLiteral("Reason: ") + *error + QLatin1Char('.');
        if (const std::optional<qint64> ms = m_backups.lastWrittenMs())
            text += QLatin1Char(' ') + lastBackupText(*ms) + QLatin1Char('.');
        return text;
    }
    return QStringLiteral("After every change. Tap to back up now.");
}

void SettingsBackups::chooseFolder()
{
    QCoro::connect(chooseFolderFlow(), this, [] {});
}

void SettingsBackups::changePassword()
{
    QCoro::connect(changePasswordFlow(), this, [] {});
}

void SettingsBackups::backUpNow()
{
    QCoro::connect(backUpNowFlow(), this, [] {});
}

void SettingsBackups::turnOff()
{
    QCoro::connect(turnOffFlow(), this, [] {});
}

QCoro::Task<> SettingsBackups::turnOffFlow()
{
    QPointer<SettingsBackups> self(this);
    ConfirmRequest request;
    request.title = QStringLiteral("Turn off backups?");
    request.text = QStringLiteral("Changes will no longer be backed up. The backups already written stay in the "
                                  "folder.");
    request.confirmLabel = QStringLiteral("Turn off");
    request.confirmTone = QStringLiteral("warning");
    const bool yes = co_await m_ctx.dialogs.confirm(std::move(request));
    if (!self || !yes)
        co_return;
    // No changed() follows here; the rows update through the stateChanged signal connected in the
    // constructor.
    m_backups.turnOff();
    m_ctx.messenger.show(Message::lasting(Message::Kind::Warning,
                                          QStringLiteral("Backups are off. The backups already written stay.")));
}

void SettingsBackups::setKeepCount(int count)
{
    if (count == keepCount())
        return;
    if (!m_backups.setKeepCount(count))
        m_ctx.messenger.show(Message::lasting(Message::Kind::Error, QStringLiteral("Could not save that setting.")));
    // Emitted after a failed save too, so a control that already moved to the new number reads the
    // stored one back.
    Q_EMIT changed();
}

QCoro::Task<> SettingsBackups::chooseFolderFlow()
{
    QPointer<SettingsBackups> self(this);
    FilePickRequest request;
    request.title = QStringLiteral("Choose the backup folder");
    request.acceptLabel = QStringLiteral("Choose");
    request.folder = true;
    const std::optional<QString> chosen = co_await m_ctx.files.pickFile(std::move(request));
    if (!self || !chosen)
        co_return;
    const QFileInfo info(*chosen);
    // Checked although a folder was asked for; a path that no longer exists fails isDir() as well.
    if (!info.isDir()) {
        m_ctx.messenger.show(Message::lasting(Message::Kind::Error, QStringLiteral("Choose a folder.")));
        co_return;
    }
    if (!m_backups.setFolder(info.absoluteFilePath()))
        m_ctx.messenger.show(Message::lasting(Message::Kind::Error, QStringLiteral("Could not save that setting.")));
}

QCoro::Task<> SettingsBackups::changePasswordFlow()
{
    QPointer<SettingsBackups> self(this);
    // The view reads the form until it has closed; a screen closed meanwhile takes it along.
    auto *form = new BackupPasswordForm(m_backups, this);
    QObject *formObject = form;
    const QVariant closed = co_await m_ctx.dialogs.showForm(Ui::DialogKind::BackupPassword, formObject);
    Q_UNUSED(closed);
    // The form is a child of this screen, so once self is null the form pointer dangles and must
    // not be used.
    if (!self)
        co_return;
    form->deleteLater();
}

QCoro::Task<> SettingsBackups::backUpNowFlow()
{
    // A request made while a backup is being written is dropped without a message, not queued.
    if (!m_backups.isSetUp() || m_backups.writing())
        co_return;
    QPointer<SettingsBackups> self(this);
    const bool ok = co_await m_backups.backupNow();
    if (!self)
        co_return;
    // A false result gets no message here; the status texts report what lastError() holds.
    if (ok)
        m_ctx.messenger.show(Message::lasting(Message::Kind::Success, QStringLiteral("Backup written.")));
}

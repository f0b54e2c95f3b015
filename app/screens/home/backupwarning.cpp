/*
 * Derives the warning from the backup service whenever it is read, keeping no copy of the error,
 * and relays the service's stateChanged so that bindings read again.
 */
#include "screens/home/backupwarning.h"

#include "transfer/backupservice.h"

BackupWarning::BackupWarning(BackupService *backups, QObject *parent)
    : QObject(parent)
    , m_backups(backups)
{
    if (m_backups)
        connect(m_backups, &BackupService::stateChanged, this, &BackupWarning::changed);
}

bool BackupWarning::visible() const
{
    return m_backups && m_backups->isSetUp() && m_backups->lastError().has_value();
}

QString BackupWarning::text() const
{
    // A true visible() also guarantees the pointer and error dereferenced below.
    if (!visible())
        return {};
    return textFor(*m_backups->lastError());
}

QString BackupWarning::textFor(const QString &reason)
{
    return QStringLiteral("The last backup could not be written: ") + reason
        + QStringLiteral(". Your accounts are safe on this device; check the backup folder in Settings.");
}

/*
 * Checks a new backup password, hands it to the backup service and waits for the service's signal,
 * which either closes the dialog or shows an error and lets the user try again.
 */
#include "screens/settings/backuppasswordform.h"

#include "screens/login/passwordstrength.h"
#include "transfer/backupservice.h"

BackupPasswordForm::BackupPasswordForm(BackupService &backups, QObject *parent)
    : QObject(parent)
    , m_backups(backups)
{
    // The busy flag marks a request from this form; results that arrive while none is pending are
    // ignored.
    connect(&m_backups, &BackupService::passwordSet, this, [this](bool ok) {
        if (!m_busy)
            return;
        m_busy = false;
        if (!ok) {
            showError(QStringLiteral("The password could not be saved. Try again."));
            return;
        }
        Q_EMIT changed();
        Q_EMIT closeRequested();
    });
}

void BackupPasswordForm::setPasswordText(const QString &password)
{
    // The rating only feeds the meter; submit checks length and match.
    const PasswordStrength rated = PasswordStrength::rate(password);
    m_strength = rated.fraction();
    m_strengthLabel = rated.label();
    m_strengthTone = rated.toneName();
    Q_EMIT changed();
}

void BackupPasswordForm::submit(const QString &password, const QString &confirmation)
{
    if (m_busy)
        return;
    if (password.size() < BackupService::minPasswordLength) {
        showError(QStringLiteral("Use at least 8 characters."));
        return;
    }
    if (password != confirmation) {
        showError(QStringLiteral("The passwords do not match."));
        return;
    }
    m_error.clear();
    // Set before the call, since the passwordSet handler drops a result that comes while the form
    // is not busy.
    m_busy = true;
    Q_EMIT changed();
    m_backups.setPassword(password);
}

void BackupPasswordForm::showError(QString error)
{
    m_error = std::move(error);
    Q_EMIT changed();
}

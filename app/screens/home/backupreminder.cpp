/*
 * Decides when an offline user is offered a sign-in and tracks how long that offer counts as
 * showing. showIfNeeded tests the conditions, stores the time, raises the visible flag, starts the
 * single-shot timer and hands a Message to the messenger. The timer or signIn lowers the flag
 * again. Flag and bar are separate, and share durationMs so that they end together.
 */
#include "screens/home/backupreminder.h"

#include "platform/clock.h"
#include "platform/logging.h"
#include "platform/messenger.h"
#include "screens/home/accountlistmodel.h"
#include "storage/preferencekeys.h"
#include "storage/preferencestore.h"
#include "account/accountapiclient.h"

#include <QPointer>

namespace {

constexpr qint64 intervalMs = 24LL * 60 * 60 * 1000;
constexpr int durationMs = 5000;

} // namespace

BackupReminder::BackupReminder(const UiContext &ctx, PreferenceStore &preferences, AccountApiClient &api,
                               const AccountListModel &model, QObject *parent)
    : QObject(parent)
    , m_ctx(ctx)
    , m_preferences(preferences)
    , m_api(api)
    , m_model(model)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { setVisible(false); });
}

QString BackupReminder::text()
{
    return QStringLiteral("Your codes are saved on this device. Sign in anytime to back them up and sync across devices.");
}

void BackupReminder::setVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    Q_EMIT visibleChanged();
}

void BackupReminder::showIfNeeded()
{
    if (m_visible || m_api.isLoggedIn() || m_model.accounts().isEmpty())
        return;
    const qint64 now = m_ctx.clock.nowMs();
    // With a bar shown at time T, a call at T + 86,399,999 ms still returns and one at T +
    // 86,400,000 ms goes on.
    const QString reminderKey = PreferenceKeys::offlineBackupReminderLastShown.key();
    if (now - m_preferences.getInt(reminderKey).value_or(PreferenceKeys::offlineBackupReminderLastShown.whenAbsent)
        < intervalMs)
        return;
    if (!m_preferences.setInt(reminderKey, now))
        qCWarning(lcApp) << "Home: could not store when the backup reminder was shown";
    // In place of the bar showing now; bars queued behind it (the added account's
    // success) follow it.
    setVisible(true);
    m_timer.start(durationMs);
    m_ctx.messenger.show(message(this));
}

Message BackupReminder::message(BackupReminder *reminder)
{
    Message bar{Message::Kind::Primary, text()};
    bar.durationMs = durationMs;
    bar.replaceCurrent = true;
    bar.showIcon = false;
    bar.actionText = QStringLiteral("Sign in");
    // The messenger may hold this callback after the reminder is gone; the QPointer is null by
    // then and the button does nothing.
    bar.onAction = [guard = QPointer<BackupReminder>(reminder)] {
        if (guard)
            guard->signIn();
    };
    return bar;
}

void BackupReminder::signIn()
{
    // The flag drops before the signal, so a handler already sees the reminder as hidden.
    m_timer.stop();
    setVisible(false);
    Q_EMIT signInRequested();
}

/*
 * Ties the auto-lock choices to the lock service: the base class handles positions and picks,
 * while this code reads and writes the stored duration in minutes. Labels and autoLockChoices are
 * matched by position, so a change to one needs the same change in the other.
 */
#include "screens/settings/settingsautolock.h"

#include "lock/applockservice.h"

namespace {

// The choices' labels, in the order of AppLockService::autoLockChoices.
QStringList labels()
{
    return {QStringLiteral("Never"), QStringLiteral("1 minute"), QStringLiteral("5 minutes"),
            QStringLiteral("15 minutes")};
}

} // namespace

SettingsAutoLock::SettingsAutoLock(const UiContext &ctx, QObject *parent)
    : SettingsChoice(ctx.messenger, labels(),
                     QList<int>(AppLockService::autoLockChoices.cbegin(), AppLockService::autoLockChoices.cend()),
                     parent)
    , m_ctx(ctx)
{
}

int SettingsAutoLock::storedValue() const
{
    return int(m_ctx.lock.autoLockAfter().count());
}

bool SettingsAutoLock::store(int value)
{
    return m_ctx.lock.setAutoLockAfter(std::chrono::minutes(value));
}

QString SettingsAutoLock::subtitleFor(int index) const
{
    // "Never" has no time to fill in, so it gets its own sentence; index 2 gives "Locks after 5
    // minutes without input".
    if (index == 0)
        return QStringLiteral("Locks when you leave the app, not while it stays open");
    return QStringLiteral("Locks after %1 without input").arg(choices().at(index));
}

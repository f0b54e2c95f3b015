#include "screens/settings/settingsautolock.h"

#include "lock/applockservice.h"
#include "platform/messenger.h"

#include <algorithm>

SettingsAutoLock::SettingsAutoLock(const UiContext &ctx, QObject *parent) : QObject(parent), m_ctx(ctx)
{
}

QStringList SettingsAutoLock::choices()
{
    return {QStringLiteral("Never"), QStringLiteral("1 minute"), QStringLiteral("5 minutes"),
            QStringLiteral("15 minutes")};
}

int SettingsAutoLock::index() const
{
    const auto &all = AppLockService::autoLockChoices;
    const auto found = std::find(all.cbegin(), all.cend(), int(m_ctx.lock.autoLockAfter().count()));
    return found == all.cend() ? 0 : int(found - all.cbegin());
}

QString SettingsAutoLock::subtitle() const
{
    if (index() == 0)
        return QStringLiteral("Locks when you leave the app, not while it stays open");
    return QStringLiteral("Locks after %1 without input").arg(choices().at(index()));
}

void SettingsAutoLock::choose(int index)
{
    const auto &all = AppLockService::autoLockChoices;
    if (index < 0 || index >= int(all.size()) || index == this->index())
        return;
    if (!m_ctx.lock.setAutoLockAfter(std::chrono::minutes(all[index])))
        m_ctx.messenger.show(Message::error(QStringLiteral("Could not save the setting")));
    Q_EMIT changed();
}

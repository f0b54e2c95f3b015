#include "screens/settings/settingsclipboard.h"

#include "lock/applockservice.h"
#include "platform/messenger.h"

#include <algorithm>

SettingsClipboard::SettingsClipboard(const UiContext &ctx, QObject *parent) : QObject(parent), m_ctx(ctx)
{
}

QStringList SettingsClipboard::choices()
{
    return {QStringLiteral("Off"), QStringLiteral("15 s"), QStringLiteral("30 s"), QStringLiteral("1 min"),
            QStringLiteral("2 min")};
}

int SettingsClipboard::index() const
{
    const auto &all = AppLockService::clipboardClearChoices;
    const auto found = std::find(all.cbegin(), all.cend(), m_ctx.lock.clipboardClearSeconds());
    return found == all.cend() ? 0 : int(found - all.cbegin());
}

QString SettingsClipboard::subtitle() const
{
    static const QStringList spelled{QString(), QStringLiteral("15 seconds"), QStringLiteral("30 seconds"),
                                     QStringLiteral("1 minute"), QStringLiteral("2 minutes")};
    if (index() == 0)
        return QStringLiteral("Copies stay until you copy something else, lock or close the app");
    return QStringLiteral("Cleared after %1, on lock and on close").arg(spelled.at(index()));
}

void SettingsClipboard::choose(int index)
{
    const auto &all = AppLockService::clipboardClearChoices;
    if (index < 0 || index >= int(all.size()) || index == this->index())
        return;
    if (!m_ctx.lock.setClipboardClearSeconds(all[index]))
        m_ctx.messenger.show(Message::error(QStringLiteral("Could not save the setting")));
    Q_EMIT changed();
}

/*
 * Ties the clipboard-clearing choices to the lock service, which holds the delay in seconds. The
 * base class handles positions and picks. Three lists share one order here: the short labels, the
 * service's values and the spelled-out times in the subtitle, so a new choice must go into each at
 * the same place.
 */
#include "screens/settings/settingsclipboard.h"

#include "lock/applockservice.h"

namespace {

// The choices' labels, in the order of AppLockService::clipboardClearChoices.
QStringList labels()
{
    return {QStringLiteral("Off"), QStringLiteral("15 s"), QStringLiteral("30 s"), QStringLiteral("1 min"),
            QStringLiteral("2 min")};
}

} // namespace

SettingsClipboard::SettingsClipboard(const UiContext &ctx, QObject *parent)
    : SettingsChoice(ctx.messenger, labels(),
                     QList<int>(AppLockService::clipboardClearChoices.cbegin(),
                                AppLockService::clipboardClearChoices.cend()),
                     parent)
    , m_ctx(ctx)
{
}

int SettingsClipboard::storedValue() const
{
    return m_ctx.lock.clipboardClearSeconds();
}

bool SettingsClipboard::store(int value)
{
    return m_ctx.lock.setClipboardClearSeconds(value);
}

QString SettingsClipboard::subtitleFor(int index) const
{
    // The first entry only holds the place of "Off", which returns before the lookup. Index 3 has
    // the label "1 min" but reads "Cleared after 1 minute, on lock and on close".
    static const QStringList spelled{QString(), QStringLiteral("15 seconds"), QStringLiteral("30 seconds"),
                                     QStringLiteral("1 minute"), QStringLiteral("2 minutes")};
    if (index == 0)
        return QStringLiteral("Copies stay until you copy something else, lock or close the app");
    return QStringLiteral("Cleared after %1, on lock and on close").arg(spelled.at(index));
}

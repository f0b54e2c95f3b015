/*
 * Translates between a row's position and its stored number through two parallel lists, asking the
 * subclass for the number on each read, so no position is cached.
 */
#include "screens/settings/settingschoice.h"

#include "platform/messenger.h"

SettingsChoice::SettingsChoice(Messenger &messenger, QStringList labels, QList<int> values, QObject *parent)
    : QObject(parent)
    , m_messenger(messenger)
    , m_labels(std::move(labels))
    , m_values(std::move(values))
{
    Q_ASSERT(m_labels.size() == m_values.size());
}

int SettingsChoice::index() const
{
    const qsizetype found = m_values.indexOf(storedValue());
    return found < 0 ? 0 : int(found);
}

void SettingsChoice::choose(int index)
{
    if (index < 0 || index >= m_values.size() || index == this->index())
        return;
    if (!store(m_values.at(index)))
        m_messenger.show(Message::error(QStringLiteral("Could not save the setting")));
    // Emitted after a failed save too, so the view reads the stored position again and drops the
    // pick.
    Q_EMIT changed();
}

/*
 * Asks the clock source for its state and turns the answer into one visible flag, signalling only
 * when that flag changes.
 */
#include "screens/home/clockwarning.h"

#include "platform/clocksync.h"

#include <QPointer>

ClockWarning::ClockWarning(ClockSyncSource *source, QObject *parent) : QObject(parent), m_source(source)
{
}

QString ClockWarning::text()
{
    return QStringLiteral("Your clock is not synchronised. Codes may be wrong.");
}

void ClockWarning::refresh()
{
    QCoro::connect(refreshFlow(), this, [] {});
}

QCoro::Task<> ClockWarning::refreshFlow()
{
    if (!m_source)
        co_return;
    QPointer<ClockWarning> self(this);
    const int generation = ++m_generation;
    const ClockSync sync = co_await m_source->clockSync();
    // The pointer is tested first, since m_generation is gone with the object. If a second refresh
    // raises the generation from 1 to 2, the first answer is dropped.
    if (!self || generation != m_generation)
        co_return;
    const bool visible = sync == ClockSync::NotSynchronised;
    if (visible != m_visible) {
        m_visible = visible;
        Q_EMIT visibleChanged();
    }
}

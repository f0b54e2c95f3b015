/*
 * Measures how long the app has gone without input. The event filter and reset move the time of
 * the last input forward, and a repeating timer calls check, which compares it with the limit and
 * emits idle. Filtering only observes: events go on to their receivers.
 */
#include "main/idlewatch.h"

#include "platform/clock.h"
#include "platform/timersource.h"

#include <QEvent>

namespace {

bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
        return true;
    default:
        return false;
    }
}

} // namespace

IdleWatch::IdleWatch(TimerSource &timers, const Clock &clock, Limit limit, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_limit(std::move(limit))
    , m_lastInputMs(clock.nowMs())
{
    timers.start(checkInterval, true, this, [this] { check(); });
}

void IdleWatch::watch(QObject *source)
{
    source->installEventFilter(this);
}

void IdleWatch::reset()
{
    m_lastInputMs = m_clock.nowMs();
}

void IdleWatch::check()
{
    const std::chrono::minutes limit = m_limit ? m_limit() : std::chrono::minutes(0);
    // A missing limit function counts as zero, which switches the watch off.
    if (limit.count() <= 0)
        return;
    const qint64 limitMs = std::chrono::duration_cast<std::chrono::milliseconds>(limit).count();
    // With a one-minute limit, 59,999 ms is still active and 60,000 ms is idle.
    if (m_clock.nowMs() - m_lastInputMs < limitMs)
        return;
    // Restarted before the signal, so the next check ten seconds on does not emit again at once.
    reset();
    Q_EMIT idle();
}

bool IdleWatch::eventFilter(QObject *watched, QEvent *event)
{
    if (isInput(event->type()))
        reset();
    return QObject::eventFilter(watched, event);
}

/*
 * Keeps started timers in a list instead of running them on a clock. A test picks them by exact
 * interval through fire(), which runs the matching tasks at once, in the order they were started.
 */
#pragma once

#include "platform/timersource.h"

#include <QList>
#include <QPointer>
#include <algorithm>

// Timers that run only when the test fires them.
class ManualTimers final : public TimerSource
{
public:
    struct Entry
    {
        std::chrono::milliseconds interval;
        bool repeat;
        QPointer<QObject> context;
        std::function<void()> task;
        bool done = false;
    };
    QList<Entry> entries;

    void start(std::chrono::milliseconds interval, bool repeat, QObject *context,
               std::function<void()> task) override
    {
        entries.append({interval, repeat, context, std::move(task)});
    }

    // Runs every live timer of that interval; one-shots only once.
    int fire(std::chrono::milliseconds interval)
    {
        int fired = 0;
        for (Entry &entry : entries) {
            // The context pointer turns null when its object is destroyed, which silences the
            // timer.
            if (entry.interval != interval || entry.done || !entry.context)
                continue;
            // Set before the task runs, so a one-shot is already spent if its task calls fire()
            // again.
            entry.done = !entry.repeat;
            entry.task();
            ++fired;
        }
        return fired;
    }

    // Spent one-shots and timers with a dead context count too.
    [[nodiscard]] bool has(std::chrono::milliseconds interval, bool repeat) const
    {
        return std::any_of(entries.cbegin(), entries.cend(),
                           [&](const Entry &e) { return e.interval == interval && e.repeat == repeat; });
    }
};

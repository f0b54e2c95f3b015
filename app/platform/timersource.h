#pragma once

#include <QObject>
#include <chrono>
#include <functional>

// Starts one-shot and periodic timers; tests fire them by hand.
class TimerSource
{
public:
    virtual ~TimerSource() = default;
    // Runs `task` after `interval`, once or (repeat) every `interval`, until
    // `context` is destroyed.
    virtual void start(std::chrono::milliseconds interval, bool repeat, QObject *context,
                       std::function<void()> task) = 0;
};

// Timers of the event loop.
class QtTimerSource final : public TimerSource
{
public:
    void start(std::chrono::milliseconds interval, bool repeat, QObject *context,
               std::function<void()> task) override;
};

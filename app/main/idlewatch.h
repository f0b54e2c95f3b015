#pragma once

#include <QObject>
#include <chrono>
#include <functional>

class Clock;
class TimerSource;

// Notices when the user has given the app no input (keys, mouse, wheel, touch) for
// the chosen time. An event filter on the application notes every input; a
// periodic check compares the clock with the last one.
class IdleWatch final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IdleWatch)

public:
    // A one-minute limit is then reached within 70 s at most.
    static constexpr std::chrono::seconds checkInterval{10};
    // The limit now; zero: never idle. Read at every check, so a changed setting
    // counts without telling the watch.
    using Limit = std::function<std::chrono::minutes()>;

    IdleWatch(TimerSource &timers, const Clock &clock, Limit limit, QObject *parent = nullptr);

    // Counts the input events `source` (the application) delivers.
    void watch(QObject *source);
    // Counts as input now (the app was just unlocked, maybe from another window).
    void reset();
    // Emits idle once the limit has passed since the last input.
    void check();

Q_SIGNALS:
    // Once per stretch without input.
    void idle();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    const Clock &m_clock;
    Limit m_limit;
    qint64 m_lastInputMs;
};

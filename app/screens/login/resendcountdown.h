#pragma once

#include <QObject>
#include <QTimer>

// Seconds until a code may be sent again: starts at a value and goes down by one
// each second until it reaches 0, then stops.
class ResendCountdown final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ResendCountdown)

public:
    static constexpr int pauseSeconds = 60;

    explicit ResendCountdown(QObject *parent = nullptr);

    [[nodiscard]] int remaining() const { return m_remaining; }
    [[nodiscard]] bool running() const { return m_timer.isActive(); }

    // Cancels a running countdown and starts again from `seconds`.
    void start(int seconds = pauseSeconds);
    // Cancels it and sets it to 0.
    void stop();
    // One second passed: the timer calls this; tests call it to move time on.
    void tick();

Q_SIGNALS:
    void changed();

private:
    void setRemaining(int seconds);

    QTimer m_timer;
    int m_remaining = 0;
};

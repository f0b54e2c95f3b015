/*
 * Counts down on a one-second timer; start, tick and stop all change the number through
 * setRemaining, which signals only real changes.
 */
#include "screens/login/resendcountdown.h"

ResendCountdown::ResendCountdown(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &ResendCountdown::tick);
}

void ResendCountdown::start(int seconds)
{
    m_timer.stop();
    setRemaining(seconds);
    m_timer.start();
}

void ResendCountdown::stop()
{
    m_timer.stop();
    setRemaining(0);
}

void ResendCountdown::tick()
{
    // The step from 1 goes through stop(), so reaching 0 also halts the timer.
    if (m_remaining > 1)
        setRemaining(m_remaining - 1);
    else
        stop();
}

void ResendCountdown::setRemaining(int seconds)
{
    if (m_remaining == seconds)
        return;
    m_remaining = seconds;
    Q_EMIT changed();
}

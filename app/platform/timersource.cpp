/*
 * Each start creates a QTimer owned by the context, so it dies with it.
 */
#include "platform/timersource.h"

#include <QTimer>

void QtTimerSource::start(std::chrono::milliseconds interval, bool repeat, QObject *context,
                          std::function<void()> task)
{
    auto *timer = new QTimer(context);
    timer->setSingleShot(!repeat);
    timer->setInterval(interval);
    QObject::connect(timer, &QTimer::timeout, context, [timer, repeat, task = std::move(task)] {
        // Deletion waits for the event loop, so the timer outlives task().
        if (!repeat)
            timer->deleteLater();
        task();
    });
    timer->start();
}

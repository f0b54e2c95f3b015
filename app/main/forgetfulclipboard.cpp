/*
 * Wraps the system clipboard and remembers the last text it put there itself. setText records that
 * text and starts a one-time timer; the timer, the destructor and outside callers all end in
 * forget. That compares the clipboard with the remembered text before clearing, so the wrapped
 * clipboard must outlive this object.
 */
#include "main/forgetfulclipboard.h"

#include "platform/timersource.h"

#include <QImage>
#include <chrono>

ForgetfulClipboard::ForgetfulClipboard(Clipboard &system, TimerSource &timers,
                                       std::function<int()> clearAfterSeconds, QObject *parent)
    : QObject(parent)
    , m_system(system)
    , m_timers(timers)
    , m_clearAfterSeconds(std::move(clearAfterSeconds))
{
}

ForgetfulClipboard::~ForgetfulClipboard()
{
    forget();
}

QImage ForgetfulClipboard::image() const
{
    return m_system.image();
}

void ForgetfulClipboard::setText(const QString &text)
{
    m_system.setText(text);
    m_copied = text;
    // An earlier copy's timer may already be due: the generation tells it apart.
    const quint64 generation = ++m_generation;
    const int seconds = m_clearAfterSeconds ? m_clearAfterSeconds() : 0;
    if (seconds > 0) {
        m_timers.start(std::chrono::seconds(seconds), false, this, [this, generation] {
            // Copy A gets generation 1 and copy B generation 2: when A's timer fires, 1 no longer
            // matches and B keeps its full time.
            if (generation == m_generation)
                forget();
        });
    }
}

void ForgetfulClipboard::forget()
{
    ++m_generation;
    if (m_copied.isEmpty())
        return;
    if (m_system.text() == m_copied)
        m_system.clear();
    m_copied.clear();
}

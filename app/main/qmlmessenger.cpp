/*
 * Shows one message at a time and keeps the others queued in arrival order. The timer, the button
 * and the withdrawal of the shown bar all go through hideCurrent(), which brings up the next
 * message or leaves none visible.
 */
#include "main/qmlmessenger.h"

QmlMessenger::QmlMessenger(QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &QmlMessenger::hideCurrent);
}

QString QmlMessenger::kindName(Message::Kind kind)
{
    switch (kind) {
    case Message::Kind::Success:
        return QStringLiteral("success");
    case Message::Kind::Warning:
        return QStringLiteral("warning");
    case Message::Kind::Error:
        return QStringLiteral("error");
    case Message::Kind::Primary:
        return QStringLiteral("primary");
    case Message::Kind::Neutral:
        break;
    }
    return QStringLiteral("neutral");
}

void QmlMessenger::show(Message message)
{
    // A replacing message overwrites the shown bar, which is not queued again; those already
    // waiting stay behind it.
    if (m_visible && !message.replaceCurrent) {
        m_queue.enqueue(std::move(message));
        Q_EMIT currentChanged();
        return;
    }
    display(std::move(message));
}

void QmlMessenger::hideCurrent()
{
    m_timer.stop();
    if (!m_queue.isEmpty()) {
        display(m_queue.dequeue());
        return;
    }
    if (!m_visible)
        return;
    // m_current keeps its content, so text() still returns the old words while actionText() turns
    // empty.
    m_visible = false;
    Q_EMIT currentChanged();
}

void QmlMessenger::withdraw(const QString &topic)
{
    if (topic.isEmpty())
        return;
    // The queue is purged before hiding, or hideCurrent() could bring up another message of the
    // same topic.
    const qsizetype dropped = m_queue.removeIf([&topic](const Message &waiting) { return waiting.topic == topic; });
    if (m_visible && m_current.topic == topic) {
        hideCurrent();   // shows the next bar waiting, if any
        return;
    }
    if (dropped > 0)
        Q_EMIT currentChanged();
}

void QmlMessenger::triggerAction()
{
    if (!m_visible || !m_current.onAction)
        return;
    // Taken first: hiding shows the next bar, and the action may show another.
    const std::function<void()> action = std::move(m_current.onAction);
    hideCurrent();
    action();
}

void QmlMessenger::display(Message message)
{
    m_current = std::move(message);
    m_visible = true;
    ++m_serial;
    // Starting again discards the previous bar's remaining time. A negative duration such as -5
    // becomes 0, which expires on the next pass of the event loop.
    m_timer.start(qMax(0, m_current.durationMs));
    Q_EMIT currentChanged();
}

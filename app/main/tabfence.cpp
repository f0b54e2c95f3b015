/*
 * Keeps Tab and Shift+Tab inside the nearest enclosing item whose tabFence property is true. The
 * window's event filter sees the key before the focused item does, asks nextInside() for a target
 * and moves the focus itself. Where no fence encloses the focused item, the key goes on to Qt's
 * usual handling.
 */
#include "tabfence.h"

#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

QQuickItem *fenceOf(QQuickItem *item)
{
    for (QQuickItem *at = item; at; at = at->parentItem()) {
        if (at->property("tabFence").toBool())
            return at;
    }
    return nullptr;
}

bool isInside(const QQuickItem *item, const QQuickItem *fence)
{
    for (const QQuickItem *at = item; at; at = at->parentItem()) {
        if (at == fence)
            return true;
    }
    return false;
}

} // namespace

TabFence::TabFence(QQuickWindow *window)
    : QObject(window)
    , m_window(window)
{
    window->installEventFilter(this);
}

QQuickItem *TabFence::nextInside(QQuickItem *from, bool forward)
{
    QQuickItem *fence = fenceOf(from);
    if (!fence)
        return nullptr;
    QQuickItem *next = from->nextItemInFocusChain(forward);
    if (next && next != from && isInside(next, fence))
        return next;
    // Wrap: walk the fence's own part of the chain to its first or last control.
    // The chain is a ring, so a bound keeps a fence without controls from spinning.
    QQuickItem *first = fence->nextItemInFocusChain(true);
    // Returning the current item rather than null still consumes the key, so focus cannot leave
    // the fence.
    if (!first || !isInside(first, fence))
        return from;
    if (forward)
        return first;
    QQuickItem *last = first;
    // Going back from A in a fence of A, B and C, the walk starts at A, passes B and stops at C,
    // because the item after it is outside.
    for (int steps = 0; steps < 1000; ++steps) {
        QQuickItem *after = last->nextItemInFocusChain(true);
        if (!after || after == first || !isInside(after, fence))
            break;
        last = after;
    }
    return last;
}

bool TabFence::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window || event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    // Shift+Tab can arrive as Key_Backtab or as Key_Tab with Shift held.
    const bool backward = key->key() == Qt::Key_Backtab
                          || (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
    if (!backward && key->key() != Qt::Key_Tab)
        return false;
    QQuickItem *from = m_window->activeFocusItem();
    QQuickItem *next = from ? nextInside(from, !backward) : nullptr;
    if (!next)
        return false;
    next->forceActiveFocus(backward ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    return true;
}

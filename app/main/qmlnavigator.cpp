/*
 * Keeps a stack of open pages in step with the views through signals. push() adds an entry and
 * suspends its caller on a PendingAnswer; closing takes the entry off, releases its controller and
 * settles that answer. The views should report a page's item through attachPage() before it
 * closes, since release() ties the controller's life to that item.
 */
#include "main/qmlnavigator.h"

#include "main/qmldialoghost.h"
#include "platform/logging.h"

#include <QJSEngine>

QmlNavigator::QmlNavigator(QObject *parent)
    : QObject(parent)
{
}

QmlNavigator::~QmlNavigator()
{
    // No views are left to animate anything: release the controllers now.
    for (Entry &entry : m_stack)
        entry.item = nullptr;
    closeTop(depth(), QVariant());
}

QCoro::Task<QVariant> QmlNavigator::push(Ui::Route route, QObject *controller)
{
    const int id = ++m_nextId;
    if (controller) {
        controller->setParent(this);
        // The QML engine's garbage collector must not delete the controller; release() decides
        // when it goes.
        QJSEngine::setObjectOwnership(controller, QJSEngine::CppOwnership);
    }
    if (Ui::nameOf(route).isEmpty()) {
        qCWarning(lcApp) << "No page for route" << static_cast<int>(route);
        if (controller)
            controller->deleteLater();
        co_return QVariant();
    }
    auto *result = new PendingAnswer;
    // The entry goes in before the signals, so attachPage() finds its id even when called from a
    // pushed handler.
    m_stack.append({id, controller, {}, result});
    Q_EMIT depthChanged();
    Q_EMIT pushed(id, static_cast<int>(route), controller);
    co_return co_await result->collect();
}

void QmlNavigator::pop(QVariant result)
{
    if (!m_stack.isEmpty())
        closeTop(1, result);
}

void QmlNavigator::popToRoot()
{
    if (!m_stack.isEmpty())
        closeTop(depth(), QVariant());
}

void QmlNavigator::attachPage(int id, QObject *item)
{
    for (Entry &entry : m_stack) {
        if (entry.id == id) {
            entry.item = item;
            return;
        }
    }
}

void QmlNavigator::discardPage(int id)
{
    for (qsizetype i = 0; i < m_stack.size(); ++i) {
        if (m_stack.at(i).id != id)
            continue;
        // The page may sit at any depth, and popped is not emitted because the views have no page
        // to remove.
        const Entry entry = m_stack.takeAt(i);
        Q_EMIT depthChanged();
        release(entry);
        Q_EMIT closed(entry.id, QVariant());
        if (entry.result)
            entry.result->settle(QVariant());
        return;
    }
}

void QmlNavigator::closeTop(int count, const QVariant &topResult)
{
    QList<Entry> closing = m_stack.mid(m_stack.size() - count);
    // Entries leave the stack before any signal, so handlers see the new depth. With three pages
    // and a count of 2, indexes 1 and 2 close and index 0 stays.
    m_stack.resize(m_stack.size() - count);
    Q_EMIT depthChanged();
    Q_EMIT popped(count);
    // Topmost first; only the page that asked to close carries a result.
    for (qsizetype i = closing.size() - 1; i >= 0; --i) {
        const Entry &entry = closing.at(i);
        const QVariant result = i == closing.size() - 1 ? topResult : QVariant();
        release(entry);
        Q_EMIT closed(entry.id, result);
        if (entry.result)
            entry.result->settle(result);
    }
}

void QmlNavigator::release(const Entry &entry)
{
    if (!entry.controller)
        return;
    if (entry.item) {
        QObject *controller = entry.controller;
        connect(entry.item, &QObject::destroyed, controller, &QObject::deleteLater);
    } else {
        entry.controller->deleteLater();
    }
}

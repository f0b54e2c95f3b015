#pragma once

#include "platform/navigator.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// The pages above the home screen: tells the page stack of the views what to show,
// owns each page's controller, and resumes the flow that pushed a page when it closes.
class PendingAnswer;

class QmlNavigator : public QObject, public Navigator
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the composition root")
    Q_DISABLE_COPY_MOVE(QmlNavigator)
    Q_PROPERTY(int depth READ depth NOTIFY depthChanged)

public:
    explicit QmlNavigator(QObject *parent = nullptr);
    // Closes every page, so no flow waits forever.
    ~QmlNavigator() override;

    QCoro::Task<QVariant> push(Ui::Route route, QObject *controller) override;
    Q_INVOKABLE void pop(QVariant result = {}) override;
    Q_INVOKABLE void popToRoot() override;
    [[nodiscard]] int depth() const override { return static_cast<int>(m_stack.size()); }

    // The page stack reports the item it made for page `id`; the controller then
    // outlives that item, so no binding of a closing page reads a deleted object.
    Q_INVOKABLE void attachPage(int id, QObject *item);
    // The page stack could not open page `id`: it closes without a result, and
    // nothing of the stack below it moves.
    Q_INVOKABLE void discardPage(int id);

Q_SIGNALS:
    // The views push the page of `route` (a Ui::Route) with `controller` set.
    void pushed(int id, int route, QObject *controller);
    // The views remove the top `count` pages.
    void popped(int count);
    // Page `id` is closed; its flow resumes with `result` from the event loop.
    void closed(int id, const QVariant &result);
    void depthChanged();

private:
    struct Entry
    {
        int id = 0;
        QPointer<QObject> controller;
        QPointer<QObject> item;
        QPointer<PendingAnswer> result;
    };

    void closeTop(int count, const QVariant &topResult);
    void release(const Entry &entry);

    QList<Entry> m_stack;
    int m_nextId = 0;
};

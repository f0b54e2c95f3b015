#pragma once

#include "platform/messenger.h"

#include <QObject>
#include <QQueue>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

// The message bar the views draw: the bar showing now, the bars waiting
// behind it, and how long each stays.
class QmlMessenger : public QObject, public Messenger
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the composition root")
    Q_DISABLE_COPY_MOVE(QmlMessenger)
    Q_PROPERTY(bool visible READ isVisible NOTIFY currentChanged)
    Q_PROPERTY(QString text READ text NOTIFY currentChanged)
    // "success", "warning", "error", "neutral" or "primary".
    Q_PROPERTY(QString kind READ kind NOTIFY currentChanged)
    // False for the plain bar along the window's bottom edge.
    Q_PROPERTY(bool floating READ isFloating NOTIFY currentChanged)
    Q_PROPERTY(bool showIcon READ showIcon NOTIFY currentChanged)
    // The bar's button; empty: none.
    Q_PROPERTY(QString actionText READ actionText NOTIFY currentChanged)
    // Grows with every bar shown, so the views can replay their entry animation.
    Q_PROPERTY(int serial READ serial NOTIFY currentChanged)
    Q_PROPERTY(int queued READ queued NOTIFY currentChanged)

public:
    explicit QmlMessenger(QObject *parent = nullptr);

    void show(Message message) override;
    Q_INVOKABLE void hideCurrent() override;
    void withdraw(const QString &topic) override;
    // The bar's button: hides the bar, then runs its action.
    Q_INVOKABLE void triggerAction();

    [[nodiscard]] static QString kindName(Message::Kind kind);

    [[nodiscard]] bool isVisible() const { return m_visible; }
    [[nodiscard]] QString text() const { return m_current.text; }
    [[nodiscard]] QString kind() const { return kindName(m_current.kind); }
    [[nodiscard]] bool showIcon() const { return m_current.showIcon; }
    [[nodiscard]] bool isFloating() const { return m_current.floating; }
    [[nodiscard]] QString actionText() const { return m_visible ? m_current.actionText : QString(); }
    [[nodiscard]] int serial() const { return m_serial; }
    [[nodiscard]] int queued() const { return static_cast<int>(m_queue.size()); }

Q_SIGNALS:
    void currentChanged();

private:
    void display(Message message);

    Message m_current;
    bool m_visible = false;
    int m_serial = 0;
    QQueue<Message> m_queue;
    QTimer m_timer;
};

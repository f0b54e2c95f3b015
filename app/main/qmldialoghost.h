#pragma once

#include "platform/dialoghost.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// One answer for one waiting flow, given once. Not owned by the host, so a flow can
// still collect its answer after the host is gone; it deletes itself once collected.
class PendingAnswer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PendingAnswer)

public:
    PendingAnswer() = default;

    // Later answers are ignored.
    void settle(QVariant answer);
    [[nodiscard]] bool isSettled() const { return m_settled; }
    // Waits for the answer (resuming from the event loop), then deletes this object.
    QCoro::Task<QVariant> collect();

Q_SIGNALS:
    void settled();

private:
    bool m_settled = false;
    QVariant m_answer;
};

// Hands dialog requests to the dialog layer of the views and resumes each waiting
// flow with the answer the layer reports for its id.
class QmlDialogHost : public QObject, public DialogHost
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the composition root")
    Q_DISABLE_COPY_MOVE(QmlDialogHost)
    Q_PROPERTY(int pendingCount READ pendingCount NOTIFY pendingCountChanged)

public:
    explicit QmlDialogHost(QObject *parent = nullptr);
    // Settles what is still open as dismissed, so no flow waits forever.
    ~QmlDialogHost() override;

    QCoro::Task<bool> confirm(ConfirmRequest request) override;
    QCoro::Task<std::optional<QString>> askText(TextRequest request) override;
    QCoro::Task<QVariant> open(Ui::DialogKind kind, QVariantMap args) override;

    // The answer for request `id`; an unknown or already settled id is ignored.
    // An undefined or null answer means dismissed.
    Q_INVOKABLE void settle(int id, const QVariant &answer);
    // Settles every open request as dismissed (lock, sign-out, close).
    Q_INVOKABLE void dismissAll();

    [[nodiscard]] int pendingCount() const { return static_cast<int>(m_pending.size()); }

Q_SIGNALS:
    // The views open the dialog of `kind` (a Ui::DialogKind) with `args` as its
    // `args`; they settle the request as dismissed when they cannot.
    void requested(int id, int kind, const QVariantMap &args);
    // Request `id` is over: its dialog closes; its flow resumes from the event loop.
    void settled(int id, const QVariant &answer);
    void pendingCountChanged();

private:
    QHash<int, QPointer<PendingAnswer>> m_pending;
    int m_nextId = 0;
};

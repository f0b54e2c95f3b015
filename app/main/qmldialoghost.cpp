/*
 * Turns a dialog request into a coroutine wait. open files a PendingAnswer under a new id and
 * emits requested; the reply comes back through settle with that id and wakes the waiting task.
 * confirm and askText pack their requests into named arguments and convert the untyped reply. A
 * dismissal travels the same path as an invalid QVariant.
 */
#include "main/qmldialoghost.h"

#include "platform/logging.h"

#include <QCoro/QCoroSignal>

void PendingAnswer::settle(QVariant answer)
{
    if (m_settled)
        return;
    // Set before the signal, so a collect that starts later returns at once and a second settle
    // cannot replace the first answer.
    m_settled = true;
    m_answer = std::move(answer);
    Q_EMIT settled();
}

QCoro::Task<QVariant> PendingAnswer::collect()
{
    // Emitted once only: QCoro delivers signals queued, and a second delivery to a
    // finished wait would reach a destroyed awaiter.
    if (!m_settled)
        co_await qCoro(this, &PendingAnswer::settled);
    QVariant answer = m_answer;
    deleteLater();
    co_return answer;
}

QmlDialogHost::QmlDialogHost(QObject *parent)
    : QObject(parent)
{
}

QmlDialogHost::~QmlDialogHost()
{
    // Wakes the waiting tasks with a dismissal. The pending answers have no parent and open
    // touches no member after its wait, so those tasks can finish after the host is gone.
    dismissAll();
}

QCoro::Task<bool> QmlDialogHost::confirm(ConfirmRequest request)
{
    QVariantMap args;
    args.insert(QStringLiteral("title"), request.title);
    args.insert(QStringLiteral("text"), request.text);
    args.insert(QStringLiteral("cancelLabel"), request.cancelLabel);
    args.insert(QStringLiteral("confirmLabel"), request.confirmLabel);
    args.insert(QStringLiteral("confirmTone"), request.confirmTone);
    args.insert(QStringLiteral("dismissible"), request.dismissible);
    args.insert(QStringLiteral("cornerRadius"), request.cornerRadius);
    const QVariant answer = co_await open(Ui::DialogKind::Confirm, std::move(args));
    // toBool would also accept the number 1 or the text "true"; the type check lets only a real
    // bool confirm, and a dismissal gives false.
    co_return answer.typeId() == QMetaType::Bool && answer.toBool();
}

QCoro::Task<std::optional<QString>> QmlDialogHost::askText(TextRequest request)
{
    QVariantMap args;
    args.insert(QStringLiteral("title"), request.title);
    args.insert(QStringLiteral("label"), request.label);
    args.insert(QStringLiteral("hint"), request.hint);
    args.insert(QStringLiteral("initialText"), request.initialText);
    args.insert(QStringLiteral("cancelLabel"), request.cancelLabel);
    args.insert(QStringLiteral("confirmLabel"), request.confirmLabel);
    args.insert(QStringLiteral("capitalizeWords"), request.capitalizeWords);
    const QVariant answer = co_await open(Ui::DialogKind::TextInput, std::move(args));
    // Empty text is still a QString and counts as an answer; a dismissal or another type gives
    // nullopt.
    if (answer.typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return answer.toString();
}

QCoro::Task<QVariant> QmlDialogHost::open(Ui::DialogKind kind, QVariantMap args)
{
    if (Ui::nameOf(kind).isEmpty()) {
        qCWarning(lcApp) << "No dialog for kind" << static_cast<int>(kind);
        co_return QVariant();
    }
    const int id = ++m_nextId;
    auto *pending = new PendingAnswer;
    // Filed before requested is emitted, so a dialog that answers at once finds its id; collect
    // then returns without waiting.
    m_pending.insert(id, pending);
    // A dialog drawn from a form that goes (its page closed, its screen rebuilt) goes
    // with it, dismissed: it stayed as an empty shell over the screen until a click.
    for (const QVariant &value : std::as_const(args)) {
        if (QObject *form = value.value<QObject *>())
            connect(form, &QObject::destroyed, this, [this, id] { settle(id, QVariant()); });
    }
    Q_EMIT pendingCountChanged();
    Q_EMIT requested(id, static_cast<int>(kind), args);
    co_return co_await pending->collect();
}

void QmlDialogHost::settle(int id, const QVariant &answer)
{
    // Taking the entry out first means a late click, a destroyed form or a slot settling the same
    // id again finds nothing and returns.
    const QPointer<PendingAnswer> pending = m_pending.take(id);
    if (!pending)
        return;
    // A JS null or undefined both mean "dismissed".
    const QVariant value = answer.isNull() ? QVariant() : answer;
    Q_EMIT pendingCountChanged();
    Q_EMIT settled(id, value);
    pending->settle(value);
}

void QmlDialogHost::dismissAll()
{
    // A copy of the ids, because settle removes entries during the loop; a dialog opened by a slot
    // meanwhile is left pending.
    const QList<int> ids = m_pending.keys();
    for (const int id : ids)
        settle(id, QVariant());
}

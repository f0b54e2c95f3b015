/*
 * Gives each file pick an id and a PendingAnswer, announces it by signal and suspends the caller
 * until settle() is called with that id. Cancelling and destruction go through settle() as well,
 * so open picks end the same way.
 */
#include "main/qmlfilepicker.h"

#include "main/qmldialoghost.h"

#include <QDir>

QmlFilePicker::QmlFilePicker(QObject *parent)
    : QObject(parent)
{
}

QmlFilePicker::~QmlFilePicker()
{
    cancelAll();
}

QCoro::Task<std::optional<QString>> QmlFilePicker::pickFile(FilePickRequest request)
{
    const int id = ++m_nextId;
    auto *pending = new PendingAnswer;
    // Stored before the signal, since a directly connected slot may settle this id while
    // requested() is still being emitted.
    m_pending.insert(id, pending);
    Q_EMIT pendingCountChanged();
    Q_EMIT requested(id, request.title, request.nameFilters, request.acceptLabel, request.save,
                     request.suggestedName, request.folder);
    const QVariant answer = co_await pending->collect();
    if (answer.typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return answer.toString();
}

void QmlFilePicker::settle(int id, const QUrl &chosen)
{
    // Taking the entry out first makes a repeated settle, even from a slot of the signals below,
    // find null and return.
    const QPointer<PendingAnswer> pending = m_pending.take(id);
    if (!pending)
        return;
    // The portal hands out file:// addresses (its document folder included); any
    // other address is nothing this program can read as a file.
    const QVariant answer = chosen.isLocalFile() && !chosen.toLocalFile().isEmpty() ? QVariant(chosen.toLocalFile())
                                                                                    : QVariant();
    Q_EMIT pendingCountChanged();
    Q_EMIT settled(id);
    pending->settle(answer);
}

void QmlFilePicker::cancelAll()
{
    // A copy of the keys, because settle() removes entries from m_pending during the loop.
    const QList<int> ids = m_pending.keys();
    for (const int id : ids)
        settle(id, QUrl());
}

QUrl QmlFilePicker::startFolder()
{
    return QUrl::fromLocalFile(QDir::homePath());
}

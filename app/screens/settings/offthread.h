#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <type_traits>

// Runs `work` on the shared thread pool and resumes the caller on its own thread
// with the result, so a slow key derivation does not freeze the window. `work`
// must own everything it reads: the caller may be gone when it ends.
template <typename Work>
QCoro::Task<std::invoke_result_t<Work>> runOffThread(Work work)
{
    QFuture<std::invoke_result_t<Work>> future = QtConcurrent::run(std::move(work));
    co_return co_await future;
}

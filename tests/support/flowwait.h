#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QtTest/QTest>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

// WAIT_FOR_FLOW(task) runs a flow to its end in a nested event loop, as QCoro::waitFor
// does, under a watchdog: a flow still running after FlowWait::limit stops the test
// program with the flow's text and place, rather than hanging until ctest kills it
// without a word. A flow that throws fails the test with the exception's text and
// rethrows it (QCoro::waitFor would wait for ever: its loop never hears of the end).
#define WAIT_FOR_FLOW(...) FlowWait::run(#__VA_ARGS__, __FILE__, __LINE__, __VA_ARGS__)

namespace FlowWait {

// Far above any flow of the suite (the slowest take a few seconds under the sanitizers
// on two busy cores), far below ctest's 300 s for a whole test program.
inline constexpr std::chrono::seconds limit{60};

// Ends the program when not dismissed within `limit`. It watches from its own thread,
// so a flow stuck outside the event loop is caught too.
class Watchdog
{
public:
    Watchdog(const char *flow, const char *file, int line)
        : m_thread([this, flow, file, line] {
            std::unique_lock lock(m_mutex);
            if (m_woken.wait_for(lock, limit, [this] { return m_dismissed; }))
                return;
            qFatal("%s:%d: the flow %s did not end within %lld s", file, line, flow,
                   static_cast<long long>(limit.count()));
        })
    {
    }
    Q_DISABLE_COPY_MOVE(Watchdog)
    ~Watchdog()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_dismissed = true;
        }
        m_woken.notify_one();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_woken;
    bool m_dismissed = false;
    std::thread m_thread;   // last: starts once the rest is built
};

// The flow's text as given, shortened where a lambda or long arguments make it long.
inline QByteArray shown(const char *flow)
{
    QByteArray text(flow);
    if (text.size() > 100)
        text = text.left(97) + "...";
    return text;
}

// Awaits `task`, keeps its value or exception, and quits `loop`.
template<typename T>
QCoro::Task<> drive(QCoro::Task<T> &task, std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> &result,
                    std::exception_ptr &error, QEventLoop &loop)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            result.emplace(true);
        } else {
            result.emplace(co_await task);
        }
    } catch (...) {
        error = std::current_exception();
    }
    loop.quit();
}

template<typename T>
T run(const char *flow, const char *file, int line, QCoro::Task<T> &task)
{
    const QByteArray name = shown(flow);
    const Watchdog watchdog(name.constData(), file, line);
    QEventLoop loop;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    std::exception_ptr error;
    const QCoro::Task<> driver = drive(task, result, error, loop);
    // A flow that ended without suspending has quit the loop before it ran.
    if (!result && !error)
        loop.exec();
    if (error) {
        QByteArray what = "an exception that is not a std::exception";
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            what = e.what();
        } catch (...) {
        }
        QTest::qFail(QByteArray("the flow " + name + " threw: " + what).constData(), file, line);
        std::rethrow_exception(error);
    }
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

template<typename T>
T run(const char *flow, const char *file, int line, QCoro::Task<T> &&task)
{
    return run<T>(flow, file, line, task);
}

} // namespace FlowWait

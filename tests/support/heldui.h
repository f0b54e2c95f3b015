#pragma once

#include "platform/dialoghost.h"
#include "platform/navigator.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QVariant>
#include <QtTest/QTest>
#include <coroutine>
#include <memory>
#include <optional>

namespace HeldUi {
// An await that ends when the test lets it go, with the value it is given.
class Hold
{
public:
    [[nodiscard]] bool waiting() const { return bool(m_waiting); }
    void release(QVariant value)
    {
        m_value = std::move(value);
        std::exchange(m_waiting, {}).resume();
    }
    [[nodiscard]] auto operator co_await()
    {
        struct Awaiter
        {
            Hold *hold;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> waiting) noexcept { hold->m_waiting = waiting; }
            QVariant await_resume() const { return hold->m_value; }
        };
        return Awaiter{this};
    }

private:
    std::coroutine_handle<> m_waiting;
    QVariant m_value;
};
} // namespace HeldUi

// Keeps each yes/no question open until the test answers it, as a person would.
class HeldDialogHost final : public DialogHost
{
public:
    QList<ConfirmRequest> asked;

    [[nodiscard]] bool waiting() const { return m_hold.waiting(); }
    // Answers the question open now.
    void answer(bool yes)
    {
        QVERIFY(waiting());
        m_hold.release(yes);
    }

    QCoro::Task<bool> confirm(ConfirmRequest request) override
    {
        asked.append(std::move(request));
        const QVariant answer = co_await m_hold;
        co_return answer.toBool();
    }
    QCoro::Task<std::optional<QString>> askText(TextRequest) override
    {
        QTest::qFail("a text question the test did not expect", __FILE__, __LINE__);
        co_return std::nullopt;
    }
    QCoro::Task<QVariant> open(Ui::DialogKind, QVariantMap) override
    {
        QTest::qFail("a dialog the test did not expect", __FILE__, __LINE__);
        co_return QVariant();
    }

private:
    HeldUi::Hold m_hold;
};

// Keeps the pushed page open until it pops itself, as the window's page stack does.
class HeldNavigator final : public Navigator
{
public:
    struct Page
    {
        Ui::Route route;
        std::shared_ptr<QObject> controller;
    };
    QList<Page> pages;

    [[nodiscard]] bool pageOpen() const { return m_hold.waiting(); }

    QCoro::Task<QVariant> push(Ui::Route route, QObject *controller) override
    {
        pages.append({route, std::shared_ptr<QObject>(controller)});
        co_return co_await m_hold;
    }
    void pop(QVariant result) override
    {
        if (m_hold.waiting())
            m_hold.release(std::move(result));
    }
    void popToRoot() override { pop(QVariant()); }
    [[nodiscard]] int depth() const override { return pageOpen() ? 1 : 0; }

private:
    HeldUi::Hold m_hold;
};

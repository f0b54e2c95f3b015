/*
 * Passes each question the lock screens ask on to one AppLockService and returns its task or
 * answer unchanged, keeping no lock state of its own.
 */
#pragma once

#include "lock/applockservice.h"
#include "screens/lock/lockgate.h"

// The lock gate answered by the app lock service.
class AppLockGate final : public LockGate
{
public:
    explicit AppLockGate(AppLockService &service) : m_service(service) {}

    QCoro::Task<> ensureMandatoryLock(QPointer<QObject> context) override
    {
        return m_service.ensureMandatoryLock(std::move(context));
    }
    QCoro::Task<bool> authenticateToUnlock(QPointer<QObject> context) override
    {
        return m_service.authenticateToUnlock(std::move(context));
    }
    QCoro::Task<bool> authenticateWithPinOnly(QPointer<QObject> context) override
    {
        return m_service.authenticateWithPinOnly(std::move(context));
    }
    void recordAppActivity() override { m_service.recordAppActivity(); }
    [[nodiscard]] bool isPinUnreadable() override { return m_service.isPinUnreadable(); }

private:
    // Not owned: the service must outlive this gate, since each call goes through the reference.
    AppLockService &m_service;
};

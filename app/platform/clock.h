#pragma once

#include <QDateTime>
#include <QtGlobal>

// The time source: every "now" in the program comes from here, so tests can fix it.
class Clock
{
public:
    virtual ~Clock() = default;
    // Whole milliseconds since 1970-01-01 UTC.
    [[nodiscard]] virtual qint64 nowMs() const = 0;
    [[nodiscard]] QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(nowMs()); }
};

// The computer's clock.
class SystemClock final : public Clock
{
public:
    [[nodiscard]] qint64 nowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
};

// A clock that stays where it is put; for tests and for the CLI's --at.
class FixedClock final : public Clock
{
public:
    explicit FixedClock(qint64 ms = 0) : m_ms(ms) {}
    [[nodiscard]] qint64 nowMs() const override { return m_ms; }
    void set(qint64 ms) { m_ms = ms; }
    void advance(qint64 ms) { m_ms += ms; }

private:
    qint64 m_ms;
};

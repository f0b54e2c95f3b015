#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <optional>

// A moment on the clock that counts from the computer's start, sleep included. No
// one can set it, so a wait measured on it survives a change of the wall clock; it
// only means something within the start `bootId` names.
struct BootInstant
{
    QString bootId;
    qint64 ms = 0;
    friend bool operator==(const BootInstant &, const BootInstant &) = default;
};

// The time source: every "now" in the program comes from here, so tests can fix it.
class Clock
{
public:
    virtual ~Clock() = default;
    // Whole milliseconds since 1970-01-01 UTC.
    [[nodiscard]] virtual qint64 nowMs() const = 0;
    [[nodiscard]] QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(nowMs()); }
    // Where the system tells: the time since this computer started and which start
    // this is. Absent by default.
    [[nodiscard]] virtual std::optional<BootInstant> sinceBoot() const { return std::nullopt; }
};

// The computer's clock.
class SystemClock final : public Clock
{
public:
    [[nodiscard]] qint64 nowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
    // CLOCK_BOOTTIME and the kernel's boot id.
    [[nodiscard]] std::optional<BootInstant> sinceBoot() const override;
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

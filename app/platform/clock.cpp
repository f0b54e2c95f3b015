#include "platform/clock.h"

#include <QFile>

#include <ctime>

namespace {

// The same for the whole start of the computer, so read once.
QString readBootId()
{
    QFile file(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll()).trimmed();
}

} // namespace

std::optional<BootInstant> SystemClock::sinceBoot() const
{
    static const QString bootId = readBootId();
    if (bootId.isEmpty())
        return std::nullopt;
    timespec now{};
    if (clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return std::nullopt;
    return BootInstant{bootId, qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000};
}

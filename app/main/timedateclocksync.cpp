/*
 * Asks the time service over D-Bus in a coroutine, so the caller's thread is not blocked while the
 * reply is under way. A missing connection, an error reply and a value of the wrong type all end
 * as Unknown. They share one flag, so only the first reason in the object's life is logged.
 */
#include "main/timedateclocksync.h"

#include "platform/logging.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>

TimedateClockSync::TimedateClockSync() : TimedateClockSync(QDBusConnection::systemBus())
{
}

TimedateClockSync::TimedateClockSync(QDBusConnection bus) : m_bus(std::move(bus))
{
}

QCoro::Task<ClockSync> TimedateClockSync::clockSync()
{
    if (!m_bus.isConnected()) {
        logUnknownOnce(QStringLiteral("no system bus"));
        co_return ClockSync::Unknown;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.timedate1"), QStringLiteral("/org/freedesktop/timedate1"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QStringLiteral("org.freedesktop.timedate1") << QStringLiteral("NTPSynchronized");
    // If no answer comes within timeoutMs, the reply arrives as an error message and takes the
    // Unknown path below.
    const QDBusPendingCall pending = m_bus.asyncCall(call, timeoutMs);
    const QDBusMessage reply = co_await pending;
    if (reply.type() != QDBusMessage::ReplyMessage) {
        logUnknownOnce(reply.errorName());
        co_return ClockSync::Unknown;
    }
    // Get answers a variant; Qt hands it over as QDBusVariant.
    const QVariant value = reply.arguments().value(0).value<QDBusVariant>().variant();
    // An empty reply yields an invalid variant, which toBool would turn into false and so report
    // as NotSynchronised; the type check makes it Unknown.
    if (value.metaType() != QMetaType::fromType<bool>()) {
        logUnknownOnce(QStringLiteral("NTPSynchronized is not a boolean"));
        co_return ClockSync::Unknown;
    }
    co_return value.toBool() ? ClockSync::Synchronised : ClockSync::NotSynchronised;
}

void TimedateClockSync::logUnknownOnce(const QString &why)
{
    if (m_loggedUnknown)
        return;
    m_loggedUnknown = true;
    qCInfo(lcApp).noquote() << QStringLiteral("Clock synchronisation unknown (%1); no clock warning shown").arg(why);
}

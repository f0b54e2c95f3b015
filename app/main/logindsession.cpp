/*
 * Turns two logind signals on the system bus into the app's own sessionLocked and goingToSleep.
 * Nothing is followed until start is called; it subscribes to sleep, asks logind for the session's
 * object path without blocking, and then subscribes to Lock on that path. Its result speaks for
 * the lock alone: after a failed lookup it is false although sleep is still followed.
 */
#include "main/logindsession.h"

#include "platform/logging.h"

#include <QCoreApplication>
#include <QCoro/QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QPointer>

namespace {

const QString login1Service = QStringLiteral("org.freedesktop.login1");
const QString managerPath = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");

} // namespace

LogindSession::LogindSession(QObject *parent)
    : LogindSession(QDBusConnection::systemBus(), qEnvironmentVariable("XDG_SESSION_ID"), parent)
{
}

LogindSession::LogindSession(QDBusConnection bus, QString sessionId, QObject *parent)
    : DesktopSession(parent)
    , m_bus(std::move(bus))
    , m_sessionId(std::move(sessionId))
{
}

QCoro::Task<bool> LogindSession::start()
{
    if (!m_bus.isConnected()) {
        qCInfo(lcApp) << "No system bus: the app does not follow the desktop's lock or sleep";
        co_return false;
    }
    // Subscribed before the lookup, so sleep is noticed even while the reply is pending or when no
    // session is found. QDBusConnection takes the receiver by slot name, which is why the handlers
    // are declared as slots with matching signatures.
    m_bus.connect(login1Service, managerPath, managerInterface, QStringLiteral("PrepareForSleep"), this,
                  SLOT(onPrepareForSleep(bool)));

    // The session's own object path: signals come from it, never from ".../session/auto".
    QDBusMessage call = m_sessionId.isEmpty()
        ? QDBusMessage::createMethodCall(login1Service, managerPath, managerInterface, QStringLiteral("GetSessionByPID"))
        : QDBusMessage::createMethodCall(login1Service, managerPath, managerInterface, QStringLiteral("GetSession"));
    // D-Bus checks argument types: the lookup by process wants an unsigned 32-bit number, the one
    // by id a string.
    if (m_sessionId.isEmpty())
        call << quint32(QCoreApplication::applicationPid());
    else
        call << m_sessionId;
    // The object may be destroyed while the coroutine waits for the reply. This guard lives in the
    // coroutine's own frame, so it can be tested afterwards before any member is touched.
    QPointer<LogindSession> self(this);
    const QDBusPendingCall pending = m_bus.asyncCall(call, timeoutMs);
    const QDBusMessage reply = co_await pending;
    if (!self)
        co_return false;
    // "o" is the D-Bus signature of exactly one object path. Checking it here lets the code below
    // take the first argument without further tests; errors and timeouts fail the type check.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != u"o") {
        qCInfo(lcApp).noquote() << QStringLiteral("No login session found (%1): the app follows sleep only")
                                       .arg(reply.errorName());
        co_return false;
    }
    m_sessionPath = reply.arguments().constFirst().value<QDBusObjectPath>().path();
    m_bus.connect(login1Service, m_sessionPath, sessionInterface, QStringLiteral("Lock"), this, SLOT(onLock()));
    co_return true;
}

void LogindSession::onLock()
{
    qCDebug(lcApp) << "The desktop session locked";
    Q_EMIT sessionLocked();
}

void LogindSession::onPrepareForSleep(bool starting)
{
    // PrepareForSleep(false) is the wake-up: nothing to lock then.
    if (!starting)
        return;
    qCDebug(lcApp) << "The computer is going to sleep";
    Q_EMIT goingToSleep();
}

#include "lock/polkituserverifier.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QVariantMap>

namespace {

const QString authorityService = QStringLiteral("org.freedesktop.PolicyKit1");
const QString authorityPath = QStringLiteral("/org/freedesktop/PolicyKit1/Authority");
const QString authorityInterface = QStringLiteral("org.freedesktop.PolicyKit1.Authority");
constexpr quint32 allowUserInteraction = 1;

QDBusMessage authorityCall(const QString &method)
{
    return QDBusMessage::createMethodCall(authorityService, authorityPath, authorityInterface, method);
}

// The subject polkit checks: this process, by its connection's unique name.
// ("system-bus-name", {"name": <":1.42">}), signature (sa{sv})
QVariant busNameSubject(const QString &uniqueName)
{
    QDBusArgument subject;
    subject.beginStructure();
    subject << QStringLiteral("system-bus-name")
            << QVariantMap{{QStringLiteral("name"), QVariant::fromValue(uniqueName)}};
    subject.endStructure();
    return QVariant::fromValue(subject);
}

// An empty a{ss}: an empty QVariantMap would go out as a{sv}, which polkit refuses.
QVariant noDetails()
{
    QDBusArgument details;
    details.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QString>());
    details.endMap();
    return QVariant::fromValue(details);
}

[[noreturn]] void throwError(const QDBusMessage &reply)
{
    throw UserVerificationError(reply.errorName(), reply.errorMessage());
}

} // namespace

PolkitUserVerifier::PolkitUserVerifier() : PolkitUserVerifier(QDBusConnection::systemBus())
{
}

PolkitUserVerifier::PolkitUserVerifier(QDBusConnection bus) : m_bus(std::move(bus))
{
}

QCoro::Task<bool> PolkitUserVerifier::isSupported()
{
    if (!m_bus.isConnected())
        co_return false;
    QDBusMessage call = authorityCall(QStringLiteral("EnumerateActions"));
    call << QString();   // locale: the texts are not used
    const QDBusPendingCall pending = m_bus.asyncCall(call, supportTimeoutMs);
    const QDBusMessage reply = co_await pending;
    // a(ssssssuuua{ss}): action id, description, message, vendor, vendor URL, icon,
    // implicit any/inactive/active, annotations.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != u"a(ssssssuuua{ss})")
        co_return false;
    const auto actions = reply.arguments().constFirst().value<QDBusArgument>();
    bool found = false;
    actions.beginArray();
    while (!actions.atEnd() && !found) {
        QString id;
        actions.beginStructure();
        actions >> id;
        actions.endStructure();   // skips the fields not read
        found = id == QLatin1String(actionId);
    }
    actions.endArray();   // also frees the reader of the array when left early
    co_return found;
}

QCoro::Task<bool> PolkitUserVerifier::verify(QString reason)
{
    Q_UNUSED(reason)
    if (!m_bus.isConnected()) {
        const QDBusError error = m_bus.lastError();
        throw UserVerificationError(error.isValid() ? error.name() : QStringLiteral("org.freedesktop.DBus.Error.NoServer"),
                                    error.isValid() ? error.message() : QStringLiteral("No system bus"));
    }
    // CheckAuthorization(subject (sa{sv}), action_id s, details a{ss}, flags u, cancellation_id s)
    QDBusMessage call = authorityCall(QStringLiteral("CheckAuthorization"));
    call << busNameSubject(m_bus.baseService()) << QString::fromLatin1(actionId) << noDetails()
         << allowUserInteraction << QString();
    const QDBusPendingCall pending = m_bus.asyncCall(call, verifyTimeoutMs);
    const QDBusMessage reply = co_await pending;
    if (reply.type() == QDBusMessage::ErrorMessage)
        throwError(reply);
    // (bba{ss}): is_authorized, is_challenge, details
    if (reply.signature() != u"(bba{ss})")
        throw UserVerificationError(QStringLiteral("org.freedesktop.DBus.Error.InvalidSignature"),
                                    QStringLiteral("Unexpected reply signature ") + reply.signature());
    const auto result = reply.arguments().constFirst().value<QDBusArgument>();
    bool authorized = false;
    bool challenge = false;
    result.beginStructure();
    result >> authorized >> challenge;
    result.endStructure();
    // Asked with user interaction allowed, a challenge means no agent could put the
    // question; a dismissed prompt answers (false, false).
    if (!authorized && challenge)
        throw UserVerificationError(QString::fromLatin1(UserVerificationError::noAgentCode),
                                    QStringLiteral("No authentication agent answered"));
    co_return authorized;
}

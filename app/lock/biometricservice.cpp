#include "lock/biometricservice.h"

#include "lock/pinforms.h"
#include "lock/userverifier.h"
#include "platform/dialoghost.h"
#include "platform/logging.h"
#include "platform/randomsource.h"
#include "sealing/encryptionservice.h"
#include "services/securestorageservice.h"
#include "storage/preferencestore.h"

#include <QCryptographicHash>
#include <QStringList>
#include <atomic>
#include <memory>
#include <optional>

namespace {

constexpr auto pinHashPrefix = "pinv1:";
constexpr int saltLength = 16;

// "pinv1:MFV6n8TpDjNYfaLH7BE2Ww==:9oovczajHcN2th04p3ELO8os84P6T5TciffjkzO+QCk=" (PIN "1234")
// field 2: 16 salt bytes, field 3: SHA-256 over the salt then the PIN's UTF-8 bytes.
QByteArray pinDigest(const QByteArray &salt, const QString &pin)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(salt);
    hash.addData(pin.toUtf8());
    return hash.result();
}

// A corrupt stored hash would otherwise be reported at every unlock attempt.
void warnCorruptHashOnce()
{
    static std::atomic_bool warned{false};
    if (!warned.exchange(true))
        qCWarning(lcApp) << "The stored app PIN hash is not valid Base64; it matches no PIN";
}

// Deletes a form once the event loop is back: the dialog may still touch it while
// it closes.
struct DeleteLater
{
    void operator()(QObject *object) const { object->deleteLater(); }
};

} // namespace

BiometricService::BiometricService(UserVerifier &verifier, SecureStorageService &secure, PreferenceStore &prefs,
                                   DialogHost &dialogs, RandomSource &random, const Clock &clock,
                                   BackoffCopy *backoffCopy)
    : m_verifier(verifier), m_secure(secure), m_prefs(prefs), m_dialogs(dialogs), m_random(random)
    , m_throttle(secure, clock, backoffCopy)
{
}

QString BiometricService::storedPin() const
{
    return m_secure.read(QString::fromLatin1(pinHashKey)).value_or(QString());
}

bool BiometricService::hasAppPin() const
{
    return !storedPin().isEmpty();
}

bool BiometricService::isAppPinUnreadable() const
{
    return m_secure.isUnreadable(QString::fromLatin1(pinHashKey));
}

bool BiometricService::setAppPin(const QString &pin)
{
    // Whoever sits at another login must not swap the owner's PIN for one of theirs.
    if (isAppPinUnreadable()) {
        qCWarning(lcApp) << "The stored app PIN cannot be read on this login; it is kept, no new PIN is set";
        return false;
    }
    bool stored = false;
    try {
        stored = m_secure.write(QString::fromLatin1(pinHashKey), _hashPin(pin));
    } catch (const std::exception &error) {
        qCWarning(lcApp) << "Could not save the app PIN hash:" << error.what();
        return false;
    }
    if (!stored) {
        qCWarning(lcApp) << "Could not save the app PIN hash";
        return false;
    }
    // Written, never read: the PIN is set once its hash is stored.
    if (!m_prefs.setBool(QString::fromLatin1(pinEnabledKey), true))
        qCWarning(lcApp) << "Could not save" << pinEnabledKey;
    return true;
}

bool BiometricService::verifyAppPin(const QString &pin)
{
    const QString stored = storedPin();
    if (stored.isEmpty())
        return false;
    if (stored.startsWith(QLatin1String(pinHashPrefix)))
        return _verifyHashedPin(pin, stored);
    // A PIN kept in the clear by an older version: replaced by a hash on its first match.
    if (stored != pin)
        return false;
    // Still the right PIN when the hash cannot be stored; the next match tries again.
    (void)setAppPin(pin);
    return true;
}

BiometricService::PinAttempt BiometricService::attemptAppPin(const QString &pin)
{
    if (m_throttle.remainingMs() > 0)
        return PinAttempt::Waiting;
    // Without a PIN there is nothing to guess, so nothing to count.
    if (!hasAppPin())
        return PinAttempt::Refused;
    if (verifyAppPin(pin)) {
        m_throttle.reset();
        return PinAttempt::Accepted;
    }
    m_throttle.recordFailure();
    return PinAttempt::Refused;
}

qint64 BiometricService::pinRetryDelayMs()
{
    return m_throttle.remainingMs();
}

QString BiometricService::_hashPin(const QString &pin)
{
    const QByteArray salt = m_random.bytes(saltLength);
    return QLatin1String(pinHashPrefix) + QString::fromLatin1(salt.toBase64()) + u':'
        + QString::fromLatin1(pinDigest(salt, pin).toBase64());
}

bool BiometricService::_verifyHashedPin(const QString &pin, const QString &stored) const
{
    const QStringList fields = stored.split(u':');
    if (fields.size() != 3 || fields.at(0) != u"pinv1")
        return false;
    // Strict: Qt's own strict mode still lets a missing "=" through.
    const std::optional<QByteArray> salt = EncryptionService::decodeBase64Strict(fields.at(1));
    const std::optional<QByteArray> expected = EncryptionService::decodeBase64Strict(fields.at(2));
    if (!salt || !expected) {
        warnCorruptHashOnce();
        return false;
    }
    return _constantTimeEquals(*expected, pinDigest(*salt, pin));
}

bool BiometricService::_constantTimeEquals(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

QCoro::Task<bool> BiometricService::authenticateWithAppPin(QPointer<QObject> context)
{
    if (!context)
        co_return false;
    // Kept alive until the answer arrived: the dialog calls into it until then.
    const std::unique_ptr<EnterPinForm, DeleteLater> form(new EnterPinForm(*this, context));
    const Ui::DialogKind kind = Ui::DialogKind::EnterPin;
    QObject *formObject = form.get();
    const QVariant answer = co_await m_dialogs.showForm(kind, formObject);
    if (!context)
        co_return false;
    co_return answer.typeId() == QMetaType::Bool && answer.toBool();
}

QCoro::Task<bool> BiometricService::isDeviceAuthenticationAvailable()
{
    try {
        co_return co_await m_verifier.isSupported();
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<bool> BiometricService::canUseSystemAuthentication()
{
    co_return co_await isDeviceAuthenticationAvailable();
}

QCoro::Task<bool> BiometricService::authenticateWithDeviceSystem()
{
    const DeviceCheck check = co_await checkWithDeviceSystem();
    co_return check == DeviceCheck::Verified;
}

QCoro::Task<BiometricService::DeviceCheck> BiometricService::checkWithDeviceSystem()
{
    try {
        const QString reason = QStringLiteral("Unlock Corvantix");
        const bool verified = co_await m_verifier.verify(reason);
        co_return verified ? DeviceCheck::Verified : DeviceCheck::Refused;
    } catch (const UserVerificationError &error) {
        qCDebug(lcApp).noquote() << QStringLiteral("Device auth platform error: %1 %2")
                                        .arg(error.code(), QString::fromStdString(error.what()));
        if (error.code() == QLatin1String(UserVerificationError::noAgentCode))
            co_return DeviceCheck::Unavailable;
    } catch (const std::exception &error) {
        qCDebug(lcApp).noquote() << QStringLiteral("Device auth error: %1").arg(QString::fromStdString(error.what()));
    } catch (...) {
        qCDebug(lcApp).noquote() << QStringLiteral("Device auth error: unknown error");
    }
    co_return DeviceCheck::Refused;
}

#include "otpservice.h"

#include "platform/clock.h"
#include "platform/logging.h"
#include "platform/secretwipe.h"
#include "models/base32secret.h"
#include "models/otpcode.h"
#include "sealing/encryptionservice.h"
#include "services/currentuser.h"

#include <QCryptographicHash>

#include <algorithm>
#include <array>
#include <exception>

using namespace Qt::StringLiterals;

namespace {

// These four constants drive only the quick path for default parameters, so they must agree with
// the defaults of OtpParameters. The step length appears in two units, and the modulus is ten to
// the power of kDigits; change them together.
constexpr qint64 kStepMs = 30'000;
constexpr int kStepSeconds = 30;
constexpr quint32 kModulus = 1'000'000;   // six digits
constexpr int kDigits = 6;

// HMAC-SHA1 (RFC 2104) on one reusable hash object: the per-call setup of
// QMessageAuthenticationCode costs about as much as the two short hashes themselves.
std::array<quint8, 20> hmacSha1(QCryptographicHash &sha1, QByteArrayView key, QByteArrayView message)
{
    constexpr qsizetype kBlock = 64;
    // The padded key and both pads are the key itself, the inner digest is as good
    // as a code: all wiped when the digest is made.
    std::array<char, kBlock> k0{};
    std::array<char, kBlock> pad;
    std::array<char, 20> inner;
    const WipedOnExit wipeKey(k0);
    const WipedOnExit wipePad(pad);
    const WipedOnExit wipeInner(inner);
    if (key.size() > kBlock) {
        sha1.reset();
        sha1.addData(key);
        const QByteArrayView hashed = sha1.resultView();
        std::copy(hashed.begin(), hashed.end(), k0.begin());
    } else {
        std::copy(key.begin(), key.end(), k0.begin());
    }

    for (qsizetype i = 0; i < kBlock; ++i)
        pad[i] = static_cast<char>(k0[i] ^ 0x36);
    sha1.reset();
    sha1.addData(QByteArrayView(pad.data(), kBlock));
    sha1.addData(message);
    const QByteArrayView innerView = sha1.resultView();
    std::copy(innerView.begin(), innerView.end(), inner.begin());

    for (qsizetype i = 0; i < kBlock; ++i)
        pad[i] = static_cast<char>(k0[i] ^ 0x5c);
    sha1.reset();
    sha1.addData(QByteArrayView(pad.data(), kBlock));
    sha1.addData(QByteArrayView(inner.data(), inner.size()));
    const QByteArrayView outer = sha1.resultView();

    std::array<quint8, 20> digest;
    std::copy(outer.begin(), outer.end(), digest.begin());
    return digest;
}

// Rounds down where plain division rounds toward zero, so times before 1970 fall into the right
// step: -1 / 30000 is 0, but this gives -1. The divisor must not be zero.
qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b) != 0 && ((a < 0) != (b < 0)))
        --q;
    return q;
}

} // namespace

OTPService::OTPService(CurrentUser &user, const Clock &clock)
    : m_user(user)
    , m_clock(clock)
{
}

OTPService::Result OTPService::generate(const QString &secret)
{
    return generate(secret, OtpParameters());
}

OTPService::Result OTPService::generate(const QString &secret, const OtpParameters &p)
{
    using Status = Result::Status;
    if (secret.isEmpty()) {
        const int length = p.type == OtpParameters::Type::Steam ? OtpParameters::kSteamCharacters : p.digits;
        return {Status::NoSecret, QString(std::clamp(length, 1, OtpParameters::kMaxDigits), u'-')};
    }
    if (!p.isValid()) {
        qCWarning(lcOtp) << "Code parameters that give no code";
        return {Status::Failed, u"Error"_s};
    }

    try {
        Base32Secret::KeyBuffer key;
        const WipedOnExit wipeKey(key);
        if (!openKey(secret, key))
            return {Status::InvalidSecret, u"Error"_s};
        // Nearly every account has the default set: it keeps its own quick path.
        if (p == OtpParameters())
            return {Status::Code, defaultCode(key)};
        QByteArray keyBytes(key.constData(), key.size());
        const WipedOnExit wipeKeyBytes(keyBytes);
        const QString code = OtpCode::generate(keyBytes, p, floorDiv(m_clock.nowMs(), 1000));
        if (code.isEmpty())
            return {Status::Failed, u"Error"_s};
        return {Status::Code, code};
    } catch (const std::exception &e) {
        qCWarning(lcOtp).noquote() << u"OTP Error: "_s + QString::fromUtf8(e.what());
        return {Status::Failed, u"Error"_s};
    } catch (...) {
        qCWarning(lcOtp).noquote() << u"OTP Error: unknown error"_s;
        return {Status::Failed, u"Error"_s};
    }
}

bool OTPService::openKey(const QString &secret, Base32Secret::KeyBuffer &key)
{
    // Opened for this code only. A record that keeps the plain text shares it with
    // the record, and the wipe leaves that as it is.
    QString plain = _safeDecrypt(secret, getCurrentUserId());
    const WipedOnExit wipePlain(plain);

    // A stored record keeps giving the codes it always gave: stray characters are
    // dropped here, while every input path refuses them before storing.
    Base32Secret::CleanBuffer cleaned;
    const WipedOnExit wipeCleaned(cleaned);
    switch (Base32Secret::storedInto(plain, cleaned)) {
    case Base32Secret::Check::Empty:
        qCWarning(lcOtp) << "Empty secret after cleaning";
        return false;
    case Base32Secret::Check::Invalid:
        return false;
    case Base32Secret::Check::Valid:
        break;
    }
    Base32Secret::decodeInto(QStringView(cleaned.constData(), cleaned.size()), key);
    return true;
}

QString OTPService::defaultCode(const Base32Secret::KeyBuffer &key)
{
    // The step number as an 8-byte big-endian unsigned integer.
    const auto counter = static_cast<quint64>(_currentCounter());
    std::array<char, 8> message;
    for (int i = 0; i < 8; ++i)
        message[i] = static_cast<char>((counter >> (56 - 8 * i)) & 0xFF);

    std::array<quint8, 20> digest =
        hmacSha1(m_sha1, QByteArrayView(key.constData(), key.size()), QByteArrayView(message.data(), 8));
    const WipedOnExit wipeDigest(digest);
    const auto byte = [&digest](int i) { return static_cast<quint32>(digest[i]); };

    // Dynamic truncation (RFC 4226, 5.3).
    const int offset = static_cast<int>(byte(19) & 0x0F);
    const quint32 value = ((byte(offset) & 0x7F) << 24) | (byte(offset + 1) << 16) | (byte(offset + 2) << 8)
        | byte(offset + 3);

    quint32 code = value % kModulus;
    char16_t digits[kDigits];
    for (int i = kDigits - 1; i >= 0; --i) {
        digits[i] = static_cast<char16_t>(u'0' + code % 10);
        code /= 10;
    }
    return QString(reinterpret_cast<const QChar *>(digits), kDigits);
}

int OTPService::secondsRemaining() const
{
    const qint64 seconds = floorDiv(m_clock.nowMs(), 1000);
    // At second 59 this is 29, leaving 1; at second 60 it is 0, leaving the full 30. The result is
    // therefore never 0.
    const qint64 intoStep = seconds - floorDiv(seconds, kStepSeconds) * kStepSeconds;
    return kStepSeconds - static_cast<int>(intoStep);
}

int OTPService::secondsRemaining(const OtpParameters &p) const
{
    return OtpCode::secondsRemaining(p, floorDiv(m_clock.nowMs(), 1000));
}

QString OTPService::getCurrentUserId()
{
    if (m_cachedUserId)
        return *m_cachedUserId;

    const QString userId = m_user.userId();

    // Every code opens its secret with this user's pad: derive it once, not per code.
    m_cachedKeyBytes = EncryptionService::sealingKeyFor(userId);
    // Set only after the key has been derived: if that throws, no id is cached and the next call
    // tries again.
    m_cachedUserId = userId;
    return userId;
}

void OTPService::clearCachedUserId()
{
    m_cachedUserId.reset();
    m_cachedKeyBytes.clear();
}

QString OTPService::_safeDecrypt(const QString &secret, const QString &userId)
{
    // Plain Base32 (any case, white space allowed) is used as it is.
    if (Base32Secret::isUnsealed(secret))
        return secret;

    try {
        // The cached key fits only the cached user; for another id the key has to come from the id
        // passed in.
        if (m_cachedUserId && !m_cachedKeyBytes.isEmpty() && userId == *m_cachedUserId)
            return EncryptionService::decryptWithKeyBytes(secret, m_cachedKeyBytes);
        return EncryptionService::decryptSecret(secret, userId);
    } catch (const std::exception &e) {
        qCWarning(lcOtp).noquote() << u"Decryption failed: "_s + QString::fromUtf8(e.what()) + u", using raw"_s;
        return secret;
    }
}

QByteArray OTPService::_base32Decode(const QString &text)
{
    return Base32Secret::decode(text);
}

qint64 OTPService::_currentCounter() const
{
    return floorDiv(m_clock.nowMs(), kStepMs);
}

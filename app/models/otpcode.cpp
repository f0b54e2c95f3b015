#include "models/otpcode.h"

#include "platform/secretwipe.h"

#include <QCryptographicHash>

#include <array>

namespace {

constexpr QLatin1StringView kSteamAlphabet("23456789BCDFGHJKMNPQRTVWXY");

qint64 floorDiv(qint64 a, qint64 b)
{
    // C++ division rounds toward zero, so times before 1970 need a correction: -1 / 30 gives 0 and
    // becomes -1.
    qint64 q = a / b;
    if ((a % b) != 0 && ((a < 0) != (b < 0)))
        --q;
    return q;
}

QCryptographicHash::Algorithm hashOf(OtpParameters::Algorithm algorithm)
{
    switch (algorithm) {
    case OtpParameters::Algorithm::Sha256:
        return QCryptographicHash::Sha256;
    case OtpParameters::Algorithm::Sha512:
        return QCryptographicHash::Sha512;
    case OtpParameters::Algorithm::Sha1:
        break;
    }
    return QCryptographicHash::Sha1;
}

// HMAC (RFC 2104) with the padded key, the pads and the inner digest in buffers of
// its own, so every one of them is wiped: a library MAC keeps a padded copy of the
// key that it frees as it is.
QByteArray hmac(QCryptographicHash::Algorithm algorithm, QByteArrayView key, QByteArrayView message)
{
    constexpr qsizetype kMaxBlock = 128;
    const qsizetype block = algorithm == QCryptographicHash::Sha512 ? 128 : 64;
    std::array<char, kMaxBlock> k0{};
    std::array<char, kMaxBlock> pad;
    const WipedOnExit wipeKey(k0);
    const WipedOnExit wipePad(pad);
    QCryptographicHash hash(algorithm);
    if (key.size() > block) {
        hash.addData(key);
        const QByteArrayView hashed = hash.resultView();
        std::copy(hashed.begin(), hashed.end(), k0.begin());
        hash.reset();
    } else {
        std::copy(key.begin(), key.end(), k0.begin());
    }
    for (qsizetype i = 0; i < block; ++i)
        pad[i] = static_cast<char>(k0[i] ^ 0x36);
    hash.addData(QByteArrayView(pad.data(), block));
    hash.addData(message);
    QByteArray inner = hash.result();
    const WipedOnExit wipeInner(inner);
    hash.reset();
    for (qsizetype i = 0; i < block; ++i)
        pad[i] = static_cast<char>(k0[i] ^ 0x5c);
    hash.addData(QByteArrayView(pad.data(), block));
    hash.addData(inner);
    return hash.result();
}

// HMAC over the counter as an 8-byte big-endian number, then dynamic truncation
// (RFC 4226, 5.3) to 31 bits. RFC 6238 takes the offset from the last byte for
// the longer digests too.
quint32 truncatedHmac(const QByteArray &key, OtpParameters::Algorithm algorithm, qint64 counter)
{
    const auto moving = static_cast<quint64>(counter);
    std::array<char, 8> message;
    for (int i = 0; i < 8; ++i)
        message[i] = static_cast<char>((moving >> (56 - 8 * i)) & 0xFF);

    QByteArray digest = hmac(hashOf(algorithm), key, QByteArrayView(message.data(), message.size()));
    const WipedOnExit wipeDigest(digest);
    const auto byte = [&digest](qsizetype i) { return static_cast<quint32>(static_cast<quint8>(digest[i])); };

    const qsizetype offset = byte(digest.size() - 1) & 0x0F;
    return ((byte(offset) & 0x7F) << 24) | (byte(offset + 1) << 16) | (byte(offset + 2) << 8) | byte(offset + 3);
}

QString decimal(quint32 value, int digits)
{
    // 10^digits; the 31-bit value is below 10^10, so ten digits only pad.
    quint64 modulus = 1;
    for (int i = 0; i < digits; ++i)
        modulus *= 10;
    quint64 code = value % modulus;
    QString out(digits, u'0');
    // Fills from the right and stops once nothing is left, keeping the leading zeros: 5012 with
    // six digits gives "005012".
    for (int i = digits - 1; i >= 0 && code > 0; --i) {
        out[i] = QChar(char16_t(u'0' + code % 10));
        code /= 10;
    }
    return out;
}

QString steamCharacters(quint32 value)
{
    QString out;
    out.reserve(OtpParameters::kSteamCharacters);
    for (int i = 0; i < OtpParameters::kSteamCharacters; ++i) {
        // Least significant character first, without reversing: 27 gives "33222".
        out.append(kSteamAlphabet[value % kSteamAlphabet.size()]);
        value /= kSteamAlphabet.size();
    }
    return out;
}

} // namespace

QString OtpCode::generate(const QByteArray &key, const OtpParameters &p, qint64 unixSeconds)
{
    if (key.isEmpty() || !p.isValid())
        return {};
    const quint32 value = truncatedHmac(key, p.algorithm, counterAt(p, unixSeconds));
    return p.type == OtpParameters::Type::Steam ? steamCharacters(value) : decimal(value, p.digits);
}

qint64 OtpCode::counterAt(const OtpParameters &p, qint64 unixSeconds)
{
    if (!p.isTimeBased())
        return p.counter;
    return p.period >= 1 ? floorDiv(unixSeconds, p.period) : 0;
}

int OtpCode::secondsRemaining(const OtpParameters &p, qint64 unixSeconds)
{
    if (!p.isTimeBased() || p.period < 1)
        return 0;
    // With a period of 30, second 59 is 29 into its step and leaves 1; second 60 leaves the full
    // 30.
    const qint64 intoStep = unixSeconds - floorDiv(unixSeconds, p.period) * p.period;
    return p.period - static_cast<int>(intoStep);
}

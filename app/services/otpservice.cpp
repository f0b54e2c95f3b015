#include "otpservice.h"

#include "platform/clock.h"
#include "platform/logging.h"
#include "services/encryptionservice.h"
#include "services/securestorageservice.h"

#include <QCryptographicHash>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <exception>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kStepMs = 30'000;
constexpr int kStepSeconds = 30;
constexpr quint32 kModulus = 1'000'000;   // six digits
constexpr int kDigits = 6;

// RFC 4648 alphabet value of a character, or -1 outside "A-Z2-7" (upper case only).
constexpr std::array<qint8, 128> makeBase32Table()
{
    std::array<qint8, 128> table{};
    for (auto &v : table)
        v = -1;
    for (int c = 'A'; c <= 'Z'; ++c)
        table[c] = static_cast<qint8>(c - 'A');
    for (int c = '2'; c <= '7'; ++c)
        table[c] = static_cast<qint8>(26 + c - '2');
    return table;
}
constexpr auto kBase32 = makeBase32Table();

int base32Value(char16_t c)
{
    return c < 128 ? kBase32[c] : -1;
}

char16_t unit(QChar c)
{
    return c.unicode();
}
char16_t unit(char16_t c)
{
    return c;
}

// Base32 bit-buffer decoding; unknown characters are skipped and leftover bits
// (fewer than 8) dropped. Templated so the hot path can decode into stack storage.
template<typename Chars, typename Out>
void decodeBase32Into(const Chars &text, Out &out)
{
    quint32 buffer = 0;   // only the lowest 13 bits ever matter
    int bits = 0;
    for (const auto ch : text) {
        const int value = base32Value(unit(ch));
        if (value < 0)
            continue;
        buffer = (buffer << 5) | static_cast<quint32>(value);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            out.append(static_cast<char>((buffer >> bits) & 0xFF));
        }
    }
}

bool isPlainBase32Char(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'2' && c <= u'7');
}

// Upper case, then only A-Z and 2-7. ASCII input (the normal case) avoids the
// allocation of a Unicode case mapping.
void cleanSecretInto(const QString &text, QVarLengthArray<char16_t, 128> &out)
{
    const auto keep = [&out](char16_t c) {
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - (u'a' - u'A'));
        if (base32Value(c) >= 0)
            out.append(c);
    };
    bool ascii = true;
    for (const QChar ch : text) {
        if (ch.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        for (const QChar ch : text)
            keep(ch.unicode());
        return;
    }
    // Full Unicode upper-casing can turn e.g. U+0131 into "I" or U+00DF into "SS".
    const QString upper = text.toUpper();
    for (const QChar ch : upper)
        keep(ch.unicode());
}

// HMAC-SHA1 (RFC 2104) on one reusable hash object: the per-call setup of
// QMessageAuthenticationCode costs about as much as the two short hashes themselves.
std::array<quint8, 20> hmacSha1(QCryptographicHash &sha1, QByteArrayView key, QByteArrayView message)
{
    constexpr qsizetype kBlock = 64;
    std::array<char, kBlock> k0{};
    if (key.size() > kBlock) {
        sha1.reset();
        sha1.addData(key);
        const QByteArrayView hashed = sha1.resultView();
        std::copy(hashed.begin(), hashed.end(), k0.begin());
    } else {
        std::copy(key.begin(), key.end(), k0.begin());
    }

    std::array<char, kBlock> pad;
    for (qsizetype i = 0; i < kBlock; ++i)
        pad[i] = static_cast<char>(k0[i] ^ 0x36);
    sha1.reset();
    sha1.addData(QByteArrayView(pad.data(), kBlock));
    sha1.addData(message);
    std::array<char, 20> inner;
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

qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b) != 0 && ((a < 0) != (b < 0)))
        --q;
    return q;
}

} // namespace

OTPService::OTPService(SecureStorageService &storage, const Clock &clock)
    : m_storage(storage)
    , m_clock(clock)
{
}

QString OTPService::generateOTP(const QString &secret)
{
    if (secret.isEmpty())
        return u"------"_s;

    try {
        const QString plain = _safeDecrypt(secret, getCurrentUserId());

        QVarLengthArray<char16_t, 128> cleaned;
        cleanSecretInto(plain, cleaned);
        if (cleaned.isEmpty()) {
            qCWarning(lcOtp) << "Empty secret after cleaning";
            return u"Error"_s;
        }

        QVarLengthArray<char, 80> key;
        decodeBase32Into(cleaned, key);
        if (key.isEmpty())
            return u"Error"_s;

        // The step number as an 8-byte big-endian unsigned integer.
        const auto counter = static_cast<quint64>(_currentCounter());
        std::array<char, 8> message;
        for (int i = 0; i < 8; ++i)
            message[i] = static_cast<char>((counter >> (56 - 8 * i)) & 0xFF);

        const std::array<quint8, 20> digest =
            hmacSha1(m_sha1, QByteArrayView(key.constData(), key.size()), QByteArrayView(message.data(), 8));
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
    } catch (const std::exception &e) {
        qCWarning(lcOtp).noquote() << u"OTP Error: "_s + QString::fromUtf8(e.what());
        return u"Error"_s;
    } catch (...) {
        qCWarning(lcOtp).noquote() << u"OTP Error: unknown error"_s;
        return u"Error"_s;
    }
}

int OTPService::secondsRemaining() const
{
    const qint64 seconds = floorDiv(m_clock.nowMs(), 1000);
    const qint64 intoStep = seconds - floorDiv(seconds, kStepSeconds) * kStepSeconds;
    return kStepSeconds - static_cast<int>(intoStep);
}

QString OTPService::getCurrentUserId()
{
    if (m_cachedUserId)
        return *m_cachedUserId;

    QString userId;
    if (auto current = m_storage.read(u"current_user"_s))
        userId = *current;
    else if (auto local = m_storage.read(u"local_vault_user"_s))
        userId = *local;
    else
        userId = u"default_user"_s;

    // Every code opens its secret with this user's pad: derive it once, not per code.
    m_cachedKeyBytes = EncryptionService::sealingKeyFor(userId);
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
    bool sawChar = false;
    bool plain = true;
    for (const QChar ch : secret) {
        if (ch.isSpace())
            continue;
        sawChar = true;
        if (!isPlainBase32Char(ch.unicode())) {
            plain = false;
            break;
        }
    }
    if (sawChar && plain)
        return secret;

    try {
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
    QByteArray out;
    out.reserve(text.size() * 5 / 8 + 1);
    decodeBase32Into(text, out);
    return out;
}

qint64 OTPService::_currentCounter() const
{
    return floorDiv(m_clock.nowMs(), kStepMs);
}

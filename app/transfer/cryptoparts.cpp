/*
 * Decodes and encodes text fields, makes random bytes and runs AES-256-GCM through OpenSSL's EVP
 * interface. Decoding and opening answer malformed input with an empty optional, whereas a failure
 * while drawing random bytes or sealing ends the program through qFatal. Sealing yields ciphertext
 * and tag as separate arrays, and opening needs both along with the same key and nonce. wipe()
 * serves SecretBytes as well as a failed decryption.
 */
#include "transfer/cryptoparts.h"

#include <QtGlobal>
#include <climits>
#include <memory>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace CryptoParts {

namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const unsigned char *in(const QByteArray &bytes)
{
    return reinterpret_cast<const unsigned char *>(bytes.constData());
}

// data() detaches a shared array, so OpenSSL writes to this array's own bytes. The pointer holds
// only until the array is resized.
unsigned char *out(QByteArray &bytes)
{
    return reinterpret_cast<unsigned char *>(bytes.data());
}

// OpenSSL counts in int; nothing these files hold comes near that.
bool fitsInt(const QByteArray &bytes)
{
    return bytes.size() < INT_MAX / 2;
}

} // namespace

SecretBytes::SecretBytes(qsizetype size)
    : m_bytes(size, '\0')
{
}

SecretBytes::SecretBytes(const QString &text)
    : m_bytes(text.toUtf8())
{
}

SecretBytes::~SecretBytes()
{
    wipe(m_bytes);
}

void wipe(QByteArray &bytes)
{
    // OPENSSL_cleanse is not optimised away, as a plain memset just before a buffer's release can
    // be.
    if (!bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
}

std::optional<QByteArray> fromBase64(std::string_view text)
{
    // The decoder below aborts on any character outside the alphabet, so blanks and line breaks
    // have to go first: "QUJD", a line break and "RA==" become "QUJDRA==", which decodes to
    // "ABCD".
    QByteArray compact;
    compact.reserve(qsizetype(text.size()));
    for (const char c : text) {
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
            compact.append(c);
    }
    auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return std::move(decoded.decoded);
}

std::optional<QByteArray> fromHex(std::string_view text)
{
    if (text.size() % 2 != 0)
        return std::nullopt;
    // QByteArray::fromHex skips characters that are not hex digits, so "1x2y" would decode like
    // "12" instead of being refused.
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return std::nullopt;
    }
    return QByteArray::fromHex(QByteArray(text.data(), qsizetype(text.size())));
}

std::string toBase64(const QByteArray &bytes)
{
    return bytes.toBase64().toStdString();
}

std::string toHex(const QByteArray &bytes)
{
    return bytes.toHex().toStdString();
}

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    if (RAND_bytes(out(bytes), count) != 1)
        qFatal("No secure random bytes");   // sealing without them would be worse than stopping
    return bytes;
}

GcmSealed aesGcmSeal(const QByteArray &key, const QByteArray &nonce, const QByteArray &plain)
{
    Q_ASSERT(key.size() == kKeyBytes && !nonce.isEmpty() && fitsInt(plain));
    CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    GcmSealed sealed{QByteArray(plain.size(), Qt::Uninitialized), QByteArray(kGcmTagBytes, Qt::Uninitialized)};
    int length = 0;
    int finalLength = 0;
    // The chain stops at the first failing call, a null context included. The key and nonce come
    // in a second init because the nonce length has to be set after the cipher is chosen and
    // before the nonce is read. The tag exists only after the final call.
    const bool ok = context
        && EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, int(nonce.size()), nullptr) == 1
        && EVP_EncryptInit_ex(context.get(), nullptr, nullptr, in(key), in(nonce)) == 1
        && EVP_EncryptUpdate(context.get(), out(sealed.ciphertext), &length, in(plain), int(plain.size())) == 1
        && EVP_EncryptFinal_ex(context.get(), out(sealed.ciphertext) + length, &finalLength) == 1
        && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kGcmTagBytes, sealed.tag.data()) == 1;
    if (!ok)
        qFatal("AES-GCM encryption failed");
    sealed.ciphertext.truncate(length + finalLength);
    return sealed;
}

std::optional<QByteArray> aesGcmOpen(const QByteArray &key, const QByteArray &nonce, const QByteArray &ciphertext,
                                     const QByteArray &tag)
{
    if (key.size() != kKeyBytes || nonce.isEmpty() || nonce.size() > 1024 || tag.size() != kGcmTagBytes
        || !fitsInt(ciphertext))
        return std::nullopt;
    CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    QByteArray plain(ciphertext.size(), Qt::Uninitialized);
    QByteArray expectedTag = tag;   // OpenSSL takes the tag through a non-const pointer
    int length = 0;
    int finalLength = 0;
    // The same two-step init as in aesGcmSeal. The expected tag must be set before the final call,
    // which is where it is compared.
    const bool ok = context
        && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, int(nonce.size()), nullptr) == 1
        && EVP_DecryptInit_ex(context.get(), nullptr, nullptr, in(key), in(nonce)) == 1
        && EVP_DecryptUpdate(context.get(), out(plain), &length, in(ciphertext), int(ciphertext.size())) == 1
        && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kGcmTagBytes, expectedTag.data()) == 1
        && EVP_DecryptFinal_ex(context.get(), out(plain) + length, &finalLength) == 1;
    // The update call writes decrypted bytes before the tag is checked, so on failure they are
    // unverified and must not reach the caller.
    if (!ok) {
        wipe(plain);
        return std::nullopt;
    }
    plain.truncate(length + finalLength);
    return plain;
}

} // namespace CryptoParts

/*
 * Holds a vault key in memory from libsodium's guarded allocator and uses it to seal texts with
 * XChaCha20-Poly1305. A sealed text is the prefix followed by the Base64 of nonce, ciphertext and
 * tag, so open() needs only the key and the same associated bytes that seal() was given. Each
 * VaultKey owns its allocation alone: it can be moved, and a second copy comes from clone().
 */
#include "sealing/vaultkey.h"

#include "sealing/encryptionservice.h"

#include <sodium.h>

#include <cstring>
#include <new>
#include <stdexcept>

namespace {

void ensureSodium()
{
    // Runs once, even with several threads. sodium_init() gives 1 when the library was already
    // initialised, hence >= 0; a failure is remembered and each later call throws.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("libsodium could not be initialised");
}

constexpr qsizetype nonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr qsizetype tagSize = crypto_aead_xchacha20poly1305_ietf_ABYTES;
static_assert(VaultKey::size == crypto_aead_xchacha20poly1305_ietf_KEYBYTES);

} // namespace

// The new memory holds no key yet; generate(), fromBytes() and clone() fill it before handing it
// out.
VaultKey::VaultKey()
{
    ensureSodium();
    m_bytes = static_cast<unsigned char *>(sodium_malloc(size));
    if (!m_bytes)
        throw std::bad_alloc();
}

VaultKey VaultKey::generate()
{
    VaultKey key;
    crypto_aead_xchacha20poly1305_ietf_keygen(key.m_bytes);
    return key;
}

std::optional<VaultKey> VaultKey::fromBytes(QByteArrayView bytes)
{
    if (bytes.size() != size)
        return std::nullopt;
    VaultKey key;
    std::memcpy(key.m_bytes, bytes.data(), size);
    return key;
}

// The source is left with null, which sodium_free() accepts, but it has no key to use any more.
VaultKey::VaultKey(VaultKey &&other) noexcept : m_bytes(std::exchange(other.m_bytes, nullptr)) {}

VaultKey &VaultKey::operator=(VaultKey &&other) noexcept
{
    // Without this test a self-move would free the key and keep the dangling pointer.
    if (this != &other) {
        sodium_free(m_bytes);
        m_bytes = std::exchange(other.m_bytes, nullptr);
    }
    return *this;
}

VaultKey::~VaultKey()
{
    // sodium_free wipes the bytes and unlocks the pages.
    sodium_free(m_bytes);
}

VaultKey VaultKey::clone() const
{
    VaultKey copy;
    std::memcpy(copy.m_bytes, m_bytes, size);
    return copy;
}

QString VaultKey::fingerprint() const
{
    static constexpr char label[] = "corvantix vault key fingerprint";
    unsigned char out[16];
    // The vault key is the key of the hash and the label its message, without the final NUL. The
    // 16 bytes of output become 32 hex characters.
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char *>(label), sizeof label - 1, m_bytes,
                       size);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(out), sizeof out).toHex());
}

bool operator==(const VaultKey &a, const VaultKey &b)
{
    // Compares in constant time, so the duration does not tell where two keys differ.
    return sodium_memcmp(a.m_bytes, b.m_bytes, VaultKey::size) == 0;
}

namespace VaultCipher {

bool isSealed(QStringView stored)
{
    return stored.startsWith(prefix);
}

QString seal(const VaultKey &key, const QString &plain, QByteArrayView associated)
{
    QByteArray message = plain.toUtf8();
    // Five bytes of text take 24 + 5 + 16 = 45 bytes, or 60 Base64 characters after the prefix.
    QByteArray out(nonceSize + message.size() + tagSize, Qt::Uninitialized);
    auto *nonce = reinterpret_cast<unsigned char *>(out.data());
    // A nonce must not repeat under one key. A fresh random one per call also makes equal texts
    // seal differently.
    randombytes_buf(nonce, nonceSize);
    unsigned long long written = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        nonce + nonceSize, &written, reinterpret_cast<const unsigned char *>(message.constData()),
        quint64(message.size()), reinterpret_cast<const unsigned char *>(associated.data()),
        quint64(associated.size()), nullptr, nonce, key.data());
    sodium_memzero(message.data(), size_t(message.size()));
    return prefix.toString() + QString::fromLatin1(out.toBase64());
}

std::optional<QString> open(const VaultKey &key, QStringView sealed, QByteArrayView associated)
{
    if (!isSealed(sealed))
        return std::nullopt;
    // The tag authenticates the bytes, so Qt's own checks of the Base64 are enough
    // here; every vault read passes this way (a character outside Latin-1 turns
    // into "?" and fails).
    const auto decoded = QByteArray::fromBase64Encoding(sealed.mid(prefix.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    const std::optional<QByteArray> raw = decoded.decodingStatus == QByteArray::Base64DecodingStatus::Ok
        ? std::optional<QByteArray>(decoded.decoded)
        : std::nullopt;
    // Keeps the size computed below from going negative; exactly 40 bytes is a sealed empty text.
    if (!raw || raw->size() < nonceSize + tagSize)
        return std::nullopt;
    const auto *nonce = reinterpret_cast<const unsigned char *>(raw->constData());
    QByteArray plain(raw->size() - nonceSize - tagSize, Qt::Uninitialized);
    unsigned long long written = 0;
    const int rc = crypto_aead_xchacha20poly1305_ietf_decrypt(
        reinterpret_cast<unsigned char *>(plain.data()), &written, nullptr, nonce + nonceSize,
        quint64(raw->size() - nonceSize), reinterpret_cast<const unsigned char *>(associated.data()),
        quint64(associated.size()), nonce, key.data());
    // A wrong key, altered bytes and different associated data all end here, indistinguishable to
    // the caller.
    if (rc != 0)
        return std::nullopt;
    std::optional<QString> text = EncryptionService::decodeUtf8Strict(plain);
    // Wiped only after decoding has read it, and also when the bytes were not valid UTF-8.
    sodium_memzero(plain.data(), size_t(plain.size()));
    return text;
}

QByteArray recordContext(const QString &recordId)
{
    // The differing prefixes keep the two contexts apart: id "7" gives "record:7" here and
    // "preference:7" below, so a value sealed under one does not open under the other.
    return QByteArrayLiteral("record:") + recordId.toUtf8();
}

QByteArray preferenceContext(const QString &key)
{
    return QByteArrayLiteral("preference:") + key.toUtf8();
}

} // namespace VaultCipher

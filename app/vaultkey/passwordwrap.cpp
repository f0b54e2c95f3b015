/*
 * Seals the vault key under a password and opens it again. Wrapping draws a random salt, derives a
 * key from the password, then encrypts the vault key with a random nonce. The salt and the limits
 * travel with the result, because unwrapping must repeat the same derivation before it can
 * decrypt. Each step that fails ends in an empty optional, so callers cannot tell a wrong password
 * from lack of memory.
 */
#include "vaultkey/passwordwrap.h"

#include <sodium.h>

namespace {

constexpr qsizetype nonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr qsizetype tagSize = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr qsizetype derivedSize = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
// Binds the wrapped key to its use: it never opens as anything else.
constexpr char associated[] = "corvantix vault key wrapped v1";

// The password's key, in locked memory wiped when it goes.
class DerivedKey final
{
public:
    // The allocation may fail and leave a null pointer; derive checks for that, so data() is to be
    // used only after derive has returned true.
    DerivedKey() : m_bytes(static_cast<unsigned char *>(sodium_malloc(derivedSize))) {}
    ~DerivedKey() { sodium_free(m_bytes); }
    DerivedKey(const DerivedKey &) = delete;
    DerivedKey &operator=(const DerivedKey &) = delete;

    // False when out of memory (locked pages or Argon2's own).
    [[nodiscard]] bool derive(const QString &password, const QByteArray &salt, quint64 ops, quint64 mem)
    {
        // crypto_pwhash takes no salt length and reads a fixed number of bytes, so a shorter salt
        // would be read past its end.
        if (!m_bytes || salt.size() != crypto_pwhash_SALTBYTES)
            return false;
        QByteArray utf8 = password.toUtf8();
        const int rc = crypto_pwhash(m_bytes, derivedSize, utf8.constData(), quint64(utf8.size()),
                                     reinterpret_cast<const unsigned char *>(salt.constData()), ops, size_t(mem),
                                     crypto_pwhash_ALG_ARGON2ID13);
        // The UTF-8 copy is wiped before the result is looked at, so it goes on failure as well.
        sodium_memzero(utf8.data(), size_t(utf8.size()));
        return rc == 0;
    }
    [[nodiscard]] const unsigned char *data() const { return m_bytes; }

private:
    unsigned char *m_bytes;
};

const unsigned char *adBytes()
{
    return reinterpret_cast<const unsigned char *>(associated);
}

} // namespace

namespace PasswordWrap {

quint64 defaultOpsLimit()
{
    return crypto_pwhash_OPSLIMIT_MODERATE;
}

quint64 defaultMemLimit()
{
    return crypto_pwhash_MEMLIMIT_MODERATE;
}

bool limitsAreUsable(quint64 opsLimit, quint64 memLimit)
{
    return opsLimit >= crypto_pwhash_OPSLIMIT_MIN && opsLimit <= crypto_pwhash_OPSLIMIT_SENSITIVE
        && memLimit >= crypto_pwhash_MEMLIMIT_MIN && memLimit <= crypto_pwhash_MEMLIMIT_SENSITIVE;
}

std::optional<Wrapped> wrap(const VaultKey &key, const QString &password)
{
    if (sodium_init() < 0)
        return std::nullopt;
    Wrapped out;
    out.opsLimit = defaultOpsLimit();
    out.memLimit = defaultMemLimit();
    out.salt.resize(crypto_pwhash_SALTBYTES);
    randombytes_buf(out.salt.data(), size_t(out.salt.size()));
    DerivedKey derived;
    if (!derived.derive(password, out.salt, out.opsLimit, out.memLimit))
        return std::nullopt;
    // One buffer holds nonce, ciphertext and tag in that order; unwrap relies on the same offsets.
    out.sealedKey.resize(nonceSize + VaultKey::size + tagSize);
    auto *nonce = reinterpret_cast<unsigned char *>(out.sealedKey.data());
    randombytes_buf(nonce, nonceSize);
    unsigned long long written = 0;
    // The length leaves out the text's closing zero byte, and unwrap must pass the same length or
    // the tag will not match.
    crypto_aead_xchacha20poly1305_ietf_encrypt(nonce + nonceSize, &written, key.data(), VaultKey::size, adBytes(),
                                               sizeof associated - 1, nullptr, nonce, derived.data());
    return out;
}

std::optional<VaultKey> unwrap(const Wrapped &wrapped, const QString &password)
{
    // The exact size is checked before any pointer arithmetic on the buffer, and the limits before
    // the costly derivation uses them.
    if (sodium_init() < 0 || wrapped.sealedKey.size() != nonceSize + VaultKey::size + tagSize
        || !limitsAreUsable(wrapped.opsLimit, wrapped.memLimit))
        return std::nullopt;
    DerivedKey derived;
    if (!derived.derive(password, wrapped.salt, wrapped.opsLimit, wrapped.memLimit))
        return std::nullopt;
    auto *plain = static_cast<unsigned char *>(sodium_malloc(VaultKey::size));
    if (!plain)
        return std::nullopt;
    const auto *nonce = reinterpret_cast<const unsigned char *>(wrapped.sealedKey.constData());
    unsigned long long written = 0;
    const int rc = crypto_aead_xchacha20poly1305_ietf_decrypt(
        plain, &written, nullptr, nonce + nonceSize, quint64(wrapped.sealedKey.size() - nonceSize), adBytes(),
        sizeof associated - 1, nonce, derived.data());
    std::optional<VaultKey> key;
    // A failed tag check leaves the key empty, whether the password, the nonce or the ciphertext
    // differs.
    if (rc == 0 && written == VaultKey::size)
        key = VaultKey::fromBytes(QByteArrayView(reinterpret_cast<const char *>(plain), VaultKey::size));
    // sodium_free overwrites the plain key before releasing it, and it is reached on success and
    // failure alike.
    sodium_free(plain);
    return key;
}

} // namespace PasswordWrap

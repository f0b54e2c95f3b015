#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <optional>

// The 256-bit key a vault's stored secrets and protected preferences are sealed
// with once vault encryption is on. Its bytes live in locked, guarded memory
// (sodium_malloc: never swapped out, wiped when freed) and never in a QByteArray
// that could be copied around. Move-only.
class VaultKey final
{
public:
    static constexpr qsizetype size = 32;

    // A fresh random key. Throws std::bad_alloc when no locked memory is left.
    [[nodiscard]] static VaultKey generate();
    // A key from exactly `size` bytes (the caller wipes its copy); absent otherwise.
    [[nodiscard]] static std::optional<VaultKey> fromBytes(QByteArrayView bytes);

    VaultKey(VaultKey &&other) noexcept;
    VaultKey &operator=(VaultKey &&other) noexcept;
    VaultKey(const VaultKey &) = delete;
    VaultKey &operator=(const VaultKey &) = delete;
    ~VaultKey();

    [[nodiscard]] const unsigned char *data() const { return m_bytes; }
    // A copy in locked memory, for a second holder (the CLI and tests).
    [[nodiscard]] VaultKey clone() const;
    // A short public name of the key (hex of a keyed hash, never the key): the key
    // file records it, so a key from the keyring can be checked before it is used.
    [[nodiscard]] QString fingerprint() const;

    friend bool operator==(const VaultKey &a, const VaultKey &b);

private:
    VaultKey();
    unsigned char *m_bytes = nullptr;
};

// XChaCha20-Poly1305 sealing of short texts with a VaultKey, in a versioned text form:
//   "cvk1:" + Base64(24-byte nonce + ciphertext + 16-byte tag)
// The associated data binds a value to where it is stored (a record id, a preference
// name), so two sealed values swapped in the file fail to open.
namespace VaultCipher {

inline constexpr QStringView prefix = u"cvk1:";

[[nodiscard]] bool isSealed(QStringView stored);
// A fresh random nonce every call.
[[nodiscard]] QString seal(const VaultKey &key, const QString &plain, QByteArrayView associated);
// Absent when the text is not in the sealed form, was sealed with another key or
// associated data, was changed, or does not open to UTF-8.
[[nodiscard]] std::optional<QString> open(const VaultKey &key, QStringView sealed, QByteArrayView associated);

// The associated data of a vault record's secret and of a protected preference.
[[nodiscard]] QByteArray recordContext(const QString &recordId);
[[nodiscard]] QByteArray preferenceContext(const QString &key);

} // namespace VaultCipher

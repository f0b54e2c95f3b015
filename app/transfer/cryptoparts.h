#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <string>
#include <string_view>

// The pieces the encrypted export formats share: strict decoding of their text
// fields, random bytes, keys that are wiped after use, and AES-256-GCM.
namespace CryptoParts {

inline constexpr int kKeyBytes = 32;
inline constexpr int kGcmTagBytes = 16;
inline constexpr int kGcmNonceBytes = 12;

// A key or password that is overwritten with zeros when it goes out of scope.
class SecretBytes final
{
public:
    explicit SecretBytes(qsizetype size);
    explicit SecretBytes(const QString &text);   // as UTF-8
    ~SecretBytes();
    SecretBytes(const SecretBytes &) = delete;
    SecretBytes &operator=(const SecretBytes &) = delete;

    [[nodiscard]] unsigned char *data() { return reinterpret_cast<unsigned char *>(m_bytes.data()); }
    [[nodiscard]] const QByteArray &bytes() const { return m_bytes; }
    [[nodiscard]] qsizetype size() const { return m_bytes.size(); }

private:
    QByteArray m_bytes;
};

// Standard Base64, white space ignored; absent for any other character.
[[nodiscard]] std::optional<QByteArray> fromBase64(std::string_view text);
// Hex digits in either case, an even number of them; absent otherwise.
[[nodiscard]] std::optional<QByteArray> fromHex(std::string_view text);
[[nodiscard]] std::string toBase64(const QByteArray &bytes);
[[nodiscard]] std::string toHex(const QByteArray &bytes);

// Cryptographically secure random bytes.
[[nodiscard]] QByteArray randomBytes(int count);

// AES-256-GCM with a 128-bit tag; the nonce may have any length GCM takes.
struct GcmSealed
{
    QByteArray ciphertext;
    QByteArray tag;
};
[[nodiscard]] GcmSealed aesGcmSeal(const QByteArray &key, const QByteArray &nonce, const QByteArray &plain);
// Absent when the tag does not match (wrong key or changed bytes).
[[nodiscard]] std::optional<QByteArray> aesGcmOpen(const QByteArray &key, const QByteArray &nonce,
                                                   const QByteArray &ciphertext, const QByteArray &tag);

// Overwrites the bytes with zeros.
void wipe(QByteArray &bytes);

} // namespace CryptoParts

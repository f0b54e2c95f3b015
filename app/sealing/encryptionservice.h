#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <stdexcept>

// Thrown when a sealed text is not valid Base64 or does not open to valid UTF-8.
class FormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Seals and opens texts with a key: repeating-key XOR over UTF-8, carried as Base64.
// The output is read by existing installations and the sync service, so it never
// changes. Stateless.
class EncryptionService final
{
public:
    EncryptionService() = delete;

    // 32 lower-case hex characters: the first 16 bytes of SHA-256(input + salt).
    [[nodiscard]] static QString generateKey(const QString &input, const QString &salt);

    // Throws std::invalid_argument for an empty key (every real key comes from
    // generateKey, so an empty one is a programming error).
    [[nodiscard]] static QString simpleEncrypt(const QString &text, const QString &key);
    // Throws FormatError on malformed Base64 or UTF-8.
    [[nodiscard]] static QString simpleDecrypt(const QString &text, const QString &key);

    // simpleEncrypt / simpleDecrypt with generateKey(userId, local sealing salt).
    [[nodiscard]] static QString encryptSecret(const QString &secret, const QString &userId);
    [[nodiscard]] static QString decryptSecret(const QString &sealed, const QString &userId);

    // The XOR pad for a key (its UTF-8 bytes); lets a caller that opens many
    // secrets for one user derive the key once.
    [[nodiscard]] static QByteArray sealingKeyFor(const QString &userId);
    // simpleDecrypt with a ready pad. Throws FormatError like simpleDecrypt.
    [[nodiscard]] static QString decryptWithKeyBytes(const QString &sealed, const QByteArray &keyBytes);
    // simpleEncrypt with a ready pad, for sealing many secrets of one user.
    [[nodiscard]] static QString encryptWithKeyBytes(const QString &text, const QByteArray &keyBytes);

    // Strict standard Base64 (RFC 4648, "+", "/", "=" padding required, no white
    // space). Absent on any deviation.
    [[nodiscard]] static std::optional<QByteArray> decodeBase64Strict(const QString &text);
    // Strict UTF-8: absent on any malformed, overlong, surrogate or truncated
    // sequence. A leading byte order mark is kept as U+FEFF.
    [[nodiscard]] static std::optional<QString> decodeUtf8Strict(const QByteArray &bytes);
};

/*
 * Seals bytes under a password and opens them again with libsodium: password and salt go through
 * Argon2id to a key, and the key drives a secret stream of one chunk. seal() stores salt, limits
 * and stream header beside the ciphertext, since open() needs all three to rebuild the key and the
 * stream. open() lets JsonCrypt parse the file and turn thrown field errors into Damaged, while
 * openParsed() checks sizes and limits before the costly derivation. Both entry points start
 * libsodium first.
 */
#include "transfer/entecrypt.h"

#include "transfer/cryptoparts.h"
#include "transfer/jsoncrypt.h"

#include <nlohmann/json.hpp>
#include <sodium.h>

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

constexpr int kVersion = 1;
using Stream = crypto_secretstream_xchacha20poly1305_state;

void initSodium()
{
    if (sodium_init() < 0)
        qFatal("libsodium cannot start");
}

// The lower bound on memLimit is tested first, so the division never meets a zero, and dividing
// avoids the overflow that memLimit * opsLimit could have. With 268435456 bytes, 2^32 / 2^28
// allows up to 16 passes; with the full 2^30 it allows 4.
bool acceptable(const EnteCrypt::Limits &limits)
{
    return limits.memLimit >= crypto_pwhash_MEMLIMIT_MIN && limits.memLimit <= EnteCrypt::kMaxMemLimit
        && limits.opsLimit >= crypto_pwhash_OPSLIMIT_MIN && limits.opsLimit <= EnteCrypt::kMaxWork / limits.memLimit;
}

// False when libsodium cannot get the memory.
bool deriveKey(const CryptoParts::SecretBytes &password, const QByteArray &salt, const EnteCrypt::Limits &limits,
               CryptoParts::SecretBytes &key)
{
    // libsodium reads crypto_pwhash_SALTBYTES bytes from the salt without being told its size, so
    // callers must make sure of the length.
    return crypto_pwhash(key.data(), quint64(key.size()), password.bytes().constData(), quint64(password.size()),
                         reinterpret_cast<const unsigned char *>(salt.constData()), limits.opsLimit,
                         size_t(limits.memLimit), crypto_pwhash_ALG_ARGON2ID13)
        == 0;
}

QByteArray base64Field(const json &object, const char *name)
{
    // at() throws for a missing field and get_ref for one that is not a string; with the throw
    // below, openObject() reports all three as Damaged.
    const auto bytes = CryptoParts::fromBase64(object.at(name).get_ref<const std::string &>());
    if (!bytes)
        throw std::invalid_argument(name);
    return *bytes;
}


OpenResult openParsed(const json &file, const QString &password)
{
    if (!file.at("version").is_number_integer() || file.at("version").get<int>() != kVersion)
        return OpenFailure::Damaged;
    const json &kdf = file.at("kdfParams");
    using JsonCrypt::unsignedField;
    const EnteCrypt::Limits limits{unsignedField(kdf, "memLimit"), unsignedField(kdf, "opsLimit")};
    const QByteArray salt = base64Field(kdf, "salt");
    const QByteArray header = base64Field(file, "encryptionNonce");
    const QByteArray sealed = base64Field(file, "encryptedData");
    // These lengths guard the raw pointers passed on below, and the last one keeps the size of the
    // plain buffer from going negative.
    if (!acceptable(limits) || salt.size() != crypto_pwhash_SALTBYTES
        || header.size() != crypto_secretstream_xchacha20poly1305_HEADERBYTES
        || sealed.size() < qsizetype(crypto_secretstream_xchacha20poly1305_ABYTES))
        return OpenFailure::Damaged;

    const CryptoParts::SecretBytes passwordBytes(password);
    CryptoParts::SecretBytes key(crypto_secretstream_xchacha20poly1305_KEYBYTES);
    if (!deriveKey(passwordBytes, salt, limits, key))
        return OpenFailure::Damaged;

    Stream stream;
    if (crypto_secretstream_xchacha20poly1305_init_pull(
            &stream, reinterpret_cast<const unsigned char *>(header.constData()), key.data())
        != 0)
        return OpenFailure::Damaged;
    // A chunk carries 17 bytes beyond its text, so 117 sealed bytes need room for 100.
    QByteArray plain(sealed.size() - qsizetype(crypto_secretstream_xchacha20poly1305_ABYTES), Qt::Uninitialized);
    unsigned long long length = 0;
    unsigned char tag = 0;
    const int pulled = crypto_secretstream_xchacha20poly1305_pull(
        &stream, reinterpret_cast<unsigned char *>(plain.data()), &length, &tag,
        reinterpret_cast<const unsigned char *>(sealed.constData()), quint64(sealed.size()), nullptr, 0);
    // The state holds key material, so it is cleared before any of the returns below.
    sodium_memzero(&stream, sizeof stream);
    // Failed authentication looks the same for a wrong key and for altered data, so both are
    // reported as WrongPassword.
    if (pulled != 0)
        return OpenFailure::WrongPassword;
    // The whole list is one final chunk; anything else was cut short.
    if (tag != crypto_secretstream_xchacha20poly1305_TAG_FINAL) {
        CryptoParts::wipe(plain);
        return OpenFailure::Damaged;
    }
    plain.truncate(qsizetype(length));
    return plain;
}

} // namespace

EnteCrypt::Limits EnteCrypt::Limits::interactive()
{
    return {crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_OPSLIMIT_INTERACTIVE};
}

EnteCrypt::Limits EnteCrypt::Limits::moderate()
{
    return {crypto_pwhash_MEMLIMIT_MODERATE, crypto_pwhash_OPSLIMIT_MODERATE};
}

OpenResult EnteCrypt::open(const QByteArray &file, const QString &password)
{
    initSodium();
    return JsonCrypt::openObject(file, [&](const json &parsed) { return openParsed(parsed, password); });
}

QByteArray EnteCrypt::seal(const QByteArray &plain, const QString &password, Limits limits)
{
    initSodium();
    Q_ASSERT(acceptable(limits));
    const CryptoParts::SecretBytes passwordBytes(password);
    const QByteArray salt = CryptoParts::randomBytes(crypto_pwhash_SALTBYTES);
    CryptoParts::SecretBytes key(crypto_secretstream_xchacha20poly1305_KEYBYTES);
    if (!deriveKey(passwordBytes, salt, limits, key))
        qFatal("Argon2id could not get its memory");

    Stream stream;
    // init_push fills the header with fresh random bytes. It is not secret, but without it the
    // stream cannot be opened.
    QByteArray header(crypto_secretstream_xchacha20poly1305_HEADERBYTES, Qt::Uninitialized);
    crypto_secretstream_xchacha20poly1305_init_push(&stream, reinterpret_cast<unsigned char *>(header.data()),
                                                    key.data());
    QByteArray sealed(plain.size() + qsizetype(crypto_secretstream_xchacha20poly1305_ABYTES), Qt::Uninitialized);
    unsigned long long length = 0;
    crypto_secretstream_xchacha20poly1305_push(&stream, reinterpret_cast<unsigned char *>(sealed.data()), &length,
                                               reinterpret_cast<const unsigned char *>(plain.constData()),
                                               quint64(plain.size()), nullptr, 0,
                                               crypto_secretstream_xchacha20poly1305_TAG_FINAL);
    sodium_memzero(&stream, sizeof stream);
    sealed.truncate(qsizetype(length));

    // ordered_json keeps the fields in the order they are set, where plain json would sort them by
    // name.
    ordered_json file;
    file["version"] = kVersion;
    file["kdfParams"] = {{"memLimit", limits.memLimit}, {"opsLimit", limits.opsLimit},
                         {"salt", CryptoParts::toBase64(salt)}};
    file["encryptedData"] = CryptoParts::toBase64(sealed);
    file["encryptionNonce"] = CryptoParts::toBase64(header);
    return QByteArray::fromStdString(file.dump());
}

/*
 * Turns a password and a 2FAS backup into the plain services JSON, and back. Opening splits the
 * sealed fields, derives a key from the password and the stored salt, tries the reference first
 * and then the services; sealing derives one key and seals both fields with it. Both directions
 * share deriveKey and the field layout of splitField and sealField, so a change to one side has to
 * be made on the other.
 */
#include "transfer/twofascrypt.h"

#include "transfer/cryptoparts.h"
#include "transfer/jsoncrypt.h"

#include <QDateTime>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

constexpr int kSaltBytes = 256;
// Bounds the salt taken from a file, which is input to the key derivation; the 256 bytes written
// by seal fit well within it.
constexpr int kMaxSaltBytes = 4096;
constexpr int kSchemaVersion = 4;
// What this app seals as the reference; any text that opens proves the password.
constexpr char kReference[] = "Corvantix Authenticator password check";

// One sealed field, split into its parts.
struct SealedField
{
    QByteArray ciphertext;   // without the tag
    QByteArray tag;
    QByteArray salt;
    QByteArray nonce;
};

std::optional<SealedField> splitField(const std::string &text)
{
    const size_t first = text.find(':');
    // Without a first colon the search stops here: npos + 1 wraps to 0 and would search again from
    // the start.
    const size_t second = first == std::string::npos ? first : text.find(':', first + 1);
    // Exactly two colons are accepted, so "a:b" and "a:b:c:d" are both refused.
    if (second == std::string::npos || text.find(':', second + 1) != std::string::npos)
        return std::nullopt;
    const std::string_view view(text);
    const auto sealed = CryptoParts::fromBase64(view.substr(0, first));
    const auto salt = CryptoParts::fromBase64(view.substr(first + 1, second - first - 1));
    const auto nonce = CryptoParts::fromBase64(view.substr(second + 1));
    // The size test keeps the subtraction below from going negative. A field of just the tag
    // passes and stands for an empty plain text.
    if (!sealed || !salt || !nonce || sealed->size() < CryptoParts::kGcmTagBytes || salt->isEmpty()
        || salt->size() > kMaxSaltBytes || nonce->isEmpty())
        return std::nullopt;
    // The tag is the tail: 100 sealed bytes split into 84 of ciphertext and 16 of tag.
    const qsizetype length = sealed->size() - CryptoParts::kGcmTagBytes;
    return SealedField{sealed->left(length), sealed->mid(length), *salt, *nonce};
}

// Fills `key` in place, and its size sets how many bytes are derived. OpenSSL returns 1 on
// success; going on after a failure would mean using a key that was never derived, so the process
// ends instead.
void deriveKey(const CryptoParts::SecretBytes &password, const QByteArray &salt, CryptoParts::SecretBytes &key)
{
    if (PKCS5_PBKDF2_HMAC(password.bytes().constData(), int(password.size()),
                          reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()),
                          TwoFasCrypt::kIterations, EVP_sha256(), int(key.size()), key.data())
        != 1)
        qFatal("PBKDF2 failed");
}

std::optional<QByteArray> openField(const QByteArray &key, const SealedField &field)
{
    return CryptoParts::aesGcmOpen(key, field.nonce, field.ciphertext, field.tag);
}

std::string sealField(const QByteArray &key, const QByteArray &salt, const QByteArray &plain)
{
    // GCM must not see the same nonce twice under one key, and seal uses one key for two fields,
    // so the nonce is drawn here for each call.
    const QByteArray nonce = CryptoParts::randomBytes(CryptoParts::kGcmNonceBytes);
    const CryptoParts::GcmSealed sealed = CryptoParts::aesGcmSeal(key, nonce, plain);
    return CryptoParts::toBase64(sealed.ciphertext + sealed.tag) + ':' + CryptoParts::toBase64(salt) + ':'
        + CryptoParts::toBase64(nonce);
}

OpenResult openParsed(const json &file, const QString &password)
{
    // A missing or non-string field throws a json exception, which leaves this function and
    // reaches JsonCrypt::openObject.
    const auto services = splitField(file.at("servicesEncrypted").get<std::string>());
    if (!services)
        return OpenFailure::Damaged;
    std::optional<SealedField> reference;
    // The reference is optional: absent or null is accepted, but one that is present and malformed
    // counts as damage.
    if (const auto found = file.find("reference"); found != file.end() && !found->is_null()) {
        reference = splitField(found->get<std::string>());
        if (!reference)
            return OpenFailure::Damaged;
    }

    const CryptoParts::SecretBytes passwordBytes(password);
    CryptoParts::SecretBytes key(CryptoParts::kKeyBytes);
    deriveKey(passwordBytes, services->salt, key);
    if (reference) {
        CryptoParts::SecretBytes referenceKey(CryptoParts::kKeyBytes);
        // The slow derivation runs a second time only when the reference has its own salt. Files
        // written by seal share one salt, so they need a single run.
        if (reference->salt != services->salt)
            deriveKey(passwordBytes, reference->salt, referenceKey);
        auto check = openField(reference->salt == services->salt ? key.bytes() : referenceKey.bytes(), *reference);
        if (!check)
            return OpenFailure::WrongPassword;
    }
    auto plain = openField(key.bytes(), *services);
    // A failed tag alone can't tell a wrong password from altered data. Once the reference has
    // opened, the password is proven and the data must be at fault; without a reference, the
    // password is blamed.
    if (!plain)
        return reference ? OpenFailure::Damaged : OpenFailure::WrongPassword;
    return std::move(*plain);
}

} // namespace

OpenResult TwoFasCrypt::open(const QByteArray &file, const QString &password)
{
    return JsonCrypt::openObject(file, [&](const json &parsed) { return openParsed(parsed, password); });
}

QByteArray TwoFasCrypt::seal(const QByteArray &services, const QString &password)
{
    const CryptoParts::SecretBytes passwordBytes(password);
    const QByteArray salt = CryptoParts::randomBytes(kSaltBytes);
    CryptoParts::SecretBytes key(CryptoParts::kKeyBytes);
    deriveKey(passwordBytes, salt, key);

    // ordered_json keeps the keys in the order they are set, where plain json would sort them.
    ordered_json file;
    file["services"] = ordered_json::array();
    file["groups"] = ordered_json::array();
    file["updatedAt"] = QDateTime::currentMSecsSinceEpoch();
    file["schemaVersion"] = kSchemaVersion;
    file["servicesEncrypted"] = sealField(key.bytes(), salt, services);
    file["reference"] = sealField(key.bytes(), salt, QByteArray(kReference));
    return QByteArray::fromStdString(file.dump());
}

/*
 * Seals an account's secret when it is set and opens it on demand. The plain text is cached in the
 * object: setSecret fills the cache along with the sealed form, and getSecret fills it after the
 * first successful read. From then on getSecret answers from the cache without decrypting.
 */
#include "models/otpaccount.h"

#include "models/base32secret.h"
#include "platform/logging.h"
#include "sealing/encryptionservice.h"

OTPAccount::OTPAccount(QString id, QString service, QString secret, std::optional<QString> issuer,
                       QDateTime createdAt, std::optional<QString> accountLabel)
    : id(std::move(id))
    , service(std::move(service))
    , secret(std::move(secret))
    , issuer(std::move(issuer))
    , createdAt(std::move(createdAt))
    , accountLabel(std::move(accountLabel))
{
}

OTPAccount OTPAccount::withPlainSecret(QString id, QString service, QString plainSecret,
                                       std::optional<QString> issuer, QDateTime createdAt,
                                       std::optional<QString> accountLabel,
                                       const std::optional<QString> &userId)
{
    // On this path the cache stays unset until getSecret has accepted the text.
    if (!userId || userId->isEmpty()) {
        return OTPAccount(std::move(id), std::move(service), std::move(plainSecret), std::move(issuer),
                          std::move(createdAt), std::move(accountLabel));
    }
    // Built with an empty secret, so the plain text never stands in the stored field.
    OTPAccount account(std::move(id), std::move(service), QString(), std::move(issuer), std::move(createdAt),
                       std::move(accountLabel));
    account.setSecret(plainSecret, *userId);
    return account;
}

void OTPAccount::setSecret(const QString &plainSecret, const QString &userId)
{
    // Sealing comes first: if it throws, the stored form and the cached text both keep their old
    // values.
    secret = EncryptionService::encryptSecret(plainSecret, userId);
    _plainSecret = plainSecret;
}

QString OTPAccount::getSecret(const QString &userId)
{
    if (_plainSecret)
        return *_plainSecret;

    try {
        QString opened = EncryptionService::decryptSecret(secret, userId);
        // Decrypting without an error is not enough: an opened "ABC1" fails here because 1 is
        // outside the alphabet, and the stored text is tried next.
        if (Base32Secret::looksLikeStoredSecret(opened)) {
            _plainSecret = opened;
            return opened;
        }
    } catch (const std::exception &error) {
        // The error text names the failure only, never the stored or opened text.
        qCWarning(lcOtp).noquote() << QStringLiteral("Decryption error: ") + QString::fromUtf8(error.what());
    }

    // Records of older versions kept the Base32 text itself.
    if (Base32Secret::looksLikeStoredSecret(secret)) {
        // Caching spares later calls another failed decryption and its warning.
        _plainSecret = secret;
        return secret;
    }
    // Not a secret at all: the caller sees that and refuses to use it; nothing cached.
    return secret;
}

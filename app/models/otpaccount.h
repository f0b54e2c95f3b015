#pragma once

#include "models/otpparameters.h"

#include <QDateTime>
#include <QString>
#include <optional>

// One 2FA account of the vault, as stored in a vault box under its id.
class OTPAccount
{
public:
    OTPAccount() = default;

    // Takes `secret` as the stored (normally sealed) form as it is.
    OTPAccount(QString id, QString service, QString secret, std::optional<QString> issuer,
               QDateTime createdAt, std::optional<QString> accountLabel);

    // Takes `secret` as the plain Base32 secret and seals it at once with `userId`;
    // with an absent or empty user id the secret is kept as given.
    [[nodiscard]] static OTPAccount withPlainSecret(QString id, QString service, QString plainSecret,
                                                    std::optional<QString> issuer, QDateTime createdAt,
                                                    std::optional<QString> accountLabel,
                                                    const std::optional<QString> &userId);

    QString id;
    QString service;
    QString secret;                       // stored form: sealed, or plain Base32 in old records
    std::optional<QString> issuer;        // never an empty text
    QDateTime createdAt;
    std::optional<QString> accountLabel;  // never an empty text after reading
    OtpParameters parameters;             // how codes are made; defaults for older records

    // Seals `plainSecret` with `userId` into `secret` and remembers the plain form.
    void setSecret(const QString &plainSecret, const QString &userId);
    // The plain secret: opened with `userId`, or the stored form of an old record.
    [[nodiscard]] QString getSecret(const QString &userId);

    [[nodiscard]] const std::optional<QString> &plainSecret() const { return _plainSecret; }

    // Stored members only; the cached plain secret plays no part.
    friend bool operator==(const OTPAccount &a, const OTPAccount &b)
    {
        return a.id == b.id && a.service == b.service && a.secret == b.secret && a.issuer == b.issuer
            && a.createdAt == b.createdAt && a.accountLabel == b.accountLabel && a.parameters == b.parameters;
    }

private:
    std::optional<QString> _plainSecret;
};

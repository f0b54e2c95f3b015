#pragma once

#include "models/base32secret.h"
#include "models/otpparameters.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>
#include <optional>

class Clock;
class CurrentUser;

// Turns a stored secret into its current code (six-digit HMAC-SHA1 TOTP with 30 s
// steps unless the account's parameters say otherwise) and keeps the user id with
// which sealed secrets are opened.
class OTPService
{
public:
    // One computed code and why there is none when there is none.
    struct Result
    {
        enum class Status { Code, NoSecret, InvalidSecret, Failed };
        Status status;
        QString text;   // the code, one dash per character (no secret) or "Error"
    };

    OTPService(CurrentUser &user, const Clock &clock);

    // Six digits, "------" for an empty secret, or "Error".
    [[nodiscard]] QString generateOTP(const QString &secret) { return generate(secret).text; }
    // The same, telling a secret that gives no code (not valid Base32 once opened
    // and cleaned) apart from other failures.
    [[nodiscard]] Result generate(const QString &secret);
    // The code `p` describes: TOTP or Steam at the clock's time, HOTP for
    // `p.counter`. "Error" with Failed when `p` gives no codes.
    [[nodiscard]] Result generate(const QString &secret, const OtpParameters &p);
    // Whole seconds until the current code changes, 1..30.
    [[nodiscard]] int secondsRemaining() const;
    // ... 1..period for `p`; 0 for HOTP, whose code changes only with its counter.
    [[nodiscard]] int secondsRemaining(const OtpParameters &p) const;
    [[nodiscard]] QString getCurrentUserId();
    void clearCachedUserId();

    [[nodiscard]] QString _safeDecrypt(const QString &secret, const QString &userId);
    [[nodiscard]] static QByteArray _base32Decode(const QString &text);
    [[nodiscard]] qint64 _currentCounter() const;

private:
    // Opens, cleans and decodes `secret` into `key`; false when it is no Base32
    // secret. May throw like the sealing does.
    [[nodiscard]] bool openKey(const QString &secret, Base32Secret::KeyBuffer &key);
    // Six digits for the current 30 s step, HMAC-SHA1.
    [[nodiscard]] QString defaultCode(const Base32Secret::KeyBuffer &key);

    CurrentUser &m_user;
    const Clock &m_clock;
    std::optional<QString> m_cachedUserId;
    QByteArray m_cachedKeyBytes;   // sealing key of the cached user id
    QCryptographicHash m_sha1{QCryptographicHash::Sha1};   // reused for every code
};

#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>
#include <optional>

class Clock;
class CurrentUser;

// Turns a stored secret into the current six-digit TOTP code (HMAC-SHA1, 30 s steps)
// and keeps the user id with which sealed secrets are opened.
class OTPService
{
public:
    // One computed code and why there is none when there is none.
    struct Result
    {
        enum class Status { Code, NoSecret, InvalidSecret, Failed };
        Status status;
        QString text;   // six digits, "------" (no secret) or "Error"
    };

    OTPService(CurrentUser &user, const Clock &clock);

    // Six digits, "------" for an empty secret, or "Error".
    [[nodiscard]] QString generateOTP(const QString &secret) { return generate(secret).text; }
    // The same, telling a secret that gives no code (not valid Base32 once opened
    // and cleaned) apart from other failures.
    [[nodiscard]] Result generate(const QString &secret);
    // Whole seconds until the current code changes, 1..30.
    [[nodiscard]] int secondsRemaining() const;
    [[nodiscard]] QString getCurrentUserId();
    void clearCachedUserId();

    [[nodiscard]] QString _safeDecrypt(const QString &secret, const QString &userId);
    [[nodiscard]] static QByteArray _base32Decode(const QString &text);
    [[nodiscard]] qint64 _currentCounter() const;

private:
    CurrentUser &m_user;
    const Clock &m_clock;
    std::optional<QString> m_cachedUserId;
    QByteArray m_cachedKeyBytes;   // sealing key of the cached user id
    QCryptographicHash m_sha1{QCryptographicHash::Sha1};   // reused for every code
};

#pragma once

#include "models/otpparameters.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// One-time codes from key bytes: HOTP (RFC 4226), TOTP (RFC 6238) with SHA-1,
// SHA-256 or SHA-512 and 6 to 10 digits, and Steam's five characters.
class OtpCode final
{
public:
    // The code for `unixSeconds` (TOTP, Steam) or for `p.counter` (HOTP): digits
    // zero-padded to `p.digits`, or five Steam characters. Empty when the key is
    // empty or the parameters are not valid.
    [[nodiscard]] static QString generate(const QByteArray &key, const OtpParameters &p, qint64 unixSeconds);

    // The moving factor: `p.counter` for HOTP, floor(unixSeconds / period) otherwise.
    [[nodiscard]] static qint64 counterAt(const OtpParameters &p, qint64 unixSeconds);

    // Whole seconds until the time-based code changes, 1..period; 0 for HOTP or a
    // period below one second.
    [[nodiscard]] static int secondsRemaining(const OtpParameters &p, qint64 unixSeconds);
};

#pragma once

#include "models/otpparameters.h"

#include <QString>
#include <variant>

// One account as an otpauth link carries it.
struct OtpAuthLink
{
    QString secret;   // Base32, upper case, no padding, no spaces
    QString issuer;
    QString accountName;
    OtpParameters parameters;

    friend bool operator==(const OtpAuthLink &, const OtpAuthLink &) = default;
};

// Reads and writes `otpauth://TYPE/LABEL?PARAMETERS` links, including the forms
// real files use: `steam` as the type, `encoder=steam` on a totp link, the bare
// `steam://SECRET`, "+" for a space in values, and a label split by ":" or "%3A".
class OtpAuthUri final
{
public:
    // The account, or a short sentence for the user saying why the link is refused.
    [[nodiscard]] static std::variant<OtpAuthLink, QString> parse(const QString &text);

    // The full link; `parse` reads it back to the same account.
    [[nodiscard]] static QString write(const OtpAuthLink &link);
};

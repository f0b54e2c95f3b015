#pragma once

#include "models/otpparameters.h"

#include <QString>
#include <optional>

// The names of one account and the otpauth:// setup link its QR code carries.
struct SetupLink
{
    QString secret;   // Base32, already cleaned
    QString service;
    std::optional<QString> issuer;
    std::optional<QString> accountLabel;
    OtpParameters parameters;   // written into the link where they differ from the defaults

    // The issuer, or the service when there is none.
    [[nodiscard]] QString issuerText() const;
    // "issuer:label", the label falling back to the service.
    [[nodiscard]] QString labelText() const;
    // The line under the service name on the page.
    [[nodiscard]] QString subtitle() const;
    [[nodiscard]] QString uri() const;

    // encodeURIComponent: all but letters, digits and - _ . ! ~ * ' ( ) as %XX.
    [[nodiscard]] static QString encodeUriComponent(const QString &text);
    // Form encoding: letters, digits and - . _ ~ stay, space is "+", the rest %XX.
    [[nodiscard]] static QString encodeQueryComponent(const QString &text);
};

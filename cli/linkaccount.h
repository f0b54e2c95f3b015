#pragma once

#include "models/otpauthuri.h"
#include "services/otpimportservice.h"

// The vault's names for an account a link carries: the issuer is the service and
// the link's account name its label; a link without an issuer names the service
// by its account name alone.
//
//   otpauth://totp/Example:alice@example.com?secret=...&issuer=Example
//     -> service "Example", label "alice@example.com", issuer "Example"
[[nodiscard]] OTPImportEntry accountFromLink(const OtpAuthLink &link);

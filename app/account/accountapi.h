#pragma once

#include <QString>
#include <QUrl>

// Where the account service lives and whether credentials may travel there.
namespace AccountApi {

// The API base, ending with "/api/": the build setting, or
// CORVANTIX_ACCOUNT_API_BASE from the environment (development, tests).
[[nodiscard]] QUrl baseUrl();

// Empty when `base` may carry tokens and passwords: HTTPS anywhere, plain HTTP only
// to a loopback address. Otherwise the message to show.
[[nodiscard]] QString insecureBaseReason(const QUrl &base);

} // namespace AccountApi

#pragma once

#include "account/accounthttpclient.h"

#include <QString>
#include <nlohmann/json.hpp>

#include <optional>

// How the account service's failures read to the user: the shaped messages for
// network and status failures, and the service's own text where it sent one.
namespace AccountWording {

[[nodiscard]] QString friendlyRequestError(const RequestFailure &failure, const QString &fallback);
[[nodiscard]] QString normalizeAuthError(const QString &text, int status);
[[nodiscard]] std::optional<QString> extractServerError(const HttpBody &body);
[[nodiscard]] std::optional<QString> extractServerError(const nlohmann::ordered_json &json);
// The service text of a failure's response body, if any.
[[nodiscard]] std::optional<QString> serverErrorOf(const RequestFailure &failure);
[[nodiscard]] bool isSessionRevokedError(const RequestFailure &failure);

} // namespace AccountWording

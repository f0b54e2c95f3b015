#pragma once

#include "models/otpparameters.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <variant>

// The code settings `add` takes on the command line: --type, --algorithm,
// --digits, --period and --counter, applied over a starting set (a link's, or the
// defaults).
namespace CodeSettings {

// The options' names, "--type" ... "--counter".
[[nodiscard]] const QSet<QString> &optionNames();

// `base` with the given options (name -> value, others ignored) applied, or one
// line for the user naming the value that cannot be used: "--digits must be 6 to
// 10". A --type starts again from that kind's defaults, so `--type steam` over a
// link's 8-digit TOTP settings gives Steam's fixed shape.
[[nodiscard]] std::variant<OtpParameters, QString> apply(OtpParameters base, const QHash<QString, QString> &options);

} // namespace CodeSettings

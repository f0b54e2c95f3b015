#pragma once

#include <QString>

// How a code is shown: split into groups so that it reads at a glance, and masked
// in the same groups while hidden.
namespace CodeFormat {

// "123 456", "123 4567", "1234 5678", "123 456 789", "12345 67890", and "--- ---"
// for a code not known yet; any other text (a Steam code, "Error") as it is.
[[nodiscard]] QString grouped(const QString &code);
// A code of `length` characters in its groups, every character "*": "*** ***" for six.
[[nodiscard]] QString masked(int length);

} // namespace CodeFormat

#pragma once

#include <QByteArray>
#include <QString>
#include <variant>

// Why an encrypted export file stays closed. An authenticated cipher cannot tell a
// wrong password from changed ciphertext; a file reads as damaged only where its own
// structure proves it (unreadable fields, a password check that passed before the
// data failed, limits no honest file uses).
enum class OpenFailure { WrongPassword, Damaged };

// The plaintext of an opened file, or why it could not be opened.
using OpenResult = std::variant<QByteArray, OpenFailure>;

namespace TransferCrypt {

// The user's text for a failure.
[[nodiscard]] QString failureText(OpenFailure failure);

} // namespace TransferCrypt

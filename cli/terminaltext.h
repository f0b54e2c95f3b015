#pragma once

#include <QString>
#include <QStringView>

#include <string>

// Text from the vault, a file or a server, made safe to print on a terminal: a
// control character could otherwise move the cursor, retitle the window or rewrite
// what was printed before.
namespace TerminalText {

// Control characters (C0, DEL, C1) and the bidirectional embeddings, overrides and
// isolates as visible escapes: "\n", "\t", "\r", "\x1b", "\u202e". Everything else,
// backslashes included, is left as it is.
[[nodiscard]] QString escaped(QStringView text);

// A JSON document as dumped, with DEL, C1 controls and the bidirectional characters
// written as \u escapes. The encoder escapes C0 already; these are escaped inside
// string values only (the only place a non-ASCII character can stand), so the
// document still parses to the same values.
[[nodiscard]] QString json(const std::string &dumped);

} // namespace TerminalText

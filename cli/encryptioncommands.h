#pragma once

#include <QString>
#include <optional>

class AppCore;
class VaultKeyService;
struct CliEnvironment;

// corvantix-cli's vault encryption: `encryption status|on|off`, and opening an
// encrypted vault for every other command with the key from the keyring or from the
// vault password on standard input.
namespace EncryptionCommands {

struct Options
{
    QString action;                  // "status", "on" or "off"
    bool keyring = false;            // on: the key goes into the desktop keyring
    bool passwordFromStdin = false;  // on: the new vault password, one line
};

// Gets the key of an encrypted vault before a command uses it. `password` is the
// vault password read from standard input, when given. Absent when the vault opens
// (or has no encryption); otherwise the exit code, with the reason on `err`.
[[nodiscard]] std::optional<int> openVault(VaultKeyService &keys, const std::optional<QString> &password,
                                           const CliEnvironment &env);

[[nodiscard]] int run(VaultKeyService &keys, const Options &options, const std::optional<QString> &password,
                      const CliEnvironment &env);

} // namespace EncryptionCommands

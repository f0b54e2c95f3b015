#pragma once

#include <QString>
#include <optional>

class AppCore;
struct CliEnvironment;

// corvantix-cli's account-service commands: sign-in with the e-mailed second
// factor, one sync run, the session status and sign-out. Each returns the exit
// code (0 done, 1 failure with one line on the error stream).
namespace SessionCommands {

struct LoginOptions
{
    QString username;
    bool passwordFromStdin = false;       // else asked on the terminal without echo
    // The recovery code is the next line of standard input, after the password
    // when that comes from there too; it is read before anything is sent.
    bool recoveryCodeFromStdin = false;
    std::optional<QString> code;          // the e-mailed code
    std::optional<QString> recoveryCode;  // instead of the code
};

[[nodiscard]] int login(AppCore &core, const CliEnvironment &env, const LoginOptions &options);
// Deletions from the service that would remove many accounts at once (more than
// five, or more than a quarter of the vault) wait for `removeMany` (--yes): without
// it nothing is removed, one line says why, and the exit code is 1.
[[nodiscard]] int sync(AppCore &core, const CliEnvironment &env, bool removeMany);
[[nodiscard]] int status(AppCore &core, const CliEnvironment &env);
[[nodiscard]] int logout(AppCore &core, const CliEnvironment &env);

} // namespace SessionCommands

/*
 * Shows or changes whether the vault is encrypted, and gets an encrypted vault's key before a
 * command needs it. The state lives in the VaultKeyService passed in; its coroutines are run to
 * their end with QCoro::waitFor, so the functions here simply block. Protection::Off counts as
 * "off" only when keyFileProblem() is empty as well. Turning encryption off goes through openVault
 * first, so the key is at hand by then.
 */
#include "encryptioncommands.h"

#include "clicommands.h"
#include "terminaltext.h"

#include "vaultkey/vaultkeyservice.h"

#include <QCoro/QCoroTask>

namespace {

// Returns 1 so that a caller can print and leave in one `return fail(...)`.
int fail(const CliEnvironment &env, const QString &message)
{
    env.err << "corvantix-cli: " << TerminalText::escaped(message) << '\n';
    return 1;
}

// Turns a service result into an exit code; `done` is printed unescaped, so pass only fixed text.
int report(const CliEnvironment &env, const VaultKeyService::Result &result, const char *done)
{
    if (!result.ok())
        return fail(env, result.message);
    env.out << done << '\n';
    return 0;
}

int status(VaultKeyService &keys, const CliEnvironment &env)
{
    if (!keys.keyFileProblem().isEmpty())
        return fail(env, keys.keyFileProblem());
    switch (keys.protection()) {
    case VaultKeyService::Protection::Off:
        env.out << "Vault encryption: off\n";
        break;
    case VaultKeyService::Protection::Keyring:
        env.out << "Vault encryption: on, the key is in the desktop keyring\n";
        break;
    case VaultKeyService::Protection::Password:
        env.out << "Vault encryption: on, the key is wrapped with the vault password\n";
        break;
    }
    return 0;
}

} // namespace

namespace EncryptionCommands {

std::optional<int> openVault(VaultKeyService &keys, const std::optional<QString> &password, const CliEnvironment &env)
{
    // Checked before protection(), so a key file that has a problem stops the command here and is
    // not taken for a vault without encryption.
    if (!keys.keyFileProblem().isEmpty())
        return fail(env, keys.keyFileProblem());
    switch (keys.protection()) {
    case VaultKeyService::Protection::Off:
        return std::nullopt;
    case VaultKeyService::Protection::Keyring: {
        const VaultKeyService::Result loaded = QCoro::waitFor(keys.loadFromKeyring());
        if (loaded.ok())
            return std::nullopt;
        return fail(env, QStringLiteral("the vault is encrypted and its key could not be taken from the keyring: ")
                             + loaded.message);
    }
    case VaultKeyService::Protection::Password:
        break;
    }
    // Absent is not the same as empty: an empty password is still tried below, and only a missing
    // one gets this hint.
    if (!password)
        return fail(env, QStringLiteral("the vault is encrypted with a password; give it on the first line of "
                                        "standard input with --vault-password-stdin"));
    const VaultKeyService::Result unlocked = QCoro::waitFor(keys.unlockWithPassword(*password));
    if (unlocked.ok())
        return std::nullopt;
    return fail(env, unlocked.message);
}

int run(VaultKeyService &keys, const Options &options, const std::optional<QString> &password,
        const CliEnvironment &env)
{
    if (options.action == QLatin1String("status"))
        return status(keys, env);
    if (options.action == QLatin1String("on")) {
        // A key file problem also counts as on, so the turnOn calls below run only from a plain
        // "off" state.
        if (keys.protection() != VaultKeyService::Protection::Off || !keys.keyFileProblem().isEmpty())
            return fail(env, QStringLiteral("vault encryption is on already"));
        if (options.keyring)
            return report(env, QCoro::waitFor(keys.turnOnWithKeyring()),
                          "Vault encryption is on; the key is in the desktop keyring.");
        // Taken as typed, without trimming, so "ab " keeps its space. At the end of the input
        // readLine gives a null string, which the empty check below also catches.
        const QString newPassword = env.in.readLine();
        if (newPassword.isEmpty())
            return fail(env, QStringLiteral("a vault password is required on the first line of standard input"));
        return report(env, QCoro::waitFor(keys.turnOnWithPassword(newPassword)),
                      "Vault encryption is on; the key is wrapped with the vault password.");
    }
    // off
    if (keys.protection() == VaultKeyService::Protection::Off && keys.keyFileProblem().isEmpty()) {
        // Asking for "off" twice succeeds, while a second "on" fails with 1.
        env.out << "Vault encryption is off already.\n";
        return 0;
    }
    // Holds a value only when the vault did not open; turnOff is then not reached.
    if (const std::optional<int> refused = openVault(keys, password, env))
        return *refused;
    return report(env, QCoro::waitFor(keys.turnOff()), "Vault encryption is off.");
}

} // namespace EncryptionCommands

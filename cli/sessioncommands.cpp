/*
 * Signs in and out of the account service, syncs the vault and prints the session's state, all
 * from the terminal. Each command builds its own CliAccount over the core's stores, runs the
 * clients' coroutines to their end with QCoro::waitFor and turns the outcome into an exit code.
 * When a sync wants to remove many accounts, it asks the CliRemovalGuard; what that holds back is
 * read afterwards and reported. Prompts and errors go to `err`, results to `out`, so piped output
 * stays free of prompts.
 */
#include "sessioncommands.h"

#include "clicommands.h"
#include "storage/preferencekeys.h"
#include "terminaltext.h"
#include "main/appcore.h"
#include "services/currentuser.h"
#include "services/securestorageservice.h"
#include "account/accountapi.h"
#include "account/accountapiclient.h"
#include "account/authclient.h"
#include "account/removalguard.h"
#include "account/vaultsync.h"
#include "transfer/backupservice.h"

#include <QCoroTask>
#include <QFile>

#include <memory>

#ifdef Q_OS_UNIX
#include <termios.h>
#include <unistd.h>
#endif

namespace {

// A sync removes many accounts at once only when the command line said --yes; it
// remembers what it held back, so the command can say so.
class CliRemovalGuard final : public RemovalGuard
{
public:
    explicit CliRemovalGuard(bool yes) : m_yes(yes) {}

    // Never suspends or prompts: the answer was settled when the guard was built. NotNow leaves
    // the accounts in place and fills `held`.
    QCoro::Task<RemovalAnswer> askRemoval(TombstoneRemoval removal) override
    {
        if (m_yes)
            co_return RemovalAnswer::Remove;
        held = removal;
        co_return RemovalAnswer::NotNow;
    }

    // Empty when no removal was asked about or when --yes allowed it, so a value means something
    // was held back. A later question replaces an earlier one.
    std::optional<TombstoneRemoval> held;

private:
    bool m_yes;
};

// The account clients the session commands use, over the core's stores.
struct CliAccount
{
    // The clients hold references to one another, so the members must stay declared in this order:
    // `api` before `vault`, and both before `auth`.
    CliAccount(AppCore &core, bool removeMany)
        : api(AccountDependencies{core.secureStorage(), core.preferences(), core.platform().clock, core.platform().host,
                                  core.otp()},
              AccountApi::baseUrl())
        , vault(api, core.recordStore(), core.vault())
        , auth(api, vault)
        , removals(removeMany)
        , backups(core.recordStore(), core.vault(), core.secureStorage(), core.preferences(), core.platform().clock)
    {
        // The guard's address and the captured `this` point into this object, so it must stay
        // where it was built; makeSync therefore puts it on the heap and hands out a unique_ptr.
        vault.setRemovalGuard(&removals);
        vault.setBackupBeforeRemoval([this] { return backups.backupIfSetUp(); });
    }

    AccountApiClient api;
    VaultSync vault;
    AuthClient auth;
    CliRemovalGuard removals;
    // Backs up the sync's changes as the app does, and before a removal of many.
    BackupService backups;
};

// `removeMany` is false unless the caller passes it, so a sync started by a sign-in holds large
// removals back.
std::unique_ptr<CliAccount> makeSync(AppCore &core, const CliEnvironment &env, bool removeMany = false)
{
    auto account = std::make_unique<CliAccount>(core, removeMany);
    if (env.requestDeadline)
        account->api.setRequestDeadline(*env.requestDeadline);
    return account;
}

// Switches terminal echo off while it lives, when the input is a terminal.
class EchoOff final
{
public:
    explicit EchoOff(QTextStream &in)
    {
#ifdef Q_OS_UNIX
        // Null when the stream reads from a string or from a device that is not a file; echo is
        // then left alone.
        const auto *file = qobject_cast<QFile *>(in.device());
        // A pipe or a redirected file fails isatty, so m_fd stays -1 and the destructor has
        // nothing to restore. tcgetattr comes last and fills m_saved before anything is changed.
        if (file && file->handle() >= 0 && ::isatty(file->handle()) && ::tcgetattr(file->handle(), &m_saved) == 0) {
            // Only the copy is changed; m_saved keeps the exact settings the destructor puts back.
            termios quiet = m_saved;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            // m_fd is set only once the change took effect, so it doubles as the mark that a
            // restore is due.
            if (::tcsetattr(file->handle(), TCSANOW, &quiet) == 0)
                m_fd = file->handle();
        }
#else
        Q_UNUSED(in);
#endif
    }
    ~EchoOff()
    {
#ifdef Q_OS_UNIX
        if (m_fd >= 0)
            ::tcsetattr(m_fd, TCSANOW, &m_saved);
#endif
    }
    // A copy would restore the terminal a second time, possibly while the other object still needs
    // echo off.
    EchoOff(const EchoOff &) = delete;
    EchoOff &operator=(const EchoOff &) = delete;
    [[nodiscard]] bool active() const { return m_fd >= 0; }

private:
    int m_fd = -1;
#ifdef Q_OS_UNIX
    termios m_saved{};
#endif
};

QString ask(const CliEnvironment &env, const QString &prompt, bool secret)
{
    env.err << prompt;
    // The stream is buffered and the prompt has no line end, so without the flush the user could
    // face a blank wait.
    env.err.flush();
    if (!secret)
        return env.in.readLine();
    // Lives until the function returns, which turns echo on again after the line is read.
    const EchoOff echo(env.in);
    const QString answer = env.in.readLine();
    // The user's Enter was not echoed either, so the line is ended here; otherwise the next output
    // would follow the prompt.
    if (echo.active()) {
        env.err << '\n';
        env.err.flush();
    }
    return answer;
}

// Says which removal a sync held back and how to apply it.
void reportHeldRemoval(const CliEnvironment &env, const TombstoneRemoval &removal)
{
    // With a count of 1 and a vault of 12 it reads "1 of the 12 accounts on this device was
    // deleted from your cloud vault".
    env.err << "Not removed: " << removal.count << " of the " << removal.vaultSize
            << (removal.count == 1 ? " accounts on this device was" : " accounts on this device were")
            << " deleted from your cloud vault. Run \"corvantix-cli sync --yes\" to remove them here too.\n";
}

int fail(const CliEnvironment &env, const std::optional<QString> &message, const QString &fallback)
{
    // The service's words reach the terminal only as visible text.
    const QString text = message && !message->isEmpty() ? *message : fallback;
    env.err << TerminalText::escaped(text) << '\n';
    return 1;
}

} // namespace

namespace SessionCommands {

int login(AppCore &core, const CliEnvironment &env, const LoginOptions &options)
{
    // Standard input is read in a fixed order: the password line first, then the recovery code
    // line if that was asked for too.
    const QString password = options.passwordFromStdin ? env.in.readLine()
                                                       : ask(env, QStringLiteral("Password: "), /*secret=*/true);
    if (password.isEmpty()) {
        env.err << "A password is required.\n";
        return 1;
    }
    std::optional<QString> recovery = options.recoveryCode;
    if (options.recoveryCodeFromStdin) {
        // Replaces a recovery code given as an option. The code is trimmed, unlike the password,
        // where spaces may count.
        recovery = env.in.readLine().trimmed();
        if (recovery->isEmpty()) {
            env.err << "A recovery code is required.\n";
            return 1;
        }
    }
    const std::unique_ptr<CliAccount> service = makeSync(core, env);

    // The three service calls build on each other: send the code, verify it, then log in. The
    // first to fail ends the command with 1.
    if (!QCoro::waitFor(service->auth.send2FACode(options.username, password)))
        return fail(env, service->api.lastError(), QStringLiteral("Unable to send the verification code."));

    std::optional<QString> code = options.code;
    if (!code && !recovery) {
        const QString answer =
            ask(env, QStringLiteral("Code from your e-mail (or a 10-character recovery code): "), /*secret=*/false)
                .trimmed();
        // Length alone decides: ten characters after trimming are a recovery code, anything else,
        // such as "123456" or an empty line, goes on as the e-mailed code.
        if (answer.size() == 10)
            recovery = answer;
        else
            code = answer;
    }
    // A recovery code wins when both are given. `*code` is valid in the other branch, because the
    // prompt above fills one of the two when neither was set.
    const bool verified = recovery
        ? QCoro::waitFor(service->auth.verifyLoginWithRecoveryCode(options.username, password, *recovery))
        : QCoro::waitFor(service->auth.verify2FACode(options.username, *code));
    if (!verified)
        return fail(env, service->api.lastError(),
                    recovery ? QStringLiteral("Recovery code verification failed.") : QStringLiteral("Verification failed."));

    if (!QCoro::waitFor(service->auth.login(options.username, password)))
        return fail(env, service->api.lastError(), QStringLiteral("Login failed. Please try again."));
    // Prefers the name stored by the sign-in and falls back to the one typed.
    env.out << "Signed in as "
            << TerminalText::escaped(core.currentUser().signedInName().value_or(options.username))
            << ".\n";
    // The sign-in stands; the removal waits for a sync that says --yes.
    if (service->removals.held)
        reportHeldRemoval(env, *service->removals.held);
    return 0;
}

int sync(AppCore &core, const CliEnvironment &env, bool removeMany)
{
    const std::unique_ptr<CliAccount> service = makeSync(core, env, removeMany);
    if (!QCoro::waitFor(service->vault.syncAccounts()))
        return fail(env, service->api.lastError(), QStringLiteral("Sync failed. Please try again."));
    // The sync itself worked, but the exit code is 1 so that a script notices that this device
    // still keeps accounts deleted in the cloud.
    if (service->removals.held) {
        reportHeldRemoval(env, *service->removals.held);
        return 1;
    }
    env.out << "Sync completed!\n";
    return 0;
}

int status(AppCore &core, const CliEnvironment &env)
{
    const std::unique_ptr<CliAccount> service = makeSync(core, env);
    SecureStorageService &storage = core.secureStorage();
    // What follows is read from local storage, without waiting on any request; a missing name
    // prints as empty.
    if (service->api.isLoggedIn()) {
        env.out << "Signed in as " << TerminalText::escaped(storage.read(PreferenceKeys::currentUser.key()).value_or(QString()));
        const QString email = storage.read(PreferenceKeys::userEmail.key()).value_or(QString());
        if (!email.isEmpty())
            env.out << " <" << TerminalText::escaped(email) << '>';
        env.out << '\n';
    } else {
        env.out << "Offline";
        // Signed out, the device may still hold a vault that belongs to a user; the name is added
        // only when one is stored.
        if (const std::optional<QString> local = storage.read(PreferenceKeys::localVaultUser.key()); local && !local->isEmpty())
            env.out << " (vault of " << TerminalText::escaped(*local) << ')';
        env.out << '\n';
    }
    env.out << "Sync: " << (service->vault.syncActive() ? "on" : "off") << '\n';
    return 0;
}

int logout(AppCore &core, const CliEnvironment &env)
{
    const std::unique_ptr<CliAccount> service = makeSync(core, env);
    // Signing out twice is no error: the second call prints this and returns 0.
    if (!service->api.isLoggedIn()) {
        env.out << "Not signed in.\n";
        return 0;
    }
    QCoro::waitFor(service->auth.logout(true));
    env.out << "Signed out.\n";
    return 0;
}

} // namespace SessionCommands

#include "clicommands.h"
#include "sessioncommands.h"
#include "terminaltext.h"

#include "main/appcore.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "services/otpimportservice.h"
#include "services/otpservice.h"
#include "services/vaultaccounts.h"
#include "services/vaultrepository.h"
#include "storage/storeerror.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace {

const char *const usageText =
    "usage: corvantix-cli [--data-dir DIR] [--at UNIX_SECONDS] codes [--json]\n"
    "       corvantix-cli [--data-dir DIR] add --service NAME [--label L] [--issuer I]"
    " (--secret S | --secret-stdin)\n"
    "       corvantix-cli [--data-dir DIR] import FILE\n"
    "       corvantix-cli [--data-dir DIR] login USERNAME [--password-stdin]"
    " [--code CODE | --recovery-code-stdin | --recovery-code CODE]\n"
    "       corvantix-cli [--data-dir DIR] (sync | status | logout)\n";

struct UsageError
{
    QString message;
};

// The command line: global options, one command, and that command's options.
struct Invocation
{
    QString dataDir;
    std::optional<qint64> atSeconds;
    QString command;
    QStringList positional;
    QHash<QString, QString> options;   // "--service" -> value
    QSet<QString> flags;               // "--json"

    static Invocation parse(const QStringList &arguments)
    {
        static const QSet<QString> valueOptions{QStringLiteral("--data-dir"), QStringLiteral("--at"),
                                                QStringLiteral("--service"), QStringLiteral("--label"),
                                                QStringLiteral("--issuer"), QStringLiteral("--secret"),
                                                QStringLiteral("--code"), QStringLiteral("--recovery-code")};
        static const QSet<QString> flagOptions{QStringLiteral("--json"), QStringLiteral("--secret-stdin"),
                                               QStringLiteral("--password-stdin"),
                                               QStringLiteral("--recovery-code-stdin")};
        Invocation inv;
        for (qsizetype i = 0; i < arguments.size(); ++i) {
            QString arg = arguments.at(i);
            QString value;
            bool hasInlineValue = false;
            if (arg.startsWith(QLatin1String("--")) && arg.contains(QLatin1Char('='))) {
                value = arg.section(QLatin1Char('='), 1);
                arg = arg.section(QLatin1Char('='), 0, 0);
                hasInlineValue = true;
            }
            if (valueOptions.contains(arg)) {
                if (!hasInlineValue) {
                    if (i + 1 >= arguments.size())
                        throw UsageError{arg + QStringLiteral(" needs a value")};
                    value = arguments.at(++i);
                }
                if (inv.options.contains(arg))
                    throw UsageError{arg + QStringLiteral(" given twice")};
                inv.options.insert(arg, value);
            } else if (flagOptions.contains(arg) && !hasInlineValue) {
                inv.flags.insert(arg);
            } else if (arg.startsWith(QLatin1String("--"))) {
                throw UsageError{QStringLiteral("unknown option ") + arg};
            } else if (inv.command.isEmpty()) {
                inv.command = arg;
            } else {
                inv.positional.append(arg);
            }
        }
        inv.dataDir = inv.options.take(QStringLiteral("--data-dir"));
        if (inv.options.contains(QStringLiteral("--at"))) {
            bool ok = false;
            const qint64 seconds = inv.options.take(QStringLiteral("--at")).toLongLong(&ok);
            if (!ok || seconds < 0)
                throw UsageError{QStringLiteral("--at takes whole seconds since 1970")};
            inv.atSeconds = seconds;
        }
        return inv;
    }

    void allowOnly(const QSet<QString> &allowedOptions, const QSet<QString> &allowedFlags, int positionalCount) const
    {
        for (auto it = options.cbegin(); it != options.cend(); ++it) {
            if (!allowedOptions.contains(it.key()))
                throw UsageError{it.key() + QStringLiteral(" does not go with ") + command};
        }
        for (const QString &flag : flags) {
            if (!allowedFlags.contains(flag))
                throw UsageError{flag + QStringLiteral(" does not go with ") + command};
        }
        if (positional.size() != positionalCount)
            throw UsageError{command + QStringLiteral(": wrong number of arguments")};
    }
};

// "123456" -> "123 456" for reading; the two non-codes stay as they are.
QString groupedCode(const QString &code)
{
    if (code.size() == 6 && code.at(0).isDigit())
        return code.left(3) + QLatin1Char(' ') + code.mid(3);
    return code;
}

nlohmann::ordered_json optionalText(const std::optional<QString> &text)
{
    if (!text)
        return nullptr;
    return text->toStdString();
}

int codes(AppCore &core, const Invocation &inv, QTextStream &out)
{
    const QList<OTPAccount> accounts = core.vault().accountsNewestFirst();
    const int secondsLeft = core.otp().secondsRemaining();

    if (inv.flags.contains(QStringLiteral("--json"))) {
        auto list = nlohmann::ordered_json::array();
        for (const OTPAccount &account : accounts) {
            nlohmann::ordered_json item;
            item["id"] = account.id.toStdString();
            item["service"] = account.service.toStdString();
            item["issuer"] = optionalText(account.issuer);
            item["account_label"] = optionalText(account.accountLabel);
            item["code"] = core.otp().generateOTP(account.secret).toStdString();
            item["seconds_left"] = secondsLeft;
            list.push_back(std::move(item));
        }
        out << TerminalText::json(list.dump(2)) << '\n';
        return 0;
    }

    if (accounts.isEmpty()) {
        out << "The vault is empty.\n";
        return 0;
    }
    const QStringList header{QStringLiteral("SERVICE"), QStringLiteral("ACCOUNT"), QStringLiteral("ISSUER"),
                             QStringLiteral("CODE"), QStringLiteral("LEFT")};
    QList<QStringList> rows;
    for (const OTPAccount &account : accounts) {
        const OTPService::Result code = core.otp().generate(account.secret);
        const bool invalid = code.status == OTPService::Result::Status::InvalidSecret;
        rows.append({TerminalText::escaped(account.service),
                     TerminalText::escaped(account.accountLabel.value_or(QStringLiteral("-"))),
                     TerminalText::escaped(account.issuer.value_or(QStringLiteral("-"))),
                     invalid ? QStringLiteral("Invalid secret") : groupedCode(code.text),
                     QString::number(secondsLeft) + QLatin1Char('s')});
    }
    QList<qsizetype> widths(header.size(), 0);
    for (const QStringList &row : QList<QStringList>{header} + rows) {
        for (qsizetype c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], row.at(c).size());
    }
    for (const QStringList &row : QList<QStringList>{header} + rows) {
        QString line;
        for (qsizetype c = 0; c < row.size(); ++c)
            line += c + 1 < row.size() ? row.at(c).leftJustified(widths[c] + 2) : row.at(c);
        out << line << '\n';
    }
    return 0;
}

int add(AppCore &core, const Invocation &inv, const CliEnvironment &env)
{
    const bool fromStdin = inv.flags.contains(QStringLiteral("--secret-stdin"));
    NewAccountInput input;
    input.service = inv.options.value(QStringLiteral("--service"));
    input.accountLabel = inv.options.value(QStringLiteral("--label"));
    input.issuer = inv.options.value(QStringLiteral("--issuer"));
    input.secret = fromStdin ? env.in.readLine() : inv.options.value(QStringLiteral("--secret"));

    const AddAccountResult result = core.accounts().addAccount(input);
    switch (result.status) {
    case AddAccountResult::Status::Added:
        env.out << result.account.id << '\n';
        return 0;
    case AddAccountResult::Status::ServiceRequired:
        env.err << "Service name: Required\n";
        return 1;
    case AddAccountResult::Status::SecretRequired:
        env.err << "Secret key: Required\n";
        return 1;
    case AddAccountResult::Status::Duplicate:
    case AddAccountResult::Status::InvalidSecret:
    case AddAccountResult::Status::InvalidParameters:
        env.err << TerminalText::escaped(result.message) << '\n';
        return 1;
    }
    return 1;
}

int importFile(AppCore &core, const Invocation &inv, const CliEnvironment &env)
{
    const CsvImport file = OTPImportService::readCsvFile(inv.positional.constFirst());
    if (file.refusal != CsvImport::Refusal::None) {
        env.err << OTPImportService::refusalText(file.refusal) << '\n';
        return 1;
    }
    if (file.entries.isEmpty()) {
        env.err << "No valid TOTP accounts were found in this CSV file.";
        if (const QStringList skipped = VaultAccounts::skippedRows(file); !skipped.isEmpty())
            env.err << " Skipped " << skipped.join(QStringLiteral(", ")) << '.';
        env.err << '\n';
        return 1;
    }
    env.out << core.accounts().importCsv(file).message << '\n';
    return 0;
}

} // namespace

int runCli(const QStringList &arguments, const CliEnvironment &env)
{
    Invocation inv;
    try {
        inv = Invocation::parse(arguments);
        if (inv.command == QLatin1String("codes"))
            inv.allowOnly({}, {QStringLiteral("--json")}, 0);
        else if (inv.command == QLatin1String("add")) {
            inv.allowOnly({QStringLiteral("--service"), QStringLiteral("--label"), QStringLiteral("--issuer"),
                           QStringLiteral("--secret")},
                          {QStringLiteral("--secret-stdin")}, 0);
            if (!inv.options.contains(QStringLiteral("--service")))
                throw UsageError{QStringLiteral("add needs --service")};
            if (inv.flags.contains(QStringLiteral("--secret-stdin")) == inv.options.contains(QStringLiteral("--secret")))
                throw UsageError{QStringLiteral("add needs one of --secret and --secret-stdin")};
        }
        else if (inv.command == QLatin1String("import"))
            inv.allowOnly({}, {}, 1);
        else if (inv.command == QLatin1String("login")) {
            // A password is never taken as an argument: it would stay in the shell history.
            inv.allowOnly({QStringLiteral("--code"), QStringLiteral("--recovery-code")},
                          {QStringLiteral("--password-stdin"), QStringLiteral("--recovery-code-stdin")}, 1);
            const int secondFactors = int(inv.options.contains(QStringLiteral("--code")))
                + int(inv.options.contains(QStringLiteral("--recovery-code")))
                + int(inv.flags.contains(QStringLiteral("--recovery-code-stdin")));
            if (secondFactors > 1)
                throw UsageError{QStringLiteral("login takes one of --code, --recovery-code and --recovery-code-stdin")};
        } else if (inv.command == QLatin1String("sync") || inv.command == QLatin1String("status")
                   || inv.command == QLatin1String("logout"))
            inv.allowOnly({}, {}, 0);
        else if (inv.command.isEmpty())
            throw UsageError{QStringLiteral("no command given")};
        else
            throw UsageError{QStringLiteral("unknown command ") + inv.command};
    } catch (const UsageError &e) {
        env.err << "corvantix-cli: " << e.message << '\n' << usageText;
        return 2;
    }

    const SystemClock systemClock;
    const FixedClock fixedClock(inv.atSeconds.value_or(0) * 1000);
    const Clock &clock = inv.atSeconds ? static_cast<const Clock &>(fixedClock) : systemClock;
    const SystemFolders folders(inv.dataDir.isEmpty() ? SystemFolders::dataDirOverride({}) : inv.dataDir);

    try {
        AppCore core(Platform{clock, folders, env.host, env.random});
        if (inv.command == QLatin1String("codes"))
            return codes(core, inv, env.out);
        if (inv.command == QLatin1String("add"))
            return add(core, inv, env);
        if (inv.command == QLatin1String("login")) {
            SessionCommands::LoginOptions options;
            options.username = inv.positional.constFirst();
            options.passwordFromStdin = inv.flags.contains(QStringLiteral("--password-stdin"));
            options.recoveryCodeFromStdin = inv.flags.contains(QStringLiteral("--recovery-code-stdin"));
            if (inv.options.contains(QStringLiteral("--code")))
                options.code = inv.options.value(QStringLiteral("--code"));
            if (inv.options.contains(QStringLiteral("--recovery-code")))
                options.recoveryCode = inv.options.value(QStringLiteral("--recovery-code"));
            return SessionCommands::login(core, env, options);
        }
        if (inv.command == QLatin1String("sync"))
            return SessionCommands::sync(core, env);
        if (inv.command == QLatin1String("status"))
            return SessionCommands::status(core, env);
        if (inv.command == QLatin1String("logout"))
            return SessionCommands::logout(core, env);
        return importFile(core, inv, env);
    } catch (const StoreError &e) {
        // The message names a box, and box names carry user names.
        env.err << "corvantix-cli: " << TerminalText::escaped(e.message()) << '\n';
        return 1;
    }
}

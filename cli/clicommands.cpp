/*
 * Turns a command line into one action on the vault. runCli() parses the arguments into an
 * Invocation and checks them against the chosen command before it opens anything, so a usage
 * mistake leaves the data folder alone. It then builds an AppCore on the chosen clock and folder,
 * reads the vault password if asked to, opens the vault and calls the command. Listing, adding and
 * stepping a counter are done here, while scanning, sessions, encryption and transfers go to their
 * own helpers. Standard input is read line by line, so the order of the reads matters.
 */
#include "clicommands.h"
#include "codesettings.h"
#include "encryptioncommands.h"
#include "linkaccount.h"
#include "scancommand.h"
#include "sessioncommands.h"
#include "terminaltext.h"
#include "texttable.h"
#include "transfercommands.h"

#include "main/appcore.h"
#include "models/otpauthuri.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "services/otpimportservice.h"
#include "services/otpservice.h"
#include "services/vaultaccounts.h"
#include "services/vaultrepository.h"
#include "storage/storeerror.h"
#include "vaultkey/secretservicekeyring.h"
#include "vaultkey/vaultkeyservice.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <variant>

namespace {

// Printed below the message of every UsageError. A new option has to be added here, to the sets in
// Invocation::parse() and to the allowOnly() call of its command.
const char *const usageText =
    "usage: corvantix-cli [--data-dir DIR] [--at UNIX_SECONDS] codes [--json]\n"
    "       corvantix-cli [--data-dir DIR] add --service NAME [--label L] [--issuer I]"
    " (--secret S | --secret-stdin) [CODE SETTINGS]\n"
    "       corvantix-cli [--data-dir DIR] add (--uri LINK | --uri-stdin) [--service NAME] [--label L]"
    " [--issuer I] [--secret S | --secret-stdin] [CODE SETTINGS]\n"
    "       CODE SETTINGS: [--type totp|hotp|steam] [--algorithm SHA1|SHA256|SHA512]"
    " [--digits 6-10] [--period SECONDS] [--counter N]\n"
    "       corvantix-cli [--data-dir DIR] next ID\n"
    "       corvantix-cli [--data-dir DIR] import FILE [--dry-run] [--password-stdin]\n"
    "       corvantix-cli [--data-dir DIR] export --format links|aegis|ente FILE [--password-stdin]\n"
    "         (the file holds the vault's secrets: links and aegis unencrypted, ente sealed with\n"
    "          the password read from standard input)\n"
    "       corvantix-cli [--data-dir DIR] scan IMAGE [IMAGE...]\n"
    "       corvantix-cli [--data-dir DIR] login USERNAME [--password-stdin]"
    " [--code CODE | --recovery-code-stdin | --recovery-code CODE]\n"
    "       corvantix-cli [--data-dir DIR] (sync | status | logout)\n"
    "       corvantix-cli [--data-dir DIR] encryption (status | on (--keyring | --password-stdin) | off)\n"
    "         (on --password-stdin: the new vault password on the first line of standard input)\n"
    "       Every command opens a vault encrypted with a password with --vault-password-stdin:\n"
    "         the vault password on the first line of standard input, before anything else.\n";

// Thrown by parse(), allowOnly() and the checks in runCli(), and caught in one place there, which
// prints the message with the usage text.
struct UsageError
{
    QString message;
};

// The command line: global options, one command, and that command's options.
struct Invocation
{
    QString dataDir;
    // Empty means the real clock. Zero is a valid moment, so it cannot stand for "not given".
    std::optional<qint64> atSeconds;
    QString command;
    // The bare words after the command, in the order given: a file, an id, a user name or an
    // action.
    QStringList positional;
    // Once parse() returns, the global options are gone from here and only those meant for the
    // command remain.
    QHash<QString, QString> options;   // "--service" -> value
    QSet<QString> flags;               // "--json"
    bool vaultPasswordFromStdin = false;

    // Goes through the arguments once. Options may stand before or after the command, and the
    // first bare word becomes the command. Whether an option suits that command is not decided
    // here but in allowOnly().
    static Invocation parse(const QStringList &arguments)
    {
        // Options that need a value. The code settings are not listed because
        // CodeSettings::optionNames() supplies them, both here and in the check for add.
        static const QSet<QString> valueOptions{QStringLiteral("--data-dir"), QStringLiteral("--at"),
                                                QStringLiteral("--service"), QStringLiteral("--label"),
                                                QStringLiteral("--issuer"), QStringLiteral("--secret"),
                                                QStringLiteral("--code"), QStringLiteral("--recovery-code"),
                                                QStringLiteral("--uri"), QStringLiteral("--format")};
        // Options that are either present or absent and take no value.
        static const QSet<QString> flagOptions{QStringLiteral("--json"), QStringLiteral("--secret-stdin"),
                                               QStringLiteral("--uri-stdin"),
                                               QStringLiteral("--password-stdin"),
                                               QStringLiteral("--recovery-code-stdin"),
                                               QStringLiteral("--dry-run"), QStringLiteral("--keyring"),
                                               QStringLiteral("--vault-password-stdin")};
        Invocation inv;
        for (qsizetype i = 0; i < arguments.size(); ++i) {
            QString arg = arguments.at(i);
            QString value;
            bool hasInlineValue = false;
            // Splits at the first equals sign only: "--label=a=b" gives the option "--label" and
            // the value "a=b". "--label=" gives an empty value, which still counts as given.
            if (arg.startsWith(QLatin1String("--")) && arg.contains(QLatin1Char('='))) {
                value = arg.section(QLatin1Char('='), 1);
                arg = arg.section(QLatin1Char('='), 0, 0);
                hasInlineValue = true;
            }
            if (valueOptions.contains(arg) || CodeSettings::optionNames().contains(arg)) {
                if (!hasInlineValue) {
                    if (i + 1 >= arguments.size())
                        throw UsageError{arg + QStringLiteral(" needs a value")};
                    // Takes the next argument whatever it looks like, so "--label --json" sets the
                    // label to "--json". Moving i on keeps the value from being read again as a
                    // command or a flag.
                    value = arguments.at(++i);
                }
                // A repeated option is refused instead of letting one value silently win. A
                // repeated flag does no harm, as the set holds it once.
                if (inv.options.contains(arg))
                    throw UsageError{arg + QStringLiteral(" given twice")};
                inv.options.insert(arg, value);
            } else if (flagOptions.contains(arg) && !hasInlineValue) {
                inv.flags.insert(arg);
            } else if (arg.startsWith(QLatin1String("--"))) {
                // Also reached by a flag with an inline value: "--json=1" is reported as "--json",
                // since the value has been cut off by now. Words with a single dash are not caught
                // here and count as a command or an argument.
                throw UsageError{QStringLiteral("unknown option ") + arg};
            } else if (inv.command.isEmpty()) {
                inv.command = arg;
            } else {
                inv.positional.append(arg);
            }
        }
        // take() removes the option as it reads it, so allowOnly() will not refuse it as foreign
        // to the command. If it is missing the result is an empty string, which runCli() treats as
        // not given.
        inv.dataDir = inv.options.take(QStringLiteral("--data-dir"));
        // Any command may open an encrypted vault.
        inv.vaultPasswordFromStdin = inv.flags.remove(QStringLiteral("--vault-password-stdin"));
        if (inv.options.contains(QStringLiteral("--at"))) {
            bool ok = false;
            // The conversion fails for text that is not a whole number, such as "1.5" or an empty
            // value, and ok then turns false.
            const qint64 seconds = inv.options.take(QStringLiteral("--at")).toLongLong(&ok);
            if (!ok || seconds < 0)
                throw UsageError{QStringLiteral("--at takes whole seconds since 1970")};
            inv.atSeconds = seconds;
        }
        return inv;
    }

    // Exactly `positionalCount` arguments, or at least that many with `orMore`.
    void allowOnly(const QSet<QString> &allowedOptions, const QSet<QString> &allowedFlags, int positionalCount,
                   bool orMore = false) const
    {
        // Reports the first option that is not on the command's list. The hash has no fixed order,
        // so with several wrong options any one of them may be named.
        for (auto it = options.cbegin(); it != options.cend(); ++it) {
            if (!allowedOptions.contains(it.key()))
                throw UsageError{it.key() + QStringLiteral(" does not go with ") + command};
        }
        for (const QString &flag : flags) {
            if (!allowedFlags.contains(flag))
                throw UsageError{flag + QStringLiteral(" does not go with ") + command};
        }
        // With a count of 1, next accepts exactly one argument, while scan, which sets orMore,
        // accepts one, two or more.
        if (orMore ? positional.size() < positionalCount : positional.size() != positionalCount)
            throw UsageError{command + QStringLiteral(": wrong number of arguments")};
    }
};

// `export --format` words.
const QHash<QString, TransferCommands::ExportFormat> &exportFormats()
{
    // One table serves both the check of the word and the later choice of format, so the two
    // cannot drift apart.
    static const QHash<QString, TransferCommands::ExportFormat> formats{
        {QStringLiteral("links"), TransferCommands::ExportFormat::Links},
        {QStringLiteral("aegis"), TransferCommands::ExportFormat::Aegis},
        {QStringLiteral("ente"), TransferCommands::ExportFormat::Ente}};
    return formats;
}

// "123456" -> "123 456", "12345678" -> "1234 5678" for reading; odd lengths,
// Steam's five characters and the non-codes stay as they are.
QString groupedCode(const QString &code)
{
    // Only an even length of six or more that starts with a digit is split, at the middle:
    // "1234567890" becomes "12345 67890". Seven or nine digits stay whole.
    if (code.size() >= 6 && code.size() % 2 == 0 && code.at(0).isDigit())
        return code.left(code.size() / 2) + QLatin1Char(' ') + code.mid(code.size() / 2);
    return code;
}

nlohmann::ordered_json optionalText(const std::optional<QString> &text)
{
    // Returns JSON null, so the key is still present in the item when the text is missing. A text
    // that is set but empty gives an empty string instead.
    if (!text)
        return nullptr;
    return text->toStdString();
}

// How an account's codes are made, as `codes --json` shows it:
//   "type": "hotp", "algorithm": "SHA1", "digits": 6, "period": 30, "counter": 4
// The counter only for counter-based accounts; Steam's digits are its 5 characters.
void addCodeSettings(nlohmann::ordered_json &item, const OtpParameters &p)
{
    // ordered_json keeps the order of insertion, so the order of these lines is the order of the
    // keys in the output.
    item["type"] = OtpParameters::typeName(p.type).toStdString();
    item["algorithm"] = OtpParameters::algorithmName(p.algorithm).toStdString();
    item["digits"] = p.digits;
    item["period"] = p.period;
    if (p.type == OtpParameters::Type::Hotp)
        item["counter"] = p.counter;
}

// Prints the accounts newest first, as JSON for programs or as a table for reading. Codes are made
// one by one while the list is built, and an account whose code cannot be made still gets its
// entry.
int codes(AppCore &core, const Invocation &inv, QTextStream &out)
{
    const QList<OTPAccount> accounts = core.vault().accountsNewestFirst();

    if (inv.flags.contains(QStringLiteral("--json"))) {
        // Made explicitly as an array: a default JSON value is null, and an empty vault would then
        // print null instead of [].
        auto list = nlohmann::ordered_json::array();
        for (const OTPAccount &account : accounts) {
            nlohmann::ordered_json item;
            item["id"] = account.id.toStdString();
            item["service"] = account.service.toStdString();
            item["issuer"] = optionalText(account.issuer);
            item["account_label"] = optionalText(account.accountLabel);
            addCodeSettings(item, account.parameters);
            // The code is written without grouping. Its text goes out whatever the status is, and
            // the item has no separate field for a failure.
            item["code"] = core.otp().generate(account.secret, account.parameters).text.toStdString();
            // A counter-based code does not run out: no seconds at all.
            if (account.parameters.isTimeBased())
                item["seconds_left"] = core.otp().secondsRemaining(account.parameters);
            else
                item["seconds_left"] = nullptr;
            list.push_back(std::move(item));
        }
        out << TerminalText::json(list.dump(2)) << '\n';
        return 0;
    }

    // Only the table form says this in words; the JSON form has already returned with an empty
    // list.
    if (accounts.isEmpty()) {
        out << "The vault is empty.\n";
        return 0;
    }
    const QStringList header{QStringLiteral("SERVICE"), QStringLiteral("ACCOUNT"), QStringLiteral("ISSUER"),
                             QStringLiteral("CODE"), QStringLiteral("LEFT")};
    QList<QStringList> rows;
    for (const OTPAccount &account : accounts) {
        const OTPService::Result code = core.otp().generate(account.secret, account.parameters);
        // An invalid secret gets fixed wording in the table. Any other result shows its own text,
        // which groupedCode() leaves alone unless it looks like an even-length code.
        const bool invalid = code.status == OTPService::Result::Status::InvalidSecret;
        // Time-based accounts show the seconds left, such as "12s". Counter-based ones have no
        // running time, so their counter is shown instead, such as "#4".
        const QString left = account.parameters.isTimeBased()
            ? QString::number(core.otp().secondsRemaining(account.parameters)) + QLatin1Char('s')
            : QStringLiteral("#") + QString::number(account.parameters.counter);
        // Names from the account pass through TerminalText::escaped() before they reach the
        // terminal, and a missing label or issuer appears as a dash.
        rows.append({TerminalText::escaped(account.service),
                     TerminalText::escaped(account.accountLabel.value_or(QStringLiteral("-"))),
                     TerminalText::escaped(account.issuer.value_or(QStringLiteral("-"))),
                     invalid ? QStringLiteral("Invalid secret") : groupedCode(code.text), left});
    }
    TextTable::print(out, header, rows);
    return 0;
}

// The form `add` fills: from the link when one is given, then the options, which
// win over the link's values.
std::variant<NewAccountInput, QString> addInput(const Invocation &inv, const CliEnvironment &env)
{
    // Starts out empty, so without a link the fields hold only what the options give. A QString
    // returned in place of the form is the reason for a refusal, which add() prints.
    NewAccountInput input;
    const bool linkFromStdin = inv.flags.contains(QStringLiteral("--uri-stdin"));
    if (linkFromStdin || inv.options.contains(QStringLiteral("--uri"))) {
        // Trimming drops spaces around a link that was piped or pasted in.
        const QString text = linkFromStdin ? env.in.readLine().trimmed() : inv.options.value(QStringLiteral("--uri"));
        const std::variant<OtpAuthLink, QString> parsed = OtpAuthUri::parse(text);
        if (const auto *reason = std::get_if<QString>(&parsed))
            return *reason;
        const OTPImportEntry account = accountFromLink(std::get<OtpAuthLink>(parsed));
        input.service = account.service;
        // The form has a plain string for the label, so a link without one gives an empty label.
        input.accountLabel = account.accountLabel.value_or(QString());
        input.issuer = account.issuer;
        input.secret = account.secret;
        input.parameters = account.parameters;
    }
    // Asks whether the option is present, not whether it has text. An explicit empty "--label="
    // therefore clears the link's label, while an absent option leaves it as it was.
    const auto override = [&inv](const QString &option, QString &field) {
        if (inv.options.contains(option))
            field = inv.options.value(option);
    };
    override(QStringLiteral("--service"), input.service);
    override(QStringLiteral("--label"), input.accountLabel);
    override(QStringLiteral("--issuer"), input.issuer);
    override(QStringLiteral("--secret"), input.secret);
    // Replaces the secret of a link given with --uri. runCli() refuses this flag together with
    // --uri-stdin, so at most one line is read in this function.
    if (inv.flags.contains(QStringLiteral("--secret-stdin")))
        input.secret = env.in.readLine();

    // The starting point is the link's settings, or the defaults when there is no link. A text
    // result means a setting was refused, and no account is added.
    std::variant<OtpParameters, QString> parameters = CodeSettings::apply(input.parameters, inv.options);
    if (const auto *wrong = std::get_if<QString>(&parameters))
        return *wrong;
    input.parameters = std::get<OtpParameters>(parameters);
    return input;
}

int add(AppCore &core, const Invocation &inv, const CliEnvironment &env)
{
    // The whole form is settled before the vault is asked to add anything, so a bad link or
    // setting changes nothing.
    const std::variant<NewAccountInput, QString> input = addInput(inv, env);
    if (const auto *refusal = std::get_if<QString>(&input)) {
        env.err << TerminalText::escaped(*refusal) << '\n';
        return 1;
    }

    const AddAccountResult result = core.accounts().addAccount(std::get<NewAccountInput>(input));
    switch (result.status) {
    case AddAccountResult::Status::Added:
        // Prints the bare id, the same value that the next command takes as its argument.
        env.out << result.account.id << '\n';
        return 0;
    case AddAccountResult::Status::ServiceRequired:
        env.err << "Service name: Required\n";
        return 1;
    case AddAccountResult::Status::SecretRequired:
        env.err << "Secret key: Required\n";
        return 1;
    // These three come with a message of their own, unlike the two above, whose wording is fixed
    // here.
    case AddAccountResult::Status::Duplicate:
    case AddAccountResult::Status::InvalidSecret:
    case AddAccountResult::Status::InvalidParameters:
        env.err << TerminalText::escaped(result.message) << '\n';
        return 1;
    }
    // The switch has no default label, so a status added later without a case of its own ends here
    // as a failure.
    return 1;
}

// Moves a counter-based account one code on and prints that code. Local only,
// like every other change the CLI makes: `sync` sends it.
int next(AppCore &core, const Invocation &inv, const CliEnvironment &env)
{
    // constFirst() needs a list that is not empty; runCli() has already required exactly one
    // argument for this command.
    const QString id = inv.positional.constFirst();
    const std::optional<OTPAccount> stored = core.vault().getUserBox().get(id);
    if (!stored) {
        env.err << "No account with the id " << TerminalText::escaped(id) << ".\n";
        return 1;
    }
    // Checked before advanceCounter() is called, so a request for a time-based or Steam account
    // leaves its record untouched.
    if (stored->parameters.type != OtpParameters::Type::Hotp) {
        env.err << "Only counter-based (hotp) accounts have a next code; "
                << TerminalText::escaped(stored->service) << " makes "
                << OtpParameters::typeName(stored->parameters.type) << " codes.\n";
        return 1;
    }
    // Looks the id up again, so this too can come back empty. The code below is made from the
    // returned account, because the copy in stored still has the old counter.
    const std::optional<OTPAccount> advanced = core.vault().advanceCounter(id);
    if (!advanced) {
        env.err << "No account with the id " << TerminalText::escaped(id) << ".\n";
        return 1;
    }
    const OTPService::Result code = core.otp().generate(advanced->secret, advanced->parameters);
    if (code.status != OTPService::Result::Status::Code) {
        // Every status other than a code or an invalid secret is reported as a secret that cannot
        // be opened.
        env.err << "No code for this account: " << (code.status == OTPService::Result::Status::InvalidSecret
                                                       ? "its secret is not valid Base32"
                                                       : "its secret cannot be opened")
                << ".\n";
        return 1;
    }
    // Printed without the space that groupedCode() adds, so the output can be passed straight on.
    env.out << code.text << '\n';
    return 0;
}

} // namespace

// Returns 2 for a usage error, 1 when a StoreError is thrown while the command runs, and otherwise
// the command's own result.
int runCli(const QStringList &arguments, const CliEnvironment &env)
{
    Invocation inv;
    try {
        inv = Invocation::parse(arguments);
        if (inv.command == QLatin1String("codes"))
            inv.allowOnly({}, {QStringLiteral("--json")}, 0);
        else if (inv.command == QLatin1String("add")) {
            // The basic options of add, extended below with the names CodeSettings knows, so a new
            // code setting needs no change here.
            QSet<QString> options{QStringLiteral("--service"), QStringLiteral("--label"), QStringLiteral("--issuer"),
                                  QStringLiteral("--secret"), QStringLiteral("--uri")};
            options.unite(CodeSettings::optionNames());
            inv.allowOnly(options, {QStringLiteral("--secret-stdin"), QStringLiteral("--uri-stdin")}, 0);
            const bool linkFromStdin = inv.flags.contains(QStringLiteral("--uri-stdin"));
            const bool secretFromStdin = inv.flags.contains(QStringLiteral("--secret-stdin"));
            const bool hasLink = linkFromStdin || inv.options.contains(QStringLiteral("--uri"));
            if (linkFromStdin && inv.options.contains(QStringLiteral("--uri")))
                throw UsageError{QStringLiteral("add takes one of --uri and --uri-stdin")};
            // Each would read a line of its own, and nothing on standard input tells which line is
            // which.
            if (linkFromStdin && secretFromStdin)
                throw UsageError{QStringLiteral("--uri-stdin and --secret-stdin cannot both read standard input")};
            // With a link the service name may come from the link, so --service is required only
            // without one.
            if (!hasLink && !inv.options.contains(QStringLiteral("--service")))
                throw UsageError{QStringLiteral("add needs --service or a link")};
            if (secretFromStdin && inv.options.contains(QStringLiteral("--secret")))
                throw UsageError{QStringLiteral("add takes one of --secret and --secret-stdin")};
            // A link brings its own secret, so none is required beside it. If one is given anyway,
            // it replaces the link's in addInput().
            if (!hasLink && !secretFromStdin && !inv.options.contains(QStringLiteral("--secret")))
                throw UsageError{QStringLiteral("add needs one of --secret and --secret-stdin, or a link")};
        }
        else if (inv.command == QLatin1String("import"))
            inv.allowOnly({}, {QStringLiteral("--dry-run"), QStringLiteral("--password-stdin")}, 1);
        else if (inv.command == QLatin1String("export")) {
            inv.allowOnly({QStringLiteral("--format")}, {QStringLiteral("--password-stdin")}, 1);
            // Empty when the option is missing, so its presence is tested first to give the more
            // helpful message. An explicit empty "--format=" gets the second message.
            const QString format = inv.options.value(QStringLiteral("--format"));
            if (!inv.options.contains(QStringLiteral("--format")))
                throw UsageError{QStringLiteral("export needs --format links, aegis or ente")};
            if (!exportFormats().contains(format))
                throw UsageError{QStringLiteral("--format must be links, aegis or ente")};
            // The plain forms have no password: one read from stdin would be dropped unseen.
            if (inv.flags.contains(QStringLiteral("--password-stdin")) && format != QLatin1String("ente"))
                throw UsageError{QStringLiteral("--password-stdin goes with --format ente only")};
        } else if (inv.command == QLatin1String("next"))
            inv.allowOnly({}, {}, 1);
        else if (inv.command == QLatin1String("scan"))
            inv.allowOnly({}, {}, 1, /*orMore=*/true);
        else if (inv.command == QLatin1String("login")) {
            // A password is never taken as an argument: it would stay in the shell history.
            inv.allowOnly({QStringLiteral("--code"), QStringLiteral("--recovery-code")},
                          {QStringLiteral("--password-stdin"), QStringLiteral("--recovery-code-stdin")}, 1);
            // Adds up the three choices as 0 or 1 each. A sum of 0 is accepted, because login also
            // works without a second factor on the command line; 2 or 3 is refused.
            const int secondFactors = int(inv.options.contains(QStringLiteral("--code")))
                + int(inv.options.contains(QStringLiteral("--recovery-code")))
                + int(inv.flags.contains(QStringLiteral("--recovery-code-stdin")));
            if (secondFactors > 1)
                throw UsageError{QStringLiteral("login takes one of --code, --recovery-code and --recovery-code-stdin")};
        } else if (inv.command == QLatin1String("sync") || inv.command == QLatin1String("status")
                   || inv.command == QLatin1String("logout"))
            inv.allowOnly({}, {}, 0);
        else if (inv.command == QLatin1String("encryption")) {
            inv.allowOnly({}, {QStringLiteral("--keyring"), QStringLiteral("--password-stdin")}, 1);
            // Relies on the allowOnly() call above, which has made sure that there is exactly one
            // argument.
            const QString action = inv.positional.constFirst();
            const bool keyring = inv.flags.contains(QStringLiteral("--keyring"));
            const bool password = inv.flags.contains(QStringLiteral("--password-stdin"));
            if (action == QLatin1String("on")) {
                // Equal means that both were given or neither was, and turning encryption on needs
                // exactly one.
                if (keyring == password)
                    throw UsageError{QStringLiteral("encryption on takes one of --keyring and --password-stdin")};
            } else if (action == QLatin1String("status") || action == QLatin1String("off")) {
                if (keyring || password)
                    throw UsageError{QStringLiteral("--keyring and --password-stdin go with encryption on only")};
            } else {
                throw UsageError{QStringLiteral("encryption takes status, on or off")};
            }
        } else if (inv.command.isEmpty())
            throw UsageError{QStringLiteral("no command given")};
        else
            throw UsageError{QStringLiteral("unknown command ") + inv.command};
    } catch (const UsageError &e) {
        env.err << "corvantix-cli: " << e.message << '\n' << usageText;
        return 2;
    }

    const SystemClock systemClock;
    // The clock counts in milliseconds: "--at 59" becomes 59,000. Without --at it is built at zero
    // and not used.
    const FixedClock fixedClock(inv.atSeconds.value_or(0) * 1000);
    // The cast gives both branches the common type const Clock, so the reference binds to one of
    // the two objects above and not to a copy. Both are declared outside the try block and outlive
    // the core.
    const Clock &clock = inv.atSeconds ? static_cast<const Clock &>(fixedClock) : systemClock;
    // An empty --data-dir counts as absent and leaves the choice to dataDirOverride().
    const SystemFolders folders(inv.dataDir.isEmpty() ? SystemFolders::dataDirOverride({}) : inv.dataDir);

    try {
        AppCore core(Platform{clock, folders, env.host, env.random});
        // The vault password comes first on standard input, whatever the command reads after it.
        std::optional<QString> vaultPassword;
        // With "add --secret-stdin" the first line is then the vault password and the second the
        // secret. Without the flag the value stays unset, which is different from an empty first
        // line.
        if (inv.vaultPasswordFromStdin)
            vaultPassword = env.in.readLine();
        // Created only when the environment brings no keyring of its own. It is declared before
        // keys, which refers to it, and so is destroyed after it.
        std::unique_ptr<SecretServiceKeyring> desktopKeyring;
        if (!env.keyring)
            desktopKeyring = std::make_unique<SecretServiceKeyring>();
        VaultKeyService keys(core, env.keyring ? *env.keyring : *desktopKeyring);
        // Handled before openVault(), because these commands receive the vault password
        // themselves.
        if (inv.command == QLatin1String("encryption")) {
            EncryptionCommands::Options options;
            options.action = inv.positional.constFirst();
            options.keyring = inv.flags.contains(QStringLiteral("--keyring"));
            options.passwordFromStdin = inv.flags.contains(QStringLiteral("--password-stdin"));
            return EncryptionCommands::run(keys, options, vaultPassword, env);
        }
        // A value here is the exit code of a vault that could not be opened. An empty result lets
        // the command go on, and each command below depends on that.
        if (const std::optional<int> refused = EncryptionCommands::openVault(keys, vaultPassword, env))
            return *refused;
        if (inv.command == QLatin1String("codes"))
            return codes(core, inv, env.out);
        if (inv.command == QLatin1String("add"))
            return add(core, inv, env);
        if (inv.command == QLatin1String("next"))
            return next(core, inv, env);
        if (inv.command == QLatin1String("scan"))
            return scanImages(core, inv.positional, env);
        if (inv.command == QLatin1String("login")) {
            SessionCommands::LoginOptions options;
            options.username = inv.positional.constFirst();
            options.passwordFromStdin = inv.flags.contains(QStringLiteral("--password-stdin"));
            options.recoveryCodeFromStdin = inv.flags.contains(QStringLiteral("--recovery-code-stdin"));
            // Set only when the option was given, so login can tell a missing code from an empty
            // one. The same holds for the recovery code.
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
        if (inv.command == QLatin1String("import")) {
            TransferCommands::ImportOptions options;
            options.path = inv.positional.constFirst();
            options.dryRun = inv.flags.contains(QStringLiteral("--dry-run"));
            options.passwordFromStdin = inv.flags.contains(QStringLiteral("--password-stdin"));
            return TransferCommands::importFile(core, env, options);
        }
        // Only export is left at this point, since the checks above refused every unknown word. A
        // new command needs its branch before this line, or it would run as an export.
        TransferCommands::ExportOptions options;
        // value() would return a default format for an unknown word, but the earlier check has let
        // through only words from the table.
        options.format = exportFormats().value(inv.options.value(QStringLiteral("--format")));
        options.path = inv.positional.constFirst();
        options.passwordFromStdin = inv.flags.contains(QStringLiteral("--password-stdin"));
        return TransferCommands::exportFile(core, env, options);
    } catch (const StoreError &e) {
        // The message names a box, and box names carry user names.
        env.err << "corvantix-cli: " << TerminalText::escaped(e.message()) << '\n';
        return 1;
    }
}

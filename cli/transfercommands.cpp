/*
 * Moves accounts between files and the vault for the command line, in two separate flows.
 * Importing reads the file, opens it with a password when it is encrypted, builds a preview
 * against the accounts in the vault, and then either prints that preview or hands its accepted
 * entries on to be stored. Exporting settles the password first, collects the vault, builds the
 * whole file in memory in the chosen format and writes it with one call. Both check their input
 * before anything is stored or written.
 */
#include "transfercommands.h"

#include "clicommands.h"
#include "terminaltext.h"
#include "texttable.h"

#include "main/appcore.h"
#include "platform/secretwipe.h"
#include "services/vaultaccounts.h"
#include "services/vaultrepository.h"
#include "transfer/aegiscrypt.h"
#include "transfer/exportfile.h"
#include "transfer/importpreview.h"
#include "transfer/transferexport.h"
#include "transfer/transferimport.h"
#include "transfer/transferreader.h"
#include "transfer/vaultexport.h"

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// An encrypted export's password: at least this many characters.
constexpr qsizetype kMinExportPassword = 8;

// Adds an "s" for any count but one: 0 gives "0 accounts", 1 gives "1 account". It suits only
// words with a regular plural.
QString plural(qsizetype count, const QString &word)
{
    return QString::number(count) + u' ' + word + (count == 1 ? QString() : u"s"_s);
}

// The file's accounts, an encrypted one opened with the password from standard
// input; absent when the whole file is refused, with the reason printed.
std::optional<TransferFile> readTransferFile(const CliEnvironment &env, const TransferCommands::ImportOptions &options)
{
    QString error;
    const std::optional<QByteArray> bytes = TransferImport::readBytes(options.path, error);
    if (!bytes) {
        env.err << TerminalText::escaped(error) << '\n';
        return std::nullopt;
    }
    TransferFile file = TransferReader::read(*bytes);
    // The first read needs no password: it tells whether the file is encrypted, so a plain file
    // never consumes a line of standard input.
    if (file.error.isEmpty() && file.isEncrypted()) {
        if (!options.passwordFromStdin) {
            env.err << "This file is encrypted: give its password with --password-stdin.\n";
            return std::nullopt;
        }
        // Passwords are taken as typed, spaces included.
        const QString password = env.in.readLine();
        // The opened file replaces the locked one, its error included, so the check below covers a
        // failed first read and a failed opening alike.
        file = TransferImport::open(*bytes, file.format, password);
    }
    if (!file.error.isEmpty()) {
        env.err << TerminalText::escaped(file.error) << '\n';
        return std::nullopt;
    }
    return file;
}

void printPreview(const ImportPreview &preview, QTextStream &out)
{
    // With no rows the table is left out, header line included, and the summary stands alone.
    if (!preview.rows.isEmpty()) {
        QList<QStringList> rows;
        rows.reserve(preview.rows.size());
        for (const ImportPreviewRow &row : preview.rows) {
            rows.append({TerminalText::escaped(row.service.isEmpty() ? u"-"_s : row.service),
                         TerminalText::escaped(row.label.isEmpty() ? u"-"_s : row.label),
                         TerminalText::escaped(row.typeName), TerminalText::escaped(row.outcomeText())});
        }
        TextTable::print(out, {u"SERVICE"_s, u"LABEL"_s, u"TYPE"_s, u"RESULT"_s}, rows);
    }
    out << preview.summary() << '\n';
    // Rows the reader left out have no line above: say so, as the import would.
    if (preview.skippedRows > 0)
        out << "Skipped " << preview.skippedRows << (preview.skippedRows == 1 ? " unusable row.\n" : " unusable rows.\n");
}

} // namespace

int TransferCommands::importFile(AppCore &core, const CliEnvironment &env, const ImportOptions &options)
{
    const std::optional<TransferFile> file = readTransferFile(env, options);
    if (!file)
        return 1;
    // The dry run and the real import share this preview, so both start from the same decisions
    // about each row.
    const ImportPreview preview = ImportPreview::build(*file, core.vault().accountsNewestFirst());
    // This comes before the check for accepted entries, so a dry run exits with 0 even when
    // nothing in the file could be imported.
    if (options.dryRun) {
        printPreview(preview, env.out);
        return 0;
    }
    // Nothing the file holds can be stored: a failure, as for a file without accounts.
    if (preview.accepted.isEmpty()) {
        env.err << "No account in this file can be imported.";
        if (const QStringList skipped = preview.skippedNotes(); !skipped.isEmpty())
            env.err << " Skipped " << skipped.join(u", "_s) << '.';
        env.err << '\n';
        return 1;
    }
    env.out << TerminalText::escaped(core.accounts().importEntries(preview.accepted, preview.skippedNotes()).message)
            << '\n';
    return 0;
}

int TransferCommands::exportFile(AppCore &core, const CliEnvironment &env, const ExportOptions &options)
{
    QString password;
    const bool encrypted = options.format == ExportFormat::Ente || options.format == ExportFormat::AegisEncrypted;
    if (encrypted) {
        if (options.passwordFromStdin)
            password = env.in.readLine();
        // Without --password-stdin the password is still empty here and is refused by the same
        // test. The size counts UTF-16 units after readLine dropped the line end: 7 are refused, 8
        // pass.
        if (password.size() < kMinExportPassword) {
            env.err << "A password of at least 8 characters is required for an encrypted export.\n";
            return 1;
        }
    }

    const VaultExport vault = VaultExport::collect(core.vault());
    // The file's bytes hold every secret: wiped once written.
    QByteArray bytes;
    // Set up while the bytes are still empty, so that every way out below is covered, a failed
    // write included.
    const WipedOnExit wipeBytes(bytes);
    switch (options.format) {
    case ExportFormat::Links: {
        // The text form is a second copy of the secrets, apart from the UTF-8 bytes made from it,
        // so it needs a guard of its own.
        QString links = TransferExport::linkList(vault.accounts);
        const WipedOnExit wipeLinks(links);
        bytes = links.toUtf8();
        bytes += '\n';
        break;
    }
    case ExportFormat::Aegis:
        bytes = TransferExport::aegisJson(vault.accounts);
        break;
    case ExportFormat::AegisEncrypted:
        // The form of the app's automatic backups, with a key and slot of its own.
        bytes = AegisCrypt::seal(TransferExport::aegisDatabase(vault.accounts), password);
        break;
    case ExportFormat::Ente:
        bytes = TransferExport::enteEncrypted(vault.accounts, password, env.exportLimits);
        break;
    }

    // Escaped for messages only; the write below takes the path as given.
    const QString shownPath = TerminalText::escaped(options.path);
    if (const std::optional<QString> error = ExportFile::write(options.path, bytes)) {
        env.err << TerminalText::escaped(*error) << '\n';
        return 1;
    }
    env.out << "Exported " << plural(vault.accounts.size(), u"account"_s) << " to " << shownPath;
    // Accounts left out don't make the export fail: with 3 exported and 1 unreadable the line
    // reads "Exported 3 accounts to PATH (1 left out: ...)" and the exit code is 0.
    if (vault.unreadable > 0)
        env.out << " (" << vault.unreadable << " left out: their secret could not be opened)";
    env.out << ".\n";
    if (!encrypted)
        env.err << "Warning: " << shownPath
                << " holds your secrets unencrypted. Keep it safe and delete it when done.\n";
    return 0;
}

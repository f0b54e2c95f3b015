#pragma once

#include <QString>

class AppCore;
struct CliEnvironment;

// corvantix-cli's file commands: importing any export file the app reads, with a
// preview on request, and exporting the current vault as a backup. Each returns the
// exit code (0 done, 1 failure with one line on the error stream).
namespace TransferCommands {

struct ImportOptions
{
    QString path;
    bool dryRun = false;              // show what the import would do, store nothing
    bool passwordFromStdin = false;   // an encrypted file's password, one line
};

enum class ExportFormat { Links, Aegis, AegisEncrypted, Ente };

struct ExportOptions
{
    ExportFormat format = ExportFormat::Links;
    QString path;
    bool passwordFromStdin = false;   // the encrypted form's password, one line
};

[[nodiscard]] int importFile(AppCore &core, const CliEnvironment &env, const ImportOptions &options);
[[nodiscard]] int exportFile(AppCore &core, const CliEnvironment &env, const ExportOptions &options);

} // namespace TransferCommands

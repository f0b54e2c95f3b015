/*
 * Reads QR codes from image files and imports the accounts they hold in one call at the end. All
 * paths are scanned first, then links become entries and export batches go to their collectors,
 * and last the complete exports add their accounts. An unreadable file or one without a code ends
 * the command at once. A refused code or an incomplete export only adds an error line, and the
 * other accounts are still imported.
 */
#include "scancommand.h"

#include "clicommands.h"
#include "linkaccount.h"
#include "terminaltext.h"

#include "main/appcore.h"
#include "scan/migrationcollector.h"
#include "scan/scanimage.h"
#include "services/vaultaccounts.h"

#include <QImage>
#include <QImageReader>

#include <list>

using namespace Qt::StringLiterals;

namespace {

// The transfer exports met so far, one collector each.
class Exports final
{
public:
    // Offers the batch to each collector in turn; the first answer other than OtherExport ends the
    // search, and if none comes a new collector starts with this batch. Parts may arrive mixed:
    // A1, B1, A2 leave two collectors, one for A and one for B.
    void add(const MigrationBatch &batch)
    {
        for (MigrationCollector &collector : m_collectors) {
            if (collector.add(batch) != MigrationCollector::Added::OtherExport)
                return;
        }
        m_collectors.emplace_back().add(batch);
    }

    [[nodiscard]] const std::list<MigrationCollector> &all() const { return m_collectors; }

private:
    std::list<MigrationCollector> m_collectors;
};

// "Still missing parts 2, 3 of the transfer export." with 1-based part numbers.
QString missingText(const QList<int> &indexes)
{
    QStringList parts;
    for (const int index : indexes)
        parts << QString::number(index + 1);
    return (parts.size() == 1 ? u"Still missing part "_s : u"Still missing parts "_s) + parts.join(u", "_s)
        + u" of the transfer export."_s;
}

} // namespace

int scanImages(AppCore &core, const QStringList &paths, const CliEnvironment &env)
{
    // Every image is read before anything is stored: one bad file stores nothing.
    QList<ScanResult> scans;
    for (const QString &path : paths) {
        QImageReader reader(path);
        const QImage image = reader.read();
        if (image.isNull()) {
            env.err << "Could not read the image " << TerminalText::escaped(path) << ": "
                    << TerminalText::escaped(reader.errorString()) << '\n';
            return 1;
        }
        ScanResult scan = scanImage(image);
        if (scan.isEmpty()) {
            env.err << "No QR code found in " << TerminalText::escaped(path) << ".\n";
            return 1;
        }
        scans.append(std::move(scan));
    }

    QList<OTPImportEntry> entries;
    QStringList refused;
    Exports exports;
    // Links read directly and accounts out of an export both pass through here, so they get the
    // same naming and the same check for an empty service.
    const auto take = [&](const OtpAuthLink &link) {
        OTPImportEntry entry = accountFromLink(link);
        if (entry.service.isEmpty())
            refused << u"A QR code's account has neither an issuer nor a name."_s;
        else
            entries.append(std::move(entry));
    };
    for (const ScanResult &scan : std::as_const(scans)) {
        for (const OtpAuthLink &link : scan.links)
            take(link);
        for (const MigrationBatch &batch : scan.batches)
            exports.add(batch);
        refused += scan.refused;
    }
    QStringList missing;
    // Has to wait until all scans are sorted, since the part that completes an export may sit in
    // the last image.
    for (const MigrationCollector &collector : exports.all()) {
        if (!collector.isComplete()) {
            // Part of an export alone would store a part of the user's accounts
            // without saying which ones are left behind.
            missing << missingText(collector.missingIndexes());
            continue;
        }
        for (const OtpAuthLink &link : collector.accounts())
            take(link);
        refused += collector.refused();
    }

    for (const QString &line : std::as_const(refused))
        env.err << TerminalText::escaped(line) << '\n';
    // These lines hold only fixed words and numbers, so they need no escaping.
    for (const QString &line : std::as_const(missing))
        env.err << line << '\n';
    if (entries.isEmpty()) {
        if (refused.isEmpty() && missing.isEmpty())
            env.err << "The QR codes hold no account to add.\n";
        return 1;
    }
    // One usable entry is enough to get here: lines printed above for refused codes or missing
    // parts do not change the exit code 0.
    env.out << core.accounts()._importOtpEntries(entries).message << '\n';
    return 0;
}

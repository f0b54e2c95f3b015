/*
 * Turns one scan into a single action for the add page, and carries the parts of a transfer export
 * in m_export from one call to the next until the set is complete.
 */
#include "screens/addaccount/qrintake.h"

#include <QStringList>

using namespace Qt::StringLiterals;

QrOutcome QrIntake::take(const ScanResult &scan, const QString &noCodeText)
{
    if (scan.isEmpty())
        return {QrOutcome::Action::Nothing, {}, noCodeText, true};

    QStringList problems = scan.refused;
    QString progress;
    for (const MigrationBatch &batch : scan.batches) {
        if (m_export.add(batch) == MigrationCollector::Added::OtherExport) {
            problems.append(u"That QR code is part of another transfer export."_s);
            continue;
        }
        if (!m_export.isComplete()) {
            progress = u"Read part %1 of %2 of the transfer export. Still missing: %3."_s.arg(batch.batchIndex + 1)
                           .arg(batch.batchSize)
                           .arg(MigrationCollector::codeNumbers(m_export.missingIndexes()));
        }
    }

    QrOutcome outcome;
    // A completed export outranks the link count: one plain link read beside an export of three
    // accounts gives an Import of four, not a Fill.
    if (!m_export.isEmpty() && m_export.isComplete()) {
        outcome.action = QrOutcome::Action::Import;
        outcome.accounts = scan.links + m_export.accounts();
        problems += m_export.refused();
        m_export.clear();
        // With parts 1 and 2 of 2 in one image, the first has already set a "still missing" line
        // that the second makes stale.
        progress.clear();
    } else if (scan.links.size() > 1) {
        outcome.action = QrOutcome::Action::Import;
        outcome.accounts = scan.links;
    } else if (scan.links.size() == 1) {
        outcome.action = QrOutcome::Action::Fill;
        outcome.accounts = scan.links;
    }

    QStringList lines;
    if (!progress.isEmpty())
        lines.append(progress);
    lines += problems;
    outcome.message = lines.join(u'\n');
    // Progress alone is not an error; one refused code makes the whole message one.
    outcome.messageIsError = !problems.isEmpty();
    return outcome;
}

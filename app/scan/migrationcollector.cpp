/*
 * Gathers the codes of a split transfer export in a map keyed by code number, so they can be
 * scanned in any order and still read back in order. The first code added fixes the id and size
 * that later codes must match, until a clear. Progress is worked out from the kept numbers and
 * that size.
 */
#include "scan/migrationcollector.h"

#include <QStringList>

MigrationCollector::Added MigrationCollector::add(const MigrationBatch &batch)
{
    if (m_batchId && (*m_batchId != batch.batchId || m_batchSize != batch.batchSize))
        return Added::OtherExport;
    if (m_batches.contains(batch.batchIndex))
        return Added::Repeat;
    m_batchId = batch.batchId;
    m_batchSize = batch.batchSize;
    m_batches.emplace(batch.batchIndex, batch);
    return Added::New;
}

void MigrationCollector::clear()
{
    m_batchId.reset();
    m_batchSize = 0;
    m_batches.clear();
}

bool MigrationCollector::isComplete() const
{
    // Counting is enough because add refuses repeats and parse lets through only indexes from 0 to
    // size - 1. The id test keeps 0 of 0 from passing as complete.
    return m_batchId && int(m_batches.size()) == m_batchSize;
}

QList<int> MigrationCollector::missingIndexes() const
{
    QList<int> missing;
    for (int index = 0; index < m_batchSize; ++index) {
        if (!m_batches.contains(index))
            missing.append(index);
    }
    return missing;
}

QString MigrationCollector::codeNumbers(const QList<int> &indexes)
{
    constexpr qsizetype kShown = 10;
    QStringList numbers;
    // Twelve missing codes from index 0 on give 1 to 10, then "and 2 more".
    for (qsizetype i = 0; i < indexes.size() && i < kShown; ++i)
        numbers.append(QString::number(indexes[i] + 1));
    QString text = numbers.join(QStringLiteral(", "));
    if (indexes.size() > kShown)
        text += QStringLiteral(" and %1 more").arg(indexes.size() - kShown);
    return text;
}

QList<OtpAuthLink> MigrationCollector::accounts() const
{
    QList<OtpAuthLink> all;
    for (const auto &[index, batch] : m_batches)
        all += batch.accounts;
    return all;
}

QStringList MigrationCollector::refused() const
{
    QStringList all;
    for (const auto &[index, batch] : m_batches)
        all += batch.refused;
    return all;
}

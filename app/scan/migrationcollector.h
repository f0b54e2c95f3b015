#pragma once

#include "scan/migrationpayload.h"

#include <map>
#include <optional>

// Gathers the QR codes of one transfer export as they are scanned, in any order.
//
// The first code fixes the export (its batch id and size). A code of another
// export is refused rather than starting over: a user who scans a stray code
// from an older export keeps what was collected, and `clear` starts afresh.
class MigrationCollector final
{
public:
    enum class Added {
        New,          // kept
        Repeat,       // this code number was already kept; nothing changes
        OtherExport,  // another batch id or size; nothing changes
    };

    Added add(const MigrationBatch &batch);
    void clear();

    [[nodiscard]] bool isEmpty() const { return m_batches.empty(); }
    [[nodiscard]] bool isComplete() const;
    // 0-based code numbers not yet scanned, ascending; empty before the first code.
    [[nodiscard]] QList<int> missingIndexes() const;
    // `indexes` (0-based) as people count codes, from 1: the first ten, then
    // "and N more", so the line stays short however many parts are missing.
    [[nodiscard]] static QString codeNumbers(const QList<int> &indexes);
    // The kept codes' accounts, in code-number order.
    [[nodiscard]] QList<OtpAuthLink> accounts() const;
    // The kept codes' refused accounts ("name: reason"), in code-number order.
    [[nodiscard]] QStringList refused() const;

private:
    std::optional<int> m_batchId;
    int m_batchSize = 0;
    std::map<int, MigrationBatch> m_batches;   // by batch index
};

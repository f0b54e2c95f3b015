#pragma once

#include "models/otpaccount.h"
#include "transfer/transferfile.h"

#include <QList>
#include <QString>

// One entry of a file as the preview shows it, with what importing would do to it.
struct ImportPreviewRow
{
    enum class Outcome { New, Duplicate, Refused };

    QString service;
    QString label;
    QString typeName;   // "totp", "hotp", "steam", or the file's own name of a refused kind
    Outcome outcome = Outcome::New;
    QString reason;     // why a refused entry is refused

    // "New", "Duplicate", or "Refused: <reason>".
    [[nodiscard]] QString outcomeText() const;
};

// What importing a file's entries into a vault would do, decided by the same rule
// as the import itself, so that the preview never promises what the import skips.
struct ImportPreview
{
    QList<ImportPreviewRow> rows;     // in file order
    // The entries that are not refused, new and duplicate, in file order: the import
    // takes them all and skips the duplicates again by the same rule, so that an
    // account stored meanwhile is not stored twice.
    QList<OTPImportEntry> accepted;
    int newCount = 0;
    int duplicateCount = 0;
    int refusedCount = 0;
    int skippedRows = 0;              // rows the file reader left out (a CSV's unusable rows)

    [[nodiscard]] static ImportPreview build(const TransferFile &file, const QList<OTPAccount> &vault);
    // "3 new, 1 duplicate, 2 refused".
    [[nodiscard]] QString summary() const;
    // What the import's message adds after its own counts: "2 refused entries",
    // "1 unusable row".
    [[nodiscard]] QStringList skippedNotes() const;
};

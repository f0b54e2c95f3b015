#pragma once

#include "models/otpparameters.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// One importable account found in a CSV file, a link or a QR code.
struct OTPImportEntry
{
    QString service;
    QString secret;      // upper case, no white space, trailing "=" kept
    QString issuer;      // same as service
    std::optional<QString> accountLabel;
    OtpParameters parameters;   // how its codes are made; defaults for a CSV row

    friend bool operator==(const OTPImportEntry &, const OTPImportEntry &) = default;
};
// Lists of entries grow by moving bytes, not by copying strings one by one.
Q_DECLARE_TYPEINFO(OTPImportEntry, Q_RELOCATABLE_TYPE);

// What one CSV text or file gave for import: its entries, the rows skipped for a
// reason the user should hear of, or why the whole file was refused.
struct CsvImport
{
    enum class Refusal { None, Unreadable, FileTooLarge, TooManyRows };
    Refusal refusal = Refusal::None;
    QList<OTPImportEntry> entries;   // in file order, duplicates removed; empty when refused
    int invalidSecretRows = 0;       // rows under a header whose secret cell gives no code
    int longFieldRows = 0;           // rows with a cell longer than maxFieldChars
};

// Turns the text of a comma-separated export into importable accounts, tolerantly:
// unusable rows are skipped, duplicates removed. Stateless.
//
// Limits, so that one file cannot stall the app or fill the vault with junk: a file
// over maxFileBytes or with more than maxRows data rows is refused whole; a row
// with a cell longer than maxFieldChars is skipped and counted, like a row whose
// secret gives no code, and the other rows are still imported.
class OTPImportService
{
public:
    static constexpr qint64 maxFileBytes = 16 * 1024 * 1024;
    static constexpr int maxRows = 100'000;
    static constexpr qsizetype maxFieldChars = 4096;

    // The entries of parseCsvChecked; empty when the text is refused.
    [[nodiscard]] static QList<OTPImportEntry> parseCsv(const QString &text);
    // Comma-separated text within the limits, with the counts of skipped rows.
    [[nodiscard]] static CsvImport parseCsvChecked(const QString &text);
    // Reads the file as UTF-8 (refused above maxFileBytes) and parses it.
    [[nodiscard]] static CsvImport readCsvFile(const QString &path);
    // The user's text for a refused file.
    [[nodiscard]] static QString refusalText(CsvImport::Refusal refusal);

    [[nodiscard]] static QList<OTPImportEntry> _parseDelimitedRows(const QString &text, QChar delimiter);
    [[nodiscard]] static QStringList _splitDelimitedLine(const QString &line, QChar delimiter);
    [[nodiscard]] static std::optional<qsizetype> _findHeaderIndex(const QStringList &cells,
                                                                   const QSet<QString> &words);
    [[nodiscard]] static std::optional<QString> _guessAccountLabel(const QStringList &row, qsizetype secretIndex,
                                                                   const QString &service);
    // Taken by value: parseCsv hands its list over and it is compacted in place.
    [[nodiscard]] static QList<OTPImportEntry> _dedupe(QList<OTPImportEntry> entries);
};

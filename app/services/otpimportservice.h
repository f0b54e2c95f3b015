#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// One importable account found in a CSV file.
struct OTPImportEntry
{
    QString service;
    QString secret;      // upper case, no white space, trailing "=" kept
    QString issuer;      // same as service
    std::optional<QString> accountLabel;

    friend bool operator==(const OTPImportEntry &, const OTPImportEntry &) = default;
};
// Lists of entries grow by moving bytes, not by copying strings one by one.
Q_DECLARE_TYPEINFO(OTPImportEntry, Q_RELOCATABLE_TYPE);

// Turns the text of a comma-separated export into importable accounts, tolerantly:
// unusable rows are skipped, duplicates removed. Stateless.
class OTPImportService
{
public:
    [[nodiscard]] static QList<OTPImportEntry> parseCsv(const QString &text);

    [[nodiscard]] static QList<OTPImportEntry> _parseDelimitedRows(const QString &text, QChar delimiter);
    [[nodiscard]] static QStringList _splitDelimitedLine(const QString &line, QChar delimiter);
    [[nodiscard]] static std::optional<qsizetype> _findHeaderIndex(const QStringList &cells,
                                                                   const QSet<QString> &words);
    [[nodiscard]] static QString _cleanSecret(const QString &text);
    [[nodiscard]] static bool _isBase32Secret(const QString &text);
    [[nodiscard]] static std::optional<QString> _guessAccountLabel(const QStringList &row, qsizetype secretIndex,
                                                                   const QString &service);
    // Taken by value: parseCsv hands its list over and it is compacted in place.
    [[nodiscard]] static QList<OTPImportEntry> _dedupe(QList<OTPImportEntry> entries);
};

/*
 * Makes two passes over the header and rows joined into one list: the first measures the columns,
 * the second writes the lines.
 */
#include "texttable.h"

#include <algorithm>

void TextTable::print(QTextStream &out, const QStringList &header, const QList<QStringList> &rows)
{
    const QList<QStringList> lines = QList<QStringList>{header} + rows;
    QList<qsizetype> widths(header.size(), 0);
    for (const QStringList &row : lines) {
        // Cells beyond the header's columns are not measured; value() below gives 0 for them.
        for (qsizetype c = 0; c < row.size() && c < widths.size(); ++c)
            widths[c] = std::max(widths[c], row.at(c).size());
    }
    for (const QStringList &row : lines) {
        QString line;
        for (qsizetype c = 0; c < row.size(); ++c)
            line += c + 1 < row.size() ? row.at(c).leftJustified(widths.value(c) + 2) : row.at(c);
        out << line << '\n';
    }
}

#pragma once

#include <QList>
#include <QStringList>
#include <QTextStream>

// A table for the terminal: a header line and one line per row, each column as
// wide as its widest cell plus two spaces, the last column not padded. The cells
// are printed as given: escape names before they go in.
namespace TextTable {

void print(QTextStream &out, const QStringList &header, const QList<QStringList> &rows);

} // namespace TextTable

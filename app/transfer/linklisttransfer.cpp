/*
 * Splits text into lines and lines into links, and hands each link to TransferEntries for parsing.
 * read() nests forEachLink() in forEachLine(), while looksLike() and hasEnteDisplay() only inspect
 * the text.
 */
#include "transfer/linklisttransfer.h"

#include "services/otpimportservice.h"
#include "transfer/transferentries.h"

using namespace Qt::StringLiterals;

// otpauth://totp/Example:alice?secret=JBSWY3DPEHPK3PXP&issuer=Example
// otpauth://hotp/Bank:bob?secret=GEZDGNBVGY3TQOJQ&counter=7,otpauth://steam/Steam:carol?secret=...
// otpauth://totp/Shop:dan?secret=...&codeDisplay=%7B%22pinned%22%3Afalse%2C%22tags%22%3A%5B%5D%7D

namespace {

// Calls `take` with each link of the line: pieces start where a comma is followed
// by a link, so a raw comma inside a label stays in its link.
template<typename Take>
void forEachLink(QStringView line, Take take)
{
    // For "A,B,C" where only A and C are links, the first comma is passed over and the second ends
    // the piece "A,B"; the rest is taken after the loop.
    qsizetype start = 0;
    for (qsizetype comma = line.indexOf(u','); comma >= 0; comma = line.indexOf(u',', comma + 1)) {
        if (TransferEntries::isLink(line.mid(comma + 1).trimmed())) {
            take(line.sliced(start, comma - start).trimmed());
            start = comma + 1;
        }
    }
    take(line.mid(start).trimmed());
}

template<typename Take>
void forEachLine(QStringView text, Take take)
{
    for (const QStringView raw : text.tokenize(u'\n', Qt::SkipEmptyParts)) {
        const QStringView line = raw.trimmed();
        if (!line.isEmpty())
            take(line);
    }
}

} // namespace

bool LinkListTransfer::looksLike(QStringView text)
{
    // The first line that is not blank decides; text without one is no link list.
    for (const QStringView raw : text.tokenize(u'\n', Qt::SkipEmptyParts)) {
        const QStringView line = raw.trimmed();
        if (!line.isEmpty())
            return TransferEntries::isLink(line);
    }
    return false;
}

bool LinkListTransfer::hasEnteDisplay(QStringView text)
{
    // The leading ? or & ties the match to the start of a query parameter's name.
    return text.contains(u"?codeDisplay="_s, Qt::CaseInsensitive) || text.contains(u"&codeDisplay="_s, Qt::CaseInsensitive);
}

QList<TransferEntry> LinkListTransfer::read(QStringView text)
{
    QList<TransferEntry> entries;
    forEachLine(text, [&](QStringView line) {
        forEachLink(line, [&](QStringView link) {
            // Empty pieces, as before a leading comma, are dropped. Collecting stops at maxRows +
            // 1 entries, enough to show that the limit was passed.
            if (!link.isEmpty() && entries.size() <= OTPImportService::maxRows)
                entries.append(TransferEntries::fromLinkText(link));
        });
    });
    return entries;
}

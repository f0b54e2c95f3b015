/*
 * Turns text holding one transfer link per line into import entries. Each line is parsed and its
 * batch placed in the collector of the export it belongs to, then the exports are checked for
 * missing parts, and only after that are entries built, so a file that carries an error holds no
 * entries. Accounts that the payload parser left out arrive as text, which is taken apart again
 * into a name and a reason to make refused entries.
 */
#include "transfer/migrationtransfer.h"

#include "scan/migrationcollector.h"
#include "transfer/transferentries.h"
#include "transfer/transfertexts.h"

#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

// otpauth-migration://offline?data=<percent-encoded Base64 of the protobuf payload>
// otpauth-migration://offline?data=<the next part of the same export>

namespace {

constexpr QStringView kScheme = u"otpauth-migration://";

// The parser lists an account it leaves out as "name: reason"; its reasons hold
// no ": ", so the last one splits them.
TransferEntry refusedAccount(const QString &listed)
{
    // Splitting at the last ": " keeps an earlier one inside the name: "Bank: main:bob: no secret"
    // gives the name "Bank: main:bob", whose first colon then gives service "Bank" and label
    // "main:bob".
    const qsizetype split = listed.lastIndexOf(u": "_s);
    const QString name = split < 0 ? listed : listed.left(split);
    const QString reason = split < 0 ? QString() : listed.mid(split + 2);
    const qsizetype colon = name.indexOf(u':');
    const QString service = colon < 0 ? name : name.left(colon).trimmed();
    const QString label = colon < 0 ? QString() : name.mid(colon + 1).trimmed();

    // These tests match the parser's own wording, so the two must change together; a reason that
    // matches none of them, an empty one included, ends as a bad link.
    if (reason == u"no secret"_s)
        return TransferEntries::refused(TransferEntry::Refusal::InvalidSecret, TransferTexts::invalidSecret(),
                                        service, label, {});
    if (reason == MigrationPayload::secretTooLongReason())
        return TransferEntries::refused(TransferEntry::Refusal::InvalidSecret, TransferTexts::secretTooLong(),
                                        service, label, {});
    if (reason.contains(u"MD5"_s))
        return TransferEntries::refused(TransferEntry::Refusal::UnsupportedType,
                                        TransferTexts::unsupportedAlgorithm(u"MD5"_s), service, label, {});
    return TransferEntries::refused(TransferEntry::Refusal::BadLink, TransferTexts::badLink(reason), service, label,
                                    {});
}

} // namespace

bool MigrationTransfer::looksLike(QStringView text)
{
    for (const QStringView raw : text.tokenize(u'\n', Qt::SkipEmptyParts)) {
        const QStringView line = raw.trimmed();
        if (!line.isEmpty())
            return line.startsWith(kScheme, Qt::CaseInsensitive);
    }
    return false;
}

TransferFile MigrationTransfer::read(QStringView text)
{
    TransferFile file;
    file.format = TransferFile::Format::Migration;

    // One collector per export (batch id and size); parts may come in any order.
    struct Export
    {
        int partCount;
        MigrationCollector parts;
    };
    QList<Export> exports;
    for (const QStringView raw : text.tokenize(u'\n', Qt::SkipEmptyParts)) {
        const QStringView line = raw.trimmed();
        if (line.isEmpty())
            continue;
        const auto parsed = MigrationPayload::parse(line.toString());
        if (const auto *reason = std::get_if<QString>(&parsed)) {
            file.error = *reason;
            return file;
        }
        const MigrationBatch &batch = std::get<MigrationBatch>(parsed);
        // add() tests and stores in one call. Any result but OtherExport counts as placed, and
        // any_of stops there, so later collectors are not offered the same batch.
        const bool kept = std::any_of(exports.begin(), exports.end(), [&](Export &known) {
            return known.parts.add(batch) != MigrationCollector::Added::OtherExport;
        });
        if (!kept) {
            exports.append(Export{batch.batchSize, {}});
            exports.last().parts.add(batch);
        }
    }

    // Incomplete exports each give one line of the message, and a single one refuses the whole
    // text, even when other exports in it are complete.
    QStringList missing;
    for (const Export &known : std::as_const(exports)) {
        if (!known.parts.isComplete())
            missing.append(TransferTexts::missingParts(known.parts.missingIndexes(), known.partCount));
    }
    if (!missing.isEmpty()) {
        file.error = missing.join(u'\n');
        return file;
    }

    // Exports follow the order in which their first parts appeared. Within one, accepted accounts
    // come before refused ones, whatever their order in the payload.
    for (const Export &known : std::as_const(exports)) {
        for (const OtpAuthLink &account : known.parts.accounts())
            file.entries.append(
                TransferEntries::accepted(account, OtpParameters::typeName(account.parameters.type)));
        for (const QString &listed : known.parts.refused())
            file.entries.append(refusedAccount(listed));
    }
    return file;
}

/*
 * Works out an export's format from its content and passes it to that format's reader. The bytes
 * are checked for size, decoded as UTF-8 and sorted by how they open: a JSON object is tested
 * against each known shape in turn, and text that does not open as JSON is tried as transfer
 * links, then as otpauth or Steam links, then as CSV. The row limit comes last, on whatever the
 * reader returned.
 */
#include "transfer/transferreader.h"

#include "services/otpimportservice.h"
#include "transfer/aegistransfer.h"
#include "transfer/bitwardentransfer.h"
#include "transfer/csvtransfer.h"
#include "transfer/linklisttransfer.h"
#include "transfer/migrationtransfer.h"
#include "transfer/transfertexts.h"
#include "transfer/twofastransfer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace {

TransferFile refusedFile(TransferFile::Format format, const QString &error)
{
    TransferFile file;
    file.format = format;
    file.error = error;
    return file;
}

// Ente's encrypted export:
//   {"version":1,"kdfParams":{"memLimit":...,"opsLimit":...,"salt":"..."},
//    "encryptedData":"...","encryptionNonce":"..."}
bool isEnteEncrypted(const QJsonObject &root)
{
    // Only the presence of the three keys is tested; their values are left to the code that opens
    // the file.
    return root.contains(u"kdfParams"_s) && root.contains(u"encryptedData"_s)
        && root.contains(u"encryptionNonce"_s);
}

TransferFile readJsonObject(const QJsonObject &root)
{
    if (AegisTransfer::isVault(root))
        return AegisTransfer::readVault(root);
    if (TwoFasTransfer::isBackup(root))
        return TwoFasTransfer::readBackup(root);
    // The empty error matters: it marks the file as recognised and waiting for a password, not as
    // refused.
    if (isEnteEncrypted(root))
        return refusedFile(TransferFile::Format::EnteEncrypted, {});
    if (BitwardenTransfer::isExport(root))
        return BitwardenTransfer::readExport(root);
    return refusedFile(TransferFile::Format::Unknown, TransferTexts::unknownFile());
}

TransferFile readText(const QString &text)
{
    if (MigrationTransfer::looksLike(text))
        return MigrationTransfer::read(text);
    if (LinkListTransfer::looksLike(text)) {
        TransferFile file;
        file.format = LinkListTransfer::hasEnteDisplay(text) ? TransferFile::Format::EntePlain
                                                             : TransferFile::Format::LinkList;
        file.entries = LinkListTransfer::read(text);
        return file;
    }
    // CSV comes last because it has no looksLike test before it; an Unknown format is how its
    // reader reports text it cannot place.
    TransferFile file = CsvTransfer::read(text);
    if (file.format == TransferFile::Format::Unknown)
        file.error = TransferTexts::unknownFile();
    return file;
}

// Whether the text opens as JSON does: an array, or an object whose first key or
// closing brace follows. A CSV row may start with a brace too ("{Team} Chat,...").
bool opensAsJson(QStringView text)
{
    if (text.startsWith(u'['))
        return true;
    if (!text.startsWith(u'{'))
        return false;
    const QStringView next = text.mid(1).trimmed();
    // "{Team} Chat" goes on with a T and is read as text, while a brace followed by a quoted key
    // is JSON. A lone brace also counts as JSON, so it is reported as damaged.
    return next.isEmpty() || next.startsWith(u'"') || next.startsWith(u'}');
}

TransferFile readContent(const QByteArray &content)
{
    QString text = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless)(content);
    // A byte-order mark is an encoding artefact, not part of the content.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // This view points into the decoded text, so the text must not change while the view is in
    // use.
    const QStringView start = QStringView(text).trimmed();
    if (start.isEmpty())
        return refusedFile(TransferFile::Format::Unknown, TransferTexts::damagedFile());
    if (!opensAsJson(start))
        return readText(text);

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(start.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return refusedFile(TransferFile::Format::Unknown, TransferTexts::damagedFile());
    // A top-level array can be valid JSON, but no reader here takes one, so it is unknown rather
    // than damaged.
    if (!document.isObject())
        return refusedFile(TransferFile::Format::Unknown, TransferTexts::unknownFile());
    return readJsonObject(document.object());
}

} // namespace

TransferFile TransferReader::read(const QByteArray &content)
{
    // Checked before decoding, so an oversized file costs no further work.
    if (content.size() > OTPImportService::maxFileBytes)
        return refusedFile(TransferFile::Format::Unknown, TransferTexts::fileTooLarge());
    TransferFile file = readContent(content);
    // Exactly maxRows entries pass. Over that the entries are cleared, so part of a list cannot be
    // imported beside the error, while the format is kept.
    if (file.entries.size() > OTPImportService::maxRows) {
        file.entries.clear();
        file.error = TransferTexts::tooManyAccounts();
    }
    return file;
}

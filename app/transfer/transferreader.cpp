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
    return root.contains(u"kdfParams"_s) && root.contains(u"encryptedData"_s)
        && root.contains(u"encryptionNonce"_s);
}

TransferFile readJsonObject(const QJsonObject &root)
{
    if (AegisTransfer::isVault(root))
        return AegisTransfer::readVault(root);
    if (TwoFasTransfer::isBackup(root))
        return TwoFasTransfer::readBackup(root);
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
    TransferFile file = CsvTransfer::read(text);
    if (file.format == TransferFile::Format::Unknown)
        file.error = TransferTexts::unknownFile();
    return file;
}

TransferFile readContent(const QByteArray &content)
{
    const QByteArray trimmed = content.trimmed();
    const QString text = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless)(content);
    const QStringView start = QStringView(text).trimmed();
    if (trimmed.isEmpty() || start.isEmpty() || (start.size() == 1 && start[0] == QChar(0xFEFF)))
        return refusedFile(TransferFile::Format::Unknown, TransferTexts::damagedFile());

    const bool jsonLike = start.startsWith(u'{') || start.startsWith(u'[')
        || (start.startsWith(QChar(0xFEFF)) && start.mid(1).trimmed().startsWith(u'{'));
    if (!jsonLike)
        return readText(text);

    QByteArray json = trimmed;
    if (json.startsWith("\xEF\xBB\xBF"))
        json.remove(0, 3);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) {
        // A text file may start with a brace too: a CSV row whose first cell has one.
        TransferFile file = readText(text);
        if (file.format != TransferFile::Format::Unknown)
            return file;
        return refusedFile(TransferFile::Format::Unknown, TransferTexts::damagedFile());
    }
    if (!document.isObject())
        return refusedFile(TransferFile::Format::Unknown, TransferTexts::unknownFile());
    return readJsonObject(document.object());
}

} // namespace

TransferFile TransferReader::read(const QByteArray &content)
{
    if (content.size() > OTPImportService::maxFileBytes)
        return refusedFile(TransferFile::Format::Unknown, TransferTexts::fileTooLarge());
    TransferFile file = readContent(content);
    if (file.entries.size() > OTPImportService::maxRows) {
        file.entries.clear();
        file.error = TransferTexts::tooManyAccounts();
    }
    return file;
}

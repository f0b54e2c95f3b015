/*
 * Reads an export from disk and opens encrypted ones. readFile loads the bytes within the size
 * limit and leaves the format to TransferReader. For an encrypted format, open takes the content,
 * that format and a password, decrypts with the matching cipher and hands the plaintext to that
 * format's parser. Nothing is kept between the two steps, so the caller must supply the content
 * again, which readBytes can give.
 */
#include "transfer/transferimport.h"

#include "transfer/aegiscrypt.h"
#include "transfer/aegistransfer.h"
#include "transfer/entecrypt.h"
#include "transfer/linklisttransfer.h"
#include "transfer/transfercrypt.h"
#include "transfer/transferreader.h"
#include "transfer/transfertexts.h"
#include "transfer/twofascrypt.h"
#include "transfer/twofastransfer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace {

TransferFile refused(TransferFile::Format format, QString error)
{
    TransferFile file;
    file.format = format;
    file.error = std::move(error);
    return file;
}

// The accounts of an opened file's plaintext, which has the form of its plain twin.
TransferFile readPlaintext(TransferFile::Format format, const QByteArray &plain)
{
    TransferFile file;
    file.format = format;
    QJsonParseError parseError;
    // A failed parse gives a null document, which is neither object nor array, so the tests below
    // catch bad JSON as well. The Ente case holds links and does not look at the document.
    const QJsonDocument document = QJsonDocument::fromJson(plain, &parseError);
    switch (format) {
    case TransferFile::Format::AegisEncrypted:
        if (!document.isObject())
            return refused(format, TransferTexts::damagedFile());
        file.entries = AegisTransfer::readDb(document.object());
        break;
    case TransferFile::Format::TwoFasEncrypted:
        if (!document.isArray())
            return refused(format, TransferTexts::damagedFile());
        file.entries = TwoFasTransfer::readServices(document.array());
        break;
    case TransferFile::Format::EnteEncrypted:
        file.entries = LinkListTransfer::read(QString::fromUtf8(plain));
        break;
    default:
        return refused(format, TransferTexts::unknownFile());
    }
    // open does not pass through TransferReader::read, so the row limit is applied again here. The
    // refusal is a new file, which drops the entries already read.
    if (file.entries.size() > OTPImportService::maxRows)
        return refused(format, TransferTexts::tooManyAccounts());
    return file;
}

} // namespace

std::optional<QByteArray> TransferImport::readBytes(const QString &path, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = u"Could not read that file."_s;
        return std::nullopt;
    }
    // One byte past the limit is enough to know the file is too large.
    QByteArray bytes = file.read(OTPImportService::maxFileBytes + 1);
    // An empty result from read can mean an empty file or a failure, so only the error state tells
    // them apart.
    if (file.error() != QFileDevice::NoError) {
        error = u"Could not read that file."_s;
        return std::nullopt;
    }
    // A file of exactly the limit passes; the extra byte, if it was read, is what trips this test.
    if (bytes.size() > OTPImportService::maxFileBytes) {
        error = TransferTexts::fileTooLarge();
        return std::nullopt;
    }
    return bytes;
}

TransferFile TransferImport::readFile(const QString &path)
{
    QString error;
    const std::optional<QByteArray> bytes = readBytes(path, error);
    // readBytes sets the error on each of its empty returns, so this refusal has a text to show.
    if (!bytes)
        return refused(TransferFile::Format::Unknown, error);
    return TransferReader::read(*bytes);
}

TransferFile TransferImport::open(const QByteArray &content, TransferFile::Format format, const QString &password)
{
    // Starts as a failure because a default OpenResult would hold an empty byte array, which
    // counts as opened.
    OpenResult opened = OpenFailure::Damaged;
    switch (format) {
    case TransferFile::Format::AegisEncrypted:
        opened = AegisCrypt::open(content, password);
        break;
    case TransferFile::Format::TwoFasEncrypted:
        opened = TwoFasCrypt::open(content, password);
        break;
    case TransferFile::Format::EnteEncrypted:
        opened = EnteCrypt::open(content, password);
        break;
    default:
        return refused(format, TransferTexts::unknownFile());
    }
    // The refused file keeps its format, so the caller can try again with another password.
    if (const auto *failure = std::get_if<OpenFailure>(&opened))
        return refused(format, TransferCrypt::failureText(*failure));
    return readPlaintext(format, std::get<QByteArray>(opened));
}

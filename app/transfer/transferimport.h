#pragma once

#include "transfer/transferfile.h"

#include <QByteArray>
#include <QString>

// Any export file the app knows, read from disk or memory, with encrypted files
// opened by their password.
class TransferImport final
{
public:
    // The file's accounts, or why it is refused; encrypted files come back with
    // their format and no entries until they are opened.
    [[nodiscard]] static TransferFile readFile(const QString &path);
    // Opens an encrypted file read by `read`/`readFile` with `password`. A wrong
    // password gives the file back with the error "Wrong password." and no entries.
    [[nodiscard]] static TransferFile open(const QByteArray &content, TransferFile::Format format,
                                           const QString &password);
    // The file's bytes, within the import size limit; absent with `error` set.
    [[nodiscard]] static std::optional<QByteArray> readBytes(const QString &path, QString &error);
};

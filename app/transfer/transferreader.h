#pragma once

#include "transfer/transferfile.h"

#include <QByteArray>

// Recognises an export file by its content, whatever its name, and reads it with
// the reader for its format.
class TransferReader final
{
public:
    // The file's format and accounts, or why it is refused. Encrypted files are
    // recognised and returned without entries, for the caller to ask for the
    // password. Files over OTPImportService::maxFileBytes, or with more than
    // OTPImportService::maxRows accounts, are refused.
    [[nodiscard]] static TransferFile read(const QByteArray &content);
};

#pragma once

#include "transfer/transferfile.h"

#include <QString>
#include <QStringList>
#include <optional>

// Reads comma-separated exports: the app's own columns, read by OTPImportService's
// rules, or a password manager's or authenticator's column holding an otpauth
// link, a bare Base32 secret or steam://SECRET.
class CsvTransfer final
{
public:
    // The file's accounts. Format::Unknown when the text has neither the app's
    // columns nor an export column.
    [[nodiscard]] static TransferFile read(const QString &text);

    // The export column's position in a header row (TOTP, login_totp, OTPAuth,
    // otpSecret, any letter case).
    [[nodiscard]] static std::optional<qsizetype> exportColumn(const QStringList &header);
};

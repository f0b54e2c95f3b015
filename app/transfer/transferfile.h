#pragma once

#include "services/otpimportservice.h"

#include <QList>
#include <QString>

// One account found in an export file of any kind, before anything is stored.
struct TransferEntry
{
    // Why an entry cannot be imported.
    enum class Refusal { None, InvalidSecret, UnsupportedType, BadLink };

    OTPImportEntry account;   // service, cleaned Base32 secret, issuer, label, code settings
    QString typeName;         // the kind as the file names it: "totp", "hotp", "steam", "motp", ...
    Refusal refusal = Refusal::None;
    QString reason;           // the user's text for a refused entry, empty otherwise
};

// What one export file holds, or why it cannot be read.
struct TransferFile
{
    enum class Format {
        Unknown,
        Csv,              // the app's own columns or an exporter's otpauth/secret column
        LinkList,         // otpauth links, one a line or comma-separated
        Migration,        // transfer links (otpauth-migration://offline?data=...)
        AegisPlain,
        AegisEncrypted,
        TwoFasPlain,
        TwoFasEncrypted,
        EntePlain,
        EnteEncrypted,
        BitwardenJson,
    };

    Format format = Format::Unknown;
    QList<TransferEntry> entries;   // in file order
    QString error;                  // set when the whole file is refused
    int skippedRows = 0;            // CSV rows left out: no usable secret, or a cell too long
    [[nodiscard]] bool isEncrypted() const
    {
        return format == Format::AegisEncrypted || format == Format::TwoFasEncrypted
            || format == Format::EnteEncrypted;
    }
};
Q_DECLARE_TYPEINFO(TransferEntry, Q_RELOCATABLE_TYPE);

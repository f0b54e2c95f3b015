#pragma once

#include "models/otpauthuri.h"
#include "transfer/transferfile.h"

#include <QString>
#include <QStringView>

// Builds the entries every reader gives: an account ready to import, or a refused
// one carrying the user's reason.
namespace TransferEntries {

// The account a link describes. The service is the issuer, else the account name
// (and then there is no separate label).
[[nodiscard]] TransferEntry accepted(const OtpAuthLink &link, const QString &typeName);

// The entry an `otpauth://` or `steam://` link gives. The fallbacks fill an issuer or
// account name the link leaves out (a file's title and user name columns); a
// `steam://` key, which names no account, takes the fallback service. A link the
// parser refuses is kept as a "Bad link" entry named by the fallbacks.
[[nodiscard]] TransferEntry fromLinkText(QStringView text, const QString &fallbackService = {},
                                         const QString &fallbackLabel = {});

// A bare Base32 secret with the usual code settings, or an "Invalid secret" entry.
[[nodiscard]] TransferEntry fromSecret(QStringView secret, const QString &service, const QString &label);

// One account as a JSON export lists it, field by field.
struct EntryFields
{
    QString typeName;    // as the file writes it: "totp", "HOTP", "steam", "motp", ...
    QString service;     // the issuer
    QString label;       // the account name
    QString secret;      // Base32
    QString algorithm;   // empty for the default
    int digits = 6;
    int period = 30;
    qint64 counter = 0;
};

// The account the fields describe, or why it is refused: a kind or algorithm this
// app has no codes for, settings no code can be made with, an invalid secret.
// Steam's shape is fixed, so a Steam entry's own settings are not read.
[[nodiscard]] TransferEntry fromFields(const EntryFields &fields);

[[nodiscard]] TransferEntry refused(TransferEntry::Refusal refusal, const QString &reason, const QString &service,
                                    const QString &label, const QString &typeName);

// Whether the text is an otpauth or bare Steam link (any letter case).
[[nodiscard]] bool isLink(QStringView text);

// "totp", "hotp", "steam", ... as the link writes its type, in lower case.
[[nodiscard]] QString linkTypeName(QStringView link);

// How the user knows a kind this app cannot make codes for: "mOTP", "Yandex", or
// the file's own name.
[[nodiscard]] QString typeDisplayName(const QString &typeName);

} // namespace TransferEntries

#pragma once

#include "services/otpimportservice.h"
#include "transfer/entecrypt.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The vault's accounts in the forms other authenticators import: an otpauth link
// list, an Aegis plain vault, and Ente Auth's encrypted export. Stateless.
class TransferExport final
{
public:
    // One otpauth link a line, in the given order:
    //   otpauth://totp/Example:alice%40example.com?secret=JBSWY3DPEHPK3PXP&issuer=Example&algorithm=SHA1&digits=6&period=30
    [[nodiscard]] static QString linkList(const QList<OTPImportEntry> &accounts);

    // An Aegis vault without encryption:
    //   {"version": 1, "header": {"slots": null, "params": null},
    //    "db": {"version": 3, "entries": [{"type": "totp", "uuid": "...", "name": "alice",
    //           "issuer": "Example", "note": "", "favorite": false, "icon": null,
    //           "info": {"secret": "...", "algo": "SHA1", "digits": 6, "period": 30},
    //           "groups": []}],
    //           "groups": []}}
    [[nodiscard]] static QByteArray aegisJson(const QList<OTPImportEntry> &accounts);
    // The database part of that vault alone, compact: what an encrypted Aegis vault seals.
    //   {"version":3,"entries":[...],"groups":[]}
    [[nodiscard]] static QByteArray aegisDatabase(const QList<OTPImportEntry> &accounts);

    // The link list sealed with `password` as Ente Auth's encrypted export.
    [[nodiscard]] static QByteArray enteEncrypted(const QList<OTPImportEntry> &accounts, const QString &password,
                                                  EnteCrypt::Limits limits = EnteCrypt::Limits::moderate());
};

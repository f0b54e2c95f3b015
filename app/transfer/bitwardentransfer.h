#pragma once

#include "transfer/transferfile.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>

// Reads the accounts of a plain Bitwarden JSON export (the authenticator's, or the
// password manager's, whose logins may carry a TOTP).
class BitwardenTransfer final
{
public:
    // Whether the object has the export's shape: `"encrypted": false` and items.
    [[nodiscard]] static bool isExport(const QJsonObject &root);
    [[nodiscard]] static TransferFile readExport(const QJsonObject &root);
    // The items' entries in file order; items without a TOTP are passed over.
    [[nodiscard]] static QList<TransferEntry> readItems(const QJsonArray &items);
};

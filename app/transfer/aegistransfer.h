#pragma once

#include "transfer/transferfile.h"

#include <QJsonObject>
#include <QList>

// Reads the accounts of an Aegis vault's database object (the `db` of a plain file,
// or the decrypted `db` of an encrypted one).
class AegisTransfer final
{
public:
    // Whether the object has the vault's top-level shape: version, header and db.
    [[nodiscard]] static bool isVault(const QJsonObject &root);
    // A plain vault's entries, an encrypted one recognised, or a damaged one refused.
    [[nodiscard]] static TransferFile readVault(const QJsonObject &root);
    // The entries of `{"version":3,"entries":[...],"groups":[...]}`, in file order.
    [[nodiscard]] static QList<TransferEntry> readDb(const QJsonObject &db);
};

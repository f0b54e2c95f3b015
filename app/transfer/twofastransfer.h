#pragma once

#include "transfer/transferfile.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>

// Reads the accounts of a 2FAS backup's `services` list (plain, or decrypted from
// `servicesEncrypted`).
class TwoFasTransfer final
{
public:
    // The newest layout this reader knows.
    static constexpr int kNewestSchema = 4;

    // Whether the object has the backup's top-level shape: services and schemaVersion.
    [[nodiscard]] static bool isBackup(const QJsonObject &root);
    // A plain backup's entries, an encrypted one recognised, a newer layout refused.
    [[nodiscard]] static TransferFile readBackup(const QJsonObject &root);
    // The entries of the services list, in file order.
    [[nodiscard]] static QList<TransferEntry> readServices(const QJsonArray &services);
};

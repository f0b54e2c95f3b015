#pragma once

#include "models/otpauthuri.h"

#include <QList>
#include <QStringList>
#include <variant>

// The accounts of one QR code of a transfer export. A large export is split over
// several codes that share `batchId`; `batchIndex` runs from 0 to batchSize - 1.
struct MigrationBatch
{
    QList<OtpAuthLink> accounts;
    QStringList refused;   // one per account left out: "name: reason"
    int batchSize = 1;
    int batchIndex = 0;
    int batchId = 0;
};

// Reads `otpauth-migration://offline?data=...` transfer links.
class MigrationPayload final
{
public:
    // The batch, or a short sentence for the user saying why the whole link is
    // refused. Accounts this app cannot make codes for (MD5, unknown types or
    // digit counts, no secret) are listed in `refused`, the rest still read.
    // Codes written without a batch size count as a batch of one.
    [[nodiscard]] static std::variant<MigrationBatch, QString> parse(const QString &link);

    // The most parts an export may claim: each part holds several accounts, so
    // this is far more codes than anyone scans, and a claim past it is no export.
    static constexpr int kMaxParts = 1000;
    // The reason in `refused` for an account whose secret is longer than any key.
    [[nodiscard]] static QString secretTooLongReason() { return QStringLiteral("secret longer than 1,024 characters"); }
};

#pragma once

#include "scan/migrationpayload.h"

class QImage;

// What the QR codes of one image hold, each code sorted by its kind.
struct ScanResult
{
    QList<OtpAuthLink> links;        // otpauth:// (and steam://) codes
    QList<MigrationBatch> batches;   // transfer codes, for a MigrationCollector
    QStringList refused;             // one reason per code that gives no account

    [[nodiscard]] bool isEmpty() const { return links.isEmpty() && batches.isEmpty() && refused.isEmpty(); }
};

// Decodes every QR code in `image` and reads each as an account link or a
// transfer link. An image without a code gives an empty result.
[[nodiscard]] ScanResult scanImage(const QImage &image);

// Reads each QR code's text (or a pasted link) as an account link or a transfer link.
[[nodiscard]] ScanResult readCodes(const QStringList &texts);

#pragma once

#include "transfer/transfercrypt.h"

#include <QByteArray>
#include <QString>

// Opens and seals the encrypted form of 2FAS backups. The services array is sealed
// with AES-256-GCM under a key from PBKDF2-HMAC-SHA256 (10 000 rounds); each sealed
// field is three Base64 parts joined by colons: ciphertext with its 16-byte tag, the
// salt, the nonce. `reference` is a fixed text sealed the same way, so that a wrong
// password is told apart from damaged data.
//
//   {"services": [], "groups": [], "updatedAt": 1765843200000, "schemaVersion": 4,
//    "servicesEncrypted": "<B64 ct+tag>:<B64 salt>:<B64 nonce>",
//    "reference": "<B64 ct+tag>:<B64 salt>:<B64 nonce>"}
class TwoFasCrypt final
{
public:
    static constexpr int kIterations = 10000;

    // The services JSON array of a file with `servicesEncrypted`.
    [[nodiscard]] static OpenResult open(const QByteArray &file, const QString &password);

    // A whole encrypted backup holding `services` (a JSON array), with a reference.
    [[nodiscard]] static QByteArray seal(const QByteArray &services, const QString &password);
};

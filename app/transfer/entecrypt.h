#pragma once

#include "transfer/transfercrypt.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Opens and seals Ente Auth's encrypted export: the otpauth link list sealed with
// an XChaCha20-Poly1305 secret stream (one final chunk) under an Argon2id key. The
// limits used for the key are stored in the file.
//
//   {"version": 1,
//    "kdfParams": {"memLimit": 268435456, "opsLimit": 3, "salt": "<B64 16 B>"},
//    "encryptedData": "<B64>", "encryptionNonce": "<B64 stream header, 24 B>"}
class EnteCrypt final
{
public:
    // Argon2id's memory in bytes and its number of passes.
    struct Limits
    {
        quint64 memLimit = 0;
        quint64 opsLimit = 0;

        // Fast, for tests.
        [[nodiscard]] static Limits interactive();
        // What exports use: strong, yet quick enough on an ordinary desktop.
        [[nodiscard]] static Limits moderate();
    };

    // Above these a file is refused as damaged, so a hostile file cannot take all
    // memory or hours of work: memory as Ente's strongest setting, and memory times
    // passes as that setting (Ente trades memory for passes on small devices).
    static constexpr quint64 kMaxMemLimit = quint64(1) << 30;
    static constexpr quint64 kMaxWork = kMaxMemLimit * 4;

    // The link list of an encrypted export.
    [[nodiscard]] static OpenResult open(const QByteArray &file, const QString &password);

    // A whole encrypted export holding `plain`.
    [[nodiscard]] static QByteArray seal(const QByteArray &plain, const QString &password,
                                         Limits limits = Limits::moderate());
};

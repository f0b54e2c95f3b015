#pragma once

#include "transfer/transfercrypt.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>

// A password slot's scrypt cost; the default is the one the app writes.
struct AegisScryptCost
{
    quint64 n = 32768;
    quint64 r = 8;
    quint64 p = 1;
};

// Opens and seals Aegis vault files. The vault's database is sealed with a random
// master key (AES-256-GCM); each password slot holds that key sealed with a key
// derived from the password by scrypt. Raw and biometric slots need a key kept on
// the phone, so only password slots can open a file here.
//
//   {"version": 1,
//    "header": {"slots": [{"type": 1, "uuid": "...", "key": "<hex>",
//                          "key_params": {"nonce": "<12 B hex>", "tag": "<16 B hex>"},
//                          "n": 32768, "r": 8, "p": 1, "salt": "<32 B hex>"}],
//               "params": {"nonce": "<12 B hex>", "tag": "<16 B hex>"}},
//    "db": "<Base64 of the sealed database JSON>"}
class AegisCrypt final
{
public:
    using ScryptCost = AegisScryptCost;

    // Memory and work the password slots may ask for together (128 * n * r * p
    // bytes each); above it the file is refused as damaged rather than stalling the
    // computer. The default cost takes 32 MiB.
    static constexpr quint64 kMaxScryptBytes = quint64(1) << 30;
    // More slots than any real vault has; each password slot costs a derivation.
    static constexpr int kMaxSlots = 16;

    // The database JSON (`{"version":3,"entries":[...],"groups":[...]}`) of a file
    // whose `db` is sealed, trying every password slot.
    [[nodiscard]] static OpenResult open(const QByteArray &file, const QString &password);

    // A whole encrypted file holding `database` (the database JSON), with one
    // password slot of the given cost.
    [[nodiscard]] static QByteArray seal(const QByteArray &database, const QString &password, ScryptCost cost = {});

    // A random master key and the password slot that holds it, kept so that later
    // files are sealed without the password and without a new derivation each time.
    // `slot` is the slot's JSON object as text.
    struct SlotKey
    {
        QByteArray masterKey;   // 32 bytes
        QByteArray slot;
    };
    [[nodiscard]] static SlotKey makePasswordSlot(const QString &password, ScryptCost cost = {});

    // A whole encrypted file holding `database`, sealed with an existing master key
    // under a fresh nonce, with `slot` (from makePasswordSlot) as its only slot.
    // Absent when the key is not 32 bytes or the slot is not a JSON object.
    [[nodiscard]] static std::optional<QByteArray> sealWithKey(const QByteArray &database, const QByteArray &masterKey,
                                                               const QByteArray &slot);
};

/*
 * Encrypts a database with AES-GCM under a random master key, and stores that key in a JSON
 * password slot, itself encrypted with a key scrypt derives from the password. Opening goes the
 * other way: the header is checked, password slots are tried in order until one yields the master
 * key, and that key decrypts the database. Sealing either does everything in one call or is split,
 * so that a key and slot made once can seal later databases without the password or another scrypt
 * run.
 */
#include "transfer/aegiscrypt.h"

#include "transfer/cryptoparts.h"
#include "transfer/jsoncrypt.h"

#include <QUuid>
#include <optional>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

constexpr int kPasswordSlot = 1;
constexpr int kSaltBytes = 32;

// A power of two shares no bits with the number below it: 16 & 15 is 0, but 12 & 11 is 8. 1 is
// refused because scrypt needs n above 1.
bool isPowerOfTwo(quint64 value)
{
    return value > 1 && (value & (value - 1)) == 0;
}

// The bytes (128 * n * r * p) a cost takes, or absent when scrypt does not take it
// or it is over the limit.
std::optional<quint64> scryptBytes(const AegisCrypt::ScryptCost &cost)
{
    if (!isPowerOfTwo(cost.n) || cost.r < 1 || cost.p < 1)
        return std::nullopt;
    // Dividing the limit instead of multiplying the cost keeps huge values from wrapping around.
    // Each test relies on the one before: n * r is known to fit before it becomes a divisor, and
    // neither divisor can be zero. For example, n = 32768, r = 8, p = 1 takes 128 * 262144 =
    // 33554432 bytes, or 32 MiB.
    const quint64 limit = AegisCrypt::kMaxScryptBytes / 128;
    if (cost.n > limit || cost.r > limit / cost.n || cost.p > limit / (cost.n * cost.r))
        return std::nullopt;
    return 128 * cost.n * cost.r * cost.p;
}

// The key scrypt derives from the password, or absent when OpenSSL refuses the cost.
bool deriveKey(const CryptoParts::SecretBytes &password, const QByteArray &salt, const AegisCrypt::ScryptCost &cost,
               CryptoParts::SecretBytes &key)
{
    // Room for scrypt's own buffers on top of the cost checked above.
    const quint64 maxMemory = AegisCrypt::kMaxScryptBytes + (quint64(1) << 26);
    return EVP_PBE_scrypt(password.bytes().constData(), size_t(password.size()),
                          reinterpret_cast<const unsigned char *>(salt.constData()), size_t(salt.size()), cost.n,
                          cost.r, cost.p, maxMemory, key.data(), size_t(key.size()))
        == 1;
}

// A hex field that must decode to exactly `size` bytes; throws when it does not.
QByteArray hexField(const json &object, const char *name, qsizetype size = -1)
{
    const auto bytes = CryptoParts::fromHex(object.at(name).get_ref<const std::string &>());
    // A missing field or one that is not a string throws too, from at() or get_ref().
    if (!bytes || (size >= 0 && bytes->size() != size))
        throw std::invalid_argument(name);
    return *bytes;
}


bool isPasswordSlot(const json &slot)
{
    const json &type = slot.at("type");
    return type.is_number_integer() && type.get<int>() == kPasswordSlot;
}

AegisCrypt::ScryptCost costOf(const json &slot)
{
    using JsonCrypt::unsignedField;
    return {unsignedField(slot, "n"), unsignedField(slot, "r"), unsignedField(slot, "p")};
}

// Whether all password slots together stay within the limit.
bool affordable(const json &slots)
{
    quint64 total = 0;
    for (const json &slot : slots) {
        if (!isPasswordSlot(slot))
            continue;
        const auto bytes = scryptBytes(costOf(slot));
        // total never exceeds the limit, so the subtraction cannot wrap.
        if (!bytes || *bytes > AegisCrypt::kMaxScryptBytes - total)
            return false;
        total += *bytes;
    }
    return true;
}

// NotThisSlot lets the search go on to the next slot, while Damaged ends the whole opening.
enum class SlotResult { Opened, NotThisSlot, Damaged };

// The master key from one password slot.
SlotResult openSlot(const json &slot, const CryptoParts::SecretBytes &password, CryptoParts::SecretBytes &masterKey)
{
    const AegisCrypt::ScryptCost cost = costOf(slot);
    const QByteArray salt = hexField(slot, "salt");
    const QByteArray wrapped = hexField(slot, "key", CryptoParts::kKeyBytes);
    const json &params = slot.at("key_params");
    const QByteArray nonce = hexField(params, "nonce");
    const QByteArray tag = hexField(params, "tag", CryptoParts::kGcmTagBytes);
    if (salt.isEmpty() || nonce.isEmpty())
        return SlotResult::Damaged;

    CryptoParts::SecretBytes slotKey(CryptoParts::kKeyBytes);
    if (!deriveKey(password, salt, cost, slotKey))
        return SlotResult::Damaged;
    auto unwrapped = CryptoParts::aesGcmOpen(slotKey.bytes(), nonce, wrapped, tag);
    // GCM gives the same failure for a wrong password and for an altered slot, so this can only
    // say that the slot did not open.
    if (!unwrapped)
        return SlotResult::NotThisSlot;
    // GCM plaintext is as long as its ciphertext, and hexField held that to kKeyBytes, so the copy
    // fits masterKey.
    std::copy(unwrapped->cbegin(), unwrapped->cend(), masterKey.data());
    CryptoParts::wipe(*unwrapped);
    return SlotResult::Opened;
}

OpenResult openParsed(const json &file, const QString &password)
{
    const json &header = file.at("header");
    const json &slots = header.at("slots");
    const json &params = header.at("params");
    // The slot count and total cost are settled here, before the loop below runs scrypt on values
    // taken from the file.
    if (!slots.is_array() || slots.size() > size_t(AegisCrypt::kMaxSlots) || !affordable(slots))
        return OpenFailure::Damaged;
    const QByteArray nonce = hexField(params, "nonce");
    const QByteArray tag = hexField(params, "tag", CryptoParts::kGcmTagBytes);
    const auto database = CryptoParts::fromBase64(file.at("db").get_ref<const std::string &>());
    if (!database || nonce.isEmpty())
        return OpenFailure::Damaged;

    const CryptoParts::SecretBytes passwordBytes(password);
    bool anyPasswordSlot = false;
    for (const json &slot : slots) {
        if (!isPasswordSlot(slot))
            continue;
        anyPasswordSlot = true;
        CryptoParts::SecretBytes masterKey(CryptoParts::kKeyBytes);
        switch (openSlot(slot, passwordBytes, masterKey)) {
        case SlotResult::NotThisSlot:
            // This continues the for loop, while the break below leaves only the switch and goes
            // on to decrypt the database.
            continue;
        case SlotResult::Damaged:
            return OpenFailure::Damaged;
        case SlotResult::Opened:
            break;
        }
        // The password was right, so a database that does not open was changed.
        auto plain = CryptoParts::aesGcmOpen(masterKey.bytes(), nonce, *database, tag);
        if (!plain)
            return OpenFailure::Damaged;
        return std::move(*plain);
    }
    // With no password slot, including an empty list, no password could have worked, so the result
    // is Damaged and not WrongPassword.
    return anyPasswordSlot ? OpenFailure::WrongPassword : OpenFailure::Damaged;
}

} // namespace

OpenResult AegisCrypt::open(const QByteArray &file, const QString &password)
{
    return JsonCrypt::openObject(file, [&](const json &parsed) { return openParsed(parsed, password); });
}

namespace {

// The password slot holding `masterKey`, sealed with a key scrypt derives from the
// password.
ordered_json passwordSlot(const CryptoParts::SecretBytes &masterKey, const QString &password,
                          const AegisCrypt::ScryptCost &cost)
{
    // The cost must be one scryptBytes accepts. The assertion checks this in debug builds only,
    // and a refusal by scrypt below ends the process.
    Q_ASSERT(scryptBytes(cost).has_value());
    const CryptoParts::SecretBytes passwordBytes(password);
    // A new salt for each slot gives the same password a different slot key every time.
    const QByteArray salt = CryptoParts::randomBytes(kSaltBytes);
    CryptoParts::SecretBytes slotKey(CryptoParts::kKeyBytes);
    if (!deriveKey(passwordBytes, salt, cost, slotKey))
        qFatal("scrypt refused its cost");
    const QByteArray slotNonce = CryptoParts::randomBytes(CryptoParts::kGcmNonceBytes);
    const CryptoParts::GcmSealed wrapped = CryptoParts::aesGcmSeal(slotKey.bytes(), slotNonce, masterKey.bytes());

    ordered_json slot;
    slot["type"] = kPasswordSlot;
    slot["uuid"] = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    slot["key"] = CryptoParts::toHex(wrapped.ciphertext);
    slot["key_params"] = {{"nonce", CryptoParts::toHex(slotNonce)}, {"tag", CryptoParts::toHex(wrapped.tag)}};
    slot["n"] = cost.n;
    slot["r"] = cost.r;
    slot["p"] = cost.p;
    slot["salt"] = CryptoParts::toHex(salt);
    slot["repaired"] = true;
    slot["is_backup"] = false;
    return slot;
}

// The file around `slot`, with the database sealed by the master key under a fresh nonce.
QByteArray sealedFile(const QByteArray &database, const QByteArray &masterKey, ordered_json slot)
{
    // The master key may be reused through sealWithKey, and GCM loses its protection if a nonce
    // repeats under one key, so each call must draw its own.
    const QByteArray databaseNonce = CryptoParts::randomBytes(CryptoParts::kGcmNonceBytes);
    const CryptoParts::GcmSealed sealed = CryptoParts::aesGcmSeal(masterKey, databaseNonce, database);

    ordered_json file;
    file["version"] = 1;
    file["header"]["slots"] = ordered_json::array({std::move(slot)});
    file["header"]["params"] = {{"nonce", CryptoParts::toHex(databaseNonce)}, {"tag", CryptoParts::toHex(sealed.tag)}};
    file["db"] = CryptoParts::toBase64(sealed.ciphertext);
    return QByteArray::fromStdString(file.dump(4));
}

// The key must have room for kKeyBytes. The temporary copy is wiped once its bytes are in place.
void fillRandomKey(CryptoParts::SecretBytes &key)
{
    QByteArray random = CryptoParts::randomBytes(CryptoParts::kKeyBytes);
    std::copy(random.cbegin(), random.cend(), key.data());
    CryptoParts::wipe(random);
}

} // namespace

QByteArray AegisCrypt::seal(const QByteArray &database, const QString &password, ScryptCost cost)
{
    CryptoParts::SecretBytes masterKey(CryptoParts::kKeyBytes);
    fillRandomKey(masterKey);
    return sealedFile(database, masterKey.bytes(), passwordSlot(masterKey, password, cost));
}

// Returns the master key in the clear beside the slot that wraps it. Both are needed by
// sealWithKey, and whoever holds the key can decrypt every database sealed with it.
AegisCrypt::SlotKey AegisCrypt::makePasswordSlot(const QString &password, ScryptCost cost)
{
    CryptoParts::SecretBytes masterKey(CryptoParts::kKeyBytes);
    fillRandomKey(masterKey);
    const ordered_json slot = passwordSlot(masterKey, password, cost);
    return {QByteArray(masterKey.bytes().constData(), masterKey.size()), QByteArray::fromStdString(slot.dump())};
}

// The slot must be the one made with this masterKey. That pairing is not checked here, and a
// mismatched pair gives a file whose database the slot's password cannot open.
std::optional<QByteArray> AegisCrypt::sealWithKey(const QByteArray &database, const QByteArray &masterKey,
                                                  const QByteArray &slot)
{
    if (masterKey.size() != CryptoParts::kKeyBytes)
        return std::nullopt;
    // The final false makes a parse error come back as a discarded value instead of an exception.
    ordered_json parsed = ordered_json::parse(slot.cbegin(), slot.cend(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return std::nullopt;
    return sealedFile(database, masterKey, std::move(parsed));
}

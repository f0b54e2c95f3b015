#pragma once

#include "vaultkey/passwordwrap.h"

#include <QString>
#include <optional>
#include <variant>

// "vault-key.json" in the data folder: whether vault encryption is on and where its
// key lives. Written atomically (temporary file, sync, rename), always 0600.
//   {"version": 1, "mode": "keyring", "fingerprint": "3f0c...",
//    "conversion": "on"}                      (only while a conversion runs)
//   {"version": 1, "mode": "password", "fingerprint": "...",
//    "password": {"kdf": "argon2id13", "opslimit": 3, "memlimit": 268435456,
//                 "salt": "<Base64>", "wrapped_key": "<Base64>"}}
// "conversion" names a conversion of the whole vault that was started and has not
// ended ("on": to the key, "off": back to the older forms); the next time the key is
// at hand it is finished.
struct VaultKeyFile
{
    static constexpr auto fileName = "vault-key.json";
    static constexpr int version = 1;

    enum class Mode { Keyring, Password };
    enum class Conversion { None, On, Off };

    Mode mode = Mode::Keyring;
    QString fingerprint;
    std::optional<PasswordWrap::Wrapped> password;   // with Mode::Password
    Conversion conversion = Conversion::None;

    // Absent (no file: encryption off), the file, or why it cannot be used.
    using ReadResult = std::variant<std::monostate, VaultKeyFile, QString>;
    [[nodiscard]] static ReadResult read(const QString &path);
    // Empty on success, else the reason.
    [[nodiscard]] QString write(const QString &path) const;
    // Removes the file and makes the removal durable. Empty on success (also when
    // there was none), else the reason.
    [[nodiscard]] static QString remove(const QString &path);
};

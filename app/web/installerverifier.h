#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFileDevice>
#include <QString>
#include <optional>

// Checks a downloaded installer against the maker's detached Ed25519 signature, so
// that no downloaded code runs unless the maker signed exactly these bytes.
//
// The signature file (download address + ".sig") holds the 64 signature bytes as
// standard padded Base64, e.g. produced by `base64 -w0`; white space around it is
// ignored. Text is used rather than raw bytes so that web servers and proxies that
// treat unknown files as text cannot damage it.
class InstallerVerifier final
{
public:
    enum class Outcome {
        Verified,
        NoKey,           // no valid public key is configured in this build
        BadSignature,    // the signature text is not Base64 of 64 bytes
        Mismatch,        // the signature does not match the file
        FileUnreadable,
    };

    // `publicKeyBase64`: Base64 of the 32-byte public key; anything else counts as none.
    explicit InstallerVerifier(const QString &publicKeyBase64);

    [[nodiscard]] bool hasKey() const { return !m_publicKey.isEmpty(); }
    // Checks the bytes of `file`, open for reading, from its start: the caller opens
    // it so that what is checked is the very file it goes on to use.
    [[nodiscard]] Outcome verifyFile(QFileDevice &file, QByteArrayView signatureText) const;

    // The 64 signature bytes, or none when the text is not strict Base64 of them.
    [[nodiscard]] static std::optional<QByteArray> parseSignature(QByteArrayView text);

private:
    QByteArray m_publicKey;   // 32 bytes or empty
};

#include "web/installerverifier.h"


#include <sodium.h>

namespace {

bool sodiumReady()
{
    // sodium_init is safe to call repeatedly, but once is enough; a static keeps
    // it thread-safe and cheap.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::optional<QByteArray> strictBase64(QByteArrayView text, qsizetype expectedSize)
{
    const auto decoded = QByteArray::fromBase64Encoding(text.trimmed().toByteArray(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != expectedSize)
        return std::nullopt;
    return decoded.decoded;
}

} // namespace

InstallerVerifier::InstallerVerifier(const QString &publicKeyBase64)
{
    if (const auto key = strictBase64(publicKeyBase64.toLatin1(), crypto_sign_PUBLICKEYBYTES))
        m_publicKey = *key;
}

std::optional<QByteArray> InstallerVerifier::parseSignature(QByteArrayView text)
{
    return strictBase64(text, crypto_sign_BYTES);
}

InstallerVerifier::Outcome InstallerVerifier::verifyFile(QFileDevice &file, QByteArrayView signatureText) const
{
    if (!hasKey() || !sodiumReady())
        return Outcome::NoKey;
    const auto signature = parseSignature(signatureText);
    if (!signature)
        return Outcome::BadSignature;
    if (!file.isOpen() || !file.isReadable())
        return Outcome::FileUnreadable;

    const qint64 size = file.size();
    // Ed25519 signs the whole message, so the file is mapped rather than read: an
    // installer of a hundred megabytes needs no copy in memory.
    const unsigned char *data = nullptr;
    static const unsigned char empty = 0;
    if (size > 0) {
        data = file.map(0, size);
        if (!data)
            return Outcome::FileUnreadable;
    } else {
        data = &empty;
    }
    const int rc = crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature->constData()), data,
                                               static_cast<unsigned long long>(size),
                                               reinterpret_cast<const unsigned char *>(m_publicKey.constData()));
    if (size > 0)
        file.unmap(const_cast<unsigned char *>(data));
    return rc == 0 ? Outcome::Verified : Outcome::Mismatch;
}

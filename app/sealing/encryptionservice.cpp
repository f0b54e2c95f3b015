#include "sealing/encryptionservice.h"

#include "appconfig.h"
#include "platform/secretwipe.h"

#include <QCryptographicHash>
#include <QStringDecoder>

namespace {

// Repeating-key XOR: byte i of the data with byte (i mod key length) of the pad.
QByteArray xorWithPad(const QByteArray &data, const QByteArray &pad)
{
    // XOR undoes itself, so sealing and opening share this function. The pad must not be empty,
    // which both callers check first. With a 3-byte pad, data bytes 0 to 4 meet pad bytes 0, 1, 2,
    // 0, 1.
    QByteArray out(data.size(), Qt::Uninitialized);
    const qsizetype padSize = pad.size();
    for (qsizetype i = 0, k = 0; i < data.size(); ++i) {
        out[i] = static_cast<char>(data[i] ^ pad[k]);
        if (++k == padSize)
            k = 0;
    }
    return out;
}

bool isBase64AlphabetChar(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+'
        || c == u'/';
}

} // namespace

QString EncryptionService::generateKey(const QString &input, const QString &salt)
{
    const QByteArray digest = QCryptographicHash::hash((input + salt).toUtf8(), QCryptographicHash::Sha256);
    // The key is the hex text, not the raw digest: 16 bytes become 32 characters, and so a 32-byte
    // pad.
    return QString::fromLatin1(digest.left(16).toHex());
}

QString EncryptionService::simpleEncrypt(const QString &text, const QString &key)
{
    return encryptWithKeyBytes(text, key.toUtf8());
}

QString EncryptionService::encryptWithKeyBytes(const QString &text, const QByteArray &keyBytes)
{
    // Tested before the key, so empty text gives an empty result even with an empty key.
    if (text.isEmpty())
        return {};
    if (keyBytes.isEmpty())
        throw std::invalid_argument("sealing key is empty");
    // Text "A" with key "0": 0x41 ^ 0x30 = 0x71, which is "cQ==" in Base64.
    return QString::fromLatin1(xorWithPad(text.toUtf8(), keyBytes).toBase64());
}

QString EncryptionService::simpleDecrypt(const QString &text, const QString &key)
{
    return decryptWithKeyBytes(text, key.toUtf8());
}

QString EncryptionService::encryptSecret(const QString &secret, const QString &userId)
{
    return simpleEncrypt(secret, generateKey(userId, QString::fromUtf8(AppConfig::localSealingSalt)));
}

QString EncryptionService::decryptSecret(const QString &sealed, const QString &userId)
{
    return decryptWithKeyBytes(sealed, sealingKeyFor(userId));
}

QByteArray EncryptionService::sealingKeyFor(const QString &userId)
{
    // Must derive the same key as encryptSecret(), or decryptSecret() could not restore what that
    // sealed.
    return generateKey(userId, QString::fromUtf8(AppConfig::localSealingSalt)).toUtf8();
}

QString EncryptionService::decryptWithKeyBytes(const QString &sealed, const QByteArray &keyBytes)
{
    if (sealed.isEmpty())
        return {};
    if (keyBytes.isEmpty())
        throw std::invalid_argument("sealing key is empty");
    const std::optional<QByteArray> raw = decodeBase64Strict(sealed);
    if (!raw)
        throw FormatError("sealed text is not valid Base64");
    // The opened bytes are the secret itself: wiped once they are text.
    QByteArray opened = xorWithPad(*raw, keyBytes);
    const WipedOnExit wipeOpened(opened);
    std::optional<QString> plain = decodeUtf8Strict(opened);
    if (!plain)
        throw FormatError("opened bytes are not valid UTF-8");
    return *std::move(plain);
}

std::optional<QByteArray> EncryptionService::decodeBase64Strict(const QString &text)
{
    // Qt's strict mode still accepts missing padding, so the shape is checked here:
    // whole quads, alphabet only, "=" only as the last one or two characters.
    const qsizetype size = text.size();
    if (size % 4 != 0)
        return std::nullopt;
    qsizetype padding = 0;
    // Counts two "=" at most. In "A===" the third one falls to the alphabet check below and is
    // refused.
    while (padding < 2 && padding < size && text[size - 1 - padding] == u'=')
        ++padding;
    for (qsizetype i = 0; i < size - padding; ++i) {
        if (!isBase64AlphabetChar(text[i].unicode()))
            return std::nullopt;
    }
    // Only ASCII is left at this point, so toLatin1() loses nothing.
    auto result = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (result.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        return std::nullopt;
    return std::move(result.decoded);
}

std::optional<QString> EncryptionService::decodeUtf8Strict(const QByteArray &bytes)
{
    // Stateless: a sequence cut off at the end is an error, not saved for later.
    // ConvertInitialBom: a leading U+FEFF is part of the text, not dropped.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    // Decoding happens as the result is converted to QString, so the error state is read only
    // after that.
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

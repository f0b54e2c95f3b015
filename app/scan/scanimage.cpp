/*
 * Sorts decoded QR texts by their scheme, passes each to the matching parser and collects
 * accounts, transfer batches and refusal reasons in one result.
 */
#include "scan/scanimage.h"

#include "scan/qrdecoder.h"

using namespace Qt::StringLiterals;

ScanResult scanImage(const QImage &image)
{
    return readCodes(QrDecoder::decodeAll(image));
}

ScanResult readCodes(const QStringList &texts)
{
    ScanResult result;
    for (const QString &text : texts) {
        const QStringView trimmed = QStringView(text).trimmed();
        // The prefix is tested without "//", so a malformed transfer link still reaches its parser
        // and gets that parser's reason. It cannot match the "otpauth:" test below, where a colon
        // must follow "otpauth" directly.
        if (trimmed.startsWith(u"otpauth-migration:", Qt::CaseInsensitive)) {
            auto batch = MigrationPayload::parse(text);
            if (auto *read = std::get_if<MigrationBatch>(&batch))
                result.batches.append(std::move(*read));
            else
                result.refused.append(std::get<QString>(batch));
        } else if (trimmed.startsWith(u"otpauth:", Qt::CaseInsensitive)
                   || trimmed.startsWith(u"steam:", Qt::CaseInsensitive)) {
            auto link = OtpAuthUri::parse(text);
            if (auto *read = std::get_if<OtpAuthLink>(&link))
                result.links.append(std::move(*read));
            else
                result.refused.append(std::get<QString>(link));
        } else {
            result.refused.append(u"This QR code holds no account."_s);
        }
    }
    return result;
}

// libFuzzer target: transfer links. An input whose first byte is even is taken
// as the protobuf payload and wrapped in a link, so the fuzzer reaches the
// payload reader without having to find valid Base64; an odd one is the link's
// text itself. Every account read must be able to make codes.
#include "models/base32secret.h"
#include "scan/migrationpayload.h"

#include <QByteArray>
#include <QUrl>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    const QString link = data[0] % 2 == 0
        ? QStringLiteral("otpauth-migration://offline?data=")
            + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(rest.toBase64())))
        : QString::fromUtf8(rest);

    const auto parsed = MigrationPayload::parse(link);
    if (const auto *reason = std::get_if<QString>(&parsed)) {
        if (reason->isEmpty())
            std::abort();
        return 0;
    }
    const MigrationBatch &batch = std::get<MigrationBatch>(parsed);
    if (batch.batchSize < 1 || batch.batchIndex < 0 || batch.batchIndex >= batch.batchSize)
        std::abort();
    for (const OtpAuthLink &account : batch.accounts) {
        const auto secret = Base32Secret::from(account.secret);
        if (!secret || secret->text() != account.secret)
            std::abort();
        if (!account.parameters.isValid() || account.parameters.period != 30)
            std::abort();
    }
    return 0;
}

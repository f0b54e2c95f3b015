// libFuzzer target: any bytes go through the export reader, which guesses the
// format from them. Besides not crashing, what it returns must hang together: a
// refused or encrypted file has no entries, an accepted entry can make codes, a
// refused one says why and carries no secret.
#include "services/otpimportservice.h"
#include "transfer/transferreader.h"

#include <QRegularExpression>

#include <cstdint>
#include <cstdlib>

namespace {

// An oracle of its own, not the readers' check: a regular expression. The app's
// CSV keeps trailing padding, the other readers drop it.
bool isUsableSecret(const QString &secret)
{
    static const QRegularExpression base32(QStringLiteral("^[A-Z2-7]{2,}=*$"));
    return base32.match(secret).hasMatch();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray content = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const TransferFile file = TransferReader::read(content);
    if ((!file.error.isEmpty() || file.isEncrypted()) && !file.entries.isEmpty())
        std::abort();
    if (file.format == TransferFile::Format::Unknown && file.error.isEmpty())
        std::abort();
    if (file.entries.size() > OTPImportService::maxRows)
        std::abort();
    for (const TransferEntry &entry : file.entries) {
        const bool accepted = entry.refusal == TransferEntry::Refusal::None;
        if (accepted != entry.reason.isEmpty())
            std::abort();
        if (accepted && (!isUsableSecret(entry.account.secret) || !entry.account.parameters.isValid()))
            std::abort();
        if (!accepted && !entry.account.secret.isEmpty())
            std::abort();
    }
    return 0;
}

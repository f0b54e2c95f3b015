// libFuzzer target: any bytes, read as UTF-8, go through the CSV import. Besides not
// crashing, every entry it returns must be importable as an account.
#include "services/otpimportservice.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

namespace {

bool isImportableSecret(const QString &secret)
{
    // ^[A-Z2-7]+=*$ and at least 8 characters
    if (secret.size() < 8)
        return false;
    qsizetype i = 0;
    while (i < secret.size()
           && ((secret[i] >= u'A' && secret[i] <= u'Z') || (secret[i] >= u'2' && secret[i] <= u'7')))
        ++i;
    if (i == 0)
        return false;
    while (i < secret.size() && secret[i] == u'=')
        ++i;
    return i == secret.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QList<OTPImportEntry> entries = OTPImportService::parseCsv(text);
    for (const OTPImportEntry &entry : entries) {
        if (entry.service.isEmpty() || entry.service.trimmed() != entry.service)
            std::abort();
        if (!isImportableSecret(entry.secret))
            std::abort();
        if (entry.issuer != entry.service)
            std::abort();
        const auto &label = entry.accountLabel;
        if (label && (label->isEmpty() || label->trimmed() != *label))
            std::abort();
    }
    return 0;
}

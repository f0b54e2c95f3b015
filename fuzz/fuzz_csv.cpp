// libFuzzer target: any bytes, read as UTF-8, go through the CSV import. Besides not
// crashing, every entry it returns must be importable as an account.
#include "services/otpimportservice.h"

#include <QRegularExpression>
#include <QString>

#include <cstdint>
#include <cstdlib>

namespace {

// An oracle of its own, not the parser's check: a regular expression. Two letters
// at least, so the secret decodes to a key byte and gives codes.
bool isImportableSecret(const QString &secret)
{
    static const QRegularExpression base32(QStringLiteral("^[A-Z2-7]{2,}=*$"));
    return secret.size() >= 8 && base32.match(secret).hasMatch();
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

/*
 * Recognises a 2FAS backup and turns its services into transfer entries. isBackup tests the shape,
 * readBackup checks the layout number and reads a plain file at once, while for an encrypted file
 * it reports just the format. readServices is separate so that the array decrypted later goes
 * through the same mapping.
 */
#include "transfer/twofastransfer.h"

#include "transfer/jsonfields.h"
#include "transfer/transferentries.h"
#include "transfer/transfertexts.h"

using namespace Qt::StringLiterals;

// A plain backup:
//   {"schemaVersion":4,"appVersionCode":5000000,"appOrigin":"android","groups":[],
//    "services":[{"name":"Example","secret":"JBFHX9CSUMMI2IFV","updatedAt":1700000000000,
//      "otp":{"account":"alice","issuer":"Example","digits":6,"period":30,
//             "algorithm":"SHA1","counter":0,"tokenType":"TOTP"},"order":{"position":0}}]}
// An encrypted one has `"services":[]` and `"servicesEncrypted":"<b64>:<b64>:<b64>"`.
// The top-level secret is read, never the one inside otp.link: some exports hide it there.

bool TwoFasTransfer::isBackup(const QJsonObject &root)
{
    return root.contains(u"services"_s) && root.contains(u"schemaVersion"_s);
}

TransferFile TwoFasTransfer::readBackup(const QJsonObject &root)
{
    TransferFile file;
    // A missing, empty or non-string value reads as an empty string here, so such a file is
    // treated as plain.
    const bool encrypted = !root.value(u"servicesEncrypted"_s).toString().isEmpty();
    // Set before the checks below, so a refused file still tells its format.
    file.format = encrypted ? TransferFile::Format::TwoFasEncrypted : TransferFile::Format::TwoFasPlain;

    const qint64 schema = JsonFields::integer(root.value(u"schemaVersion"_s), -1);
    // Tested before the services array, because a newer layout may have changed that too, and
    // "newer version" tells the user more than "damaged".
    if (schema > kNewestSchema) {
        // The cap comes before the cast to int: 5,000,000,000 is shown as 1,000,000 instead of a
        // wrapped number.
        file.error = TransferTexts::newerTwoFasBackup(int(qMin<qint64>(schema, 1'000'000)));
        return file;
    }
    // The default of -1 passed above fails this test, as do 0 and negative numbers. An encrypted
    // file needs the services array as well, though it may be empty.
    if (schema < 1 || !root.value(u"services"_s).isArray()) {
        file.error = TransferTexts::damagedFile();
        return file;
    }
    // An encrypted file returns with no entries and no error, so callers have to look at the
    // format before taking it for an empty backup.
    if (!encrypted)
        file.entries = readServices(root.value(u"services"_s).toArray());
    return file;
}

QList<TransferEntry> TwoFasTransfer::readServices(const QJsonArray &services)
{
    QList<TransferEntry> entries;
    entries.reserve(services.size());
    for (const QJsonValue &value : services) {
        // Items that aren't objects are dropped without an entry, so the result can be shorter
        // than the array.
        if (!value.isObject())
            continue;
        const QJsonObject service = value.toObject();
        // A missing "otp" gives an empty object, and the fallbacks below then apply: TOTP, 6
        // digits, 30 seconds, counter 0.
        const QJsonObject otp = service.value(u"otp"_s).toObject();
        TransferEntries::EntryFields fields;
        // Older backups name no token type: those were all time-based.
        fields.typeName = otp.value(u"tokenType"_s).toString().trimmed();
        if (fields.typeName.isEmpty())
            fields.typeName = u"TOTP"_s;
        fields.service = service.value(u"name"_s).toString().trimmed();
        // Names fall back in pairs, "name" to the issuer and "account" to "label", after trimming,
        // so a name of blanks counts as missing.
        if (fields.service.isEmpty())
            fields.service = otp.value(u"issuer"_s).toString().trimmed();
        fields.label = otp.value(u"account"_s).toString().trimmed();
        if (fields.label.isEmpty())
            fields.label = otp.value(u"label"_s).toString().trimmed();
        fields.secret = service.value(u"secret"_s).toString();
        fields.algorithm = otp.value(u"algorithm"_s).toString().trimmed();
        fields.digits = JsonFields::smallInteger(otp.value(u"digits"_s), 6);
        fields.period = JsonFields::smallInteger(otp.value(u"period"_s), 30);
        fields.counter = JsonFields::integer(otp.value(u"counter"_s), 0);
        entries.append(TransferEntries::fromFields(fields));
    }
    return entries;
}

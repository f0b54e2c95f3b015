/*
 * Turns the JSON of an Aegis vault into transfer entries. readVault tells an encrypted vault from
 * a plain one by the type of `db` and passes a plain database on to readDb. readDb needs only the
 * database object, so it can serve a decrypted one just as well.
 */
#include "transfer/aegistransfer.h"

#include "transfer/jsonfields.h"
#include "transfer/transferentries.h"
#include "transfer/transfertexts.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

// A plain vault:
//   {"version":1,"header":{"slots":null,"params":null},
//    "db":{"version":3,"entries":[{"type":"totp","uuid":"...","name":"alice","issuer":"Example",
//          "info":{"secret":"JBFHX9CSUMMI2IFV","algo":"SHA1","digits":6,"period":30}}],"groups":[]}}
// An encrypted one has slots and params in the header and `db` as a Base64 string.

bool AegisTransfer::isVault(const QJsonObject &root)
{
    // Only presence counts here, so null values pass too; readVault judges what `db` holds.
    return root.contains(u"version"_s) && root.contains(u"header"_s) && root.contains(u"db"_s);
}

TransferFile AegisTransfer::readVault(const QJsonObject &root)
{
    TransferFile file;
    const QJsonValue db = root.value(u"db"_s);
    // An encrypted vault comes back with its format set, no entries and no error text, since
    // nothing can be read before decryption.
    if (db.isString()) {
        file.format = TransferFile::Format::AegisEncrypted;
        return file;
    }
    file.format = TransferFile::Format::AegisPlain;
    // toArray() turns a missing list into an empty one, so without this test a damaged vault would
    // pass for a vault with no accounts.
    if (!db.isObject() || !db.toObject().value(u"entries"_s).isArray()) {
        file.error = TransferTexts::damagedFile();
        return file;
    }
    file.entries = readDb(db.toObject());
    return file;
}

QList<TransferEntry> AegisTransfer::readDb(const QJsonObject &db)
{
    QList<TransferEntry> entries;
    const QJsonArray list = db.value(u"entries"_s).toArray();
    entries.reserve(list.size());
    for (const QJsonValue &value : list) {
        if (!value.isObject())
            continue;
        const QJsonObject entry = value.toObject();
        // A missing `info` becomes an empty object, so the entry is still passed to fromFields,
        // with an empty secret, and not dropped here.
        const QJsonObject info = entry.value(u"info"_s).toObject();
        TransferEntries::EntryFields fields;
        fields.typeName = entry.value(u"type"_s).toString();
        fields.service = entry.value(u"issuer"_s).toString().trimmed();
        fields.label = entry.value(u"name"_s).toString().trimmed();
        fields.secret = info.value(u"secret"_s).toString();
        fields.algorithm = info.value(u"algo"_s).toString().trimmed();
        fields.digits = JsonFields::smallInteger(info.value(u"digits"_s), 6);
        fields.period = JsonFields::smallInteger(info.value(u"period"_s), 30);
        fields.counter = JsonFields::integer(info.value(u"counter"_s), 0);
        entries.append(TransferEntries::fromFields(fields));
    }
    return entries;
}

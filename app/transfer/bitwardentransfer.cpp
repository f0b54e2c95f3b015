/*
 * Picks the logins that carry a TOTP out of an unencrypted Bitwarden export and turns them into
 * transfer entries. readExport does not check the shape itself, so isExport should have accepted
 * the object first.
 */
#include "transfer/bitwardentransfer.h"

#include "transfer/transferentries.h"

using namespace Qt::StringLiterals;

// {"encrypted":false,"items":[{"id":"...","name":"Example","folderId":null,"type":1,
//   "login":{"totp":"otpauth://totp/Example:alice?secret=JBFHX9CSUMMI2IFV&issuer=Example"},
//   "favorite":false}]}
// The password manager's logins may hold a bare Base32 secret or steam://SECRET instead.

bool BitwardenTransfer::isExport(const QJsonObject &root)
{
    const QJsonValue encrypted = root.value(u"encrypted"_s);
    // toBool() gives false for a missing or non-boolean value, so without isBool() an object
    // lacking the field would count as unencrypted.
    return encrypted.isBool() && !encrypted.toBool() && root.value(u"items"_s).isArray();
}

TransferFile BitwardenTransfer::readExport(const QJsonObject &root)
{
    TransferFile file;
    file.format = TransferFile::Format::BitwardenJson;
    file.entries = readItems(root.value(u"items"_s).toArray());
    return file;
}

QList<TransferEntry> BitwardenTransfer::readItems(const QJsonArray &items)
{
    QList<TransferEntry> entries;
    for (const QJsonValue &value : items) {
        const QJsonObject item = value.toObject();
        const QJsonObject login = item.value(u"login"_s).toObject();
        const QString totp = login.value(u"totp"_s).toString().trimmed();
        // Items with a missing or null `login` end up here too, because each failed conversion
        // yields an empty object or string.
        if (totp.isEmpty())
            continue;
        const QString name = item.value(u"name"_s).toString().trimmed();
        const QString username = login.value(u"username"_s).toString().trimmed();
        entries.append(TransferEntries::isLink(totp) ? TransferEntries::fromLinkText(totp, name, username)
                                                     : TransferEntries::fromSecret(totp, name, username));
    }
    return entries;
}

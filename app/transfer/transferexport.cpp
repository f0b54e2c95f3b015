/*
 * Writes accounts out either as a list of otpauth links or as a JSON database, each with a plain
 * form and a form meant for encryption. linkOf and aegisInfo normalise secrets through the same
 * helper, and issuers share one fallback, so both formats describe an account alike. enteEncrypted
 * seals exactly the text linkList returns, while aegisDatabase returns the database object without
 * the wrapper that aegisJson puts around it.
 */
#include "transfer/transferexport.h"

#include "models/base32secret.h"
#include "models/otpauthuri.h"

#include <QStringList>
#include <QUuid>
#include <nlohmann/json.hpp>

using nlohmann::ordered_json;

namespace {

// The wrapper and the database inside it are versioned separately; aegisDatabase's output carries
// only the second number.
constexpr int kAegisFileVersion = 1;
constexpr int kAegisDatabaseVersion = 3;

// Upper case without spaces or padding, as links and other apps want it. A secret
// that is not Base32 is passed on as stored rather than dropped from the export.
QString exportSecret(const QString &secret)
{
    if (const auto clean = Base32Secret::from(secret))
        return clean->text();
    return secret;
}

// An account stored as service "bob" with no issuer is exported with the issuer "bob".
QString issuerOf(const OTPImportEntry &account)
{
    return account.issuer.isEmpty() ? account.service : account.issuer;
}

OtpAuthLink linkOf(const OTPImportEntry &account)
{
    return OtpAuthLink{exportSecret(account.secret), issuerOf(account), account.accountLabel.value_or(QString()),
                       account.parameters};
}

// The JSON library expects UTF-8 in its strings, and dump() throws on invalid bytes.
std::string utf8(const QString &text)
{
    return text.toStdString();
}

// Keys are written in the order they are assigned, because ordered_json keeps insertion order.
ordered_json aegisInfo(const OTPImportEntry &account)
{
    const OtpParameters &p = account.parameters;
    ordered_json info;
    info["secret"] = utf8(exportSecret(account.secret));
    info["algo"] = utf8(OtpParameters::algorithmName(p.algorithm));
    info["digits"] = p.digits;
    // Just one of the two keys is written: counter-based accounts have no period, and the others,
    // Steam included, have no counter.
    if (p.type == OtpParameters::Type::Hotp)
        info["counter"] = p.counter;
    else
        info["period"] = p.period;
    return info;
}

ordered_json aegisEntry(const OTPImportEntry &account)
{
    ordered_json entry;
    entry["type"] = utf8(OtpParameters::typeName(account.parameters.type));
    // A fresh random id on each call, so two exports of the same accounts differ and ids cannot be
    // used to match entries between them.
    entry["uuid"] = utf8(QUuid::createUuid().toString(QUuid::WithoutBraces));
    entry["name"] = utf8(account.accountLabel.value_or(QString()));
    entry["issuer"] = utf8(issuerOf(account));
    entry["note"] = "";
    entry["favorite"] = false;
    entry["icon"] = nullptr;
    entry["info"] = aegisInfo(account);
    entry["groups"] = ordered_json::array();
    return entry;
}

ordered_json aegisDb(const QList<OTPImportEntry> &accounts)
{
    ordered_json entries = ordered_json::array();
    for (const OTPImportEntry &account : accounts)
        entries.push_back(aegisEntry(account));
    ordered_json db;
    db["version"] = kAegisDatabaseVersion;
    db["entries"] = std::move(entries);
    db["groups"] = ordered_json::array();
    return db;
}

} // namespace

QString TransferExport::linkList(const QList<OTPImportEntry> &accounts)
{
    QStringList lines;
    lines.reserve(accounts.size());
    for (const OTPImportEntry &account : accounts)
        lines.append(OtpAuthUri::write(linkOf(account)));
    // Links are separated, not ended, by line breaks; no accounts give an empty text.
    return lines.join(u'\n');
}

QByteArray TransferExport::aegisJson(const QList<OTPImportEntry> &accounts)
{
    ordered_json file;
    file["version"] = kAegisFileVersion;
    // Nested pairs that start with a string become a JSON object, so both keys are present with
    // null values.
    file["header"] = {{"slots", nullptr}, {"params", nullptr}};
    file["db"] = aegisDb(accounts);
    return QByteArray::fromStdString(file.dump(4));
}

QByteArray TransferExport::enteEncrypted(const QList<OTPImportEntry> &accounts, const QString &password,
                                         EnteCrypt::Limits limits)
{
    return EnteCrypt::seal(linkList(accounts).toUtf8(), password, limits);
}

QByteArray TransferExport::aegisDatabase(const QList<OTPImportEntry> &accounts)
{
    return QByteArray::fromStdString(aegisDb(accounts).dump());
}

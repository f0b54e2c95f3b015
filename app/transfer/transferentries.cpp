/*
 * Converts links, bare secrets and field-by-field accounts into entries that are either importable
 * or refused with a reason. The input is first brought into an OtpAuthLink, which accepted() maps
 * to the stored account; a failure goes through refused() instead, so bad input yields an entry
 * rather than an exception or a gap. Both ends name the account by the same rule, which lets a
 * preview show refused and accepted entries alike. Nothing is kept between calls.
 */
#include "transfer/transferentries.h"

#include "models/base32secret.h"
#include "transfer/transfertexts.h"

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView kOtpAuthScheme = u"otpauth://";
constexpr QStringView kSteamScheme = u"steam://";

// Keeps "no label" as an absent value, so that an empty string is not stored as a label.
std::optional<QString> nonEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// The issuer and account a refused link's label names, so the user can tell which
// account it was: "otpauth://totp/Bank:bob?..." gives "Bank" and "bob".
std::pair<QString, QString> labelOf(QStringView link)
{
    if (!link.startsWith(kOtpAuthScheme, Qt::CaseInsensitive))
        return {};
    QStringView path = link.mid(kOtpAuthScheme.size());
    // Without a "?" indexOf gives -1, and left(-1) returns the whole view, so a link with no query
    // keeps its path; the "#" cut relies on the same.
    path = path.left(path.indexOf(u'?'));
    path = path.left(path.indexOf(u'#'));
    const qsizetype slash = path.indexOf(u'/');
    if (slash < 0)
        return {};
    // Decoding comes after the cuts, so an encoded "?" or "/" stays in the label, but before the
    // colon search, so "Bank%3Abob" splits into "Bank" and "bob" too.
    const QString label = QString::fromUtf8(QByteArray::fromPercentEncoding(path.mid(slash + 1).toUtf8()));
    const qsizetype colon = label.indexOf(u':');
    if (colon < 0)
        return {QString(), label.trimmed()};
    return {label.left(colon).trimmed(), label.mid(colon + 1).trimmed()};
}

} // namespace

namespace TransferEntries {

TransferEntry accepted(const OtpAuthLink &link, const QString &typeName)
{
    TransferEntry entry;
    OTPImportEntry &account = entry.account;
    const bool hasIssuer = !link.issuer.isEmpty();
    // With no issuer and the account name "bob", the service becomes "bob", the issuer stays empty
    // and the label is absent, so the name is not shown twice.
    account.service = hasIssuer ? link.issuer : link.accountName;
    account.issuer = link.issuer;
    account.accountLabel = hasIssuer ? nonEmpty(link.accountName) : std::nullopt;
    account.secret = link.secret;
    account.parameters = link.parameters;
    entry.typeName = typeName;
    return entry;
}

TransferEntry fromLinkText(QStringView text, const QString &fallbackService, const QString &fallbackLabel)
{
    // Read from the raw text before parsing, so a link the parser refuses still carries its type.
    const QString typeName = linkTypeName(text);
    auto parsed = OtpAuthUri::parse(text.toString());
    if (const auto *reason = std::get_if<QString>(&parsed)) {
        const auto [issuer, account] = labelOf(text.trimmed());
        return refused(TransferEntry::Refusal::BadLink, TransferTexts::badLink(*reason),
                       fallbackService.isEmpty() ? issuer : fallbackService,
                       fallbackLabel.isEmpty() ? account : fallbackLabel, typeName);
    }
    OtpAuthLink &link = std::get<OtpAuthLink>(parsed);
    const bool steamKey = text.trimmed().startsWith(kSteamScheme, Qt::CaseInsensitive);
    if ((link.issuer.isEmpty() || steamKey) && !fallbackService.isEmpty())
        link.issuer = fallbackService;
    if (link.accountName.isEmpty())
        link.accountName = fallbackLabel;
    return accepted(link, typeName);
}

TransferEntry fromSecret(QStringView secret, const QString &service, const QString &label)
{
    // Length is tested first so that an overlong secret gets its own message instead of the
    // general one for invalid secrets.
    if (Base32Secret::isTooLong(secret))
        return refused(TransferEntry::Refusal::InvalidSecret, TransferTexts::secretTooLong(), service, label,
                       u"totp"_s);
    const auto cleaned = Base32Secret::from(secret);
    if (!cleaned)
        return refused(TransferEntry::Refusal::InvalidSecret, TransferTexts::invalidSecret(), service, label,
                       u"totp"_s);
    return accepted(OtpAuthLink{cleaned->text(), service, label, {}}, u"totp"_s);
}

TransferEntry fromFields(const EntryFields &fields)
{
    // The checks run in the order type, algorithm, settings, secret, and the first to fail gives
    // the only reason reported.
    const auto refuse = [&](TransferEntry::Refusal refusal, const QString &reason) {
        return refused(refusal, reason, fields.service, fields.label, fields.typeName);
    };
    const auto type = OtpParameters::typeFromName(fields.typeName);
    if (!type)
        return refuse(TransferEntry::Refusal::UnsupportedType,
                      TransferTexts::unsupportedType(typeDisplayName(fields.typeName)));

    // Steam's settings are the starting point and stay untouched for a Steam entry. Other types
    // overwrite them below, so a member left unassigned there would keep its Steam value.
    OtpParameters parameters = OtpParameters::steam();
    if (*type != OtpParameters::Type::Steam) {
        parameters.type = *type;
        parameters.algorithm = OtpParameters::Algorithm::Sha1;
        if (!fields.algorithm.isEmpty()) {
            const auto algorithm = OtpParameters::algorithmFromName(fields.algorithm);
            if (!algorithm)
                return refuse(TransferEntry::Refusal::UnsupportedType,
                              TransferTexts::unsupportedAlgorithm(fields.algorithm));
            parameters.algorithm = *algorithm;
        }
        parameters.digits = fields.digits;
        parameters.period = fields.period;
        // A counter listed for a time-based entry is dropped: "totp" with counter 7 is stored with
        // 0.
        parameters.counter = *type == OtpParameters::Type::Hotp ? fields.counter : 0;
        if (!parameters.isValid())
            return refuse(TransferEntry::Refusal::UnsupportedType, TransferTexts::unsupportedShape());
    }

    if (Base32Secret::isTooLong(fields.secret))
        return refuse(TransferEntry::Refusal::InvalidSecret, TransferTexts::secretTooLong());
    const auto secret = Base32Secret::from(fields.secret);
    if (!secret)
        return refuse(TransferEntry::Refusal::InvalidSecret, TransferTexts::invalidSecret());
    return accepted(OtpAuthLink{secret->text(), fields.service, fields.label, parameters}, fields.typeName);
}

TransferEntry refused(TransferEntry::Refusal refusal, const QString &reason, const QString &service,
                      const QString &label, const QString &typeName)
{
    TransferEntry entry;
    // Follows accepted(): without a service the label moves into its place and is not repeated.
    // The secret is not carried over.
    entry.account.service = service.isEmpty() ? label : service;
    entry.account.issuer = service;
    entry.account.accountLabel = service.isEmpty() ? std::nullopt : nonEmpty(label);
    entry.typeName = typeName;
    entry.refusal = refusal;
    entry.reason = reason;
    return entry;
}

// Leading spaces are not skipped here, unlike in linkTypeName, so callers must pass trimmed text.
bool isLink(QStringView text)
{
    return text.startsWith(kOtpAuthScheme, Qt::CaseInsensitive) || text.startsWith(kSteamScheme, Qt::CaseInsensitive);
}

QString linkTypeName(QStringView link)
{
    link = link.trimmed();
    if (link.startsWith(kSteamScheme, Qt::CaseInsensitive))
        return u"steam"_s;
    if (!link.startsWith(kOtpAuthScheme, Qt::CaseInsensitive))
        return {};
    const QStringView rest = link.mid(kOtpAuthScheme.size());
    qsizetype end = 0;
    while (end < rest.size() && rest[end] != u'/' && rest[end] != u'?' && rest[end] != u'#')
        ++end;
    return rest.left(end).toString().toLower();
}

QString typeDisplayName(const QString &typeName)
{
    if (typeName.compare(u"motp"_s, Qt::CaseInsensitive) == 0)
        return u"mOTP"_s;
    if (typeName.compare(u"yandex"_s, Qt::CaseInsensitive) == 0)
        return u"Yandex"_s;
    return typeName;
}

} // namespace TransferEntries

#include "models/otpauthuri.h"

#include "models/base32secret.h"

#include <QHash>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

using Result = std::variant<OtpAuthLink, QString>;

constexpr QStringView kOtpAuthScheme = u"otpauth://";
constexpr QStringView kSteamScheme = u"steam://";
// A key taken from a bare Steam link gets the name the user knows it by.
constexpr QStringView kSteamIssuer = u"Steam";

// Percent-decoding as UTF-8. In query values "+" stands for a space (form
// encoding, e.g. "issuer=Air+Lines"); in the label it is a plus sign.
QString decoded(QStringView text, bool plusIsSpace)
{
    QByteArray bytes = text.toUtf8();
    if (plusIsSpace)
        bytes.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(bytes));
}

// Everything but RFC 3986 unreserved characters encoded: a space becomes %20 and
// a colon inside a name %3A, so it is never read as the label's separator.
QString encoded(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// Query parameters by lower-case name; the first of a repeated name wins.
QHash<QString, QString> queryParameters(QStringView query)
{
    QHash<QString, QString> parameters;
    for (const QStringView pair : query.tokenize(u'&', Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(u'=');
        const QString name = decoded(equals < 0 ? pair : pair.left(equals), true).toLower();
        const QString value = equals < 0 ? QString() : decoded(pair.mid(equals + 1), true);
        if (!parameters.contains(name))
            parameters.insert(name, value);
    }
    return parameters;
}

// The cleaned secret (upper case, no spaces, hyphens or padding) into `secret`,
// or the reason it is refused.
std::optional<QString> readSecret(const QString &text, QString &secret)
{
    if (Base32Secret::isTooLong(text))
        return u"The secret is longer than 1,024 characters."_s;
    Base32Secret::CleanBuffer cleaned;
    switch (Base32Secret::cleanInto(text, cleaned)) {
    case Base32Secret::Check::Empty:
        return u"The link has no secret."_s;
    case Base32Secret::Check::Invalid:
        return u"The secret is not valid Base32."_s;
    case Base32Secret::Check::Valid:
        break;
    }
    secret = QString(reinterpret_cast<const QChar *>(cleaned.constData()), cleaned.size());
    return std::nullopt;
}

// "issuer:account" split at the first ":" or, failing that, the first "%3A", so a
// colon encoded inside a name stays in it when a plain separator is present.
void readLabel(QStringView label, OtpAuthLink &link, QString &labelIssuer)
{
    qsizetype separator = label.indexOf(u':');
    qsizetype separatorLength = 1;
    if (separator < 0) {
        separator = label.indexOf(u"%3A", 0, Qt::CaseInsensitive);
        separatorLength = 3;
    }
    if (separator < 0) {
        link.accountName = decoded(label, false).trimmed();
        return;
    }
    labelIssuer = decoded(label.left(separator), false).trimmed();
    link.accountName = decoded(label.mid(separator + separatorLength), false).trimmed();
}

// The code shape from the parameters, or the reason they are refused. Values a
// type does not use (period for hotp, counter for totp) are ignored.
std::optional<QString> readParameters(const QHash<QString, QString> &query, OtpParameters &p)
{
    const QString algorithm = query.value(u"algorithm"_s).trimmed();
    if (!algorithm.isEmpty()) {
        const auto known = OtpParameters::algorithmFromName(algorithm);
        if (!known)
            return u"Unsupported algorithm: %1."_s.arg(algorithm);
        p.algorithm = *known;
    }

    const QString digits = query.value(u"digits"_s).trimmed();
    if (!digits.isEmpty()) {
        bool ok = false;
        p.digits = digits.toInt(&ok);
        if (!ok || p.digits < OtpParameters::kMinDigits || p.digits > OtpParameters::kMaxDigits)
            return u"Digits must be 6 to 10."_s;
    }

    if (p.type == OtpParameters::Type::Totp) {
        const QString period = query.value(u"period"_s).trimmed();
        if (!period.isEmpty()) {
            bool ok = false;
            p.period = period.toInt(&ok);
            if (!ok || p.period < 1)
                return u"The period must be at least 1 second."_s;
        }
    } else {
        const QString counter = query.value(u"counter"_s).trimmed();
        if (counter.isEmpty())
            return u"A counter-based link needs a counter."_s;
        bool ok = false;
        p.counter = counter.toLongLong(&ok);
        if (!ok || p.counter < 0)
            return u"The counter must be a whole number, 0 or more."_s;
    }
    return std::nullopt;
}

Result parseSteamKey(QStringView rest)
{
    qsizetype end = 0;
    while (end < rest.size() && rest[end] != u'/' && rest[end] != u'?' && rest[end] != u'#')
        ++end;
    OtpAuthLink link;
    if (const auto refused = readSecret(decoded(rest.left(end), true), link.secret))
        return *refused;
    link.issuer = kSteamIssuer.toString();
    link.parameters = OtpParameters::steam();
    return link;
}

} // namespace

std::variant<OtpAuthLink, QString> OtpAuthUri::parse(const QString &text)
{
    const QStringView link = QStringView(text).trimmed();
    if (link.startsWith(kSteamScheme, Qt::CaseInsensitive))
        return parseSteamKey(link.mid(kSteamScheme.size()));
    if (!link.startsWith(kOtpAuthScheme, Qt::CaseInsensitive))
        return u"Not an otpauth link."_s;

    QStringView rest = link.mid(kOtpAuthScheme.size());
    if (const qsizetype fragment = rest.indexOf(u'#'); fragment >= 0)
        rest = rest.left(fragment);
    const qsizetype question = rest.indexOf(u'?');
    const QStringView path = question < 0 ? rest : rest.left(question);
    const QStringView query = question < 0 ? QStringView() : rest.mid(question + 1);
    const qsizetype slash = path.indexOf(u'/');
    const QStringView typeText = slash < 0 ? path : path.left(slash);
    const QStringView label = slash < 0 ? QStringView() : path.mid(slash + 1);

    if (typeText.isEmpty())
        return u"The link has no code type."_s;
    const auto type = OtpParameters::typeFromName(typeText);
    if (!type)
        return u"Unsupported code type: %1."_s.arg(decoded(typeText, false));

    const QHash<QString, QString> parameters = queryParameters(query);

    OtpAuthLink result;
    if (const auto refused = readSecret(parameters.value(u"secret"_s), result.secret))
        return *refused;

    QString labelIssuer;
    readLabel(label, result, labelIssuer);
    const QString issuer = parameters.value(u"issuer"_s).trimmed();
    result.issuer = issuer.isEmpty() ? labelIssuer : issuer;

    // Steam's shape is fixed, so its algorithm, digits and period are not read.
    const bool steamEncoder = *type == OtpParameters::Type::Totp
        && parameters.value(u"encoder"_s).trimmed().compare(u"steam"_s, Qt::CaseInsensitive) == 0;
    if (*type == OtpParameters::Type::Steam || steamEncoder) {
        result.parameters = OtpParameters::steam();
        return result;
    }
    result.parameters.type = *type;
    if (const auto refused = readParameters(parameters, result.parameters))
        return *refused;
    return result;
}

QString OtpAuthUri::write(const OtpAuthLink &link)
{
    const OtpParameters &p = link.parameters;
    // Steam is written with its own type rather than as totp with "encoder=steam":
    // that is the form most Steam-aware readers take, and a reader without Steam
    // refuses it instead of showing six-digit codes that never sign in.
    QString out = kOtpAuthScheme.toString() + OtpParameters::typeName(p.type) + u'/';
    if (!link.issuer.isEmpty())
        out += encoded(link.issuer) + u':';
    else if (link.accountName.contains(u':'))
        out += u':';   // an empty issuer, so the name's encoded colon is not read as the separator
    out += encoded(link.accountName);

    out += u"?secret="_s + encoded(link.secret);
    if (!link.issuer.isEmpty())
        out += u"&issuer="_s + encoded(link.issuer);
    if (p.type == OtpParameters::Type::Steam)
        return out;
    out += u"&algorithm="_s + OtpParameters::algorithmName(p.algorithm);
    out += u"&digits="_s + QString::number(p.digits);
    if (p.type == OtpParameters::Type::Hotp)
        out += u"&counter="_s + QString::number(p.counter);
    else
        out += u"&period="_s + QString::number(p.period);
    return out;
}

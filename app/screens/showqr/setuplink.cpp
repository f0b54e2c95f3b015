/*
 * Builds the setup link and the display names from one account's fields. uri() joins the type, the
 * label, the secret, the issuer and any settings that differ from the defaults. The label goes
 * through the path encoder and query values through the form encoder; both share percentEncode and
 * differ in the characters they keep and in how they write a space.
 */
#include "screens/showqr/setuplink.h"

#include <QByteArrayView>

namespace {

bool isAsciiAlnum(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The UTF-8 bytes of `text`, each kept when `keep` says so, else %XX in upper-case hex.
template<class Keep>
QString percentEncode(const QString &text, Keep keep, bool spaceAsPlus)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = text.toUtf8();
    QString out;
    // The worst case is three characters for each byte, so the string never has to grow in the
    // loop.
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        if (isAsciiAlnum(c) || keep(c)) {
            out.append(QLatin1Char(c));
        } else if (spaceAsPlus && c == ' ') {
            out.append(QLatin1Char('+'));
        } else {
            // Plain char may be signed, and a negative value would give a negative index into the
            // hex table. For "é" the first byte is 0xC3: the high half 12 gives "C", the low half
            // 3 gives "3", so "%C3" is written.
            const auto byte = static_cast<unsigned char>(c);
            out.append(QLatin1Char('%'));
            out.append(QLatin1Char(hex[byte >> 4]));
            out.append(QLatin1Char(hex[byte & 0xF]));
        }
    }
    return out;
}

// "name=value", or the bare name when the value is empty.
QString queryParameter(const QString &name, const QString &value)
{
    if (value.isEmpty())
        return name;
    return name + QLatin1Char('=') + SetupLink::encodeQueryComponent(value);
}

} // namespace

QString SetupLink::issuerText() const
{
    // An issuer of nothing but spaces counts as absent, so the service name steps in.
    const QString trimmed = issuer.value_or(QString()).trimmed();
    return trimmed.isEmpty() ? service.trimmed() : trimmed;
}

QString SetupLink::labelText() const
{
    const QString label = accountLabel.value_or(QString()).trimmed();
    // With service "Acme" and neither issuer nor label, the result is "Acme:Acme". The prefix is
    // dropped only when both issuer and service are blank.
    const QString base = label.isEmpty() ? service : label;
    const QString prefix = issuerText();
    return prefix.isEmpty() ? base : prefix + QLatin1Char(':') + base;
}

QString SetupLink::subtitle() const
{
    const QString label = accountLabel.value_or(QString()).trimmed();
    if (!label.isEmpty()) {
        const QString kind = label.contains(u'@') ? QStringLiteral("Email") : QStringLiteral("Account");
        return kind + QStringLiteral(": ") + label;
    }
    return issuer.value_or(QStringLiteral("Authenticator setup"));
}

// otpauth://totp/Acme%20Corp%3Ajohn%40example.com?secret=JBSWY3DPEHPK3PXP&issuer=Acme+Corp
// Code settings other than the defaults follow, so that another app makes the same
// codes: &algorithm=SHA256&digits=8&period=60, and a counter-based link's &counter=N.
QString SetupLink::uri() const
{
    QString link = QStringLiteral("otpauth://") + OtpParameters::typeName(parameters.type) + QLatin1Char('/')
        + encodeUriComponent(labelText()) + QLatin1Char('?') + queryParameter(QStringLiteral("secret"), secret)
        + QLatin1Char('&') + queryParameter(QStringLiteral("issuer"), issuerText());
    // Steam's shape is fixed by its type.
    if (parameters.type == OtpParameters::Type::Steam)
        return link;
    // A default-constructed value is the reference, so a change of defaults in OtpParameters also
    // changes which settings are written here.
    const OtpParameters defaults;
    if (parameters.algorithm != defaults.algorithm)
        link += QStringLiteral("&algorithm=") + OtpParameters::algorithmName(parameters.algorithm);
    if (parameters.digits != defaults.digits)
        link += QStringLiteral("&digits=") + QString::number(parameters.digits);
    // The counter is written even when it is 0, and a counter-based link never carries a period.
    if (parameters.type == OtpParameters::Type::Hotp)
        link += QStringLiteral("&counter=") + QString::number(parameters.counter);
    else if (parameters.period != defaults.period)
        link += QStringLiteral("&period=") + QString::number(parameters.period);
    return link;
}

QString SetupLink::encodeUriComponent(const QString &text)
{
    return percentEncode(text, [](char c) { return QByteArrayView("-_.!~*'()").contains(c); }, false);
}

QString SetupLink::encodeQueryComponent(const QString &text)
{
    // A real "+" is not in the kept set and becomes %2B, so it cannot be mistaken for the "+" that
    // stands for a space.
    return percentEncode(text, [](char c) { return QByteArrayView("-._~").contains(c); }, true);
}

#include "widgets/accountlogo.h"

#include "appconfig.h"

#include <QRegularExpression>
#include <QUrl>

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace {

struct DomainKey
{
    QLatin1StringView key;
    QLatin1StringView domain;
};

// Tried in this order, both for exact keys and for "the name contains the key".
constexpr std::array<DomainKey, 32> kDomainTable{{
    {"google"_L1, "google.com"_L1},
    {"gmail"_L1, "google.com"_L1},
    {"github"_L1, "github.com"_L1},
    {"facebook"_L1, "facebook.com"_L1},
    {"x"_L1, "x.com"_L1},
    {"twitter"_L1, "x.com"_L1},
    {"x.com"_L1, "x.com"_L1},
    {"microsoft"_L1, "microsoft.com"_L1},
    {"outlook"_L1, "outlook.com"_L1},
    {"office"_L1, "office.com"_L1},
    {"apple"_L1, "apple.com"_L1},
    {"amazon"_L1, "amazon.com"_L1},
    {"aws"_L1, "aws.amazon.com"_L1},
    {"discord"_L1, "discord.com"_L1},
    {"slack"_L1, "slack.com"_L1},
    {"instagram"_L1, "instagram.com"_L1},
    {"linkedin"_L1, "linkedin.com"_L1},
    {"dropbox"_L1, "dropbox.com"_L1},
    {"tiktok"_L1, "tiktok.com"_L1},
    {"paypal"_L1, "paypal.com"_L1},
    {"reddit"_L1, "reddit.com"_L1},
    {"notion"_L1, "notion.so"_L1},
    {"cloudflare"_L1, "cloudflare.com"_L1},
    {"spotify"_L1, "spotify.com"_L1},
    {"netflix"_L1, "netflix.com"_L1},
    {"airbnb"_L1, "airbnb.com"_L1},
    {"uber"_L1, "uber.com"_L1},
    {"yahoo"_L1, "yahoo.com"_L1},
    {"proton"_L1, "proton.me"_L1},
    {"binance"_L1, "binance.com"_L1},
    {"coinbase"_L1, "coinbase.com"_L1},
    {"telegram"_L1, "telegram.org"_L1},
}};

struct BrandRow
{
    std::array<QLatin1StringView, 3> words; // the name contains any of these (empty = unused)
    QLatin1StringView equals;               // or is exactly this
    QRgb background;
    QRgb foreground;
    QLatin1StringView label;
    QLatin1StringView icon;
};

// First match wins. The X row matches the bare name "x" exactly: "contains x" would
// catch every name with that letter.
constexpr std::array<BrandRow, 13> kBrandTable{{
    {{"twitter"_L1, "x.com"_L1, {}}, "x"_L1, 0xFF111111, 0xFFFFFFFF, "X"_L1, {}},
    {{"google"_L1, "gmail"_L1, {}}, {}, 0xFFE8F0FE, 0xFF1A73E8, "G"_L1, {}},
    {{"github"_L1, {}, {}}, {}, 0xFFEEF2FF, 0xFF24292F, {}, "code"_L1},
    {{"facebook"_L1, {}, {}}, {}, 0xFFE7F0FF, 0xFF1877F2, {}, "facebook"_L1},
    {{"microsoft"_L1, "outlook"_L1, "office"_L1}, {}, 0xFFE8F2FF, 0xFF2563EB, {}, "window"_L1},
    {{"apple"_L1, {}, {}}, {}, 0xFFEFEFEF, 0xFF111827, {}, "apple"_L1},
    {{"amazon"_L1, "aws"_L1, {}}, {}, 0xFFFFF1E8, 0xFFEA580C, "a"_L1, {}},
    {{"discord"_L1, {}, {}}, {}, 0xFFEEF0FF, 0xFF5865F2, {}, "headset"_L1},
    {{"slack"_L1, {}, {}}, {}, 0xFFF9E8FF, 0xFF7C3AED, "S"_L1, {}},
    {{"instagram"_L1, {}, {}}, {}, 0xFFFFE7F1, 0xFFE11D48, {}, "camera"_L1},
    {{"linkedin"_L1, {}, {}}, {}, 0xFFE6F4FF, 0xFF0A66C2, "in"_L1, {}},
    {{"dropbox"_L1, {}, {}}, {}, 0xFFE6F0FF, 0xFF2563EB, {}, "box"_L1},
    {{"tiktok"_L1, {}, {}}, {}, 0xFFFFE6EF, 0xFF111111, {}, "music"_L1},
}};

// 12 % of full opacity, as an 8-bit alpha.
constexpr int kTintAlpha = 31;

bool rowMatches(const BrandRow &row, const QString &name)
{
    if (!row.equals.isEmpty() && name == row.equals)
        return true;
    for (QLatin1StringView word : row.words) {
        if (!word.isEmpty() && name.contains(word))
            return true;
    }
    return false;
}

void removeFirst(QString &text, QLatin1StringView part)
{
    const qsizetype at = text.indexOf(part);
    if (at >= 0)
        text.remove(at, part.size());
}

// The domain one candidate (service or issuer) points at, or empty.
QString domainOf(const QString &candidate)
{
    const QString name = candidate.trimmed().toLower();
    if (name.isEmpty())
        return {};
    for (const DomainKey &entry : kDomainTable) {
        if (name == entry.key)
            return entry.domain;
    }
    // The domain of an e-mail address ("me@corp.example").
    const qsizetype at = name.lastIndexOf(u'@');
    if (at >= 0) {
        const QString afterAt = name.mid(at + 1);
        if (afterAt.contains(u'.'))
            return afterAt;
    }
    // The host of a web address ("https://www.example.org/login").
    QString host = name;
    removeFirst(host, "https://"_L1);
    removeFirst(host, "http://"_L1);
    removeFirst(host, "www."_L1);
    host = host.section(u'/', 0, 0);
    if (host.contains(u'.'))
        return host;
    // "x" alone would match Netflix, Xero or Dropbox: a one-letter key counts only
    // as a word of its own.
    static const QRegularExpression wordBreak(QStringLiteral("[^a-z0-9]+"));
    const QStringList words = name.split(wordBreak, Qt::SkipEmptyParts);
    for (const DomainKey &entry : kDomainTable) {
        const QString key = entry.key;
        if (key.size() == 1 ? words.contains(key) : name.contains(key))
            return entry.domain;
    }
    return {};
}

} // namespace

AccountBrandSpec AccountBrandSpec::fromService(const QString &service, const QColor &primary, const QColor &mark)
{
    const QString trimmed = service.trimmed();
    const QString name = trimmed.toLower();
    for (const BrandRow &row : kBrandTable) {
        if (rowMatches(row, name))
            return {QColor::fromRgba(row.background), QColor::fromRgba(row.foreground), row.label, row.icon};
    }
    QColor tint = primary;
    tint.setAlpha(kTintAlpha);
    const QColor ink = mark.isValid() ? mark : primary;
    if (trimmed.isEmpty())
        return {tint, ink, {}, u"lock"_s};
    // A whole character, so a name starting with an emoji does not split a surrogate pair.
    const qsizetype length = trimmed.size() > 1 && trimmed.at(0).isHighSurrogate() ? 2 : 1;
    return {tint, ink, trimmed.left(length).toUpper(), {}};
}

QVariantMap AccountBrandSpec::toVariantMap() const
{
    return {{u"background"_s, background},
            {u"foreground"_s, foreground},
            {u"label"_s, label},
            {u"icon"_s, icon}};
}

// The build setting, or CORVANTIX_FAVICON_BASE for development and tests (which
// point it at a dead loopback port so they never reach the internet).
AccountLogo::AccountLogo(QObject *parent)
    : AccountLogo(qEnvironmentVariable("CORVANTIX_FAVICON_BASE", QString::fromUtf8(AppConfig::faviconServiceBase)),
                  parent)
{
}

AccountLogo::AccountLogo(QString faviconServiceBase, QObject *parent)
    : QObject(parent)
    , m_faviconServiceBase(std::move(faviconServiceBase))
{
}

QString AccountLogo::_resolveLogoDomain(const QString &service, const QString &issuer) const
{
    if (QString domain = domainOf(service); !domain.isEmpty())
        return domain;
    return domainOf(issuer);
}

QString AccountLogo::_faviconUrl(const QString &domain) const
{
    if (domain.isEmpty())
        return {};
    // e.g. https://www.google.com/s2/favicons?sz=128&domain_url=corp.example
    return m_faviconServiceBase + u"s2/favicons?sz=128&domain_url="_s
        + QString::fromLatin1(QUrl::toPercentEncoding(domain));
}

QVariantMap AccountLogo::brandSpec(const QString &service, const QColor &primary, const QColor &mark) const
{
    return AccountBrandSpec::fromService(service, primary, mark).toVariantMap();
}

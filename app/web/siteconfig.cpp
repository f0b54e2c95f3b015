/*
 * Builds the web addresses the app uses by joining strings. The address functions start from
 * appsBase, which extends siteBase; the closing slash that both guarantee is what lets the parts
 * be appended directly. Nothing is cached, so a call reads the environment afresh.
 */
#include "web/siteconfig.h"

#include "appconfig.h"

namespace SiteConfig {

QString siteBase()
{
    QString base = qEnvironmentVariable("CORVANTIX_SITE_BASE");
    // A blank override counts as unset and falls back to the build setting.
    if (base.trimmed().isEmpty())
        base = QString::fromUtf8(AppConfig::siteBase);
    base = base.trimmed();
    if (!base.endsWith(u'/'))
        base += u'/';
    return base;
}

QString appsBase() { return siteBase() + QStringLiteral("corvantix-apps/"); }

QString manualDownloadUrl() { return appsBase() + QStringLiteral("downloads/"); }

QString legalDocumentWebUrl(const QString &type)
{
    // Any type other than "terms" leads to the privacy policy.
    const QString slug = type == u"terms" ? QStringLiteral("terms-of-service") : QStringLiteral("privacy-policy");
    return appsBase() + QStringLiteral("legal/") + slug + u'/';
}

// `type` enters the path unchanged and unencoded: "terms" gives "api/legal/terms/".
QString legalDocumentApiUrl(const QString &type) { return appsBase() + QStringLiteral("api/legal/") + type + u'/'; }
QString ratingsApiUrl() { return appsBase() + QStringLiteral("api/ratings/"); }
QString myRatingApiUrl() { return appsBase() + QStringLiteral("api/ratings/me/"); }
QString ratingDeleteApiUrl() { return appsBase() + QStringLiteral("api/ratings/delete/"); }
QString ratingSubmitApiUrl() { return appsBase() + QStringLiteral("api/ratings/submit/"); }
QString rateAppUrl() { return appsBase() + QStringLiteral("rate/"); }
QString updateCheckUrl() { return appsBase() + QStringLiteral("api/update-check/"); }
QString downloadsArchiveUrl() { return appsBase() + QStringLiteral("downloads/archive/"); }
QString releaseNotesUrl(const QString &id) { return appsBase() + QStringLiteral("release-notes/") + id + u'/'; }

} // namespace SiteConfig

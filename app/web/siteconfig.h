#pragma once

#include <QString>

// Addresses on the maker's web site. All begin with the apps base: the site base
// (build setting, CORVANTIX_SITE_BASE overrides it) followed by "corvantix-apps/".
namespace SiteConfig {

// The site base, always ending with "/".
[[nodiscard]] QString siteBase();
[[nodiscard]] QString appsBase();

[[nodiscard]] QString manualDownloadUrl();
// type is "terms" or "privacy".
[[nodiscard]] QString legalDocumentWebUrl(const QString &type);
[[nodiscard]] QString legalDocumentApiUrl(const QString &type);
[[nodiscard]] QString ratingsApiUrl();
[[nodiscard]] QString myRatingApiUrl();
[[nodiscard]] QString ratingDeleteApiUrl();
[[nodiscard]] QString ratingSubmitApiUrl();
[[nodiscard]] QString rateAppUrl();

[[nodiscard]] QString updateCheckUrl();
[[nodiscard]] QString downloadsArchiveUrl();
[[nodiscard]] QString releaseNotesUrl(const QString &id);

} // namespace SiteConfig

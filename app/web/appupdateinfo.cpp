/*
 * Turns the update service's JSON answer into an AppUpdateInfo, and turns that and the download,
 * install and release notes results into maps for the views. The answer's fields are read one by
 * one through textOf, intOf and boolOf, so a missing value gives a default instead of failing the
 * whole parse. The progress labels are computed from the stored numbers on each call: ratio feeds
 * the percentage, _formatMebibytes the sizes and the higher speeds.
 */
#include "web/appupdateinfo.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace {

using Json = nlohmann::json;

// The text form of whatever value stands under `key`: a text as it is, a number as
// its decimal text (29 gives "29", 29.0 gives "29.0"), null or missing as empty.
QString textOf(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return {};
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    // Other values are written out as JSON, so true gives "true" and a list gives its JSON text.
    return QString::fromStdString(it->dump());
}

// An integer read from the value's text form; anything that is not one gives 0.
int intOf(const Json &object, const char *key)
{
    bool ok = false;
    // Going through the text lets both 29 and "29" give 29, while 29.0 becomes "29.0", fails to
    // convert and ends as 0, as does a number outside the range of int.
    const int value = textOf(object, key).trimmed().toInt(&ok, 10);
    return ok ? value : 0;
}

// Only the JSON boolean true counts; the text "true" does not.
bool boolOf(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

QVariant optionalToVariant(const std::optional<double> &value)
{
    // None becomes an invalid QVariant, which QML sees as undefined, so a view can tell unknown
    // from 0.
    return value ? QVariant(*value) : QVariant();
}

} // namespace

std::optional<AppUpdateInfo> AppUpdateInfo::fromJsonText(QByteArrayView json)
{
    // With false as the last argument a syntax error gives a discarded value instead of an
    // exception. A list or a bare number parses, but is turned away by the object check.
    const Json object = Json::parse(json.begin(), json.end(), nullptr, false);
    if (object.is_discarded() || !object.is_object())
        return std::nullopt;
    AppUpdateInfo info;
    info.currentVersion = textOf(object, "current_version");
    info.currentBuildNumber = intOf(object, "current_build_number");
    info.latestVersion = textOf(object, "latest_version");
    info.latestBuildNumber = intOf(object, "latest_build_number");
    info.updateAvailable = boolOf(object, "update_available");
    info.forceUpdate = boolOf(object, "force_update");
    info.reason = textOf(object, "reason");
    info.downloadUrl = textOf(object, "download_url");
    info.downloadsPageUrl = textOf(object, "downloads_page_url");
    info.releaseNotes = textOf(object, "release_notes");
    return info;
}

QString AppUpdateInfo::currentLabel() const
{
    return QStringLiteral("%1 (Build %2)").arg(currentVersion).arg(currentBuildNumber);
}

QString AppUpdateInfo::latestLabel() const
{
    return QStringLiteral("%1 (Build %2)").arg(latestVersion).arg(latestBuildNumber);
}

QVariantMap AppUpdateInfo::toVariantMap() const
{
    return {
        {QStringLiteral("currentVersion"), currentVersion},
        {QStringLiteral("currentBuildNumber"), currentBuildNumber},
        {QStringLiteral("latestVersion"), latestVersion},
        {QStringLiteral("latestBuildNumber"), latestBuildNumber},
        {QStringLiteral("updateAvailable"), updateAvailable},
        {QStringLiteral("forceUpdate"), forceUpdate},
        {QStringLiteral("reason"), reason},
        {QStringLiteral("downloadUrl"), downloadUrl},
        {QStringLiteral("downloadsPageUrl"), downloadsPageUrl},
        {QStringLiteral("releaseNotes"), releaseNotes},
        {QStringLiteral("currentLabel"), currentLabel()},
        {QStringLiteral("latestLabel"), latestLabel()},
        {QStringLiteral("manualDownloadPageUrl"), manualDownloadPageUrl()},
    };
}

std::optional<double> AppDownloadProgress::ratio() const
{
    if (totalBytes <= 0)
        return std::nullopt;
    // Received bytes can exceed the stated total: 150 of 100 would be 1.5 and is held at 1.0.
    return std::clamp(double(receivedBytes) / double(totalBytes), 0.0, 1.0);
}

QString AppDownloadProgress::percentLabel() const
{
    const auto r = ratio();
    if (!r)
        return QStringLiteral("Preparing download...");
    // Rounded to the nearest whole number: 1 of 3 bytes gives 33%, and 999 of 1000 already gives
    // 100%.
    return QString::number(std::lround(*r * 100.0)) + u'%';
}

QString AppDownloadProgress::sizeLabel() const
{
    QString label = QStringLiteral("Downloaded: ") + _formatMebibytes(double(receivedBytes));
    if (totalBytes >= 1)
        label += QStringLiteral(" / ") + _formatMebibytes(double(totalBytes));
    return label;
}

QString AppDownloadProgress::speedLabel() const
{
    // Written as not greater than 0 so that NaN, for which the comparison is false, lands here as
    // well.
    if (!bytesPerSecond || !(*bytesPerSecond > 0))
        return QStringLiteral("Rate: Calculating...");
    const double rate = *bytesPerSecond;
    if (rate >= 1048576.0)
        return QStringLiteral("Rate: ") + _formatMebibytes(rate) + QStringLiteral("/s avg");
    // Below 1 MiB/s the rate is in whole KiB: 512000 bytes per second give 500, and anything under
    // 512 gives 0.
    return QStringLiteral("Rate: %1 KiB/s avg").arg(std::llround(rate / 1024.0));
}

QString AppDownloadProgress::etaLabel() const
{
    if (!etaSeconds || !std::isfinite(*etaSeconds) || !(*etaSeconds > 0))
        return QStringLiteral("ETA: Calculating...");
    const double seconds = *etaSeconds;
    // 5400 s give 1.5 h and 150 s give 2.5 min. The unit is chosen before rounding, so 59.7 s read
    // as 60 s and not as 1.0 min.
    if (seconds >= 3600.0)
        return QStringLiteral("ETA: %1 h").arg(QString::number(seconds / 3600.0, 'f', 1));
    if (seconds >= 60.0)
        return QStringLiteral("ETA: %1 min").arg(QString::number(seconds / 60.0, 'f', 1));
    return QStringLiteral("ETA: %1 s").arg(std::llround(seconds));
}

QString AppDownloadProgress::_formatMebibytes(double bytes)
{
    if (!(bytes > 0))
        return QStringLiteral("0 MiB");
    const double mib = bytes / 1048576.0;
    if (mib < 0.1)
        return QStringLiteral("<0.1 MiB");
    // One decimal below 100 MiB, none from there on: 1572864 bytes give "1.5 MiB", 155189248 give
    // "148 MiB".
    return QString::number(mib, 'f', mib < 100.0 ? 1 : 0) + QStringLiteral(" MiB");
}

QVariantMap AppDownloadProgress::toVariantMap() const
{
    return {
        {QStringLiteral("receivedBytes"), receivedBytes},
        {QStringLiteral("totalBytes"), totalBytes},
        {QStringLiteral("bytesPerSecond"), optionalToVariant(bytesPerSecond)},
        {QStringLiteral("etaSeconds"), optionalToVariant(etaSeconds)},
        {QStringLiteral("ratio"), optionalToVariant(ratio())},
        {QStringLiteral("percentLabel"), percentLabel()},
        {QStringLiteral("sizeLabel"), sizeLabel()},
        {QStringLiteral("speedLabel"), speedLabel()},
        {QStringLiteral("etaLabel"), etaLabel()},
    };
}

QVariantMap AppSelfUpdateResult::toVariantMap() const
{
    return {
        {QStringLiteral("success"), success},
        {QStringLiteral("message"), message},
        {QStringLiteral("readyToLaunch"), readyToLaunch},
        {QStringLiteral("cancelled"), cancelled},
    };
}

QVariantMap InstalledReleaseNotesResult::toVariantMap() const
{
    return {
        {QStringLiteral("versionLabel"), versionLabel},
        {QStringLiteral("notes"), notes},
    };
}

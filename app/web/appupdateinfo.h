#pragma once

#include <QByteArrayView>
#include <QString>
#include <QVariantMap>
#include <optional>

// One answer of the maker's update service. Built from the answer's JSON with a
// default for every missing or null key:
//   {"current_version": "1.6.13", "current_build_number": 28, "latest_version": "1.6.14",
//    "latest_build_number": 29, "update_available": true, "force_update": false,
//    "reason": "", "download_url": "https://.../corvantix_1.6.14.deb",
//    "downloads_page_url": "https://.../downloads/", "release_notes": "...", "platform": "linux"}
struct AppUpdateInfo
{
    QString currentVersion;
    int currentBuildNumber = 0;
    QString latestVersion;
    int latestBuildNumber = 0;
    bool updateAvailable = false;
    bool forceUpdate = false;
    QString reason;
    QString downloadUrl;
    QString downloadsPageUrl;
    QString releaseNotes;

    // None when the text is not a JSON object.
    [[nodiscard]] static std::optional<AppUpdateInfo> fromJsonText(QByteArrayView json);

    // "1.6.14 (Build 29)"
    [[nodiscard]] QString currentLabel() const;
    [[nodiscard]] QString latestLabel() const;
    [[nodiscard]] QString manualDownloadPageUrl() const { return downloadsPageUrl.trimmed(); }

    // The fields under their names above, plus currentLabel, latestLabel and
    // manualDownloadPageUrl, for the views.
    [[nodiscard]] QVariantMap toVariantMap() const;

    friend bool operator==(const AppUpdateInfo &, const AppUpdateInfo &) = default;
};

// One progress report of an installer download, with the texts the views show.
struct AppDownloadProgress
{
    qint64 receivedBytes = 0;
    qint64 totalBytes = 0;                 // 0 or negative: unknown
    std::optional<double> bytesPerSecond;  // average since the download started
    std::optional<double> etaSeconds;

    // received / total clamped to 0..1; none while the total is unknown.
    [[nodiscard]] std::optional<double> ratio() const;
    [[nodiscard]] QString percentLabel() const;  // "42%" or "Preparing download..."
    [[nodiscard]] QString sizeLabel() const;     // "Downloaded: 12.3 MiB / 80.0 MiB"
    [[nodiscard]] QString speedLabel() const;    // "Rate: 500 KiB/s avg"
    [[nodiscard]] QString etaLabel() const;      // "ETA: 2.5 min"

    // A byte count in mebibytes: "0 MiB", "<0.1 MiB", "12.3 MiB", "148 MiB".
    [[nodiscard]] static QString _formatMebibytes(double bytes);

    // The fields (absent values as undefined), ratio (undefined when unknown) and
    // the four labels.
    [[nodiscard]] QVariantMap toVariantMap() const;

    friend bool operator==(const AppDownloadProgress &, const AppDownloadProgress &) = default;
};

// The outcome of downloading and preparing an update.
struct AppSelfUpdateResult
{
    bool success = false;
    QString message;
    bool readyToLaunch = false;
    bool cancelled = false;

    [[nodiscard]] QVariantMap toVariantMap() const;
    friend bool operator==(const AppSelfUpdateResult &, const AppSelfUpdateResult &) = default;
};

// The installed version as shown to the user and its release notes (or why there are none).
struct InstalledReleaseNotesResult
{
    QString versionLabel;
    QString notes;

    [[nodiscard]] QVariantMap toVariantMap() const;
    friend bool operator==(const InstalledReleaseNotesResult &, const InstalledReleaseNotesResult &) = default;
};

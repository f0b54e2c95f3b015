#pragma once

#include "platform/routes.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

// The accent colour sheet: the palette in order and the index shown as chosen.
// Answers the index tapped, or nothing when closed otherwise.
struct AccentPickerRequest
{
    static constexpr Ui::DialogKind kind = Ui::DialogKind::AccentPicker;
    QString title;
    QVariantList colors;
    int currentIndex = 0;

    [[nodiscard]] QVariantMap toArgs() const
    {
        return {{QStringLiteral("title"), title},
                {QStringLiteral("colors"), colors},
                {QStringLiteral("currentIndex"), currentIndex}};
    }
};

// The notice after the backup-code PDF was saved, naming the file.
struct BackupCodesSavedRequest
{
    static constexpr Ui::DialogKind kind = Ui::DialogKind::BackupCodesSaved;
    QString title;
    QString text;
    QString path;
    QString closeLabel;

    [[nodiscard]] QVariantMap toArgs() const
    {
        return {{QStringLiteral("title"), title},
                {QStringLiteral("text"), text},
                {QStringLiteral("path"), path},
                {QStringLiteral("closeLabel"), closeLabel}};
    }
};

// The offer of a newer version: the two version lines, the explanation, the
// server's reason and release notes when there are any. Answers true to download.
struct UpdateOfferRequest
{
    static constexpr Ui::DialogKind kind = Ui::DialogKind::UpdateOffer;
    QString title;
    QString currentLabel;
    QString latestLabel;
    QString message;
    QString reason;         // empty: not shown
    QString releaseNotes;   // empty: no release-notes box
    QString laterLabel;
    QString actionLabel;

    [[nodiscard]] QVariantMap toArgs() const
    {
        return {{QStringLiteral("title"), title},
                {QStringLiteral("currentLabel"), currentLabel},
                {QStringLiteral("latestLabel"), latestLabel},
                {QStringLiteral("message"), message},
                {QStringLiteral("reason"), reason},
                {QStringLiteral("releaseNotes"), releaseNotes},
                {QStringLiteral("laterLabel"), laterLabel},
                {QStringLiteral("actionLabel"), actionLabel}};
    }
};

// The installed version's release notes, closed with "Done".
struct ReleaseNotesRequest
{
    static constexpr Ui::DialogKind kind = Ui::DialogKind::ReleaseNotes;
    QString title;
    QString versionText;
    QString notes;
    QString doneLabel;

    [[nodiscard]] QVariantMap toArgs() const
    {
        return {{QStringLiteral("title"), title},
                {QStringLiteral("versionText"), versionText},
                {QStringLiteral("notes"), notes},
                {QStringLiteral("doneLabel"), doneLabel}};
    }
};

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

#pragma once

#include "platform/routes.h"

#include <QString>
#include <QVariantMap>

// "Where should this account be deleted?": answers "local", the everywhere choice's
// answer ("everywhere", or "signin" while offline), "export" when it offers an
// export first, or "cancel".
struct DeleteChoiceRequest
{
    static constexpr Ui::DialogKind kind = Ui::DialogKind::DeleteChoice;
    QString title;
    QString titleIcon;        // an icon name shown red beside the title; none when empty
    QString text;
    QString localTitle;
    QString localLine;
    bool signedIn = false;
    QString everywhereTitle;
    QString everywhereLine;
    QString everywhereResult;
    QString everywhereIcon;   // signed in; empty: the bin
    bool chevrons = false;    // a chevron at the end of each tile
    QString cancelLabel = QStringLiteral("Cancel");
    QString exportLabel;      // a button answering "export"; none when empty

    [[nodiscard]] QVariantMap toArgs() const
    {
        return {{QStringLiteral("title"), title},
                {QStringLiteral("titleIcon"), titleIcon},
                {QStringLiteral("everywhereIcon"), everywhereIcon},
                {QStringLiteral("chevrons"), chevrons},
                {QStringLiteral("text"), text},
                {QStringLiteral("localTitle"), localTitle},
                {QStringLiteral("localLine"), localLine},
                {QStringLiteral("signedIn"), signedIn},
                {QStringLiteral("everywhereTitle"), everywhereTitle},
                {QStringLiteral("everywhereLine"), everywhereLine},
                {QStringLiteral("everywhereResult"), everywhereResult},
                {QStringLiteral("cancelLabel"), cancelLabel},
                {QStringLiteral("exportLabel"), exportLabel}};
    }
};

// The typed "DELETE" confirmation before a deletion everywhere; answers true.
struct PermanentDeleteRequest
{
    static constexpr Ui::DialogKind kind = Ui::DialogKind::PermanentDelete;
    QString service;
    QString title;
    QString text;
    QString boxText;
    QString prompt;
    QString hint;
    QString cancelLabel = QStringLiteral("Cancel");
    // Has no default, unlike cancelLabel; left out, it is passed on as an empty label.
    QString confirmLabel;

    [[nodiscard]] QVariantMap toArgs() const
    {
        return {{QStringLiteral("service"), service}, {QStringLiteral("title"), title},
                {QStringLiteral("text"), text},       {QStringLiteral("boxText"), boxText},
                {QStringLiteral("prompt"), prompt},   {QStringLiteral("hint"), hint},
                {QStringLiteral("cancelLabel"), cancelLabel}, {QStringLiteral("confirmLabel"), confirmLabel}};
    }
};

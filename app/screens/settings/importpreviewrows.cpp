/*
 * Turns an import preview into a list of string-keyed maps that QML can read, in the preview's own
 * order. Type names and outcomes pass through two small helpers; service, label and outcome text
 * go in as the row gives them.
 */
#include "screens/settings/importpreviewrows.h"

#include <QVariantMap>

namespace {

// The match ignores case, so "Totp" becomes "TOTP", while a kind outside these three, such as
// "mOTP", keeps its spelling.
QString typeTag(const QString &typeName)
{
    const QString lower = typeName.toLower();
    if (lower == QLatin1String("totp") || lower == QLatin1String("hotp") || lower == QLatin1String("steam"))
        return lower.toUpper();
    return typeName;
}

QString outcomeKey(ImportPreviewRow::Outcome outcome)
{
    switch (outcome) {
    case ImportPreviewRow::Outcome::New:
        return QStringLiteral("new");
    case ImportPreviewRow::Outcome::Duplicate:
        return QStringLiteral("duplicate");
    // Refused leaves the switch for the shared return, which also covers a value outside the enum.
    case ImportPreviewRow::Outcome::Refused:
        break;
    }
    return QStringLiteral("refused");
}

} // namespace

QVariantList importPreviewRows(const ImportPreview &preview)
{
    QVariantList rows;
    rows.reserve(preview.rows.size());
    for (const ImportPreviewRow &row : preview.rows) {
        rows.append(QVariantMap{
            {QStringLiteral("service"), row.service},
            {QStringLiteral("label"), row.label},
            {QStringLiteral("type"), typeTag(row.typeName)},
            {QStringLiteral("outcome"), outcomeKey(row.outcome)},
            {QStringLiteral("outcomeText"), row.outcomeText()},
        });
    }
    return rows;
}

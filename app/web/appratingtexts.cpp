/*
 * Pure functions that turn the stored identity and the parsed ratings into the key, texts and
 * numbers the rating dialogs use. They keep no state and can be called in any order.
 */
#include "web/appratingtexts.h"

#include <QCryptographicHash>

#include <algorithm>

namespace AppRatingTexts {

std::optional<QString> reviewerKey(const std::optional<QString> &userId, const std::optional<QString> &userEmail,
                                   const std::optional<QString> &currentUser)
{
    // A stored but empty "user_id" does not fall back to the e-mail.
    const std::optional<QString> identity = userId ? userId : (userEmail ? userEmail : currentUser);
    if (!identity || identity->trimmed().isEmpty())
        return std::nullopt;
    // Trimming and lower-casing make " Ann " and "ann" the same reviewer. The prefix is part of
    // the hashed bytes, so changing it or this folding gives everyone a different key, which no
    // longer matches the one their earlier reviews were sent with.
    const QByteArray material = "mossgrove_ledger_q3|" + identity->trimmed().toLower().toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(material, QCryptographicHash::Sha256).toHex());
}

QString platformLabelFromSlug(const QString &slug)
{
    if (slug == u"android")
        return QStringLiteral("Android (APK)");
    if (slug == u"windows")
        return QStringLiteral("Windows (EXE)");
    if (slug == u"linux")
        return QStringLiteral("Linux");
    if (slug == u"macos")
        return QStringLiteral("macOS");
    if (slug == u"ios")
        return QStringLiteral("iOS");
    return QStringLiteral("Unknown");
}

QString formatRatingDate(const std::optional<QDateTime> &when)
{
    if (!when)
        return QStringLiteral("Unavailable");
    return when->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString summaryLine(const QString &platformLabel, const AppRatingSummary &summary)
{
    return platformLabel + QStringLiteral(" average: ") + QString::number(summary.average, 'f', 1)
           + QStringLiteral(" / 5 from ") + QString::number(summary.count)
           + (summary.count == 1 ? QStringLiteral(" review") : QStringLiteral(" reviews"));
}

int formStars(const std::optional<AppRating> &existing)
{
    // A stored 0 becomes 1 and a 9 becomes 5, so 0 comes back only when there is no review.
    return existing ? std::clamp(existing->stars, 1, 5) : 0;
}

QString formDisplayName(const std::optional<AppRating> &existing, const QString &knownName)
{
    if (!existing)
        return knownName;
    // Must stay equal to the default of AppRating::displayName; otherwise the placeholder would
    // appear in the input as if it were a chosen name.
    return existing->displayName == u"Anonymous user" ? QString() : existing->displayName;
}

bool hasContent(const QString &comment, const QString &suggestion)
{
    return !comment.trimmed().isEmpty() || !suggestion.trimmed().isEmpty();
}

} // namespace AppRatingTexts

#pragma once

#include "web/appratingservice.h"

#include <QDateTime>
#include <QString>
#include <optional>

// What the rating dialogs derive from the stored identity and from the service's
// answers: the anonymous reviewer key, labels, dates and the starting form values.
namespace AppRatingTexts {

inline constexpr auto signedInRequired = "Signed-in user required to rate the app.";
inline constexpr auto contentRequired = "Add a comment or suggestion before submitting.";
inline constexpr auto starsRequired = "Choose from 1 to 5 stars before submitting.";

// The stored protected preferences "user_id", "user_email" and "current_user"
// (none when absent) give the anonymous reviewer key: 64 lower-case hex digits.
// The first stored one is the identity, even when it is empty; none when that
// identity is empty after trimming.
[[nodiscard]] std::optional<QString> reviewerKey(const std::optional<QString> &userId,
                                                 const std::optional<QString> &userEmail,
                                                 const std::optional<QString> &currentUser);

// "windows" gives "Windows (EXE)", ...; an unknown slug gives "Unknown".
[[nodiscard]] QString platformLabelFromSlug(const QString &slug);

// Local time as 2025-01-07 18:04; "Unavailable" when absent.
[[nodiscard]] QString formatRatingDate(const std::optional<QDateTime> &when);

// "Windows (EXE) average: 4.3 / 5 from 12 reviews"
[[nodiscard]] QString summaryLine(const QString &platformLabel, const AppRatingSummary &summary);

// Stars shown selected in the form: the existing stars within 1..5, else none (0),
// so a first rating is the user's own choice.
[[nodiscard]] int formStars(const std::optional<AppRating> &existing);

// The display name input's starting text: empty for "Anonymous user", the existing
// review's name, or the name the service knows when there is no review.
[[nodiscard]] QString formDisplayName(const std::optional<AppRating> &existing, const QString &knownName);

// A review needs a comment or a suggestion that is more than white space.
[[nodiscard]] bool hasContent(const QString &comment, const QString &suggestion);

} // namespace AppRatingTexts

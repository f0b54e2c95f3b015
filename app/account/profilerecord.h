#pragma once

#include <QString>
#include <QUrl>
#include <nlohmann/json.hpp>
#include <optional>

// Reading the account service's profile record ({"profile": {"bio", "profile_photo"}})
// and addressing its photo, for every screen that shows the profile.
namespace ProfileRecord {

// "profile" -> "profile_photo" when it is text; absent otherwise.
[[nodiscard]] std::optional<QString> photoPath(const nlohmann::ordered_json &record);
// "profile" -> "bio" when it is text; absent otherwise.
[[nodiscard]] std::optional<QString> bio(const nlohmann::ordered_json &record);
// The service origin + "/media/" + the path without its first "/media/", so a path
// that already starts with it does not get it twice.
[[nodiscard]] QString photoUrl(const QUrl &apiBase, const QString &photoPath);

} // namespace ProfileRecord

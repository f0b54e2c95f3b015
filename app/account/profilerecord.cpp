/*
 * Reads optional texts from a nested profile record and builds the photo's address. Both readers
 * use textIn(), which checks the type at each level before going deeper, so null or a wrong type
 * gives an absent value instead of an exception.
 */
#include "account/profilerecord.h"

namespace ProfileRecord {
namespace {

std::optional<QString> textIn(const nlohmann::ordered_json &record, const char *key)
{
    if (!record.is_object())
        return std::nullopt;
    const auto inner = record.find("profile");
    if (inner == record.end() || !inner->is_object())
        return std::nullopt;
    const auto value = inner->find(key);
    if (value == inner->end() || !value->is_string())
        return std::nullopt;
    return QString::fromStdString(value->get<std::string>());
}

} // namespace

std::optional<QString> photoPath(const nlohmann::ordered_json &record)
{
    return textIn(record, "profile_photo");
}

std::optional<QString> bio(const nlohmann::ordered_json &record)
{
    return textIn(record, "bio");
}

QString photoUrl(const QUrl &apiBase, const QString &photoPath)
{
    QString path = photoPath;
    const QString media = QStringLiteral("/media/");
    // "/media/a.png" becomes "a.png" here, and the prefix is put back below.
    if (const qsizetype at = path.indexOf(media); at >= 0)
        path.remove(at, media.size());
    const QString origin = apiBase.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
    return origin + media + path;
}

} // namespace ProfileRecord

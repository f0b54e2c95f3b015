#pragma once

#include "storage/preferencestore.h"

#include <QJsonObject>
#include <QString>

// The preference store as one JSON object file, "preferences.json", in the folder
// given to the constructor (the application-support folder). Texts, booleans and
// integers map to JSON strings, booleans and integers; the file is read once at
// construction and rewritten atomically (temporary file + rename) on every change,
// always 0600 (and its folder 0700 when created here).
//
// Example file: {"theme_mode": "dark", "accent_color_index": 2,
//                "legal_consent_accepted_v1": true, "access_token": "cvx1:..."}
//
// A file that is not a JSON object is moved aside as
// "preferences.json.damaged-<UTC time>" (0600) and the store starts empty; a missing file
// is an empty store. A symbolic link in the file's place is never followed: opening
// throws StoreError, and a change is refused (false, one warning).
class JsonPreferenceStore final : public PreferenceStore
{
public:
    static constexpr auto fileName = "preferences.json";

    explicit JsonPreferenceStore(const QString &folder);

    [[nodiscard]] QString filePath() const { return m_path; }

    [[nodiscard]] std::optional<QString> getString(const QString &key) const override;
    [[nodiscard]] std::optional<bool> getBool(const QString &key) const override;
    [[nodiscard]] std::optional<qint64> getInt(const QString &key) const override;
    [[nodiscard]] bool contains(const QString &key) const override;
    [[nodiscard]] QStringList keys() const override;

    bool setString(const QString &key, const QString &value) override;
    bool setBool(const QString &key, bool value) override;
    bool setInt(const QString &key, qint64 value) override;
    bool remove(const QString &key) override;

private:
    void load();
    void setAsideDamaged(const QString &reason);
    // Writes `next` to the file and adopts it; on failure keeps the old content.
    [[nodiscard]] bool commit(QJsonObject next);
    [[nodiscard]] bool set(const QString &key, const QJsonValue &value);

    QString m_folder;
    QString m_path;
    QJsonObject m_values;
};

/*
 * Fetches the recovery-code status as JSON and turns it into the texts of a row. loadFlow() stores
 * the record and signals; the texts are worked out on each read by static functions that depend on
 * their arguments alone. The fields are read leniently: an absent or null one gets a fallback, and
 * one of an unexpected type is shown as its own text. Only has_codes is strict, as it must be a
 * real true before counts appear.
 */
#include "screens/settings/settingsrecoverystatus.h"

#include "account/accountapiclient.h"
#include "account/backupcodeclient.h"

#include <QDateTime>
#include <QPointer>

namespace {

// {"has_codes": true, "remaining_codes": 2, "total_codes": 3, "last_used_at": "2025-03-04T09:05:00Z"}
bool hasCodes(const SettingsRecoveryStatus::Record &status)
{
    // Callers dereference the record only after this function returned true, which proves that it
    // holds an object.
    if (!status || !status->is_object())
        return false;
    const auto it = status->find("has_codes");
    return it != status->end() && it->is_boolean() && it->get<bool>();
}

// The value's text as the row shows it; `fallback` when absent or null.
QString countText(const nlohmann::ordered_json &status, const char *key, int fallback)
{
    const auto it = status.find(key);
    if (it == status.end() || it->is_null())
        return QString::number(fallback);
    // Integers go first because is_number() is true for them too; as a double, 1234567 would read
    // "1.23457e+06".
    if (it->is_number_integer())
        return QString::number(it->get<qint64>());
    if (it->is_number())
        return QString::number(it->get<double>());
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}

std::optional<QString> lastUsedAt(const nlohmann::ordered_json &status)
{
    const auto it = status.find("last_used_at");
    if (it == status.end() || it->is_null())
        return std::nullopt;
    // A value of another type, such as true, goes on as its JSON text, which formatStatusDate()
    // turns into "recently".
    return it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
}

} // namespace

SettingsRecoveryStatus::SettingsRecoveryStatus(AccountApiClient &api, BackupCodeClient &backupCodes, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_backupCodes(backupCodes)
{
}

QCoro::Task<> SettingsRecoveryStatus::loadFlow()
{
    if (m_loading)
        co_return;
    if (!m_api.isLoggedIn()) {
        m_status.reset();
        Q_EMIT changed();
        co_return;
    }
    QPointer<SettingsRecoveryStatus> self(this);
    m_loading = true;
    Q_EMIT changed();
    Record status = co_await m_backupCodes.getBackupCodeStatus();
    if (!self)
        co_return;
    // An empty answer replaces the former record too, and the row then reads "No active recovery
    // codes yet".
    m_status = std::move(status);
    m_loading = false;
    Q_EMIT changed();
}

QString SettingsRecoveryStatus::subtitleFor(bool loading, const Record &status)
{
    if (loading)
        return QStringLiteral("Checking recovery code status...");
    if (!hasCodes(status))
        return QStringLiteral("No active recovery codes yet");
    const std::optional<QString> lastUsed = lastUsedAt(*status);
    const QString usage = lastUsed ? QStringLiteral("Last used ") + formatStatusDate(*lastUsed)
                                   : QStringLiteral("Never used");
    return countText(*status, "remaining_codes", 0) + QStringLiteral(" of ") + countText(*status, "total_codes", 3)
         + QStringLiteral(" codes remaining \u2022 ") + usage;
}

QString SettingsRecoveryStatus::pillFor(bool loading, const Record &status)
{
    if (loading || !hasCodes(status))
        return {};
    return countText(*status, "remaining_codes", 0) + QStringLiteral(" left");
}

QString SettingsRecoveryStatus::formatStatusDate(const QString &text)
{
    QDateTime time = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!time.isValid()) {
        // "2025-03-04 09:05:00" is ISO 8601 with a space for the "T".
        QString spaced = text.trimmed();
        // Index 10 is the place right after "yyyy-MM-dd"; the size check must come first to keep
        // at() in range.
        if (spaced.size() > 10 && spaced.at(10) == u' ')
            spaced[10] = u'T';
        time = QDateTime::fromString(spaced, Qt::ISODateWithMs);
    }
    if (!time.isValid())
        return QStringLiteral("recently");
    // Text ending in "Z" is UTC, so 09:05 shows as 10:05 at UTC+1. Text without an offset is taken
    // as local and keeps its hours.
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

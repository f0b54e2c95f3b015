#pragma once

#include <QByteArray>
#include <QString>
#include <QCoroTask>
#include <nlohmann/json.hpp>

#include <optional>

class AccountApiClient;
class Folders;

// The account's backup codes: their status, and the PDF downloaded and saved on
// this device. Failures are reported through the result and lastError().
class BackupCodeClient final
{
public:
    BackupCodeClient(AccountApiClient &api, const Folders &folders) : m_api(api), m_folders(folders) {}

    [[nodiscard]] const std::optional<QString> &lastError() const;

    // The "backup-codes/status/" object as the service sent it.
    [[nodiscard]] QCoro::Task<std::optional<nlohmann::ordered_json>> getBackupCodeStatus();
    // The path of the saved PDF.
    [[nodiscard]] QCoro::Task<std::optional<QString>> downloadBackupCodesPdf();

    [[nodiscard]] QString backupCodesFileName(const QString &userName);
    [[nodiscard]] QString resolveBackupCodesDirectory();
    // Throws std::runtime_error when the file cannot be written.
    [[nodiscard]] QString saveBackupCodesPdf(const QByteArray &bytes, const QString &fileName);

private:
    AccountApiClient &m_api;
    const Folders &m_folders;
};

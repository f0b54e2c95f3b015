/*
 * Passes update checks, installs and launches on to one AppUpdateService and returns its results
 * unchanged, holding no update state between calls.
 */
#pragma once

#include "screens/update/updategate.h"
#include "web/appupdateservice.h"

// The update gate answered by the update client.
class AppUpdateGate final : public UpdateGate
{
public:
    explicit AppUpdateGate(AppUpdateService &service) : m_service(service) {}

    QCoro::Task<std::optional<AppUpdateInfo>> checkForUpdate() override { return m_service.checkForUpdate(); }
    QCoro::Task<AppSelfUpdateResult> installUpdate(AppUpdateInfo info,
                                                   std::function<void(const AppDownloadProgress &)> onProgress) override
    {
        // Both arrive by value and are moved on, so the update details and the progress callback
        // are not copied here.
        return m_service.installUpdate(std::move(info), std::move(onProgress));
    }
    QCoro::Task<bool> launchPreparedUpdateAndExit() override { return m_service.launchPreparedUpdateAndExit(); }
    [[nodiscard]] QString lastLaunchError() const override { return m_service.lastLaunchError(); }
    bool openUpdate(const AppUpdateInfo &info) override { return m_service.openUpdate(info); }
    [[nodiscard]] QString manualDownloadAddress(const AppUpdateInfo &info) const override
    {
        // A static call, so this answer does not go through the service instance held here.
        return AppUpdateService::manualDownloadAddress(info);
    }
    [[nodiscard]] QString currentVersionLabel() const override { return m_service.getCurrentVersionLabel(); }

private:
    // Not owned; it must outlive the gate.
    AppUpdateService &m_service;
};

#pragma once

#include "web/appupdateinfo.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

// What the required-update screen asks of the update client; the update service
// answers here.
class UpdateGate
{
public:
    virtual ~UpdateGate() = default;
    // The service's answer, or the last one kept when the check failed; never throws
    // for a network failure.
    virtual QCoro::Task<std::optional<AppUpdateInfo>> checkForUpdate() = 0;
    virtual QCoro::Task<AppSelfUpdateResult> installUpdate(AppUpdateInfo info,
                                                           std::function<void(const AppDownloadProgress &)> onProgress) = 0;
    // Installs the prepared update and ends the app; false when it was not
    // installed, and lastLaunchError() says why.
    virtual QCoro::Task<bool> launchPreparedUpdateAndExit() = 0;
    [[nodiscard]] virtual QString lastLaunchError() const { return {}; }
    // Opens the manual download page; false when nothing could open it.
    virtual bool openUpdate(const AppUpdateInfo &info) = 0;
    // That page's address, for the user to open by hand.
    [[nodiscard]] virtual QString manualDownloadAddress(const AppUpdateInfo &info) const = 0;
    // The running build, as "1.6.13 (Build 28)".
    [[nodiscard]] virtual QString currentVersionLabel() const = 0;
};

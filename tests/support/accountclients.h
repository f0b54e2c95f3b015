/*
 * Wires the account clients of a test onto one shared API client. That client is built first from
 * the services of the fixture's core, plus its clock and host, so the core must be open when the
 * set is constructed. Vault sync is built on it next, and sign-in takes both.
 */
#pragma once

#include "account/accountapiclient.h"
#include "account/accountwording.h"
#include "account/authclient.h"
#include "account/backupcodeclient.h"
#include "account/deviceclient.h"
#include "account/notificationclient.h"
#include "account/vaultsync.h"
#include "main/appcore.h"
#include "support/corefixture.h"

#include <QUrl>
#include <chrono>

// Every account client over one API client, as the composition root builds them.
struct AccountClientSet
{
    // `folders`: where backup codes go, the fixture's own when null.
    AccountClientSet(CoreFixture &fx, const QUrl &base, std::chrono::milliseconds timeout,
                     const Folders *folders = nullptr)
        : api(AccountDependencies{fx.core->secureStorage(), fx.core->preferences(), fx.clock, fx.host, fx.core->otp()},
              base, timeout)
        , vault(api, fx.core->recordStore(), fx.core->vault())
        , auth(api, vault)
        , devices(api)
        , notifications(api)
        , backupCodes(api, folders ? *folders : fx.folders)
    {
    }

    [[nodiscard]] const std::optional<QString> &lastError() const { return api.lastError(); }
    [[nodiscard]] SyncKeyStore &keys() { return api.keys(); }

    // Members are initialised in declaration order, so `api` must stay ahead of the rest and
    // `vault` ahead of `auth`.
    AccountApiClient api;
    VaultSync vault;
    AuthClient auth;
    DeviceClient devices;
    NotificationClient notifications;
    BackupCodeClient backupCodes;
};

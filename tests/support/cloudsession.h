#pragma once

#include "fakes/fakeaccountservice.h"
#include "providers/authprovider.h"
#include "services/securestorageservice.h"
#include "storage/preferencestore.h"
#include "support/accountclients.h"
#include "support/corefixture.h"
#include "support/uifixture.h"

#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>

// The account the fake service knows after signInOnFake().
namespace CloudAccount {
inline constexpr const char *user = "alice";
inline constexpr const char *email = "alice@example.org";
inline constexpr const char *password = "Correct-Horse-9";
} // namespace CloudAccount

// Stores a session of `user` on the fake service as a finished sign-in leaves it
// (tokens, user names, e-mail when given); the user must exist on the service.
inline void storeSignedInSession(FakeAccountService &service, AccountClientSet &clients, SecureStorageService &secure,
                                 const QString &user, const std::optional<QString> &email = std::nullopt)
{
    const auto [access, refresh] =
        service.createSession(user, clients.api.getOrCreateDeviceId(), clients.api.getCurrentDeviceLabel());
    secure.write(QStringLiteral("access_token"), access);
    secure.write(QStringLiteral("refresh_token"), refresh);
    secure.write(QStringLiteral("current_user"), user);
    secure.write(QStringLiteral("local_vault_user"), user);
    if (email)
        secure.write(QStringLiteral("user_email"), *email);
    clients.api.updateAuthHeader();
}

// The whole signed-in state of CloudAccount, as a finished sign-in leaves it: the
// user on the service (added when missing) with its sync preference, the stored
// session, the sync key, the local sync preference and `auth`.
inline void signInOnFake(FakeAccountService &service, AccountClientSet &clients, CoreFixture &fx, AuthProvider &auth,
                         bool syncOn = true)
{
    const QString name = QString::fromLatin1(CloudAccount::user);
    const QString email = QString::fromLatin1(CloudAccount::email);
    const QString password = QString::fromLatin1(CloudAccount::password);
    if (!service.user(name))
        service.addUser(name, email, password);
    service.updateUser(name, [syncOn](FakeAccountService::User &u) { u.syncEnabled = syncOn; });
    storeSignedInSession(service, clients, fx.core->secureStorage(), name);
    clients.keys().initFrom(name, password);
    fx.core->preferences().setBool(QStringLiteral("sync_to_cloud_enabled"), syncOn);
    auth.setUserData(name, email, QStringLiteral("1"));
}

// The UI fixture with account clients pointed at the fake account service on
// loopback, and CloudAccount ready to sign in on this device.
struct CloudUiFixture : UiFixture
{
    FakeAccountService service;
    std::unique_ptr<AccountClientSet> cloud =
        std::make_unique<AccountClientSet>(fx, QUrl(service.apiBase()), std::chrono::milliseconds(2000));

    void signIn(bool syncOn = true) { signInOnFake(service, *cloud, fx, auth, syncOn); }
};

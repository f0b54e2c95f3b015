#pragma once

#include "fakes/fakeaccountservice.h"
#include "providers/authprovider.h"
#include "services/securestorageservice.h"
#include "storage/preferencestore.h"
#include "support/accountclients.h"
#include "support/corefixture.h"

#include <QString>

// The account the fake service knows after signInOnFake().
struct CloudUser
{
    QString name = QStringLiteral("alice");
    QString email = QStringLiteral("alice@example.org");
    QString password = QStringLiteral("Correct-Horse-9");
};

// Adds `user` to the fake service and stores a session for it as a finished sign-in
// leaves one: tokens, user names, sync key, the sync preference and the signed-in
// state of `auth`.
inline void signInOnFake(FakeAccountService &service, AccountClientSet &clients, CoreFixture &fx, AuthProvider &auth,
                         bool syncOn = true, const CloudUser &user = {})
{
    service.addUser(user.name, user.email, user.password);
    const auto [access, refresh] =
        service.createSession(user.name, clients.api.getOrCreateDeviceId(), clients.api.getCurrentDeviceLabel());
    SecureStorageService &secure = fx.core->secureStorage();
    secure.write(QStringLiteral("access_token"), access);
    secure.write(QStringLiteral("refresh_token"), refresh);
    secure.write(QStringLiteral("current_user"), user.name);
    secure.write(QStringLiteral("local_vault_user"), user.name);
    clients.api.updateAuthHeader();
    clients.keys().initFrom(user.name, user.password);
    fx.core->preferences().setBool(QStringLiteral("sync_to_cloud_enabled"), syncOn);
    auth.setUserData(user.name, user.email, QStringLiteral("1"));
}

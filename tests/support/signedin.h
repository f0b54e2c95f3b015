#pragma once

#include "fakes/fakeaccountservice.h"
#include "services/securestorageservice.h"
#include "support/accountclients.h"

// Stores a session of `user` on the fake service as a finished sign-in leaves it
// (tokens, user names, e-mail when given); the user must exist on the service.
inline void storeSignedInSession(FakeAccountService &service, AccountClientSet &clients,
                                 SecureStorageService &secure, const QString &user,
                                 const std::optional<QString> &email = std::nullopt)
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

#pragma once

#include "fakes/fakeaccountservice.h"
#include "services/securestorageservice.h"
#include "support/accountclients.h"
#include "support/uifixture.h"

#include <QUrl>
#include <chrono>
#include <memory>

// The UI fixture with account clients pointed at the fake account service on
// loopback, and a user who can be signed in on this device.
struct CloudUiFixture : UiFixture
{
    static constexpr const char *user = "alice";
    static constexpr const char *password = "Correct-Horse-9";

    FakeAccountService service;
    std::unique_ptr<AccountClientSet> cloud;

    CloudUiFixture()
    {
        cloud = std::make_unique<AccountClientSet>(fx, QUrl(service.apiBase()), std::chrono::milliseconds(2000));
    }

    // Adds the user and stores a session of this device, as a finished sign-in
    // leaves it (without the sync key).
    void signIn()
    {
        const QString name = QString::fromLatin1(user);
        service.addUser(name, QStringLiteral("alice@example.org"), QString::fromLatin1(password));
        const auto [access, refresh] =
            service.createSession(name, cloud->api.getOrCreateDeviceId(), cloud->api.getCurrentDeviceLabel());
        SecureStorageService &secure = fx.core->secureStorage();
        secure.write(QStringLiteral("access_token"), access);
        secure.write(QStringLiteral("refresh_token"), refresh);
        secure.write(QStringLiteral("current_user"), name);
        cloud->api.updateAuthHeader();
    }
};

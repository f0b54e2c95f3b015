#pragma once

#include "fakes/fakeaccountservice.h"
#include "main/appcore.h"
#include "sealing/encryptionservice.h"
#include "services/securestorageservice.h"
#include "storage/preferencestore.h"
#include "support/corefixture.h"
#include "support/accountclients.h"
#include "support/flowwait.h"

#include <QCoroTask>
#include <QUrl>
#include <chrono>
#include <memory>

// The outcome of an inner step that may throw. QCoro::waitFor of this QCoro
// version never returns when the task throws, so tests await through this.
struct RequestOutcome
{
    std::optional<HttpResponse> response;
    std::optional<RequestFailure> failure;
    QString otherError;   // what() of any other exception

    [[nodiscard]] int failedStatus() const { return failure ? failure->status() : -1; }
};

inline QCoro::Task<RequestOutcome> captureOutcome(QCoro::Task<HttpResponse> task)
{
    RequestOutcome outcome;
    try {
        HttpResponse response = co_await task;
        outcome.response = std::move(response);
    } catch (const RequestFailure &failure) {
        outcome.failure = failure;
    } catch (const std::exception &error) {
        outcome.otherError = QString::fromUtf8(error.what());
    }
    co_return outcome;
}

// Runs `task` to its end, exceptions included.
inline RequestOutcome attempt(QCoro::Task<HttpResponse> task)
{
    return WAIT_FOR_FLOW(captureOutcome(std::move(task)));
}

// A real core over a temporary folder, the fake account service on loopback and a
// set of account clients pointed at it with a short timeout.
struct SyncFixture
{
    static constexpr std::chrono::milliseconds shortTimeout{1000};

    CoreFixture fx;
    FakeAccountService service;
    std::unique_ptr<AccountClientSet> sync;

    SyncFixture() { makeSync(); }

    void makeSync(std::chrono::milliseconds timeout = shortTimeout)
    {
        sync.reset();
        sync = std::make_unique<AccountClientSet>(fx, QUrl(service.apiBase()), timeout);
    }

    [[nodiscard]] SecureStorageService &secure() { return fx.core->secureStorage(); }
    [[nodiscard]] std::optional<QString> stored(const QString &key) { return secure().read(key); }

    // Stores a session for `username` made on the fake service (no second factor),
    // as a sign-in would, without the sync-key and vault steps.
    void signInDirectly(const QString &username)
    {
        const auto [access, refresh] =
            service.createSession(username, sync->api.getOrCreateDeviceId(), sync->api.getCurrentDeviceLabel());
        secure().write(QStringLiteral("access_token"), access);
        secure().write(QStringLiteral("refresh_token"), refresh);
        secure().write(QStringLiteral("current_user"), username);
        secure().write(QStringLiteral("local_vault_user"), username);
        sync->api.updateAuthHeader();
    }
};

#pragma once

#include "lock/userverifier.h"

#include <QDBusConnection>

// The user verification on Linux: polkit asks the user at the keyboard for their own
// password (through the desktop's authentication agent) for the action
// "com.corvantix.authenticator.unlock", every time. Without a system bus or polkit
// there is no verification, and the app lock uses its PIN.
class PolkitUserVerifier final : public UserVerifier
{
public:
    static constexpr auto actionId = "com.corvantix.authenticator.unlock";
    // The support query must not hold up an unlock for long.
    static constexpr int supportTimeoutMs = 10'000;
    // The prompt waits for the user's typing; past this the app falls back to its PIN.
    static constexpr int verifyTimeoutMs = 5 * 60'000;

    // Over the system bus.
    PolkitUserVerifier();
    // Over `bus`, which stands in for the system bus (tests run a private one).
    explicit PolkitUserVerifier(QDBusConnection bus);

    // True when the polkit authority answers and lists the unlock action.
    QCoro::Task<bool> isSupported() override;
    // The policy file carries the prompt's text, so `reason` is not sent. Throws
    // UserVerificationError (code: the D-Bus error name) when the call fails, and
    // with noAgentCode when no authentication agent could ask the user.
    QCoro::Task<bool> verify(QString reason) override;

private:
    QDBusConnection m_bus;
};

/*
 * Plays the system's user check from public fields that a test sets beforehand, and records the
 * calls to verify(). Support and answer are independent: verify() does not look at `supported`.
 */
#pragma once

#include "lock/userverifier.h"

// The system's user verification, answering as told: supported or not, verifying,
// refusing or throwing.
class ScriptedUserVerifier final : public UserVerifier
{
public:
    enum class Answer { Verified, Refused, Throws };

    bool supported = false;
    bool supportThrows = false;
    Answer answer = Answer::Verified;
    int verifications = 0;
    QString lastReason;

    QCoro::Task<bool> isSupported() override
    {
        // Wins over `supported`. Thrown inside a coroutine, the error reaches the caller when the
        // task is awaited.
        if (supportThrows)
            throw UserVerificationError(QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"),
                                        QStringLiteral("no authority"));
        co_return supported;
    }

    QCoro::Task<bool> verify(QString reason) override
    {
        // Counted before the outcome is decided, so refused and throwing attempts are included.
        ++verifications;
        lastReason = reason;
        if (answer == Answer::Throws)
            throw UserVerificationError(QStringLiteral("org.freedesktop.PolicyKit1.Error.Failed"),
                                        QStringLiteral("no agent"));
        co_return answer == Answer::Verified;
    }
};

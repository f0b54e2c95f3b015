#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <stdexcept>

// A failure the platform's verification service reports (no agent, refused call).
class UserVerificationError : public std::runtime_error
{
public:
    // Nobody could be asked: no authentication agent answers for this session. Not
    // a refusal, and nothing a person at the keyboard can bring about.
    static constexpr auto noAgentCode = "com.corvantix.Error.NoAuthenticationAgent";

    UserVerificationError(QString code, const QString &message)
        : std::runtime_error(message.toStdString()), m_code(std::move(code))
    {
    }
    [[nodiscard]] const QString &code() const { return m_code; }

private:
    QString m_code;
};

// The operating system's own check that the user at the keyboard is the account's
// owner (password, fingerprint, ...). Either call may throw.
class UserVerifier
{
public:
    virtual ~UserVerifier() = default;
    // Whether a verification can be asked for on this machine now.
    virtual QCoro::Task<bool> isSupported() = 0;
    // Shows the platform's prompt with `reason`; true when the user was verified.
    virtual QCoro::Task<bool> verify(QString reason) = 0;
};

#pragma once

#include <QString>
#include <optional>

// What the running system says about the computer and the signed-in OS user.
class HostInfo
{
public:
    virtual ~HostInfo() = default;
    [[nodiscard]] virtual QString hostName() const = 0;
    // An environment variable, absent when it is not set.
    [[nodiscard]] virtual std::optional<QString> environment(const QString &name) const = 0;
};

// The real host name and process environment.
class SystemHostInfo final : public HostInfo
{
public:
    [[nodiscard]] QString hostName() const override;
    [[nodiscard]] std::optional<QString> environment(const QString &name) const override;
};

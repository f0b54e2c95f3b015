#pragma once

#include "transfer/entecrypt.h"

#include <QStringList>
#include <QTextStream>
#include <chrono>
#include <optional>

class Folders;
class HostInfo;
class Keyring;
class RandomSource;

// corvantix-cli: the vault from a terminal, through the app's own start-up and
// services. Returns the exit code: 0 done, 1 failure (one line on `err`), 2 usage.
struct CliEnvironment
{
    const HostInfo &host;
    RandomSource &random;
    QTextStream &in;
    QTextStream &out;
    QTextStream &err;
    // How costly an encrypted export's key is to derive: strong by default, light
    // in tests, where sanitizers make every pass slow.
    EnteCrypt::Limits exportLimits = EnteCrypt::Limits::moderate();
    // Each account-service request's deadline for the whole exchange, when not the
    // client's own; tests shorten it.
    std::optional<std::chrono::milliseconds> requestDeadline;
    // Where an encrypted vault's key lives; the desktop keyring when null.
    Keyring *keyring = nullptr;
};

[[nodiscard]] int runCli(const QStringList &arguments, const CliEnvironment &env);

#pragma once

#include <QStringList>
#include <QTextStream>

class Folders;
class HostInfo;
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
};

[[nodiscard]] int runCli(const QStringList &arguments, const CliEnvironment &env);

#include "clicommands.h"

#include "platform/hostinfo.h"
#include "platform/privatefiles.h"
#include "platform/processhardening.h"
#include "platform/randomsource.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    // Before any secret is read: no core dump, and no other process of this user
    // reads this one's memory.
    ProcessHardening::apply();
    // Before anything is created: no file or folder of this process is open to
    // group or others (the stores also set 0600/0700 themselves).
    PrivateFiles::restrictProcessUmask();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corvantix-cli"));

    QTextStream in(stdin);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const SystemHostInfo host;
    SystemRandomSource random;
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    const int code = runCli(arguments, CliEnvironment{host, random, in, out, err});
    out.flush();
    err.flush();
    return code;
}

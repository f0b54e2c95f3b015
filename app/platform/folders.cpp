/*
 * Resolves the program's folders through QStandardPaths, except that a non-empty override given at
 * construction replaces the application-support folder. The static lookup that finds such an
 * override does not store it; its result has to be passed to the constructor.
 */
#include "folders.h"

#include <QDir>
#include <QStandardPaths>

SystemFolders::SystemFolders(QString dataDirOverride)
    : m_dataDir(std::move(dataDirOverride))
{
}

QString SystemFolders::dataDirOverride(const QStringList &arguments)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        // A trailing "--data-dir" with no value is skipped, so the environment can still decide.
        if (arg == QLatin1String("--data-dir") && i + 1 < arguments.size())
            return arguments.at(i + 1);
        // sizeof counts the terminating null, hence the minus one: 12 - 1 skips the 11 characters
        // of the prefix.
        if (arg.startsWith(QLatin1String("--data-dir=")))
            return arg.mid(int(sizeof("--data-dir=")) - 1);
    }
    return qEnvironmentVariable("CORVANTIX_DATA_DIR");
}

QString SystemFolders::applicationSupport() const
{
    if (!m_dataDir.isEmpty())
        return QDir(m_dataDir).absolutePath();
    // Without an application object the organisation and name may be unset; the
    // folder must not depend on that.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(base).filePath(QStringLiteral("Corvantix/Corvantix Authenticator"));
}

QString SystemFolders::temporary() const
{
    return QStandardPaths::writableLocation(QStandardPaths::TempLocation);
}

QString SystemFolders::documents() const
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString SystemFolders::downloads() const
{
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

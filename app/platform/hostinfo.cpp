/*
 * Answers host name and environment queries directly from Qt, caching nothing.
 */
#include "hostinfo.h"

#include <QSysInfo>
#include <QtGlobal>

QString SystemHostInfo::hostName() const
{
    return QSysInfo::machineHostName();
}

std::optional<QString> SystemHostInfo::environment(const QString &name) const
{
    const QByteArray key = name.toLocal8Bit();
    // Keeps an unset variable distinct from one set to empty.
    if (!qEnvironmentVariableIsSet(key.constData()))
        return std::nullopt;
    return qEnvironmentVariable(key.constData());
}

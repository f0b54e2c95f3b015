/*
 * Turns enum values into their key names through the meta-object data that Q_ENUM registers.
 */
#include "platform/routes.h"

#include <QMetaEnum>

QString Ui::nameOf(Route route)
{
    return QString::fromLatin1(QMetaEnum::fromType<Route>().valueToKey(static_cast<int>(route)));
}

QString Ui::nameOf(DialogKind kind)
{
    return QString::fromLatin1(QMetaEnum::fromType<DialogKind>().valueToKey(static_cast<int>(kind)));
}

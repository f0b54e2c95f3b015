/*
 * Picks setup links out of the program arguments: take walks the list and keeps the first entry
 * that isLink accepts by length, scheme and characters.
 */
#include "startlink.h"

bool StartLink::isLink(const QString &argument)
{
    if (argument.size() > StartLink::maxLength
        || !argument.startsWith(QLatin1String("otpauth://"), Qt::CaseInsensitive))
        return false;
    // A link is one line without control characters.
    for (const QChar c : argument) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

QString StartLink::take(QStringList &arguments)
{
    QString link;
    for (qsizetype i = 0; i < arguments.size();) {
        if (arguments.at(i) == QLatin1String("--data-dir")) {
            i += 2;
            continue;
        }
        if (!isLink(arguments.at(i))) {
            ++i;
            continue;
        }
        if (link.isEmpty())
            link = arguments.at(i);
        // No step forward here: the removal has moved the next argument into slot i.
        arguments.removeAt(i);
    }
    return link;
}

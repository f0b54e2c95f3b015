#include "models/codeformat.h"

#include <QList>
#include <algorithm>

namespace {

// Group sizes per code length; lengths without an entry stay whole.
QList<int> groupsFor(qsizetype length)
{
    switch (length) {
    case 6:
        return {3, 3};
    case 7:
        return {3, 4};
    case 8:
        return {4, 4};
    case 9:
        return {3, 3, 3};
    case 10:
        return {5, 5};
    default:
        return {};
    }
}

// Digits, or the dashes that stand for a code not known yet.
bool isDigitsOrDashes(const QString &code)
{
    return std::all_of(code.cbegin(), code.cend(), [](QChar c) { return (c >= u'0' && c <= u'9') || c == u'-'; });
}

QString split(const QString &text)
{
    const QList<int> groups = groupsFor(text.size());
    if (groups.isEmpty())
        return text;
    QString out;
    out.reserve(text.size() + groups.size());
    qsizetype at = 0;
    for (const int size : groups) {
        if (!out.isEmpty())
            out.append(QLatin1Char(' '));
        out.append(QStringView(text).mid(at, size));
        at += size;
    }
    return out;
}

} // namespace

QString CodeFormat::grouped(const QString &code)
{
    return isDigitsOrDashes(code) ? split(code) : code;
}

QString CodeFormat::masked(int length)
{
    return split(QString(length, u'*'));
}

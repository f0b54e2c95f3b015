/*
 * Builds the refusal sentences as QStrings, filling in the caller's values where a text has a
 * placeholder. Texts about a whole file end with a full stop, those about one entry do not. The
 * size, count and format limits are plain words here, so they must be changed together with the
 * limits the readers apply.
 */
#pragma once

#include "scan/migrationcollector.h"

#include <QList>
#include <QString>
#include <QStringList>

// The user's words for files and entries the readers refuse, kept in one place.
namespace TransferTexts {

using namespace Qt::StringLiterals;

inline QString unknownFile()
{
    return u"This file is not an export this app can read."_s;
}

inline QString damagedFile()
{
    return u"This file is damaged or incomplete."_s;
}

inline QString fileTooLarge()
{
    return u"This file is larger than 16 MiB."_s;
}

inline QString tooManyAccounts()
{
    return u"This file holds more than 100,000 accounts."_s;
}

inline QString newerTwoFasBackup(int schemaVersion)
{
    // Only %1 varies: schemaVersion 5 reads "(format 5)". The 4 is fixed text and must match
    // TwoFasTransfer::kNewestSchema.
    return u"This 2FAS backup was made by a newer version of that app (format %1); this app reads format 4 and older."_s
        .arg(schemaVersion);
}

// `missing` is 0-based, as the links number their parts; the user counts from 1.
inline QString missingParts(const QList<int> &missing, int partCount)
{
    // One missing index gives "part", two give "parts". All three values go through a single arg()
    // call, so a percent sign in one is never taken for a placeholder.
    return u"This transfer export is missing part%1 %2 of %3."_s.arg(missing.size() == 1 ? QString() : u"s"_s,
                                                                      MigrationCollector::codeNumbers(missing),
                                                                      QString::number(partCount));
}

inline QString invalidSecret()
{
    return u"Invalid secret"_s;
}

inline QString secretTooLong()
{
    return u"Secret longer than 1,024 characters"_s;
}

inline QString unsupportedType(const QString &name)
{
    return u"Unsupported type: %1"_s.arg(name);
}

inline QString unsupportedAlgorithm(const QString &name)
{
    return u"Unsupported algorithm: %1"_s.arg(name);
}

inline QString unsupportedShape()
{
    return u"Unsupported code settings"_s;
}

inline QString badLink(const QString &reason)
{
    return u"Bad link: %1"_s.arg(reason);
}

} // namespace TransferTexts

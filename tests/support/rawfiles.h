#pragma once

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStringList>

// The files below `root` (relative paths) whose raw bytes contain `needle`: what a
// copy of the folder would give away. Links are not followed.
inline QStringList filesHolding(const QString &root, const QByteArray &needle)
{
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
            out << QDir(root).relativeFilePath(path);
    }
    out.sort();
    return out;
}

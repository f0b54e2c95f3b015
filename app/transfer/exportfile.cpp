#include "transfer/exportfile.h"

#include "platform/privatefiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

using namespace Qt::StringLiterals;

std::optional<QString> ExportFile::write(const QString &path, const QByteArray &bytes)
{
    const QFileInfo target(path);
    if (!target.absoluteDir().exists())
        return u"The folder %1 does not exist."_s.arg(target.absolutePath());
    if (target.isDir())
        return u"%1 is a folder."_s.arg(target.absoluteFilePath());
    // The secrets would go wherever a link points.
    if (const QString problem = PrivateFiles::linkProblem(target.absoluteFilePath(), u"The export file"_s);
        !problem.isEmpty())
        return problem + u'.';

    QSaveFile file(target.absoluteFilePath());
    // Private before the first byte: QSaveFile would give the new file the old one's mode.
    if (!file.open(QIODevice::WriteOnly) || !PrivateFiles::makePrivate(file))
        return u"The file could not be saved: %1"_s.arg(file.errorString());
    if (const QString problem = PrivateFiles::writeAndCommit(file, bytes); !problem.isEmpty())
        return u"The file could not be saved: %1"_s.arg(problem);
    return std::nullopt;
}

#pragma once

#include <QFile>
#include <QString>

#include <memory>
#include <optional>

// A folder only this user can use, made fresh for one update download and removed
// with its files when it goes. Files in it are made and opened through the folder's
// own descriptor and never through a link, so nobody can slip another file in or
// point a name somewhere else between the download, the signature check and the
// install.
class UpdateFolder final
{
public:
    // A new folder below `parent`, as parent/run-XXXXXX. `parent` and any missing
    // folders above it are made 0700. A `parent` that exists but is not a plain folder
    // of this user's closed to everyone else (a link, someone else's, more open) is
    // never used: the run gets a new unique sibling (parent-XXXXXX) instead, and the
    // log says why. Null, with `error` set, when no folder could be made.
    [[nodiscard]] static std::unique_ptr<UpdateFolder> create(const QString &parent, QString *error);
    ~UpdateFolder();
    Q_DISABLE_COPY_MOVE(UpdateFolder)

    [[nodiscard]] QString path() const { return m_path; }
    [[nodiscard]] QString filePath(const QString &name) const;

    // Creates `name` for writing: a new file, 0600, never an existing file or link.
    // Null, with `error` set, when it could not be made.
    [[nodiscard]] std::unique_ptr<QFile> createFile(const QString &name, QString *error) const;
    // Opens `name` for reading without following a link: only a regular file of this
    // user's that nobody else may write and that has no other name. Null otherwise.
    [[nodiscard]] std::unique_ptr<QFile> openFile(const QString &name) const;
    // The path to hand another program for `name`, checked right before that: with
    // every link resolved it leads to this folder and to the file `opened`, and
    // nobody but this user and the system can change any folder on the way. None,
    // with `why` set, otherwise.
    [[nodiscard]] std::optional<QString> trustworthyPath(const QString &name, const QFile &opened,
                                                         QString *why) const;
    void removeFile(const QString &name) const;
    // Leaves the folder and its files in place when this object goes (an installer
    // that runs after the app has ended still needs its file).
    void keep() { m_keep = true; }

private:
    UpdateFolder(QString path, int descriptor);
    void removeAll();

    QString m_path;
    int m_fd = -1;   // the folder, held open: names are resolved from here
    bool m_keep = false;
};

/*
 * Keeps files and folders closed to the group and to other users, and checks whether a folder is
 * fit to hold the program's data. The checks that return text use an empty string for "no problem"
 * and a sentence or system message otherwise. On Unix they work on modes, owners and links
 * directly; elsewhere Qt calls or fixed answers stand in, and writeAndCommit serves both builds.
 * Failure reasons come from errno, so they have to be read before another call can overwrite it.
 */
#include "platform/privatefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace PrivateFiles {

#ifdef Q_OS_UNIX

namespace {

constexpr mode_t groupAndOther = S_IRWXG | S_IRWXO;

// The mode without group and other bits (set-id and sticky bits stay as they are).
mode_t tightened(mode_t mode)
{
    // 07777 drops the file type bits that st_mode also carries. For example 0755 becomes 0700,
    // 0640 becomes 0600 and 02775 becomes 02700.
    return mode & 07777 & ~groupAndOther;
}

// Tightens the folder open as `fd` and everything below it; takes over `fd`.
int tightenFolder(int fd)
{
    int changed = 0;
    struct stat self {};
    // The folder itself is closed before its entries are read, so other users can no longer reach
    // the children by name while they are being changed. A failure here is not fatal: the entries
    // are still tried.
    if (::fstat(fd, &self) == 0 && (self.st_mode & groupAndOther) != 0
        && ::fchmod(fd, tightened(self.st_mode)) == 0)
        ++changed;

    // On success the stream owns `fd` and closedir() closes it; only when fdopendir() fails must
    // it be closed by hand.
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return changed;
    }
    const int dirFd = ::dirfd(dir);
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        struct stat child {};
        // Entries are looked up relative to the open folder, so renaming a parent folder meanwhile
        // cannot redirect the walk.
        if (::fstatat(dirFd, name, &child, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(child.st_mode)) {
            // O_NOFOLLOW makes the open fail if the entry was swapped for a link after fstatat.
            // The recursive call closes `sub`; one descriptor per level stays open until that
            // level is done.
            const int sub = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0)
                changed += tightenFolder(sub);
            else if ((child.st_mode & groupAndOther) != 0 && ::fchmodat(dirFd, name, tightened(child.st_mode), 0) == 0)
                ++changed;   // a folder we may not read (no owner read bit) still loses the others' bits
        } else if (S_ISREG(child.st_mode) && (child.st_mode & groupAndOther) != 0) {
            // This folder is private already, so nobody else can have put a link
            // here since fstatat looked.
            if (::fchmodat(dirFd, name, tightened(child.st_mode), 0) == 0)
                ++changed;
        }
        // Links, sockets, pipes and devices are left alone.
    }
    ::closedir(dir);
    return changed;
}

} // namespace

void restrictProcessUmask()
{
    ::umask(077);
}

// Missing parents are created first, by recursion that ends at an existing folder or at the root,
// which is its own parent. New folders get mode 0700; existing ones keep their mode.
bool createFolder(const QString &path)
{
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    if (QFileInfo(absolute).isDir())
        return true;
    const QString parent = QFileInfo(absolute).path();
    if (parent != absolute && !createFolder(parent))
        return false;
    // EEXIST is let through because another process may have made the folder in between. It also
    // occurs when a plain file has the name, so the last line decides.
    if (::mkdir(QFile::encodeName(absolute).constData(), S_IRWXU) != 0 && errno != EEXIST)
        return false;
    return QFileInfo(absolute).isDir();
}

bool makePrivate(QFileDevice &file)
{
    return file.setPermissions(filePermissions);
}

// A link or a missing path gives false. The link test has to come first, because chmod() would
// change the link's target.
bool makePathPrivate(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(encoded.constData(), &st) != 0 || S_ISLNK(st.st_mode))
        return false;
    if ((st.st_mode & groupAndOther) == 0)
        return true;
    return ::chmod(encoded.constData(), tightened(st.st_mode)) == 0;
}

// Returns how many modes were changed, so 0 means either nothing to do or a folder that could not
// be opened.
int tightenTree(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd < 0 ? 0 : tightenFolder(fd);
}

namespace {

QString quotedPath(const QByteArray &path)
{
    return u'"' + QFile::decodeName(path) + u'"';
}

// Why the existing folder `path` (as `st` tells) may not be one the data folder
// lies in or is: empty when it may.
QString folderOwnerProblem(const QByteArray &path, const struct stat &st, bool isDataFolder)
{
    const uid_t me = ::geteuid();
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("%1 is not a folder").arg(quotedPath(path));
    // Root may own the folders above, such as /home, but the data folder itself must be the user's
    // own.
    if (st.st_uid != me && (isDataFolder || st.st_uid != 0))
        return QStringLiteral("%1 belongs to another user").arg(quotedPath(path));
    const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    // In a sticky folder others cannot rename or remove entries they do not own, so a parent such
    // as /tmp with 01777 passes while one with 0775 is refused. The data folder gets no such
    // exception.
    if (othersWrite && (isDataFolder || (st.st_mode & S_ISVTX) == 0))
        return QStringLiteral("other users can write to %1").arg(quotedPath(path));
    return {};
}

} // namespace

QString foreignFolderProblem(const QString &folder)
{
    const QString absolute = QDir::cleanPath(QDir(folder).absolutePath());
    const QByteArray encoded = QFile::encodeName(absolute);
    const uid_t me = ::geteuid();

    // The part of the path that exists; a link on the way must not be another user's,
    // who could point it elsewhere at any time.
    QByteArray existing = "/";
    // Stays true only if the complete path exists; otherwise the last folder found is merely a
    // parent of the one to be created.
    bool whole = true;
    for (const QByteArray &part : encoded.split('/')) {
        if (part.isEmpty())
            continue;
        const QByteArray next = existing.endsWith('/') ? existing + part : existing + '/' + part;
        struct stat st {};
        if (::lstat(next.constData(), &st) != 0) {
            // A missing part ends the walk normally. Other errors, such as a plain file in the
            // middle of the path, are reported.
            if (errno == ENOENT) {
                whole = false;
                break;
            }
            return QStringLiteral("%1 cannot be checked: %2").arg(quotedPath(next), lastErrorText());
        }
        if (S_ISLNK(st.st_mode) && st.st_uid != me && st.st_uid != 0)
            return QStringLiteral("%1 is a link that belongs to another user").arg(quotedPath(next));
        existing = next;
    }

    // Checked where the links lead: every folder from the root down.
    char resolved[PATH_MAX];
    if (!::realpath(existing.constData(), resolved))
        return QStringLiteral("%1 cannot be checked: %2").arg(quotedPath(existing), lastErrorText());
    const QByteArray real(resolved);
    QByteArray current = "/";
    const QList<QByteArray> parts = real.split('/');
    // For "/home/u" the chain becomes "/", "/home", "/home/u".
    QList<QByteArray> chain{current};
    for (const QByteArray &part : parts) {
        if (part.isEmpty())
            continue;
        current = current.endsWith('/') ? current + part : current + '/' + part;
        chain.append(current);
    }
    for (qsizetype i = 0; i < chain.size(); ++i) {
        struct stat st {};
        if (::stat(chain[i].constData(), &st) != 0)
            return QStringLiteral("%1 cannot be checked: %2").arg(quotedPath(chain[i]), lastErrorText());
        // If /tmp/app does not exist yet, the chain ends at /tmp, which is then judged by the
        // milder rules for parents.
        const bool isDataFolder = whole && i == chain.size() - 1;
        if (QString problem = folderOwnerProblem(chain[i], st, isDataFolder); !problem.isEmpty())
            return problem;
    }
    return {};
}

QString writeProblem(const QString &folder)
{
    const QByteArray probe =
        QFile::encodeName(QDir(folder).filePath(QStringLiteral(".write-check-%1").arg(::getpid())));
    // One left by a process of the same id that ended before removing it.
    ::unlink(probe.constData());
    // O_EXCL guarantees a new file, so the probe cannot overwrite anything. The process id in its
    // name keeps two running copies apart.
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return lastErrorText();
    // No fsync: it would cost every start a disk flush, and a full disk already
    // refuses the write itself (the file system reserves the block at write time).
    const char byte = 0;
    QString problem;
    // The reason is taken before close() and unlink(), which may change errno.
    if (::write(fd, &byte, 1) != 1)
        problem = lastErrorText();
    ::close(fd);
    ::unlink(probe.constData());
    return problem;
}

// lstat() looks at the link itself, so a link whose target is gone still counts as taken.
bool pathTaken(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

QString linkProblem(const QString &path, const QString &what)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISLNK(st.st_mode))
        return {};
    // Both values are filled in by one arg() call, so a "%1" or "%2" inside the path is not
    // replaced.
    return QStringLiteral("%1 is not used: \"%2\" is a symbolic link, which is never followed").arg(what, path);
}

// The caller owns the descriptor; -1 means failure with errno set. Writing creates a missing file
// with owner access only, but neither truncates an existing one nor changes its mode. O_NOFOLLOW
// covers just the last part of the path.
int openNoFollow(const QString &path, bool writable)
{
    const int flags = writable ? (O_RDWR | O_CREAT) : O_RDONLY;
    return ::open(QFile::encodeName(path).constData(), flags | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
}

QString lastErrorText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

#else

void restrictProcessUmask() {}

bool createFolder(const QString &path)
{
    return QDir().mkpath(path);
}

bool makePrivate(QFileDevice &file)
{
    return file.setPermissions(filePermissions);
}

bool makePathPrivate(const QString &path)
{
    return QFile::setPermissions(path, QFile::permissions(path) & (QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                   | QFileDevice::ExeOwner | QFileDevice::ReadUser
                                                                   | QFileDevice::WriteUser | QFileDevice::ExeUser));
}

int tightenTree(const QString &)
{
    return 0;
}

QString foreignFolderProblem(const QString &)
{
    return {};
}

QString writeProblem(const QString &folder)
{
    QFile probe(QDir(folder).filePath(QStringLiteral(".write-check")));
    // write() may only fill Qt's buffer, so flush() is needed to make the system accept or refuse
    // the byte.
    if (!probe.open(QIODevice::WriteOnly) || probe.write("", 1) != 1 || !probe.flush()) {
        const QString problem = probe.errorString();
        probe.remove();
        return problem;
    }
    probe.remove();
    return {};
}

bool pathTaken(const QString &path)
{
    // exists() follows links and is false for a dangling one, hence the second test.
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

QString linkProblem(const QString &path, const QString &what)
{
    if (!QFileInfo(path).isSymLink())
        return {};
    return QStringLiteral("%1 is not used: \"%2\" is a symbolic link, which is never followed").arg(what, path);
}

int openNoFollow(const QString &, bool)
{
    return -1;
}

QString lastErrorText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

#endif

QString writeAndCommit(QSaveFile &file, const QByteArray &bytes)
{
    // Cleared so that a nonzero value afterwards stems from these calls; if it stays 0, Qt's own
    // error text is used.
    errno = 0;
    // Flushing brings out a full disk here, while the target still has its old content.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString reason = errno != 0 ? lastErrorText() : file.errorString();
        file.cancelWriting();
        return reason;
    }
    errno = 0;
    // The target is replaced only at this point, by renaming the finished temporary file over it.
    if (!file.commit())
        return errno != 0 ? lastErrorText() : file.errorString();
    return {};
}

} // namespace PrivateFiles

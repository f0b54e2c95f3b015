#include "platform/privatefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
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
    return mode & 07777 & ~groupAndOther;
}

// Tightens the folder open as `fd` and everything below it; takes over `fd`.
int tightenFolder(int fd)
{
    int changed = 0;
    struct stat self {};
    if (::fstat(fd, &self) == 0 && (self.st_mode & groupAndOther) != 0
        && ::fchmod(fd, tightened(self.st_mode)) == 0)
        ++changed;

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
        if (::fstatat(dirFd, name, &child, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(child.st_mode)) {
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

bool createFolder(const QString &path)
{
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    if (QFileInfo(absolute).isDir())
        return true;
    const QString parent = QFileInfo(absolute).path();
    if (parent != absolute && !createFolder(parent))
        return false;
    if (::mkdir(QFile::encodeName(absolute).constData(), S_IRWXU) != 0 && errno != EEXIST)
        return false;
    return QFileInfo(absolute).isDir();
}

bool makePrivate(QFileDevice &file)
{
    return file.setPermissions(filePermissions);
}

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

int tightenTree(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd < 0 ? 0 : tightenFolder(fd);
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

#endif

} // namespace PrivateFiles

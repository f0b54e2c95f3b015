#include "web/updatefolder.h"

#include "platform/logging.h"
#include "platform/privatefiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

const QString kRunPrefix = u"run-"_s;

} // namespace

QString UpdateFolder::filePath(const QString &name) const
{
    return m_path + u'/' + name;
}

#ifdef Q_OS_UNIX

namespace {

// A run folder older than this is a leftover of an app that ended between download
// and install; a younger one may belong to another instance of the app still running.
constexpr time_t kLeftoverAgeSeconds = 24 * 60 * 60;

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Why a folder with this status is no place for an installer, or empty when it is one.
QString whyNotPrivate(const struct stat &st)
{
    if (S_ISLNK(st.st_mode))
        return u"it is a link"_s;
    if (!S_ISDIR(st.st_mode))
        return u"it is not a folder"_s;
    if (st.st_uid != ::geteuid())
        return u"it belongs to user %1"_s.arg(st.st_uid);
    if ((st.st_mode & 077) != 0)
        return u"other users may use it (mode %1)"_s.arg(st.st_mode & 07777, 4, 8, QChar(u'0'));
    return {};
}

// Removes every entry but folders from the folder open as `fd`; takes over `fd`.
// unlinkat removes a link itself, never what it points to. A run folder never holds
// folders, so one found there stays (and the run folder with it).
void removeFiles(int fd)
{
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    while (const dirent *entry = ::readdir(dir)) {
        struct stat st {};
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

// Removes run folders that earlier runs left behind in the private `parent`.
void removeLeftovers(const QString &parent, const QString &current)
{
    const int parentFd = ::open(encoded(parent).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (parentFd < 0)
        return;
    DIR *dir = ::fdopendir(parentFd);
    if (!dir) {
        ::close(parentFd);
        return;
    }
    const time_t now = ::time(nullptr);
    int removed = 0;
    while (const dirent *entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (!name.startsWith(kRunPrefix) || name == current)
            continue;
        const int fd = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || now - st.st_mtime < kLeftoverAgeSeconds) {
            ::close(fd);
            continue;
        }
        removeFiles(fd);
        if (::unlinkat(::dirfd(dir), entry->d_name, AT_REMOVEDIR) == 0)
            ++removed;
    }
    ::closedir(dir);
    if (removed > 0)
        qCInfo(lcApp) << "Removed" << removed << "update folders left from earlier runs";
}

} // namespace

UpdateFolder::UpdateFolder(QString path, int descriptor) : m_path(std::move(path)), m_fd(descriptor) {}

std::unique_ptr<UpdateFolder> UpdateFolder::create(const QString &parent, QString *error)
{
    const QString folder = QDir::cleanPath(QDir(parent).absolutePath());
    const QString above = QFileInfo(folder).path();
    if (!PrivateFiles::createFolder(above)) {
        *error = u"the folder %1 could not be made"_s.arg(above);
        return nullptr;
    }
    // Made here 0700, or found: then it must be ours and closed, as lstat sees it.
    ::mkdir(encoded(folder).constData(), 0700);
    QString why;
    struct stat st {};
    if (::lstat(encoded(folder).constData(), &st) != 0)
        why = systemError();
    else
        why = whyNotPrivate(st);
    QString pattern = folder + u'/' + kRunPrefix + u"XXXXXX"_s;
    if (!why.isEmpty()) {
        qCWarning(lcApp).noquote() << u"Not downloading updates into %1 because %2; using a new folder beside it"_s
                                          .arg(folder, why);
        pattern = folder + u"-XXXXXX"_s;
    }

    // mkdtemp makes a new folder of a name nobody could have taken first, 0700.
    QByteArray made = encoded(pattern);
    if (!::mkdtemp(made.data())) {
        *error = systemError();
        return nullptr;
    }
    const int fd = ::open(made.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat madeStat {};
    if (fd < 0 || ::fstat(fd, &madeStat) != 0 || !whyNotPrivate(madeStat).isEmpty()) {
        *error = u"the new folder is not private"_s;
        if (fd >= 0)
            ::close(fd);
        ::rmdir(made.constData());
        return nullptr;
    }
    std::unique_ptr<UpdateFolder> result(new UpdateFolder(QFile::decodeName(made), fd));
    if (why.isEmpty())
        removeLeftovers(folder, QFileInfo(result->m_path).fileName());
    return result;
}

UpdateFolder::~UpdateFolder()
{
    if (!m_keep)
        removeAll();
    if (m_fd >= 0)
        ::close(m_fd);
}

void UpdateFolder::removeAll()
{
    const int fd = ::dup(m_fd);
    if (fd >= 0) {
        ::lseek(fd, 0, SEEK_SET);
        removeFiles(fd);
    }
    ::rmdir(encoded(m_path).constData());
}

std::unique_ptr<QFile> UpdateFolder::createFile(const QString &name, QString *error) const
{
    // O_EXCL with O_NOFOLLOW: a name that exists, a link included, is an error.
    const int fd = ::openat(m_fd, encoded(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            0600);
    if (fd < 0) {
        *error = systemError();
        return nullptr;
    }
    auto file = std::make_unique<QFile>(filePath(name));
    if (!file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        *error = file->errorString();
        ::close(fd);
        ::unlinkat(m_fd, encoded(name).constData(), 0);
        return nullptr;
    }
    return file;
}

std::unique_ptr<QFile> UpdateFolder::openFile(const QString &name) const
{
    const int fd = ::openat(m_fd, encoded(name).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    // One name only: a second hard link elsewhere could be written through.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0
        || st.st_nlink != 1) {
        ::close(fd);
        return nullptr;
    }
    auto file = std::make_unique<QFile>(filePath(name));
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    return file;
}

std::optional<QString> UpdateFolder::trustworthyPath(const QString &name, const QFile &opened, QString *why) const
{
    char *real = ::realpath(encoded(m_path).constData(), nullptr);
    if (!real) {
        *why = systemError();
        return std::nullopt;
    }
    const QByteArray folder(real);
    std::free(real);

    struct stat atPath {};
    struct stat held {};
    if (::lstat(folder.constData(), &atPath) != 0 || ::fstat(m_fd, &held) != 0 || atPath.st_dev != held.st_dev
        || atPath.st_ino != held.st_ino) {
        *why = u"the folder was moved"_s;
        return std::nullopt;
    }
    // Every folder from here up to the root: the path has no links left, so each
    // must be the system's or ours, and one that others may write must be sticky
    // (they cannot then rename or remove what is not theirs).
    QByteArray dir = folder;
    for (;;) {
        struct stat st {};
        if (::lstat(dir.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            *why = u"%1 is not a folder"_s.arg(QFile::decodeName(dir));
            return std::nullopt;
        }
        if (st.st_uid != 0 && st.st_uid != ::geteuid()) {
            *why = u"%1 belongs to user %2"_s.arg(QFile::decodeName(dir)).arg(st.st_uid);
            return std::nullopt;
        }
        if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0) {
            *why = u"other users may change %1"_s.arg(QFile::decodeName(dir));
            return std::nullopt;
        }
        if (dir == "/")
            break;
        const qsizetype slash = dir.lastIndexOf('/');
        dir = slash <= 0 ? QByteArray("/") : dir.left(slash);
    }

    const QByteArray file = folder + '/' + encoded(name);
    struct stat fileAtPath {};
    struct stat fileHeld {};
    if (::lstat(file.constData(), &fileAtPath) != 0 || ::fstat(opened.handle(), &fileHeld) != 0
        || fileAtPath.st_dev != fileHeld.st_dev || fileAtPath.st_ino != fileHeld.st_ino) {
        *why = u"the file was replaced"_s;
        return std::nullopt;
    }
    return QFile::decodeName(file);
}

void UpdateFolder::removeFile(const QString &name) const
{
    ::unlinkat(m_fd, encoded(name).constData(), 0);
}

#else

UpdateFolder::UpdateFolder(QString path, int descriptor) : m_path(std::move(path)), m_fd(descriptor) {}

// Elsewhere the per-user cache folder's access list keeps other users out.
std::unique_ptr<UpdateFolder> UpdateFolder::create(const QString &parent, QString *error)
{
    if (!QDir().mkpath(parent)) {
        *error = u"the folder %1 could not be made"_s.arg(parent);
        return nullptr;
    }
    QTemporaryDir made(QDir(parent).filePath(kRunPrefix + u"XXXXXX"_s));
    if (!made.isValid()) {
        *error = made.errorString();
        return nullptr;
    }
    made.setAutoRemove(false);
    return std::unique_ptr<UpdateFolder>(new UpdateFolder(made.path(), -1));
}

UpdateFolder::~UpdateFolder()
{
    if (!m_keep)
        removeAll();
}

void UpdateFolder::removeAll()
{
    QDir(m_path).removeRecursively();
}

std::unique_ptr<QFile> UpdateFolder::createFile(const QString &name, QString *error) const
{
    auto file = std::make_unique<QFile>(filePath(name));
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        *error = file->errorString();
        return nullptr;
    }
    return file;
}

std::unique_ptr<QFile> UpdateFolder::openFile(const QString &name) const
{
    auto file = std::make_unique<QFile>(filePath(name));
    if (!file->open(QIODevice::ReadOnly))
        return nullptr;
    return file;
}

std::optional<QString> UpdateFolder::trustworthyPath(const QString &name, const QFile &, QString *) const
{
    return filePath(name);
}

void UpdateFolder::removeFile(const QString &name) const
{
    QFile::remove(filePath(name));
}

#endif

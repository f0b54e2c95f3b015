/*
 * Writes one backup file into a folder and prunes the older ones, with a Unix and a non-Unix
 * variant of the file handling. BackupFolder::write hands the bytes to writeFile, which picks a
 * free name built by fileNameFor and returns an error text, or nothing on success. Only after a
 * success does it list the folder through backups and delete from the oldest end. No state is kept
 * between calls: the folder's contents are read afresh each time.
 */
#include "transfer/backupfolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <utility>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

const QString kPrefix = u"corvantix-backup-"_s;

QString osError(int error)
{
    return qt_error_string(error);
}

#ifdef Q_OS_UNIX

// Closes a descriptor when it goes out of scope.
class Descriptor final
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    [[nodiscard]] int get() const { return m_fd; }
    // Gives the descriptor up and leaves -1 behind, so the destructor won't close a number the
    // system may already have handed out again.
    [[nodiscard]] int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

// On false, errno still holds the failed write's reason, which the caller reads next.
bool writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // write() may take only part of the data: of 1000 bytes it may accept 600, and the next
        // round sends the other 400.
        data += n;
        left -= n;
    }
    return true;
}

// A symbolic link counts as taken even when its target is gone, since the link itself is examined.
bool nameTaken(int dirFd, const QByteArray &name)
{
    struct stat info{};
    return ::fstatat(dirFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

// The temporary file is written and flushed under a dot name our listing never
// matches, then renamed: a reader sees a whole backup or none.
std::optional<QString> writeFile(const QString &folder, const QByteArray &bytes, qint64 utcMs, QString &fileName)
{
    // Later steps name files relative to this descriptor, so they stay in the same directory even
    // if its path is renamed meanwhile.
    const Descriptor dir(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0)
        return osError(errno);

    const QByteArray temporary = ".corvantix-backup-" + QByteArray::number(QRandomGenerator::system()->generate64(), 16)
        + ".tmp";
    // O_EXCL makes an existing file of that name an error instead of something to write into.
    Descriptor file(::openat(dir.get(), temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                             S_IRUSR | S_IWUSR));
    if (file.get() < 0)
        return osError(errno);
    // The error number comes in as an argument, so it is read before close and unlinkat can change
    // errno.
    const auto discard = [&](int error) {
        ::close(file.release());
        ::unlinkat(dir.get(), temporary.constData(), 0);
        return osError(error);
    };
    // Whatever the umask: the file holds every secret, sealed or not.
    if (::fchmod(file.get(), S_IRUSR | S_IWUSR) != 0 || !writeAll(file.get(), bytes) || ::fsync(file.get()) != 0)
        return discard(errno);
    // Some file systems report a failed write only on close, so its result decides whether the
    // rename goes ahead.
    if (::close(file.release()) != 0) {
        const int error = errno;
        ::unlinkat(dir.get(), temporary.constData(), 0);
        return osError(error);
    }

    qint64 ms = utcMs;
    QByteArray target = QFile::encodeName(BackupFolder::fileNameFor(ms));
    // A rename would replace a file of the same name, so the time moves on until a name is free:
    // with .123Z taken, .124Z is tried.
    while (nameTaken(dir.get(), target))
        target = QFile::encodeName(BackupFolder::fileNameFor(++ms));
    if (::renameat(dir.get(), temporary.constData(), dir.get(), target.constData()) != 0) {
        const int error = errno;
        ::unlinkat(dir.get(), temporary.constData(), 0);
        return osError(error);
    }
    // The rename itself must survive a power cut too.
    ::fsync(dir.get());
    fileName = QFile::decodeName(target);
    return std::nullopt;
}

bool isRegularFile(const QString &path)
{
    struct stat info{};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

#else

std::optional<QString> writeFile(const QString &folder, const QByteArray &bytes, qint64 utcMs, QString &fileName)
{
    const QDir dir(folder);
    if (!dir.exists())
        return osError(ENOENT);
    qint64 ms = utcMs;
    QString target = BackupFolder::fileNameFor(ms);
    while (QFileInfo::exists(dir.filePath(target)))
        target = BackupFolder::fileNameFor(++ms);
    // QSaveFile collects the data in a temporary file and puts it under the target name on commit;
    // returning before that leaves no new backup.
    QSaveFile file(dir.filePath(target));
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(bytes) != bytes.size() || !file.commit())
        return file.errorString();
    fileName = target;
    return std::nullopt;
}

bool isRegularFile(const QString &path)
{
    const QFileInfo info(path);
    // isFile() follows links, so a link to a regular file has to be ruled out separately.
    return info.isFile() && !info.isSymLink();
}

#endif

} // namespace

QString BackupFolder::fileNameFor(qint64 utcMs)
{
    // Each field has a fixed width, which the sorting in backups() relies on. For 0 the name is
    // corvantix-backup-19700101T000000.000Z.json.
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(utcMs, Qt::UTC);
    return kPrefix + time.toString(u"yyyyMMdd'T'HHmmss.zzz'Z'"_s) + u".json"_s;
}

bool BackupFolder::isBackupName(const QString &name)
{
    static const QRegularExpression pattern(u"^corvantix-backup-\\d{8}T\\d{6}\\.\\d{3}Z\\.json$"_s);
    return pattern.match(name).hasMatch();
}

QStringList BackupFolder::backups(const QString &folder)
{
    const QDir dir(folder);
    QStringList out;
    // The wildcard is only a first sieve: corvantix-backup-old.json passes it but fails
    // isBackupName.
    const QStringList names = dir.entryList({kPrefix + u"*.json"_s}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (isBackupName(name) && isRegularFile(dir.filePath(name)))
            out.append(name);
    }
    // The UTC time in the name sorts as text.
    std::sort(out.begin(), out.end());
    return out;
}

BackupFolder::Written BackupFolder::write(const QString &folder, const QByteArray &bytes, qint64 utcMs, int keep)
{
    Written out;
    // An error returns before any pruning, so a failed write costs no older backup.
    out.error = writeFile(folder, bytes, utcMs, out.fileName);
    if (out.error)
        return out;
    // The new one always stays, even when a clock set back makes it sort first.
    QStringList older = backups(folder);
    older.removeAll(out.fileName);
    const QDir dir(folder);
    // The new file takes one place of the count, and a keep below 1 is treated as 1. With keep 3
    // and five older backups, keepOlder is 2, so indexes 0 to 2 are removed and two older ones
    // remain beside the new one.
    const qsizetype keepOlder = qMax(keep, 1) - 1;
    for (qsizetype i = 0; i + keepOlder < older.size(); ++i)
        QFile::remove(dir.filePath(older.at(i)));
    return out;
}

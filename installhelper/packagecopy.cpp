/*
 * Copies a file into a newly made private folder and keeps the copy open for reading. The source
 * is opened without following links and must be a regular file; its bytes then go into a file
 * created through the folder's descriptor. Each member is set as soon as its resource exists, so
 * the destructor can undo a copy that stopped halfway. The copy lasts only as long as the object.
 */
#include "packagecopy.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

// The app hands over a path with no link left in it (it resolved the folder), so a
// link anywhere in it was put there since.
int openNoLinks(const std::string &path)
{
    open_how how{};
    // O_NONBLOCK keeps the open from waiting for a writer when the path names a FIFO; the file
    // type is checked only afterwards.
    how.flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long fd = syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
    if (fd >= 0 || errno != ENOSYS)
        return int(fd);
    // A kernel before 5.6: at least the file itself is no link.
    return open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
}

bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero counts as failure too, since retrying a write that makes no progress could loop
        // forever.
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

} // namespace

PackageCopy::~PackageCopy()
{
    if (m_fd >= 0)
        close(m_fd);
    if (m_folderFd >= 0) {
        // The file goes first because rmdir removes only an empty folder. Skipping the folder's
        // length plus the slash leaves the bare name: "/a/b/update.deb" with folder "/a/b" gives
        // "update.deb".
        if (!m_path.empty())
            unlinkat(m_folderFd, m_path.substr(m_folder.size() + 1).c_str(), 0);
        close(m_folderFd);
    }
    if (!m_folder.empty())
        rmdir(m_folder.c_str());
}

PackageCopy::Outcome PackageCopy::make(const std::string &source, const std::string &parent,
                                       const std::string &fileName, std::string &error)
{
    const int in = openNoLinks(source);
    if (in < 0) {
        // Saved at once, as later calls may change errno.
        const int why = errno;
        error = std::strerror(why);
        return why == ELOOP ? Outcome::Link : Outcome::NotFound;
    }
    struct stat st {};
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(in);
        return Outcome::NotAFile;
    }
    // Blocking reads from here on: it is a plain file.
    fcntl(in, F_SETFL, fcntl(in, F_GETFL) & ~O_NONBLOCK);

    // mkdtemp makes the folder itself, 0700, and fails on any name already taken.
    std::string folder = parent + "/corvantix-install.XXXXXX";
    if (!mkdtemp(folder.data())) {
        error = std::strerror(errno);
        close(in);
        return Outcome::FolderFailed;
    }
    // mkdtemp has replaced the X's in place, so this is the real name. It is stored only on
    // success, or the destructor would try to remove a folder not made here.
    m_folder = folder;
    m_folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat dir {};
    if (m_folderFd < 0 || fstat(m_folderFd, &dir) != 0 || dir.st_uid != geteuid() || (dir.st_mode & 07777) != 0700) {
        error = "the new folder is not this process's own";
        close(in);
        return Outcome::FolderFailed;
    }

    // Created relative to the checked descriptor, so the folder's path is not looked up again.
    // O_EXCL refuses an existing name, and O_RDWR lets the same descriptor read the copy back.
    const int out = openat(m_folderFd, fileName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        error = std::strerror(errno);
        close(in);
        return Outcome::CopyFailed;
    }
    m_path = folder + "/" + fileName;
    m_fd = out;
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t n = read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || (n > 0 && !writeAll(out, buffer.data(), size_t(n)))) {
            error = std::strerror(errno);
            close(in);
            return Outcome::CopyFailed;
        }
        if (n == 0)
            break;
    }
    close(in);
    // Writing left the offset at the end; the rewind hands over m_fd at the first byte.
    if (fsync(out) != 0 || lseek(out, 0, SEEK_SET) != 0) {
        error = std::strerror(errno);
        return Outcome::CopyFailed;
    }
    return Outcome::Copied;
}

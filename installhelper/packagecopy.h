#pragma once

#include <string>

// The package the helper installs, copied into a folder of its own first: once the
// bytes are there, nothing the caller does to the file it named reaches them.
class PackageCopy final
{
public:
    enum class Outcome { Copied, NotFound, Link, NotAFile, FolderFailed, CopyFailed };

    PackageCopy() = default;
    ~PackageCopy();   // removes the copy and its folder
    PackageCopy(const PackageCopy &) = delete;
    PackageCopy &operator=(const PackageCopy &) = delete;

    // Opens `source` without following a link anywhere in its path, makes a fresh
    // folder in `parent` (mode 0700, this process's own) and copies the bytes to
    // `fileName` in it (mode 0600). `error` gets the system's reason on failure.
    [[nodiscard]] Outcome make(const std::string &source, const std::string &parent, const std::string &fileName,
                               std::string &error);

    [[nodiscard]] const std::string &path() const { return m_path; }
    // The copy, open for reading; -1 before make() succeeded.
    [[nodiscard]] int fd() const { return m_fd; }

private:
    std::string m_folder;
    std::string m_path;
    int m_folderFd = -1;
    int m_fd = -1;
};

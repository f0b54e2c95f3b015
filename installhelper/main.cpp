// corvantix-install-helper: installs an update package for the app, as root through
// pkexec. The app checked the package's signature already, but a program of the
// same user could rewrite the file before the package tool opens it by name. So
// the bytes are copied into a folder only root can reach, the copy's signature is
// checked with the key built into this program, and the copy is what is installed.
//
//   corvantix-install-helper --signature BASE64 PACKAGE.deb|PACKAGE.rpm
//
// Exit status: 0 installed; 64 wrong arguments; 65 the signature is missing, bad or
// does not match; 66 the package cannot be used (missing, a link, not a file, an
// unknown kind); 73 the copy could not be made; 78 no key is built in; 70 the
// package tool did not end normally; else the package tool's own status.
#include "packagecopy.h"
#include "signaturecheck.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

constexpr int kUsage = 64;
constexpr int kSignature = 65;
constexpr int kPackage = 66;
constexpr int kSoftware = 70;
constexpr int kCopy = 73;
constexpr int kNoKey = 78;

// Root's own folder for the copy: sticky, so no user can rename or remove the
// fresh folder made in it.
constexpr const char *kCopyParent = "/var/tmp";

int refuse(int status, const std::string &text)
{
    std::fprintf(stderr, "corvantix-install-helper: %s\n", text.c_str());
    return status;
}

bool endsWith(const std::string &text, const std::string &end)
{
    return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Runs the package tool on `copy` and returns its exit status.
int install(const std::vector<std::string> &command)
{
    std::vector<char *> argv;
    for (const std::string &part : command)
        argv.push_back(const_cast<char *>(part.c_str()));
    argv.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0)
        return refuse(kSoftware, std::string("The package tool could not be started: ") + std::strerror(errno));
    if (child == 0) {
        execve(argv[0], argv.data(), environ);
        std::fprintf(stderr, "corvantix-install-helper: %s could not be started: %s\n", argv[0], std::strerror(errno));
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return refuse(kSoftware, "The package tool was lost.");
    }
    if (!WIFEXITED(status))
        return refuse(kSoftware, "The package tool stopped unexpectedly.");
    return WEXITSTATUS(status);
}

} // namespace

int main(int argc, char *argv[])
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string testInstaller;
#if defined(CORVANTIX_INSTALL_HELPER_TESTING)
    // Test builds only: a stand-in for the package tool, handed the copy's path.
    if (args.size() >= 2 && args[0] == "--installer-for-tests") {
        testInstaller = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
#endif
    if (args.size() != 3 || args[0] != "--signature")
        return refuse(kUsage, "usage: corvantix-install-helper --signature BASE64 PACKAGE.deb|PACKAGE.rpm");
    const std::string &signature = args[1];
    const std::string &package = args[2];
    const bool rpm = endsWith(package, ".rpm");
    if (!rpm && !endsWith(package, ".deb"))
        return refuse(kPackage, "Only .deb and .rpm packages are installed; nothing was installed.");

    PackageCopy copy;
    std::string error;
    switch (copy.make(package, kCopyParent, rpm ? "update.rpm" : "update.deb", error)) {
    case PackageCopy::Outcome::Copied:
        break;
    case PackageCopy::Outcome::Link:
        return refuse(kPackage, "The package's path goes through a symbolic link; nothing was installed.");
    case PackageCopy::Outcome::NotFound:
        return refuse(kPackage, "The package could not be opened (" + error + "); nothing was installed.");
    case PackageCopy::Outcome::NotAFile:
        return refuse(kPackage, "The package is not a regular file; nothing was installed.");
    case PackageCopy::Outcome::FolderFailed:
    case PackageCopy::Outcome::CopyFailed:
        return refuse(kCopy, "The package could not be copied for the install (" + error + "); nothing was installed.");
    }

    switch (SignatureCheck::verify(copy.fd(), signature)) {
    case SignatureCheck::Outcome::Verified:
        break;
    case SignatureCheck::Outcome::NoKey:
        return refuse(kNoKey, "This build has no key to check updates with; nothing was installed.");
    case SignatureCheck::Outcome::BadSignature:
        return refuse(kSignature, "The package's signature is missing or not valid; nothing was installed.");
    case SignatureCheck::Outcome::Mismatch:
        return refuse(kSignature, "The package's signature does not match it; nothing was installed.");
    case SignatureCheck::Outcome::Unreadable:
        return refuse(kPackage, "The package is empty or could not be read; nothing was installed.");
    }

    std::vector<std::string> command;
    if (!testInstaller.empty())
        command = {testInstaller, copy.path()};
    else if (rpm)
        command = {"/usr/bin/rpm", "-U", copy.path()};
    else
        command = {"/usr/bin/apt-get", "install", "-y", copy.path()};
    return install(command);
}

// A process closed to others: no core dump, and a peer of the same user without
// privilege cannot read its memory. The peer is a child that gave up every
// capability (the tests may run as root), and the process it reads is its own
// child, so nothing but dumpability decides.
#include "platform/processhardening.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/securebits.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What the memory read is aimed at, at the same address in every forked child.
const char probe[] = "corvantix-peer-read-probe";

// Filled in by the peer and handed back through a pipe.
struct PeerReport
{
    int peerHasPtraceCap = -1;   // the peer's own CAP_SYS_PTRACE, must be 0
    int targetDumpable = -1;     // PR_GET_DUMPABLE in the target (forked targets only)
    int targetCoreSoft = -1;     // RLIMIT_CORE of the target, 0 or 1 for "other"
    int targetCoreHard = -1;
    int limitsShowNoCore = 0;    // /proc/PID/limits of the target says 0 0
    int readErrno = -1;          // 0 when process_vm_readv read the probe
    int readMatched = 0;
    int targetExit = -1;         // the target's exit status, -1 when it did not exit
};

struct TargetHello
{
    const void *address = nullptr;
    int dumpable = -1;
    int coreSoft = -1;
    int coreHard = -1;
};

bool readAll(int fd, void *data, size_t size)
{
    auto *bytes = static_cast<char *>(data);
    while (size > 0) {
        const ssize_t n = read(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

bool writeAll(int fd, const void *data, size_t size)
{
    const auto *bytes = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

int limitState(rlim_t value)
{
    return value == 0 ? 0 : 1;
}

// The peer gives up every capability; with `noRootOnExec` a program it starts as
// uid 0 gains none back either.
bool dropCapabilities(bool noRootOnExec)
{
    // Core dumps allowed before: the target turning them off is its own doing.
    const rlimit someCore{1 << 20, 1 << 20};
    if (setrlimit(RLIMIT_CORE, &someCore) != 0)
        return false;
    if (noRootOnExec && geteuid() == 0
        && prctl(PR_SET_SECUREBITS, SECBIT_NOROOT | SECBIT_NOROOT_LOCKED | SECBIT_NO_SETUID_FIXUP
                                        | SECBIT_NO_SETUID_FIXUP_LOCKED) != 0)
        return false;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[2] = {};
    return syscall(SYS_capset, &header, none) == 0;
}

int hasPtraceCap()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0)
        return -1;
    return (data[CAP_SYS_PTRACE / 32].effective | data[CAP_SYS_PTRACE / 32].permitted) & (1u << (CAP_SYS_PTRACE % 32))
               ? 1
               : 0;
}

bool limitsSayNoCore(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/limits", int(pid));
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[4096] = {};
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0)
        return false;
    const char *line = std::strstr(text, "Max core file size");
    if (!line)
        return false;
    int soft = -1;
    int hard = -1;
    return std::sscanf(line + std::strlen("Max core file size"), " %d %d", &soft, &hard) == 2 && soft == 0
           && hard == 0;
}

void tryRead(pid_t pid, const void *address, PeerReport &report)
{
    char copy[sizeof probe] = {};
    iovec local{copy, sizeof copy};
    iovec remote{const_cast<void *>(address), sizeof copy};
    errno = 0;
    const ssize_t n = process_vm_readv(pid, &local, 1, &remote, 1, 0);
    report.readErrno = n < 0 ? errno : 0;
    report.readMatched = n == ssize_t(sizeof copy) && std::memcmp(copy, probe, sizeof copy) == 0;
}

int exitStatus(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// In the peer: a forked child as the target, closed or not.
void readForkedTarget(bool harden, PeerReport &report)
{
    int hello[2];
    int hold[2];
    if (pipe(hello) != 0 || pipe(hold) != 0)
        return;
    const pid_t target = fork();
    if (target == 0) {
        close(hello[0]);
        close(hold[1]);
        if (harden)
            ProcessHardening::apply();
        TargetHello says;
        says.address = probe;
        says.dumpable = prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
        rlimit core{};
        getrlimit(RLIMIT_CORE, &core);
        says.coreSoft = limitState(core.rlim_cur);
        says.coreHard = limitState(core.rlim_max);
        writeAll(hello[1], &says, sizeof says);
        char end = 0;
        readAll(hold[0], &end, 1);   // until the peer has tried
        _exit(0);
    }
    close(hello[1]);
    close(hold[0]);
    TargetHello says;
    if (target > 0 && readAll(hello[0], &says, sizeof says)) {
        report.targetDumpable = says.dumpable;
        report.targetCoreSoft = says.coreSoft;
        report.targetCoreHard = says.coreHard;
        report.limitsShowNoCore = limitsSayNoCore(target);
        tryRead(target, says.address, report);
    }
    close(hello[0]);
    close(hold[1]);
    if (target > 0)
        report.targetExit = exitStatus(target);
}

// In the peer: the real corvantix-cli, waiting for a secret on its standard input.
void readCli(const char *dataDir, PeerReport &report)
{
    int input[2];
    if (pipe(input) != 0)
        return;
    const pid_t cli = fork();
    if (cli == 0) {
        close(input[1]);
        dup2(input[0], STDIN_FILENO);
        close(input[0]);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        execl(CORVANTIX_CLI_BINARY, "corvantix-cli", "--data-dir", dataDir, "add", "--service", "Probe",
              "--secret-stdin", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(input[0]);
    if (cli < 0)
        return;
    // Its core limit turns 0 right after it stops being dumpable, at the start of
    // main(); the wait ends on that, or after a minute in a slow build.
    for (int tries = 0; tries < 60'000 && !report.limitsShowNoCore; ++tries) {
        report.limitsShowNoCore = limitsSayNoCore(cli);
        if (!report.limitsShowNoCore)
            usleep(1000);
    }
    if (report.limitsShowNoCore)
        tryRead(cli, probe, report);
    writeAll(input[1], "JBSWY3DPEHPK3PXP\n", 17);
    close(input[1]);
    report.targetExit = exitStatus(cli);
}

enum class Target { Forked, ForkedHardened, Cli };

PeerReport runPeer(Target target, const QByteArray &dataDir)
{
    int back[2];
    if (pipe(back) != 0)
        return {};
    const pid_t peer = fork();
    if (peer == 0) {
        close(back[0]);
        // A target that never ends ends the peer, and the test fails on its report.
        alarm(120);
        PeerReport report;
        if (dropCapabilities(target == Target::Cli)) {
            report.peerHasPtraceCap = hasPtraceCap();
            if (target == Target::Cli)
                readCli(dataDir.constData(), report);
            else
                readForkedTarget(target == Target::ForkedHardened, report);
        }
        writeAll(back[1], &report, sizeof report);
        _exit(0);
    }
    close(back[1]);
    PeerReport report;
    if (peer > 0) {
        readAll(back[0], &report, sizeof report);
        exitStatus(peer);
    }
    close(back[0]);
    return report;
}

} // namespace

class TestProcessHardening : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void peerOfTheSameUser_data();
    void peerOfTheSameUser();
};

void TestProcessHardening::peerOfTheSameUser_data()
{
    QTest::addColumn<int>("target");
    QTest::addColumn<bool>("closed");
    // The control: the same peer reads a process that did not close itself.
    QTest::newRow("open process") << int(Target::Forked) << false;
    QTest::newRow("closed process") << int(Target::ForkedHardened) << true;
    QTest::newRow("corvantix-cli") << int(Target::Cli) << true;
}

void TestProcessHardening::peerOfTheSameUser()
{
    QFETCH(int, target);
    QFETCH(bool, closed);
    const QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const PeerReport report = runPeer(Target(target), QFile::encodeName(dir.path()));

    // A fair peer: same user, no privilege to read others anyway.
    QCOMPARE(report.peerHasPtraceCap, 0);
    QCOMPARE(bool(report.limitsShowNoCore), closed);
    if (Target(target) != Target::Cli) {
        QCOMPARE(report.targetDumpable, closed ? 0 : 1);
        QCOMPARE(report.targetCoreSoft, closed ? 0 : 1);
        QCOMPARE(report.targetCoreHard, closed ? 0 : 1);
    }
    if (closed) {
        QCOMPARE(report.readErrno, EPERM);
        QVERIFY(!report.readMatched);
    } else {
        QCOMPARE(report.readErrno, 0);
        QVERIFY(report.readMatched);
    }
    // The CLI went on to add the account and ended cleanly (a sanitizer build
    // also checked it for leaks on the way out).
    QCOMPARE(report.targetExit, 0);
}

QTEST_GUILESS_MAIN(TestProcessHardening)
#include "tst_processhardening.moc"

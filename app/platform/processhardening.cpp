#include "platform/processhardening.h"

#if defined(__linux__)
#include <sys/prctl.h>
#include <sys/resource.h>

// Sanitizer builds: the leak checker stops the process with ptrace as it exits and
// makes a process that is not dumpable dumpable again for that check itself, so
// leaks are still found.
bool ProcessHardening::apply()
{
    // Not dumpable first: once the core limit reads 0, the process is closed.
    const bool closed = prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
    const rlimit noCore{0, 0};
    const bool coreOff = setrlimit(RLIMIT_CORE, &noCore) == 0;
    return coreOff && closed;
}

#else

bool ProcessHardening::apply()
{
    // Windows: processes of other users cannot open this one by default; the seam
    // stays so main() reads the same everywhere.
    return true;
}

#endif

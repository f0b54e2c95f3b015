#include "platform/processhardening.h"

#if defined(__linux__)
#include <cstdlib>
#include <sys/prctl.h>
#include <sys/resource.h>

#if defined(__SANITIZE_ADDRESS__)
#define CVX_LEAK_CHECK_AT_EXIT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CVX_LEAK_CHECK_AT_EXIT 1
#endif
#endif

namespace {

#if defined(CVX_LEAK_CHECK_AT_EXIT)
// The leak checker stops the process with ptrace from a helper task as it exits,
// which a process that is not dumpable refuses. It registered its own exit hook
// before main(), so this later one runs first: dumpable again only for that check.
void allowLeakCheck()
{
    prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
}
#endif

} // namespace

bool ProcessHardening::apply()
{
    const bool closed = prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
    const rlimit noCore{0, 0};
    const bool coreOff = setrlimit(RLIMIT_CORE, &noCore) == 0;
#if defined(CVX_LEAK_CHECK_AT_EXIT)
    static const bool hooked = std::atexit(allowLeakCheck) == 0;
    (void)hooked;
#endif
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

#include "wallet/core/CoreDumps.h"

#if defined(__unix__) || defined(__APPLE__)
#include <sys/resource.h>
#endif
#if defined(__linux__)
#include <sys/prctl.h>
#endif

bool disableCoreDumps()
{
    bool done = true;
#if defined(__unix__) || defined(__APPLE__)
    // The hard limit too: nothing in the process can raise it again.
    rlimit const none{0, 0};
    done = ::setrlimit(RLIMIT_CORE, &none) == 0;
#endif
#if defined(__linux__)
    // A core pattern that pipes to a handler ignores the size limit; a process that is not
    // dumpable gets no core at all.
    done = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0 && done;
#endif
    return done;
}

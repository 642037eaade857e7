#include "platform/crypto/core_dumps.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace pelmor::crypto {

bool forbid_core_dumps() {
#ifdef PELMOR_CORE_DUMPS
    return true;
#else
    // Both, since neither holds on every system: the kernel does not apply the size limit when the
    // core pattern pipes to a helper, and it still dumps a process that is not dumpable when
    // fs.suid_dumpable is 2. Children inherit the limit; an exec makes them dumpable again.
    const rlimit none{0, 0};
    const bool limited = ::setrlimit(RLIMIT_CORE, &none) == 0;
    const bool undumpable = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
    return limited && undumpable;
#endif
}

}  // namespace pelmor::crypto

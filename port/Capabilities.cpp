/*
 * Reads the capability sets with capget, clears the ambient set, writes all sets empty with
 * capset, then reads them back to confirm that nothing remains.
 */
#include "Capabilities.h"

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace port {
namespace {

bool holdsAny(const __user_cap_data_struct (&sets)[2])
{
    for (const auto &set : sets)
        if (set.effective || set.permitted || set.inheritable)
            return true;
    return false;
}

} // namespace

bool dropCapabilities()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    // Version 3 spreads the capabilities over two data structures.
    __user_cap_data_struct sets[2]{};
    if (::syscall(SYS_capget, &header, sets) != 0)
        return false;
    // Holding nothing counts as success, and no capset is made.
    if (!holdsAny(sets))
        return true;
    ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0,
            0); // emptied with the permitted set anyway
    const __user_cap_data_struct none[2]{};
    return ::syscall(SYS_capset, &header, none) == 0 && ::syscall(SYS_capget, &header, sets) == 0 &&
           !holdsAny(sets);
}

} // namespace port

// One deadline for a whole call: however often signals interrupt the waits
// inside it, the call ends by then.
#pragma once

#include "Error.h"

#include <chrono>
#include <cstddef>

namespace vaskol {

class Deadline
{
public:
    using Clock = std::chrono::steady_clock;
    explicit Deadline(std::chrono::milliseconds within) : end_(Clock::now() + within) {}

    // What is left, in whole milliseconds rounded up, for poll(); 0 once past.
    int remainingMs() const;

private:
    Clock::time_point end_;
};

// How long a call may wait for a device or a file before it fails.
inline constexpr std::chrono::milliseconds kCallTimeout{1000};

// Writes all `size` bytes to `fd` (blocking or not), waiting for room until
// the deadline. The Error's code is the failing errno, or ETIMEDOUT.
Expected<void> writeAll(int fd, const void *data, std::size_t size, const Deadline &deadline);

} // namespace vaskol

#include "Deadline.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace vaskol {

int Deadline::remainingMs() const
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

Expected<void> writeAll(int fd, const void *data, std::size_t size, const Deadline &deadline)
{
    const auto *next = static_cast<const unsigned char *>(data);
    while (size > 0) {
        // Wait for room first: a descriptor left blocking then never blocks the write.
        pollfd ready{fd, POLLOUT, 0};
        const int n = ::poll(&ready, 1, deadline.remainingMs());
        if (n < 0 && errno != EINTR)
            return Error::system("attente impossible", errno);
        if (n == 0)
            return Error::system("attente", ETIMEDOUT);
        if (n < 0)
            continue; // interrupted: wait again for what is left of the deadline
        const ssize_t written = ::write(fd, next, size);
        if (written < 0 && errno == EAGAIN && !(ready.revents & POLLOUT))
            return Error::system("écriture refusée", EIO); // an error or hang-up, not a full buffer
        if (written < 0 && errno != EINTR && errno != EAGAIN)
            return Error::system("écriture refusée", errno);
        if (written > 0) {
            next += written;
            size -= static_cast<std::size_t>(written);
        }
    }
    return {};
}

} // namespace vaskol

// A pseudo-terminal pair for the library's tests: the test holds the master
// side, as the far end of the cable; the library opens the slave by its name.
#pragma once

#include <asm/termbits.h>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utility>

struct Pty
{
    int master = -1, slave = -1;
    std::string name;

    Pty()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
            throw std::runtime_error("no pseudo-terminal");
        name = ::ptsname(master);
        slave = ::open(name.c_str(), O_RDWR | O_NOCTTY);
    }
    ~Pty() { close(); }
    Pty(const Pty &) = delete;
    Pty &operator=(const Pty &) = delete;

    void close()
    {
        for (int *fd : {&master, &slave})
            if (*fd >= 0)
                ::close(std::exchange(*fd, -1));
    }
    // What reached the far end, waiting a little for it.
    std::string received()
    {
        std::string bytes;
        pollfd ready{master, POLLIN, 0};
        while (::poll(&ready, 1, 200) > 0) {
            char buffer[4096];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0)
                break;
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
        return bytes;
    }
    termios2 settings() const
    {
        termios2 tio{};
        ::ioctl(slave, TCGETS2, &tio);
        return tio;
    }
};

inline bool mentions(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

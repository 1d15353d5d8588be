#include "Trace.h"

#include "Deadline.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vaskol {

namespace {
bool writable(const struct stat &st)
{
    return S_ISREG(st.st_mode) || S_ISCHR(st.st_mode);
}
} // namespace

Trace::Trace(Trace &&other) noexcept : path_(std::move(other.path_)), fd_(other.fd_)
{
    other.fd_ = -1;
}

Trace::~Trace()
{
    if (fd_ > STDERR_FILENO)
        ::close(fd_);
}

Error Trace::failure(const std::string &what, int code) const
{
    const std::string name = path_.empty() ? "sur la sortie d'erreur" : "« " + path_ + " »";
    return Error::system("Journal de simulation " + name + " : " + what, code);
}

Error Trace::notAFile() const
{
    return Error("Le journal de simulation « " + path_ +
                 " » n'est ni un fichier ordinaire ni un périphérique caractère.");
}

Expected<void> Trace::open()
{
    if (fd_ >= 0)
        return {};
    if (path_.empty()) {
        fd_ = STDERR_FILENO;
        return {};
    }
    // Refuse a FIFO, socket or directory before opening it, and check what was
    // opened: the name may have changed in between.
    struct stat st
    {};
    if (::stat(path_.c_str(), &st) == 0 && !writable(st))
        return notAFile();
    const int fd = ::open(path_.c_str(),
                          O_WRONLY | O_CREAT | O_APPEND | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0)
        return failure("ouverture impossible", errno);
    if (::fstat(fd, &st) != 0 || !writable(st)) {
        ::close(fd);
        return notAFile();
    }
    fd_ = fd;
    return {};
}

Expected<void> Trace::record(const char *call, std::uint16_t port, long value)
{
    if (auto opened = open(); !opened)
        return opened;
    char line[64];
    const int n = std::snprintf(line, sizeof line, "%s %u %ld\n", call, unsigned{port}, value);
    // One write per line and no buffer of our own: with O_APPEND the line lands
    // whole, and once written it is the file's.
    if (auto written = writeAll(fd_, line, static_cast<std::size_t>(n), Deadline(kCallTimeout));
        !written)
        return failure("écriture impossible", written.error().code());
    return {};
}

} // namespace vaskol

// The simulated UART's record of calls, one line each ("lire 1022 176",
// "sortir_nombre 1016 65"), to a file or to standard error.
#pragma once

#include "Error.h"

#include <cstdint>
#include <string>

namespace vaskol {

class Trace
{
public:
    static Trace toStandardError() { return Trace(""); }
    static Trace toFile(std::string path) { return Trace(std::move(path)); }
    ~Trace();
    Trace(Trace &&other) noexcept;
    Trace &operator=(Trace &&) = delete;

    // Opens the file at the first use. Only a regular file or a character
    // device is taken, and opening never blocks (a FIFO without a reader).
    Expected<void> open();
    // Writes one whole line, within about a second; a line not written is the call's failure.
    Expected<void> record(const char *call, std::uint16_t port, long value);

private:
    explicit Trace(std::string path) : path_(std::move(path)) {}
    Error failure(const std::string &what, int code) const;
    Error notAFile() const;

    std::string path_; // "" for standard error
    int fd_ = -1;
};

} // namespace vaskol

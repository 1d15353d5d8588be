// The library's side of the port helper vaskol-io: starts it on first use, over
// a socket pair, forwards one port access per call, and starts it again at the
// next call when it has died. No call waits for it more than about a second.
#pragma once

#include "Deadline.h"
#include "Error.h"

#include <cstdint>
#include <string>
#include <sys/types.h>

struct vaskol_io_request;
struct vaskol_io_reply;

namespace vaskol {

class PortHelper
{
public:
    // `program`: the helper's absolute path; by default vaskol-io beside the
    // library, found at the first call. Nothing is started before that.
    explicit PortHelper(std::string program = {}) : program_(std::move(program)) {}
    ~PortHelper() { stop(); }
    PortHelper(const PortHelper &) = delete;
    PortHelper &operator=(const PortHelper &) = delete;

    Expected<std::uint8_t> lire(std::uint16_t port);
    Expected<void> sortir(std::uint16_t port, std::uint8_t octet);

    // vaskol-io in the folder of the library that holds this code, found
    // through the library's own file (dladdr), never through PATH or a setting.
    static std::string besideLibrary();

    // The helper's process id while it runs, else -1.
    pid_t pid() const { return pid_; }

private:
    Expected<std::uint8_t> call(const vaskol_io_request &request);
    Expected<void> start(const Deadline &deadline);
    Expected<vaskol_io_reply> receive(const Deadline &deadline);
    bool peerGone() const;
    void stop();

    std::string program_;
    int socket_ = -1;
    pid_t pid_ = -1;
};

} // namespace vaskol

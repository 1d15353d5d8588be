// The library's C entry points: choose a backend once, forward each call,
// and turn every failure into a return value and a message.
#include "vaskol.h"

#include "Backend.h"

#include <cstdlib>
#include <mutex>
#include <string>

namespace vaskol {
namespace {

thread_local std::string lastError;

// Stands in for a backend that could not be set up: every call fails with why.
class Unavailable : public Backend
{
public:
    explicit Unavailable(Error why) : why_(std::move(why)) {}
    Expected<std::uint8_t> lire(std::uint16_t) override { return why_; }
    Expected<void> sortir_nombre(std::uint16_t, std::int32_t) override { return why_; }

private:
    Error why_;
};

std::unique_ptr<Backend> choose()
{
    // secure_getenv: a privileged process must not let its environment pick the hardware.
    const char *setting = ::secure_getenv("VASKOL_BACKEND");
    auto created = createBackend(setting ? setting : "");
    if (!created)
        return std::make_unique<Unavailable>(created.error());
    return std::move(*created);
}

// Calls are serialised: a UART's registers are one shared state.
std::mutex callLock;

// Made at the first call; destroyed at exit, which gives a device back as found.
Backend &backend()
{
    static const std::unique_ptr<Backend> chosen = choose();
    return *chosen;
}

// The message of an earlier failure stays until the next one.
int fail(const Error &error)
{
    lastError = error.message();
    return -1;
}

} // namespace
} // namespace vaskol

extern "C" int lire(uint16_t port)
{
    std::lock_guard lock(vaskol::callLock);
    const auto octet = vaskol::backend().lire(port);
    return octet ? *octet : vaskol::fail(octet.error());
}

extern "C" int sortir_nombre(uint16_t port, int32_t valeur)
{
    std::lock_guard lock(vaskol::callLock);
    const auto written = vaskol::backend().sortir_nombre(port, valeur);
    return written ? 0 : vaskol::fail(written.error());
}

extern "C" const char *vaskol_erreur(void)
{
    return vaskol::lastError.c_str();
}

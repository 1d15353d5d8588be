// The library's C entry points: choose a backend once, forward each call,
// and turn every failure into a return value and a message.
#include "vaskol.h"

#include "Backend.h"
#include "DirectBackend.h"
#include "SimBackend.h"
#include "TtyBackend.h"

#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

namespace vaskol {
namespace {

thread_local std::string lastError;

// Stands in for a backend that could not be set up: every call fails with why.
class Unavailable : public Backend
{
public:
    explicit Unavailable(std::string why) : why_(std::move(why)) {}
    Outcome lire(std::uint16_t) override { return Outcome::failure(why_); }
    Outcome sortir_nombre(std::uint16_t, std::int32_t) override { return Outcome::failure(why_); }

private:
    std::string why_;
};

std::unique_ptr<Backend> choose()
{
    // secure_getenv: a privileged process must not let its environment pick the hardware.
    const char *chosen = ::secure_getenv("VASKOL_BACKEND");
    const std::string setting = chosen ? chosen : "";
    std::string error;
    std::unique_ptr<Backend> backend;
    if (setting.empty() || setting == "direct")
        backend = std::make_unique<DirectBackend>();
    else if (setting.rfind("tty:", 0) == 0)
        backend = TtyBackend::create(setting.substr(4), error);
    else if (setting.rfind("sim", 0) == 0)
        backend = SimBackend::create(setting.substr(3), error);
    else
        error = "VASKOL_BACKEND=" + setting +
                " n'est pas reconnu. Valeurs possibles : direct (les ports du PC, par défaut), "
                "tty:PÉRIPHÉRIQUE[@BASE] (par exemple tty:/dev/ttyUSB0), sim ou sim:FICHIER "
                "(un UART simulé, sans matériel).";
    if (!backend)
        backend = std::make_unique<Unavailable>(error);
    return backend;
}

// Calls are serialised: a UART's registers are one shared state.
std::mutex callLock;

Backend &backend()
{
    static const std::unique_ptr<Backend> chosen = choose();
    return *chosen;
}

template <typename Call> int guarded(Call call)
{
    std::lock_guard lock(callLock);
    try {
        const Outcome outcome = call(backend());
        if (!outcome.ok()) {
            lastError = outcome.erreur();
            return -1;
        }
        return outcome.octet; // the message of an earlier failure stays until the next one
    } catch (const std::exception &e) {
        lastError = e.what();
    } catch (...) {
        lastError = "Erreur inattendue dans la bibliothèque de ports.";
    }
    return -1;
}

} // namespace
} // namespace vaskol

extern "C" int lire(uint16_t port)
{
    return vaskol::guarded([port](vaskol::Backend &b) { return b.lire(port); });
}

extern "C" int sortir_nombre(uint16_t port, int32_t valeur)
{
    const int result =
        vaskol::guarded([=](vaskol::Backend &b) { return b.sortir_nombre(port, valeur); });
    return result < 0 ? -1 : 0;
}

extern "C" const char *vaskol_erreur(void)
{
    return vaskol::lastError.c_str();
}

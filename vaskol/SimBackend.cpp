/*
 * Simulates an I/O bus that holds one 16550 at COM1's base, backed by a line that is always on and
 * never sends. Ports whose masked address equals kCom1Base reach the register model. Reads
 * anywhere else return the floating-bus value, and writes anywhere else reach no device. Each
 * access that succeeds is appended to the trace descriptor as one text line, unless the descriptor
 * is -1.
 */
#include "SimBackend.h"

#include "serial_reg.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vaskol {

namespace {
// An I/O read where no device answers sees the bus float high.
constexpr std::uint8_t kEmptyBus = 0xFF;

bool onUart(std::uint16_t port)
{
    return (port & uart::kBaseMask) == uart::kCom1Base;
}
} // namespace

SimBackend::SimBackend(int traceFd) : traceFd_(traceFd) {}

SimBackend::~SimBackend()
{
    // Descriptors 0 to 2 are left open, so a trace to standard error does not close it. A
    // descriptor of -1 needs nothing.
    if (traceFd_ > STDERR_FILENO)
        ::close(traceFd_);
}

// "" traces to standard error, ":" traces nowhere, and ":FILE" appends to FILE, creating it with
// mode 0644 if it is missing. Any other text sets error and returns nullptr.
std::unique_ptr<Backend> SimBackend::create(const std::string &setting, std::string &error)
{
    if (setting.empty())
        return std::make_unique<SimBackend>(STDERR_FILENO);
    if (setting[0] != ':') {
        error = "VASKOL_BACKEND=sim" + setting +
                " : attendu « sim », « sim:FICHIER » (journal des appels) ou « sim: » (sans "
                "journal).";
        return nullptr;
    }
    if (setting.size() == 1)
        return std::make_unique<SimBackend>(-1); // no trace
    const std::string path = setting.substr(1);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "Impossible d'ouvrir le journal de simulation « " + path +
                " » : " + std::strerror(errno);
        return nullptr;
    }
    return std::make_unique<SimBackend>(fd);
}

std::string SimBackend::PassiveLine::modemInputs(std::uint8_t &lines)
{
    lines = uart::MSR_CTS | uart::MSR_DSR | uart::MSR_DCD;
    return {};
}

void SimBackend::trace(const char *call, std::uint16_t port, long value)
{
    if (traceFd_ < 0)
        return;
    char line[64];
    // The longest line, "sortir_nombre 65535 -2147483648\n", is 32 characters, so the 64-byte
    // buffer holds it.
    const int n = std::snprintf(line, sizeof line, "%s %u %ld\n", call, unsigned{port}, value);
    // One write per line: with O_APPEND the line lands whole, and nothing is buffered.
    (void)!::write(traceFd_, line, static_cast<std::size_t>(n));
}

Outcome SimBackend::lire(std::uint16_t port)
{
    // A read off the UART still counts as a successful access, so the floating-bus value is traced
    // like any other read.
    Outcome result = onUart(port) ? uart_.read(port - uart::kCom1Base) : Outcome(kEmptyBus);
    if (result.ok())
        trace("lire", port, result.octet);
    return result;
}

Outcome SimBackend::sortir_nombre(std::uint16_t port, std::int32_t valeur)
{
    Outcome result{};
    if (onUart(port))
        result = uart_.write(port - uart::kCom1Base, static_cast<std::uint8_t>(valeur));
    if (result.ok())
        trace("sortir_nombre", port, valeur);
    return result;
}

} // namespace vaskol

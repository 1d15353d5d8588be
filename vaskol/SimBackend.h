// A simulated PC: one 16550 at COM1's base, nothing else on the I/O bus.
#pragma once

#include "Backend.h"
#include "SerialLine.h"
#include "Uart16550.h"

#include <memory>
#include <string>

namespace vaskol {

class SimBackend : public Backend
{
public:
    // Every call is traced, one line each, to `traceFd` ("lire 1022 176",
    // "sortir_nombre 1016 65"); -1 traces nothing. The backend owns the
    // descriptor unless it is standard error.
    explicit SimBackend(int traceFd);
    ~SimBackend() override;

    // `setting` is what follows "sim" in VASKOL_BACKEND: "" (trace to standard
    // error), ":FILE", or ":" (no trace).
    static std::unique_ptr<Backend> create(const std::string &setting, std::string &error);

    Outcome lire(std::uint16_t port) override;
    Outcome sortir_nombre(std::uint16_t port, std::int32_t valeur) override;

private:
    // The far end of the cable: a terminal that is on (CTS, DSR and DCD
    // asserted), takes every byte and sends nothing.
    class PassiveLine : public SerialLine
    {
    public:
        std::string transmit(std::uint8_t) override { return {}; }
        std::string receive(std::deque<std::uint8_t> &) override { return {}; }
        std::string modemInputs(std::uint8_t &lines) override;
        std::string setModemOutputs(bool, bool) override { return {}; }
        std::string configure(const LineSettings &) override { return {}; }
    };

    void trace(const char *call, std::uint16_t port, long value);

    int traceFd_;
    PassiveLine line_;
    Uart16550 uart_{line_};
};

} // namespace vaskol

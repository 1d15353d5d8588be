/*
 * Maps each backend port access onto a 16550 register model that stands in front of a serial line.
 * Both lire and sortir_nombre first call prepare. It rejects ports outside the eight that start at
 * base_, opens the trace if there is one, and on the first call loads the line's current settings
 * into the model. Only then is the register at offset port - base_ read or written, and an access
 * that succeeds is recorded in the trace.
 */
#include "RegisterFile.h"

#include "Messages.h"
#include "serial_reg.h"

namespace vaskol {

RegisterFile::RegisterFile(std::uint16_t base, std::string uart, std::unique_ptr<SerialLine> line,
                           std::optional<Trace> trace)
    : base_(base), name_(std::move(uart)), line_(std::move(line)), trace_(std::move(trace))
{}

Expected<void> RegisterFile::prepare(std::uint16_t port)
{
    if (port < base_ || port >= base_ + uart::kRegisterCount)
        return Error("Le port " + portName(port) + " n'appartient pas à " + name_ + " (" +
                     portName(base_) + " à " + portName(base_ + uart::kRegisterCount - 1) + ").");
    if (trace_)
        if (auto opened = trace_->open(); !opened)
            return opened;
    // loaded_ turns true only after a load succeeds, so a line that cannot be reached on the first
    // call is asked for its settings again on the next call.
    if (!loaded_) {
        const auto found = line_->settings();
        if (!found)
            return found.error();
        uart_.load(*found);
        loaded_ = true;
    }
    return {};
}

Expected<std::uint8_t> RegisterFile::lire(std::uint16_t port)
{
    if (auto prepared = prepare(port); !prepared)
        return prepared.error();
    const auto octet = uart_.read(port - base_);
    if (octet && trace_)
        if (auto recorded = trace_->record("lire", port, *octet); !recorded)
            return recorded.error();
    return octet;
}

Expected<void> RegisterFile::sortir_nombre(std::uint16_t port, std::int32_t valeur)
{
    if (auto prepared = prepare(port); !prepared)
        return prepared;
    auto written = uart_.write(port - base_, static_cast<std::uint8_t>(valeur));
    if (written && trace_)
        return trace_->record("sortir_nombre", port, valeur);
    return written;
}

} // namespace vaskol

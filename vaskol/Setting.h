// What VASKOL_BACKEND asks for, parsed once, without touching anything.
#pragma once

#include "Error.h"
#include "serial_reg.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vaskol {

struct Setting
{
    enum class Kind { Direct, Tty, Sim };
    enum class TraceTo { Nowhere, StandardError, File }; // the simulated UART's call trace

    Kind kind = Kind::Direct;
    std::string path; // tty: the device; sim: the trace file
    TraceTo traceTo = TraceTo::Nowhere;
    std::uint16_t base = uart::kCom1Base; // the register file's first port

    bool operator==(const Setting &) const = default;
};

// The text of VASKOL_BACKEND ("" when unset):
//   "" or "direct"        the machine's own I/O ports
//   "tty:DEVICE[@BASE]"   a register file at BASE over a serial device
//   "sim", "sim:", "sim:FILE"   a simulated UART tracing to standard error,
//                               nowhere, or FILE
// BASE is decimal or 0x hexadecimal, without sign, spaces or leading zeros, a
// multiple of 8 whose eight ports lie inside 0 .. 0xFFFF.
Expected<Setting> parseSetting(std::string_view text);

} // namespace vaskol

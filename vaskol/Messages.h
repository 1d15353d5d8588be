// Pieces of the library's French failure messages, shared by the backends.
#pragma once

#include <cstdio>
#include <string>

namespace vaskol {

// An I/O port as the messages write it: 0x3F8.
inline std::string portName(unsigned port)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%03X", port);
    return text;
}

// Ends every message about missing hardware.
inline const std::string kWithoutHardware =
    " Pour essayer le programme sans matériel : VASKOL_BACKEND=sim.";

} // namespace vaskol

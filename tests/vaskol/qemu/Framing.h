// A framing no pseudo-terminal can hold, set through the register file, and
// what a guest's serial driver then holds for the device.
#pragma once

namespace probe {

constexpr unsigned kRegisterBase = 1016; // the register file's base, 0x3F8

// 7 data bits, even parity, 2 stop bits at 9600 baud, as a program sets a
// 16550 up: the divisor latch opened by LCR, the divisor, then the framing.
// 0, or -1 at the first call that failed.
int setSevenEvenTwoAt9600();

// Prints what the driver holds for `device`, read with tcgetattr through a
// descriptor of its own (root may open a terminal that the library holds in
// exclusive mode): "WHO bits=7 parity=even stop=2 speed=9600/9600".
void printHeldFraming(const char *who, const char *device);

} // namespace probe

/*
 * Drives a real serial device through termios so it can stand behind a 16550 register model.
 * TtyLine opens the device lazily in ensureOpen, puts it in raw non-blocking mode, and remembers
 * the last settings and modem outputs so that a reopened device is set up again. An error whose
 * errno means the device is gone closes the descriptor, so the next call reopens it. TtyBackend
 * parses DEVICE[@BASE], seeds the register model from the device's current termios, and forwards
 * only the eight ports that start at base_.
 */
#include "TtyBackend.h"

#include "Messages.h"
#include "serial_reg.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace vaskol {

namespace {

// How long one poll in transmit waits for room in the device's output buffer before it gives up on
// the byte.
constexpr int kWriteTimeoutMs = 1000;

struct Speed
{
    unsigned bitsPerSecond;
    speed_t code;
};
// Sorted by speed. These are the only rates this code sets through termios, so every divisor is
// rounded to one of them.
constexpr Speed kSpeeds[] = {{50, B50},        {75, B75},       {110, B110},     {134, B134},
                             {150, B150},      {200, B200},     {300, B300},     {600, B600},
                             {1200, B1200},    {1800, B1800},   {2400, B2400},   {4800, B4800},
                             {9600, B9600},    {19200, B19200}, {38400, B38400}, {57600, B57600},
                             {115200, B115200}};

// The standard speed nearest to what the divisor asks for.
speed_t speedFor(unsigned divisor)
{
    // Integer division: divisor 12 asks for 9600, and divisor 7 asks for 16457, which lands on
    // 19200 because it is 2743 away against 6857 for 9600. On a tie the strict < keeps the slower
    // entry. apply calls this only with a non-zero divisor.
    const unsigned wanted = uart::kClockDivisorBase / divisor;
    const Speed *best = &kSpeeds[0];
    for (const Speed &s : kSpeeds)
        if (std::abs(int(s.bitsPerSecond) - int(wanted)) <
            std::abs(int(best->bitsPerSecond) - int(wanted)))
            best = &s;
    return best->code;
}

// Reverse lookup: B9600 gives 115200 / 9600 = 12. A code outside the table, such as B0, gives 0,
// which LineSettings reads as leaving the speed as it is.
unsigned divisorFor(speed_t code)
{
    for (const Speed &s : kSpeeds)
        if (s.code == code)
            return uart::kClockDivisorBase / s.bitsPerSecond;
    return 0;
}

// Errors after which the device is taken to be gone, to be opened afresh.
bool deviceGone(int error)
{
    return error == EIO || error == ENXIO || error == ENODEV || error == EBADF || error == EPIPE;
}

} // namespace

TtyLine::TtyLine(std::string device) : device_(std::move(device)) {}

TtyLine::~TtyLine()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::string TtyLine::failure(const std::string &what, int error)
{
    // Only a gone device with an open descriptor is closed. Setting fd_ to -1 makes the next
    // ensureOpen reopen it and reapply settings_ and outputs_.
    if (deviceGone(error) && fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        return "Le périphérique série « " + device_ + " » ne répond plus (" + std::strerror(error) +
               ") : " + what + "." + kWithoutHardware;
    }
    return "Périphérique série « " + device_ + " » : " + what + " (" + std::strerror(error) + ")." +
           kWithoutHardware;
}

std::string TtyLine::ensureOpen()
{
    if (fd_ >= 0)
        return {};
    // O_NONBLOCK keeps open from waiting for carrier, and O_NOCTTY keeps the device from becoming
    // the controlling terminal.
    const int fd = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return "Impossible d'ouvrir le périphérique série « " + device_ +
               " » : " + std::strerror(errno) + "." + kWithoutHardware;
    termios tio{};
    // tcgetattr fails on anything that is not a terminal, which is how a plain file is told apart
    // from a serial device.
    if (::tcgetattr(fd, &tio) != 0) {
        const int error = errno;
        ::close(fd);
        return "« " + device_ + " » n'est pas un périphérique série (" + std::strerror(error) +
               ")." + kWithoutHardware;
    }
    // Raw bytes, no echo, no translation, modem control lines ignored for reading.
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    // With VMIN and VTIME both 0, a read returns whatever is buffered, possibly nothing, and
    // receive's loop relies on that.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::tcsetattr(fd, TCSANOW, &tio);
    // fd_ is set before apply and setModemOutputs run, because both use it directly.
    fd_ = fd;
    // Back after going away: the line is set up again as the program last set it.
    if (settings_)
        if (auto error = apply(*settings_); !error.empty())
            return error;
    if (outputs_)
        return setModemOutputs(outputs_->first, outputs_->second);
    return {};
}

std::optional<LineSettings> TtyLine::currentSettings()
{
    termios tio{};
    // A device that cannot be opened or queried gives nullopt, and the TtyBackend constructor then
    // leaves the register model as it was.
    if (!ensureOpen().empty() || ::tcgetattr(fd_, &tio) != 0)
        return std::nullopt;
    LineSettings s;
    switch (tio.c_cflag & CSIZE) {
    case CS5:
        s.bitsPerWord = 5;
        break;
    case CS6:
        s.bitsPerWord = 6;
        break;
    case CS7:
        s.bitsPerWord = 7;
        break;
    // CS8 and any size not listed above both read as 8 bits.
    default:
        s.bitsPerWord = 8;
    }
    s.stopBits = (tio.c_cflag & CSTOPB) ? 2 : 1;
    if (tio.c_cflag & PARENB) {
        const bool odd = tio.c_cflag & PARODD;
        // With CMSPAR the parity bit is fixed. PARODD set means Mark, a bit that is always 1, and
        // PARODD clear means Space, a bit that is always 0.
        if (tio.c_cflag & CMSPAR)
            s.parity = odd ? LineSettings::Parity::Mark : LineSettings::Parity::Space;
        else
            s.parity = odd ? LineSettings::Parity::Odd : LineSettings::Parity::Even;
    }
    // Only the output speed is read. A rate outside kSpeeds gives divisor 0.
    s.divisor = divisorFor(::cfgetospeed(&tio));
    return s;
}

std::string TtyLine::apply(const LineSettings &settings)
{
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0)
        return failure("lecture des réglages impossible", errno);
    // All framing bits are cleared first, so no part of the previous size or parity survives under
    // the new one.
    tio.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR);
    static constexpr tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    // bitsPerWord must be 5 to 8 because it indexes sizes directly: 5 gives CS5 and 8 gives CS8.
    tio.c_cflag |= sizes[settings.bitsPerWord - 5];
    if (settings.stopBits == 2)
        tio.c_cflag |= CSTOPB;
    switch (settings.parity) {
    case LineSettings::Parity::None:
        break;
    case LineSettings::Parity::Odd:
        tio.c_cflag |= PARENB | PARODD;
        break;
    case LineSettings::Parity::Even:
        tio.c_cflag |= PARENB;
        break;
    case LineSettings::Parity::Mark:
        tio.c_cflag |= PARENB | CMSPAR | PARODD;
        break;
    case LineSettings::Parity::Space:
        tio.c_cflag |= PARENB | CMSPAR;
        break;
    }
    if (settings.divisor != 0) {
        ::cfsetispeed(&tio, speedFor(settings.divisor));
        ::cfsetospeed(&tio, speedFor(settings.divisor));
    }
    if (::tcsetattr(fd_, TCSANOW, &tio) != 0)
        return failure("réglage de la ligne refusé", errno);
    // A device may quietly keep a framing it cannot do (a pseudo-terminal is
    // always 8 bits without parity): read it back, and say so.
    constexpr tcflag_t framing = CSIZE | CSTOPB | PARENB | PARODD | CMSPAR;
    termios now{};
    if (::tcgetattr(fd_, &now) != 0)
        return failure("lecture des réglages impossible", errno);
    if ((now.c_cflag & framing) != (tio.c_cflag & framing))
        return "Le périphérique série « " + device_ + " » n'accepte pas ce format de caractère (" +
               std::to_string(settings.bitsPerWord) + " bits, parité et bits d'arrêt demandés).";
    // breakOn_ holds the break state this object last set, so TIOCSBRK or TIOCCBRK is issued only
    // when that state changes. A driver without break support, which answers ENOTTY or EINVAL, is
    // treated as having taken the change.
    if (settings.breakSignal != breakOn_) {
        if (::ioctl(fd_, settings.breakSignal ? TIOCSBRK : TIOCCBRK) != 0 && errno != ENOTTY &&
            errno != EINVAL)
            return failure("signal de coupure (break) refusé", errno);
        breakOn_ = settings.breakSignal;
    }
    return {};
}

std::string TtyLine::configure(const LineSettings &settings)
{
    // settings_ is stored before the device is opened, so a failed call is still applied at the
    // next successful open. When this call is the one that opens the device, ensureOpen applies
    // the settings once and apply below runs them again.
    settings_ = settings;
    if (auto error = ensureOpen(); !error.empty())
        return error;
    return apply(settings);
}

std::string TtyLine::transmit(std::uint8_t octet)
{
    if (auto error = ensureOpen(); !error.empty())
        return error;
    // Loops until the one byte is written. EINTR retries at once, EAGAIN waits for POLLOUT and
    // tries again, and any other error fails the call.
    for (;;) {
        const ssize_t written = ::write(fd_, &octet, 1);
        if (written == 1)
            return {};
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && errno != EAGAIN)
            return failure("écriture refusée", errno);
        // The device's buffer is full: wait for room, but not for ever.
        pollfd ready{fd_, POLLOUT, 0};
        // Each pass waits up to kWriteTimeoutMs afresh. A poll cut short by a signal just loops
        // back to the write.
        const int n = ::poll(&ready, 1, kWriteTimeoutMs);
        if (n == 0)
            return "Le périphérique série « " + device_ +
                   " » n'a pas pu prendre l'octet en une seconde (ligne bloquée ?)." +
                   kWithoutHardware;
        if (n < 0 && errno != EINTR)
            return failure("attente d'écriture impossible", errno);
        // An error or hangup without POLLOUT means the byte cannot go. EIO is passed so that
        // failure treats the device as gone and closes it.
        if (n > 0 && (ready.revents & (POLLERR | POLLHUP | POLLNVAL)) && !(ready.revents & POLLOUT))
            return failure("écriture refusée", EIO);
    }
}

std::string TtyLine::receive(std::deque<std::uint8_t> &into)
{
    if (auto error = ensureOpen(); !error.empty())
        return error;
    std::uint8_t buffer[256];
    for (;;) {
        // Reads in 256-byte chunks until the non-blocking read runs dry, so one call appends
        // everything buffered to into.
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0) {
            into.insert(into.end(), buffer, buffer + n);
            continue;
        }
        // Both an empty read and EAGAIN are taken to mean that nothing more is buffered now.
        if (n == 0 || errno == EAGAIN)
            return {};
        if (errno != EINTR)
            return failure("lecture refusée", errno);
    }
}

std::string TtyLine::modemInputs(std::uint8_t &lines)
{
    if (auto error = ensureOpen(); !error.empty())
        return error;
    int bits = 0;
    if (::ioctl(fd_, TIOCMGET, &bits) != 0) {
        if (errno == EINVAL || errno == ENOTTY) { // no modem lines, as on a pseudo-terminal
            lines = 0;
            return {};
        }
        return failure("lecture des lignes du modem impossible", errno);
    }
    // Moves the ioctl modem bits to their MSR positions: carrier (TIOCM_CAR) becomes DCD, and
    // TIOCM_RNG becomes RI.
    lines = ((bits & TIOCM_CTS) ? uart::MSR_CTS : 0) | ((bits & TIOCM_DSR) ? uart::MSR_DSR : 0) |
            ((bits & TIOCM_RNG) ? uart::MSR_RI : 0) | ((bits & TIOCM_CAR) ? uart::MSR_DCD : 0);
    return {};
}

std::string TtyLine::setModemOutputs(bool dtr, bool rts)
{
    // outputs_ is recorded before the device is opened, so DTR and RTS are set at the next
    // successful open even if this call fails. If this call opens the device, ensureOpen already
    // sets them once before the code below does so again.
    outputs_ = {dtr, rts};
    if (auto error = ensureOpen(); !error.empty())
        return error;
    int bits = 0;
    if (::ioctl(fd_, TIOCMGET, &bits) != 0)
        return (errno == EINVAL || errno == ENOTTY)
                   ? std::string()
                   : failure("lecture des lignes du modem impossible", errno);
    // Read-modify-write leaves every other modem bit as the driver reported it.
    bits = dtr ? (bits | TIOCM_DTR) : (bits & ~TIOCM_DTR);
    bits = rts ? (bits | TIOCM_RTS) : (bits & ~TIOCM_RTS);
    if (::ioctl(fd_, TIOCMSET, &bits) != 0 && errno != EINVAL && errno != ENOTTY)
        return failure("réglage de DTR et RTS refusé", errno);
    return {};
}

// Construction opens the device through currentSettings. If that fails, the register model keeps
// its own initial state and the device is tried again at the first access.
TtyBackend::TtyBackend(std::string device, std::uint16_t base)
    : base_(base), line_(std::move(device))
{
    // The register file starts out as the device is set up.
    if (const auto settings = line_.currentSettings())
        uart_.load(*settings);
}

std::unique_ptr<Backend> TtyBackend::create(const std::string &setting, std::string &error)
{
    std::string device = setting;
    unsigned long base = uart::kCom1Base;
    if (const std::size_t at = setting.rfind('@'); at != std::string::npos) {
        const std::string number = setting.substr(at + 1);
        char *end = nullptr;
        errno = 0;
        // strtoul with base 0 accepts 0x hexadecimal, octal with a leading zero, and decimal, so
        // "0x2F8", "01370" and "760" all give 760.
        base = std::strtoul(number.c_str(), &end, 0);
        // The range and multiple-of-8 tests keep base + 7 within 16 bits, so the cast below keeps
        // the value.
        if (number.empty() || *end != '\0' || errno != 0 || base > 0xFFF8 ||
            base % uart::kRegisterCount != 0) {
            error = "VASKOL_BACKEND=tty:" + setting + " : l'adresse de base « " + number +
                    " » doit être un multiple de 8 entre 0 et 0xFFF8 (par exemple 0x2F8).";
            return nullptr;
        }
        device = setting.substr(0, at);
    }
    // "" and "@0x2F8" both leave no device.
    if (device.empty()) {
        error = "VASKOL_BACKEND=tty: attend un périphérique, par exemple "
                "VASKOL_BACKEND=tty:/dev/ttyUSB0.";
        return nullptr;
    }
    return std::make_unique<TtyBackend>(device, static_cast<std::uint16_t>(base));
}

std::string TtyBackend::outside(std::uint16_t port) const
{
    return "Le port " + portName(port) + " n'appartient pas à l'UART de « " + line_.device() +
           " » (" + portName(base_) + " à " + portName(base_ + uart::kRegisterCount - 1) + ").";
}

Outcome TtyBackend::lire(std::uint16_t port)
{
    // After this check, port - base_ is 0 to 7, the register offset the model takes.
    if (port < base_ || port >= base_ + uart::kRegisterCount)
        return Outcome::failure(outside(port));
    return uart_.read(port - base_);
}

Outcome TtyBackend::sortir_nombre(std::uint16_t port, std::int32_t valeur)
{
    if (port < base_ || port >= base_ + uart::kRegisterCount)
        return Outcome::failure(outside(port));
    // Only the low byte of valeur reaches the register, so 0x141 writes 0x41 and -1 writes 0xFF.
    return uart_.write(port - base_, static_cast<std::uint8_t>(valeur));
}

} // namespace vaskol

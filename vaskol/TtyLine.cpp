#include "TtyLine.h"

#include "Deadline.h"
#include "Messages.h"
#include "serial_reg.h"

// termios2 sets any speed (BOTHER); the kernel's header, as glibc's termios
// does not have it.
#include <asm/termbits.h>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vaskol {

namespace {

constexpr tcflag_t kFraming = CSIZE | CSTOPB | PARENB | PARODD | CMSPAR;

// How a driver without modem lines or break, such as a pseudo-terminal's, says so.
bool unsupported(int code)
{
    return code == EINVAL || code == ENOTTY;
}

// Errors after which the device is taken to be gone, to be opened afresh.
bool deviceGone(int code)
{
    return code == EIO || code == ENXIO || code == ENODEV || code == EBADF || code == EPIPE;
}

// A 16550 clocked at 1.8432 MHz sends at 115200 / divisor baud, to the nearest whole baud.
unsigned speedFor(unsigned divisor)
{
    return (uart::kClockDivisorBase + divisor / 2) / divisor;
}

// A receiver samples each bit in its middle: a speed within 1 % of the one
// asked keeps every bit of a frame in place.
bool closeEnough(unsigned speed, unsigned wanted)
{
    return speed * 100ull >= wanted * 99ull && speed * 100ull <= wanted * 101ull;
}

// Raw bytes, no echo, no translation, modem control lines ignored for reading.
void makeRaw(termios2 &tio)
{
    tio.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    tio.c_oflag &= ~OPOST;
    tio.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~(CSIZE | PARENB);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
}

LineSettings decode(const termios2 &tio)
{
    LineSettings s;
    s.bitsPerWord = 5 + ((tio.c_cflag & CSIZE) >> 4); // CS5 .. CS8 are 0x00 .. 0x30
    s.stopBits = (tio.c_cflag & CSTOPB) ? 2 : 1;
    if (tio.c_cflag & PARENB) {
        const bool odd = tio.c_cflag & PARODD;
        if (tio.c_cflag & CMSPAR)
            s.parity = odd ? LineSettings::Parity::Mark : LineSettings::Parity::Space;
        else
            s.parity = odd ? LineSettings::Parity::Odd : LineSettings::Parity::Even;
    }
    if (tio.c_ospeed != 0)
        s.divisor = (uart::kClockDivisorBase + tio.c_ospeed / 2) / tio.c_ospeed;
    return s;
}

void encode(termios2 &tio, const LineSettings &s)
{
    using Parity = LineSettings::Parity;
    static constexpr tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    tio.c_cflag &= ~kFraming;
    tio.c_cflag |= sizes[s.bitsPerWord - 5];
    if (s.stopBits == 2)
        tio.c_cflag |= CSTOPB;
    if (s.parity != Parity::None)
        tio.c_cflag |= PARENB;
    if (s.parity == Parity::Odd || s.parity == Parity::Mark)
        tio.c_cflag |= PARODD;
    if (s.parity == Parity::Mark || s.parity == Parity::Space)
        tio.c_cflag |= CMSPAR;
    if (s.divisor != 0) {
        tio.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
        tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
        tio.c_ispeed = tio.c_ospeed = speedFor(s.divisor);
    }
}

// Waits until the device has sent what it holds (its buffer empty and, where
// the driver tells, the transmitter too), or until the deadline.
void drainWithin(int fd, const Deadline &deadline)
{
    while (deadline.remainingMs() > 0) {
        int queued = 0;
        if (::ioctl(fd, TIOCOUTQ, &queued) != 0)
            return;
        unsigned lineStatus = TIOCSER_TEMT;
        if (::ioctl(fd, TIOCSERGETLSR, &lineStatus) != 0)
            lineStatus = TIOCSER_TEMT; // not told: the buffer is all there is to wait for
        if (queued == 0 && (lineStatus & TIOCSER_TEMT))
            return;
        ::usleep(1000);
    }
}

} // namespace

TtyLine::TtyLine(std::string device)
    : device_(std::move(device)), found_(std::make_unique<termios2>())
{}

TtyLine::~TtyLine()
{
    release();
}

Error TtyLine::failure(const std::string &what, int code)
{
    if (deviceGone(code) && fd_ >= 0) {
        release();
        return Error("Le périphérique série « " + device_ + " » ne répond plus (" +
                         describeSystemError(code) + ") : " + what + "." + kWithoutHardware,
                     code);
    }
    return Error::system("Périphérique série « " + device_ + " », " + what, code);
}

Expected<int> TtyLine::openChecked()
{
    const int fd = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == EBUSY)
        return Error("Le périphérique série « " + device_ +
                         " » est déjà utilisé par un autre programme.",
                     EBUSY);
    if (fd < 0)
        return Error("Impossible d'ouvrir le périphérique série « " + device_ +
                         " » : " + describeSystemError(errno) + "." + kWithoutHardware,
                     errno);
    auto refuse = [&](const std::string &why, int code) {
        ::close(fd);
        return Error("« " + device_ + " » " + why, code);
    };
    struct stat st
    {};
    int number = 0;
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || ::ioctl(fd, TCGETS2, found_.get()) != 0)
        return refuse("n'est pas un périphérique série (ce n'est pas un terminal)." +
                          kWithoutHardware,
                      ENOTTY);
    // The multiplexer hands out a new pseudo-terminal at each opening, whose
    // far end nobody holds: bytes sent there would go nowhere.
    if (::ioctl(fd, TIOCGPTN, &number) == 0)
        return refuse("est le multiplexeur des pseudo-terminaux, pas un périphérique série : "
                      "donnez le terminal esclave (/dev/pts/N) qu'un autre programme tient.",
                      ENOTTY);
    // Ours alone, as serial terminals do: an advisory lock that every one of
    // them checks, and the terminal's own exclusive mode against later opens.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return refuse("est déjà utilisé par un autre programme.", EBUSY);
    if (::ioctl(fd, TIOCEXCL) != 0)
        return refuse(
            "ne peut pas être réservé à ce programme : " + describeSystemError(errno) + ".", errno);
    return fd;
}

Expected<void> TtyLine::open()
{
    if (fd_ >= 0)
        return {};
    const auto fd = openChecked();
    if (!fd)
        return fd.error();
    termios2 raw = *found_;
    makeRaw(raw);
    if (::ioctl(*fd, TCSETS2, &raw) != 0) {
        const int code = errno;
        ::ioctl(*fd, TIOCNXCL);
        ::close(*fd);
        return Error::system("Périphérique série « " + device_ + " », réglage refusé", code);
    }
    fd_ = *fd;
    // Back after going away: the line is set up again as the program last set it.
    if (settings_)
        if (auto applied = apply(*settings_); !applied)
            return applied;
    if (outputs_)
        return applyModemOutputs(outputs_->first, outputs_->second);
    return {};
}

void TtyLine::release()
{
    if (fd_ < 0)
        return;
    // The last bytes go out at the speed they were sent for, before the line
    // is given back; a line that cannot drain does not hold the program.
    drainWithin(fd_, Deadline(kCallTimeout));
    // A device that went away takes nothing more: these may fail, harmlessly.
    ::ioctl(fd_, TCSETS2, found_.get());
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_); // and with it the lock
    fd_ = -1;
    breakOn_ = false;
}

Expected<LineSettings> TtyLine::settings()
{
    if (auto opened = open(); !opened)
        return opened.error();
    termios2 tio{};
    if (::ioctl(fd_, TCGETS2, &tio) != 0)
        return failure("lecture des réglages impossible", errno);
    return decode(tio);
}

Expected<void> TtyLine::apply(const LineSettings &settings)
{
    termios2 wanted{};
    if (::ioctl(fd_, TCGETS2, &wanted) != 0)
        return failure("lecture des réglages impossible", errno);
    encode(wanted, settings);
    if (::ioctl(fd_, TCSETS2, &wanted) != 0)
        return failure("réglage de la ligne refusé", errno);
    // A device may quietly keep what it cannot do (a pseudo-terminal is always
    // 8 bits without parity; a driver may round the speed): read it back, and say so.
    termios2 now{};
    if (::ioctl(fd_, TCGETS2, &now) != 0)
        return failure("lecture des réglages impossible", errno);
    if ((now.c_cflag & kFraming) != (wanted.c_cflag & kFraming))
        return Error(
            "Le périphérique série « " + device_ + " » n'accepte pas ce format de caractère (" +
            std::to_string(settings.bitsPerWord) + " bits, parité et bits d'arrêt demandés).");
    if (settings.divisor != 0 && !closeEnough(now.c_ospeed, wanted.c_ospeed))
        return Error("Le périphérique série « " + device_ + " » ne prend pas la vitesse de " +
                     std::to_string(wanted.c_ospeed) + " bauds (diviseur " +
                     std::to_string(settings.divisor) + ") : il est réglé à " +
                     std::to_string(now.c_ospeed) + " bauds.");
    if (settings.breakSignal != breakOn_) {
        if (::ioctl(fd_, settings.breakSignal ? TIOCSBRK : TIOCCBRK) != 0 && !unsupported(errno))
            return failure("signal de coupure (break) refusé", errno);
        breakOn_ = settings.breakSignal;
    }
    return {};
}

Expected<void> TtyLine::configure(const LineSettings &settings)
{
    const bool wasOpen = fd_ >= 0;
    settings_ = settings;
    if (auto opened = open(); !opened)
        return opened;
    return wasOpen ? apply(settings) : Expected<void>{}; // opening applied them
}

Expected<void> TtyLine::transmit(std::uint8_t octet)
{
    if (auto opened = open(); !opened)
        return opened;
    // A register access sends at most one byte: bounding the send bounds the call.
    const auto sent = writeAll(fd_, &octet, 1, Deadline(kCallTimeout));
    if (sent || sent.error().code() != ETIMEDOUT)
        return sent ? sent : failure("écriture refusée", sent.error().code());
    return Error("Le périphérique série « " + device_ +
                     " » n'a pas pu prendre l'octet en une seconde (ligne bloquée ?)." +
                     kWithoutHardware,
                 ETIMEDOUT);
}

Expected<std::vector<std::uint8_t>> TtyLine::receive()
{
    if (auto opened = open(); !opened)
        return opened.error();
    std::vector<std::uint8_t> arrived;
    std::uint8_t buffer[256];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0) {
            arrived.insert(arrived.end(), buffer, buffer + n);
            continue;
        }
        if (n == 0 || errno == EAGAIN)
            return arrived;
        if (errno != EINTR)
            return failure("lecture refusée", errno);
    }
}

Expected<std::uint8_t> TtyLine::modemInputs()
{
    if (auto opened = open(); !opened)
        return opened.error();
    int bits = 0;
    if (::ioctl(fd_, TIOCMGET, &bits) != 0)
        return unsupported(errno) ? Expected<std::uint8_t>(0)
                                  : failure("lecture des lignes du modem impossible", errno);
    return static_cast<std::uint8_t>(
        ((bits & TIOCM_CTS) ? uart::MSR_CTS : 0) | ((bits & TIOCM_DSR) ? uart::MSR_DSR : 0) |
        ((bits & TIOCM_RNG) ? uart::MSR_RI : 0) | ((bits & TIOCM_CAR) ? uart::MSR_DCD : 0));
}

Expected<void> TtyLine::setModemOutputs(bool dtr, bool rts)
{
    const bool wasOpen = fd_ >= 0;
    outputs_ = {dtr, rts};
    if (auto opened = open(); !opened)
        return opened;
    return wasOpen ? applyModemOutputs(dtr, rts) : Expected<void>{}; // opening applied them
}

Expected<void> TtyLine::applyModemOutputs(bool dtr, bool rts)
{
    int bits = 0;
    if (::ioctl(fd_, TIOCMGET, &bits) != 0)
        return unsupported(errno) ? Expected<void>{}
                                  : failure("lecture des lignes du modem impossible", errno);
    bits = dtr ? (bits | TIOCM_DTR) : (bits & ~TIOCM_DTR);
    bits = rts ? (bits | TIOCM_RTS) : (bits & ~TIOCM_RTS);
    if (::ioctl(fd_, TIOCMSET, &bits) != 0 && !unsupported(errno))
        return failure("réglage de DTR et RTS refusé", errno);
    return {};
}

} // namespace vaskol

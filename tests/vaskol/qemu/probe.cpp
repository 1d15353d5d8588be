// Runs inside a QEMU guest, started by its init: drives the guest's first
// serial port through libvaskol and prints what it saw on the console.
//
//   probe direct      as root: the default backend, in-process
//   probe user        as an unprivileged member of the dialout group, without any
//                     capability: the default backend, through the port helper
//   probe ungranted   the same, before the helper has been granted anything
//   probe attack HELPER  as that user: the helper's own requests, bypassing the library
//   probe devport HELPER as root, under without_ioperm: the library in-process
//                     and the helper both reach the ports through /dev/port
//   probe tty DEV     VASKOL_BACKEND=tty:DEV, DEV being the guest's own device node
//                     for that port, through the guest's serial driver
#include <vaskol.h>

#include "Framing.h"
#include "PortHelperProtocol.h"

#include <asm/termbits.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <spawn.h>
#include <string>
#include <sys/io.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const int kValues[] = {65, 0, 255, 300, -1, 10, 13, 128, -2147483647 - 1, 2147483647};
constexpr uid_t kUser = 1000;
constexpr gid_t kDialout = 20;

// Prints one call's result and, on failure, its message.
void report(const char *what, int result)
{
    std::printf("%s %d %s\n", what, result, result < 0 ? vaskol_erreur() : "");
}

void sendAll()
{
    report("lire", lire(1022));
    for (int value : kValues) {
        const int result = sortir_nombre(1016, value);
        std::printf("sortir %d %d %s\n", value, result, result < 0 ? vaskol_erreur() : "");
    }
}

// A line of /proc/PID/status, such as "CapEff:\t0000000000000000".
std::string statusLine(pid_t pid, const char *field)
{
    const std::string path =
        "/proc/" + (pid ? std::to_string(pid) : std::string("self")) + "/status";
    FILE *status = std::fopen(path.c_str(), "r");
    char line[256];
    std::string found;
    while (status && std::fgets(line, sizeof line, status))
        if (std::strncmp(line, field, std::strlen(field)) == 0)
            found = line + std::strlen(field) + 1;
    if (status)
        std::fclose(status);
    while (!found.empty() && (found.back() == '\n' || found.front() == '\t'))
        found.back() == '\n' ? found.pop_back() : (void)found.erase(0, 1);
    return found;
}

void printCapabilities(const char *who, pid_t pid)
{
    std::printf("%s CapPrm=%s CapEff=%s CapInh=%s CapAmb=%s NoNewPrivs=%s\n", who,
                statusLine(pid, "CapPrm:").c_str(), statusLine(pid, "CapEff:").c_str(),
                statusLine(pid, "CapInh:").c_str(), statusLine(pid, "CapAmb:").c_str(),
                statusLine(pid, "NoNewPrivs:").c_str());
}

// The library's helper: this process's child named vaskol-io, or 0.
pid_t helperPid()
{
    DIR *proc = ::opendir("/proc");
    pid_t found = 0;
    while (dirent *entry = proc ? ::readdir(proc) : nullptr) {
        const pid_t pid = std::atoi(entry->d_name);
        if (pid > 0 && statusLine(pid, "Name:") == "vaskol-io" &&
            statusLine(pid, "PPid:") == std::to_string(::getpid()) &&
            statusLine(pid, "State:").rfind("Z", 0) != 0)
            found = pid;
    }
    if (proc)
        ::closedir(proc);
    return found;
}

// Kills the helper and waits until it is dead (a zombie, left for the library to reap).
bool killHelper(pid_t pid)
{
    if (::kill(pid, SIGKILL) != 0)
        return false;
    for (int i = 0; i < 1000; ++i) {
        if (statusLine(pid, "State:").rfind("Z", 0) == 0)
            return true;
        ::usleep(1000);
    }
    return false;
}

// From root to an ordinary user in the dialout group: the kernel clears every
// capability when the last of the process's user ids leaves 0.
bool becomeUser()
{
    return ::setgroups(1, &kDialout) == 0 && ::setgid(kUser) == 0 && ::setuid(kUser) == 0;
}

int runUser()
{
    printCapabilities("self", 0);
    sendAll();
    const pid_t first = helperPid();
    printCapabilities("helper", first);
    report("outside", sortir_nombre(0x80, 0x55)); // the POST port: not a serial register
    // The helper killed between two calls: the next call starts another one.
    std::printf("killed %d\n", first > 0 && killHelper(first));
    report("after-kill-lire", lire(1022));
    report("after-kill-sortir", sortir_nombre(1016, 'K'));
    const pid_t second = helperPid();
    std::printf("restarted %d\n", second > 0 && second != first);
    return 0;
}

// Starts the helper with `in` as its standard input, as a hostile caller could.
pid_t startHelper(const char *helper, int in)
{
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, in, 0);
    char name[] = "vaskol-io";
    char *arguments[] = {name, nullptr};
    char *environment[] = {nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, helper, &actions, nullptr, arguments, environment) != 0)
        pid = -1;
    ::posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// One raw message out, the status of the reply (or -1 for none).
int exchange(int socket, const void *message, std::size_t size, vaskol_io_reply &reply)
{
    if (::send(socket, message, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size))
        return -1;
    return ::recv(socket, &reply, sizeof reply, 0) == sizeof reply ? reply.status : -1;
}

// The helper's requests without the library: what any member of the group can send.
int runAttack(const char *helper)
{
    // Standard input that is not a socket pair of the library's kind: no greeting.
    int stream[2];
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, stream);
    const pid_t onStream = startHelper(helper, stream[1]);
    ::close(stream[1]);
    char greeting[16];
    int status = 0;
    std::printf("stream-greeting %zd\n", ::recv(stream[0], greeting, sizeof greeting, 0));
    ::waitpid(onStream, &status, 0);
    std::printf("stream-exit %d\n", WEXITSTATUS(status));

    int pair[2];
    ::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair);
    const pid_t pid = startHelper(helper, pair[1]);
    ::close(pair[1]);
    vaskol_io_reply reply{};
    std::printf("greeting %d\n",
                ::recv(pair[0], &reply, sizeof reply, 0) == sizeof reply ? reply.status : -1);
    // Its file beyond the socket and /dev/null: /dev/port where it has no ioperm().
    char target[64] = "-";
    const std::string fd3 = "/proc/" + std::to_string(pid) + "/fd/3";
    const ssize_t length = ::readlink(fd3.c_str(), target, sizeof target - 1);
    std::printf("helper-fd3 %s\n", length > 0 ? std::string(target, length).c_str() : "-");
    struct Case
    {
        const char *name;
        vaskol_io_request request;
        std::size_t size;
    } cases[] = {
        {"read-0x3FF", {0x3FF, VASKOL_IO_READ, 0}, 4},
        {"read-0x2FE", {0x2FE, VASKOL_IO_READ, 0}, 4},
        {"write-0x3F8", {0x3F8, VASKOL_IO_WRITE, 'H'}, 4},
        {"write-0x80", {0x80, VASKOL_IO_WRITE, 0x55}, 4},
        {"write-0x3F7", {0x3F7, VASKOL_IO_WRITE, 0x55}, 4},
        {"write-0x400", {0x400, VASKOL_IO_WRITE, 0x55}, 4},
        {"read-0xCF8", {0xCF8, VASKOL_IO_READ, 0}, 4},
        {"op-7", {0x3FF, 7, 0}, 4},
        {"short", {0x3F8, VASKOL_IO_WRITE, 0x55}, 2},
    };
    for (const Case &c : cases)
        std::printf("%s %d\n", c.name, exchange(pair[0], &c.request, c.size, reply));
    char oversized[64] = {};
    oversized[2] = VASKOL_IO_WRITE;
    std::printf("oversized %d\n", exchange(pair[0], oversized, sizeof oversized, reply));
    ::close(pair[0]);
    ::waitpid(pid, &status, 0);
    std::printf("closed-exit %d\n", WEXITSTATUS(status));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "user" || mode == "ungranted" || mode == "attack") {
        if (!becomeUser())
            return 2;
        if (mode == "ungranted") {
            report("ungranted", lire(1022));
            return 0;
        }
        const int result = mode == "user" ? runUser() : runAttack(argc > 2 ? argv[2] : "");
        std::fflush(stdout);
        return result;
    }
    if (mode == "devport") {
        const int refused = ::ioperm(0x3F8, 8, 1);
        std::printf("ioperm %d %s\n", refused, std::strerror(errno));
        sendAll();
        const int result = runAttack(argc > 2 ? argv[2] : "");
        std::fflush(stdout);
        return result;
    }
    sendAll();
    if (mode == "direct") {
        report("outside", lire(0x400));
        // In-process, root may reach any port: the debug console at 0x80 proves it sees writes.
        report("post", sortir_nombre(0x80, 'D'));
    } else {
        report("outside", lire(0x400));
        // A framing no pseudo-terminal holds: the guest's driver must hold it.
        report("framing", probe::setSevenEvenTwoAt9600());
        probe::printHeldFraming("held", argc > 2 ? argv[2] : "");
        termios2 tio{};
        const int fd = argc > 2 ? ::open(argv[2], O_RDONLY | O_NOCTTY | O_NONBLOCK) : -1;
        // Divisor 7: 115200 / 7 baud, a speed no standard rate matches.
        const int speedSet = sortir_nombre(1019, 0x9A) == 0 && sortir_nombre(1016, 7) == 0 &&
                                     sortir_nombre(1017, 0) == 0 && sortir_nombre(1019, 0x1A) == 0
                                 ? 0
                                 : -1;
        report("divisor", speedSet);
        if (fd >= 0 && ::ioctl(fd, TCGETS2, &tio) == 0)
            std::printf("speed %u %u\n", tio.c_ospeed, tio.c_ispeed);
    }
    std::fflush(stdout);
    return 0;
}

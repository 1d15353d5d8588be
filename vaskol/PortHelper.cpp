/*
 * Drives the out-of-process port helper: each read or write becomes one fixed-size request and one
 * reply over a SOCK_SEQPACKET socket pair, all under one deadline per call. call starts the helper
 * when no socket is open, sends, then waits through receive; start spawns it with the socket as
 * its standard input and checks its greeting before any request. stop is the one way back to the
 * not-running state, closing the socket and killing and reaping the child, so the next call starts
 * a fresh helper. The functions in the unnamed namespace turn a failed spawn, greeting or port
 * into French messages.
 */
#include "PortHelper.h"

#include "Messages.h"
#include "PortHelperProtocol.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <grp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vaskol {
namespace {

std::string helperName(const std::string &program)
{
    return "Le programme d'accès aux ports " + program;
}

const std::string kGrant = "Un administrateur peut la lui accorder, pour les membres du groupe "
                           "dialout, avec « sudo quindral-grant-port-access » (ou pour un autre "
                           "groupe : « sudo quindral-grant-port-access GROUPE »).";

// The group a file belongs to, by name.
std::string groupOf(const std::string &path)
{
    struct stat info
    {};
    // A path that stat cannot reach shows as "?"; a group id with no entry in the group database
    // shows as its number.
    if (::stat(path.c_str(), &info) != 0)
        return "?";
    group entry{};
    group *found = nullptr;
    // The buffer holds the entry's strings; if it is too small, getgrgid_r fails and the numeric
    // id is shown instead.
    char buffer[4096];
    if (::getgrgid_r(info.st_gid, &entry, buffer, sizeof buffer, &found) != 0 || !found)
        return std::to_string(info.st_gid);
    return found->gr_name;
}

Error spawnFailure(const std::string &program, int error)
{
    // Also reached from start when besideLibrary finds no path at all.
    if (error == ENOENT)
        return Error(helperName(program) +
                         " est introuvable : la bibliothèque de ports est installée sans lui." +
                         kWithoutHardware,
                     error);
    // The file exists but this user may not execute it, so the message names the group that owns
    // it.
    if (error == EACCES || error == EPERM)
        return Error("Vous n'avez pas le droit d'exécuter le programme d'accès aux ports " +
                         program + " : il est réservé aux membres du groupe " + groupOf(program) +
                         ". Un administrateur peut vous y ajouter (puis reconnectez-vous)." +
                         kWithoutHardware,
                     error);
    return Error(helperName(program) + " n'a pas pu être lancé : " + describeSystemError(error) +
                     "." + kWithoutHardware,
                 error);
}

Error greetingFailure(const std::string &program, const vaskol_io_reply &greeting)
{
    if (greeting.status == VASKOL_IO_NOT_GRANTED)
        return Error("Accès refusé aux ports série : " + helperName(program) +
                         " n'a pas la capacité CAP_SYS_RAWIO. " + kGrant + kWithoutHardware,
                     EPERM);
    // Must come before the general NO_PORT_ACCESS case below, which would otherwise catch EACCES
    // too.
    if (greeting.status == VASKOL_IO_NO_PORT_ACCESS && greeting.error == EACCES)
        return Error("Aucun accès direct aux ports pour " + helperName(program) +
                         " : le noyau n'offre pas ioperm(), et /dev/port n'est ouvert qu'à "
                         "root, capacité ou non. Sur ce système, seul root atteint les ports "
                         "série." +
                         kWithoutHardware,
                     EACCES);
    if (greeting.status == VASKOL_IO_NO_PORT_ACCESS)
        return Error("Aucun accès direct aux ports sur ce système : le noyau n'offre ni ioperm() "
                     "ni /dev/port (" +
                         describeSystemError(greeting.error) + ")." + kWithoutHardware,
                     greeting.error);
    // Reached for any greeting status without a case above.
    return Error(helperName(program) + " a refusé de démarrer.");
}

Error refusedPort(std::uint16_t port)
{
    std::string bases;
    // Joins the bases as "0x3F8, 0x2F8, 0x3E8 et 0x2E8": nothing before the first, " et " before
    // the last, commas between the others.
    for (int i = 0; i < VASKOL_IO_UART_COUNT; ++i)
        bases += (i == 0                          ? ""
                  : i + 1 == VASKOL_IO_UART_COUNT ? " et "
                                                  : ", ") +
                 portName(vaskol_io_uart_bases[i]);
    return Error("Le port " + portName(port) +
                 " n'est pas un registre des ports série standard (COM1 à COM4 : " + bases +
                 ", huit ports chacun) : le programme d'accès aux ports le refuse.");
}

} // namespace

std::string PortHelper::besideLibrary()
{
    Dl_info info{};
    // The address of a function in this code identifies the shared object that holds it; on
    // failure the empty result makes start report the helper missing.
    if (::dladdr(reinterpret_cast<void *>(&PortHelper::besideLibrary), &info) == 0 ||
        !info.dli_fname)
        return {};
    char resolved[PATH_MAX];
    // realpath resolves a symlinked library to its real folder; if it fails, the name dladdr gave
    // is used as it stands.
    std::string library = ::realpath(info.dli_fname, resolved) ? resolved : info.dli_fname;
    // A name without a slash puts the helper in the current folder, "./vaskol-io".
    const auto slash = library.rfind('/');
    return (slash == std::string::npos ? std::string(".") : library.substr(0, slash)) +
           "/vaskol-io";
}

Expected<std::uint8_t> PortHelper::lire(std::uint16_t port)
{
    return call({port, VASKOL_IO_READ, 0});
}

Expected<void> PortHelper::sortir(std::uint16_t port, std::uint8_t octet)
{
    // The reply's byte is dropped, since a write's success carries no value.
    if (auto done = call({port, VASKOL_IO_WRITE, octet}); !done)
        return done.error();
    return {};
}

Expected<std::uint8_t> PortHelper::call(const vaskol_io_request &request)
{
    // One deadline covers starting, sending and receiving, so a call that has to start the helper
    // still ends within kCallTimeout.
    const Deadline deadline(kCallTimeout);
    // Any readable event between calls means replies would no longer line up with requests, so the
    // helper is replaced before this request.
    if (socket_ >= 0 && peerGone())
        stop(); // died since the last call: start it again
    // At most two passes: on the first, a send failing with EPIPE or ECONNRESET allows one
    // restart, and any other failure is returned.
    for (int attempt = 0;; ++attempt) {
        if (socket_ < 0)
            if (auto started = start(deadline); !started)
                return started.error();
        // MSG_DONTWAIT keeps a full socket from blocking past the deadline; MSG_NOSIGNAL turns a
        // closed peer into EPIPE instead of SIGPIPE.
        if (::send(socket_, &request, sizeof request, MSG_NOSIGNAL | MSG_DONTWAIT) ==
            sizeof request)
            break;
        // errno is saved before stop(), whose close and waitpid calls may change it.
        const int why = errno;
        stop();
        // Gone before it could take the request: nothing was done, so one more
        // helper may do it.
        if (attempt == 0 && (why == EPIPE || why == ECONNRESET))
            continue;
        return Error::system(helperName(program_) + " ne reçoit plus de demande", why);
    }
    const auto reply = receive(deadline);
    if (!reply) {
        // After a timeout the reply may still come later; dropping the helper keeps that late
        // reply from being read as the answer to the next request.
        stop(); // started again at the next call
        return reply.error();
    }
    // FAILED carries the helper's errno, which becomes both the message text and the code; any
    // other status, BAD_REQUEST included, drops the helper.
    switch (reply->status) {
    case VASKOL_IO_OK:
        return reply->value;
    // A refused port leaves the helper running, ready for the next request.
    case VASKOL_IO_PORT_REFUSED:
        return refusedPort(request.port);
    case VASKOL_IO_FAILED:
        return Error::system(std::string(request.op == VASKOL_IO_READ ? "Lecture du port "
                                                                      : "Écriture sur le port ") +
                                 portName(request.port) + " impossible",
                             reply->error);
    default:
        stop();
        return Error(helperName(program_) + " a rejeté la demande.");
    }
}

Expected<void> PortHelper::start(const Deadline &deadline)
{
    // The path is looked up once and kept, so later restarts reuse it.
    if (program_.empty())
        program_ = besideLibrary();
    if (program_.empty())
        return spawnFailure("vaskol-io", ENOENT);
    int pair[2];
    // Both ends get SOCK_CLOEXEC; dup2 gives the child a copy on descriptor 0 without that flag,
    // so only that copy survives into the helper.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return Error::system(helperName(program_) + " n'a pas pu être lancé", errno);

    // The socket as its standard input, nothing else open, an empty environment,
    // and every signal at its default and unblocked.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, pair[1], STDIN_FILENO);
    ::posix_spawn_file_actions_addclosefrom_np(&actions, STDIN_FILENO + 1);
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    // Resets the signal mask and every disposition, so signals the host program blocks or ignores
    // do not carry over into the helper.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &all);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // posix_spawn takes writable char arrays; the empty environment passes none of the caller's
    // variables to the helper.
    char name[] = "vaskol-io";
    char *arguments[] = {name, nullptr};
    char *environment[] = {nullptr};
    pid_t pid = -1;
    const int spawned =
        ::posix_spawn(&pid, program_.c_str(), &actions, &attributes, arguments, environment);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    ::close(pair[1]);
    // posix_spawn returns the error number itself rather than setting errno.
    if (spawned != 0) {
        ::close(pair[0]);
        return spawnFailure(program_, spawned);
    }
    // Set before the greeting is read, so that stop() can kill and reap the child if the greeting
    // fails.
    socket_ = pair[0];
    pid_ = pid;

    const auto greeting = receive(deadline);
    // Only an OK greeting leaves the helper running; a missing, malformed or refusing greeting
    // stops it and reports why.
    if (greeting && greeting->status == VASKOL_IO_OK)
        return {};
    stop();
    if (!greeting)
        return greeting.error();
    return greetingFailure(program_, *greeting);
}

Expected<vaskol_io_reply> PortHelper::receive(const Deadline &deadline)
{
    for (;;) {
        const int left = deadline.remainingMs();
        // The deadline is checked before each wait, so EINTR and a poll that returns 0 both come
        // back here and end the loop once time is up.
        if (left == 0)
            return Error(helperName(program_) +
                             " n'a pas répondu en une seconde ; il sera relancé au prochain appel.",
                         ETIMEDOUT);
        pollfd ready{socket_, POLLIN, 0};
        const int polled = ::poll(&ready, 1, left);
        if (polled < 0 && errno != EINTR)
            return Error::system(helperName(program_) + " est injoignable", errno);
        if (polled <= 0)
            continue; // interrupted, or the deadline has passed: checked above
        // One byte more than a reply, to tell an oversized one.
        union {
            vaskol_io_reply reply;
            // A SEQPACKET recv drops the rest of a longer message, so without the extra byte an
            // oversized reply would look like a correct 8-byte one.
            char bytes[sizeof(vaskol_io_reply) + 1];
        } in{};
        // Readiness from poll may not hold; EAGAIN then leads to another wait instead of a block.
        const ssize_t got = ::recv(socket_, &in, sizeof in, MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // A return of 0 is end-of-file: the helper exited or closed its end.
        if (got <= 0)
            return Error(helperName(program_) +
                         " s'est arrêté pendant l'appel ; il sera relancé au prochain appel.");
        // A reply of the wrong size and one in another version are reported alike, as library and
        // helper being out of step.
        if (got != sizeof in.reply || in.reply.version != VASKOL_IO_VERSION)
            return Error(helperName(program_) +
                         " ne correspond pas à cette version de la bibliothèque : réinstallez-les "
                         "ensemble.");
        return in.reply;
    }
}

// Whether the helper has gone (or says something unasked) since the last call.
bool PortHelper::peerGone() const
{
    pollfd ready{socket_, POLLIN, 0};
    // A zero timeout only samples the socket; POLLIN, POLLHUP or POLLERR all count, and a poll
    // error (-1) counts as gone too.
    return ::poll(&ready, 1, 0) != 0;
}

void PortHelper::stop()
{
    if (socket_ >= 0)
        ::close(socket_);
    socket_ = -1;
    if (pid_ > 0) {
        // Not reaped yet, so the id is still this child's: safe to kill.
        int status = 0;
        // WNOHANG first: a child that has already exited is reaped without a signal; one still
        // running is killed, then waited for, retrying on EINTR, so no zombie is left.
        if (::waitpid(pid_, &status, WNOHANG) == 0) {
            ::kill(pid_, SIGKILL);
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    // Cleared in every case, so calling stop() again, as the destructor does, touches no process.
    pid_ = -1;
}

} // namespace vaskol

/* vaskol-io: the port helper of libvaskol. The only part of Quindral that may
 * hold a privilege: installed with the file capability cap_sys_rawio+ep, for
 * the members of one group (quindral-grant-port-access).
 *
 * The library starts it with a SOCK_SEQPACKET socket as standard input. It
 * takes no options and reads no setting, path or size from anyone. While it
 * holds CAP_SYS_RAWIO it opens the registers of the four standard serial ports
 * to itself (ioperm, or /dev/port where the kernel has no ioperm), then drops
 * every capability for good and serves the requests of PortHelperProtocol.h
 * until the other end closes. Links nothing but libc. */
#define _GNU_SOURCE
#include "PortHelperProtocol.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define HAVE_IOPERM 1
#endif

enum { SERVED = 0 }; /* the socket, as standard input */

/* /dev/port, where the kernel has no ioperm(); -1 when ioperm() granted the ports. */
static int devPort = -1;

static void reply(int status, uint8_t value, int error)
{
    const struct vaskol_io_reply message = {(uint8_t)status, value, VASKOL_IO_VERSION, error};
    /* A failed send means the library is gone: the next recv() says so. */
    (void)send(SERVED, &message, sizeof message, MSG_NOSIGNAL);
}

/* Only a socket pair of the library's kind is served: never a terminal, a
 * file or a stream that a caller could have put on standard input. */
static int servingSocketOk(void)
{
    int value = 0;
    socklen_t length = sizeof value;
    if (getsockopt(SERVED, SOL_SOCKET, SO_DOMAIN, &value, &length) != 0 || value != AF_UNIX)
        return 0;
    length = sizeof value;
    return getsockopt(SERVED, SOL_SOCKET, SO_TYPE, &value, &length) == 0 && value == SOCK_SEQPACKET;
}

/* Every file descriptor but the socket closed, and /dev/null as 1 and 2, so
 * that nothing written to standard output or error can reach /dev/port. */
static int isolate(void)
{
    if (syscall(SYS_close_range, SERVED + 1, ~0U, 0) != 0)
        return 0;
    const int null = open("/dev/null", O_RDWR | O_NOCTTY);
    return null == STDOUT_FILENO && dup2(null, STDERR_FILENO) == STDERR_FILENO;
}

/* Opens the serial ports' registers, and nothing else, to this process.
 * Returns VASKOL_IO_OK or the greeting's failure, with errno set. */
static int openPorts(void)
{
#ifdef HAVE_IOPERM
    int i = 0;
    for (; i < VASKOL_IO_UART_COUNT; ++i)
        if (ioperm(vaskol_io_uart_bases[i], VASKOL_IO_UART_REGISTERS, 1) != 0)
            break;
    if (i == VASKOL_IO_UART_COUNT)
        return VASKOL_IO_OK;
    if (errno == EPERM)
        return VASKOL_IO_NOT_GRANTED;
    if (errno != ENOSYS)
        return VASKOL_IO_NO_PORT_ACCESS;
#endif
    /* The whole I/O space: every request is checked against the list instead. */
    devPort = open("/dev/port", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (devPort >= 0)
        return VASKOL_IO_OK;
    /* EPERM: no CAP_SYS_RAWIO. EACCES: the file's own mode (root only), which
     * the capability does not lift: that is no port access, not a missing grant. */
    return errno == EPERM ? VASKOL_IO_NOT_GRANTED : VASKOL_IO_NO_PORT_ACCESS;
}

/* Empty effective, permitted and inheritable sets, no ambient ones, no way to
 * gain any again through execve, and no core dump or ptrace by the user who
 * started it (it may hold /dev/port open). Returns 0 on failure. */
static int dropCapabilities(void)
{
    struct __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    struct __user_cap_data_struct none[2] = {{0, 0, 0}, {0, 0, 0}};
    struct __user_cap_data_struct now[2];
    if (syscall(SYS_capset, &header, none) != 0 ||
        prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 ||
        prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0 ||
        syscall(SYS_capget, &header, now) != 0)
        return 0;
    for (int i = 0; i < 2; ++i)
        if (now[i].effective || now[i].permitted || now[i].inheritable)
            return 0;
    return 1;
}

static void serve(const struct vaskol_io_request *request)
{
    if (!vaskol_io_port_allowed(request->port)) {
        reply(VASKOL_IO_PORT_REFUSED, 0, 0);
        return;
    }
    if (request->op != VASKOL_IO_READ && request->op != VASKOL_IO_WRITE) {
        reply(VASKOL_IO_BAD_REQUEST, 0, 0);
        return;
    }
    const int write = request->op == VASKOL_IO_WRITE;
    uint8_t octet = request->value;
    if (devPort >= 0) {
        const ssize_t done = write ? pwrite(devPort, &octet, 1, request->port)
                                   : pread(devPort, &octet, 1, request->port);
        if (done != 1) {
            reply(VASKOL_IO_FAILED, 0, errno);
            return;
        }
    }
#ifdef HAVE_IOPERM
    else if (write)
        outb(octet, request->port);
    else
        octet = inb(request->port);
#endif
    reply(VASKOL_IO_OK, write ? 0 : octet, 0);
}

int main(void)
{
    if (clearenv() != 0 || !isolate() || !servingSocketOk())
        return 1;
    const int opened = openPorts();
    const int why = errno;
    /* Whatever happened, nothing below runs with a capability. */
    if (!dropCapabilities())
        return 1;
    if (opened != VASKOL_IO_OK) {
        reply(opened, 0, why);
        return 1;
    }
    reply(VASKOL_IO_OK, 0, 0);

    for (;;) {
        /* One byte more than a request, to tell an oversized one. */
        union {
            struct vaskol_io_request request;
            char bytes[sizeof(struct vaskol_io_request) + 1];
        } in;
        const ssize_t got = recv(SERVED, &in, sizeof in, 0);
        if (got == 0)
            return 0; /* the library has closed its end */
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return 1;
        }
        if (got != sizeof in.request)
            reply(VASKOL_IO_BAD_REQUEST, 0, 0);
        else
            serve(&in.request);
    }
}

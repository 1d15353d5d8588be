/* Stands in for the port helper vaskol-io in the library's tests, speaking its
 * protocol without reaching any port; what it does is fixed at build time:
 *   SERVES         a read of port P gives P's low byte, a write succeeds
 *   SILENT         greets, then answers nothing
 *   MUTE           never greets
 *   DIES_ON_WRITE  serves reads, and exits on the first write
 *   OTHER_VERSION  greets in another version of the protocol
 *   DEV_PORT_ROOT_ONLY  greets with no port access: no ioperm(), and /dev/port
 *                  refused by its mode (EACCES) */
#include "PortHelperProtocol.h"

#include <errno.h>
#include <sys/socket.h>
#include <unistd.h>

static void reply(int status, uint8_t value, uint16_t version)
{
    const struct vaskol_io_reply message = {(uint8_t)status, value, version, 0};
    send(0, &message, sizeof message, MSG_NOSIGNAL);
}

int main(void)
{
#if defined(MUTE)
    for (;;)
        pause();
#elif defined(OTHER_VERSION)
    reply(VASKOL_IO_OK, 0, VASKOL_IO_VERSION + 1);
#elif defined(DEV_PORT_ROOT_ONLY)
    const struct vaskol_io_reply greeting = {VASKOL_IO_NO_PORT_ACCESS, 0, VASKOL_IO_VERSION,
                                             EACCES};
    send(0, &greeting, sizeof greeting, MSG_NOSIGNAL);
    return 1;
#else
    reply(VASKOL_IO_OK, 0, VASKOL_IO_VERSION);
#endif
    struct vaskol_io_request request;
    while (recv(0, &request, sizeof request, 0) == sizeof request) {
#if defined(SILENT)
        continue;
#elif defined(DIES_ON_WRITE)
        if (request.op == VASKOL_IO_WRITE)
            return 3;
#endif
        reply(VASKOL_IO_OK, request.op == VASKOL_IO_READ ? (uint8_t)request.port : 0,
              VASKOL_IO_VERSION);
    }
    return 0;
}

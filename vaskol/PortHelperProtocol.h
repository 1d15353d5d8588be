/* The messages between libvaskol and its port helper, vaskol-io, over a
 * SOCK_SEQPACKET socket pair: one fixed-size request, one fixed-size reply.
 *
 * The helper speaks first: a reply to no request (the greeting) says whether
 * it could reach the ports (VASKOL_IO_OK) or why not, and which version of this
 * protocol it speaks. It then answers each request with one reply, in order,
 * until the library closes its end. It reaches the registers of the four
 * standard PC serial ports only, and refuses every other port.
 *
 * Private to the library: C, so that the helper needs nothing but libc. */
#ifndef VASKOL_PORT_HELPER_PROTOCOL_H
#define VASKOL_PORT_HELPER_PROTOCOL_H

#include <stdint.h>

enum { VASKOL_IO_VERSION = 1 };

enum vaskol_io_op {
    VASKOL_IO_READ = 1,  /* read one port */
    VASKOL_IO_WRITE = 2, /* write `value` to one port */
};

enum vaskol_io_status {
    VASKOL_IO_OK = 0,
    VASKOL_IO_NOT_GRANTED = 1,    /* greeting: the helper lacks CAP_SYS_RAWIO */
    VASKOL_IO_NO_PORT_ACCESS = 2, /* greeting: the kernel has neither ioperm nor /dev/port */
    VASKOL_IO_PORT_REFUSED = 3,   /* the port is not a serial port's register */
    VASKOL_IO_BAD_REQUEST = 4,    /* a request of the wrong size or with an unknown op */
    VASKOL_IO_FAILED = 5,         /* the access failed: `error` holds the errno value */
};

struct vaskol_io_request
{
    uint16_t port;
    uint8_t op;
    uint8_t value;
};

struct vaskol_io_reply
{
    uint8_t status;
    uint8_t value;    /* the byte read */
    uint16_t version; /* VASKOL_IO_VERSION, in every reply */
    int32_t error;    /* an errno value, for VASKOL_IO_FAILED and the greeting's failures */
};

/* The I/O bases of COM1 to COM4; each UART has eight registers. */
enum { VASKOL_IO_UART_COUNT = 4, VASKOL_IO_UART_REGISTERS = 8 };
static const uint16_t vaskol_io_uart_bases[VASKOL_IO_UART_COUNT] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};

/* Whether the helper serves `port`. */
static inline int vaskol_io_port_allowed(unsigned port)
{
    for (int i = 0; i < VASKOL_IO_UART_COUNT; ++i)
        if (port / VASKOL_IO_UART_REGISTERS * VASKOL_IO_UART_REGISTERS == vaskol_io_uart_bases[i])
            return 1;
    return 0;
}

#ifdef __cplusplus
static_assert(sizeof(vaskol_io_request) == 4 && sizeof(vaskol_io_reply) == 8, "wire sizes");
#else
_Static_assert(sizeof(struct vaskol_io_request) == 4 && sizeof(struct vaskol_io_reply) == 8,
               "wire sizes");
#endif

#endif

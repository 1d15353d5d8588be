/* libvaskol: register-level I/O ports for a PC serial port.
 *
 * A C interface, so that any program can bind it at load time. No call
 * throws: a failed call returns -1, and vaskol_erreur() then gives its
 * message, in French, for the calling thread.
 *
 * Which hardware the calls reach is chosen once per process, at the first
 * call, from the environment variable VASKOL_BACKEND (read with secure_getenv,
 * so a privileged program always gets the default):
 *   direct (or unset)  the PC's own I/O ports: in-process for a process that
 *                      may reach them (root, or one holding CAP_SYS_RAWIO);
 *                      otherwise through the port helper vaskol-io beside
 *                      this library, which reaches the registers of COM1 to
 *                      COM4 only and must be granted CAP_SYS_RAWIO
 *   tty:DEVICE[@BASE]  a 16550 register file, at BASE (default 0x3F8), over a
 *                      serial device such as /dev/ttyUSB0
 *   sim:FILE           a simulated 16550 UART at 0x3F8; every call appends one
 *                      line to FILE ("lire 1022 176", "sortir_nombre 1016 65")
 *   sim                the same, with the lines on standard error
 *   sim:               the same, with no trace
 * A setting that cannot be used makes every call fail, quoting it. A tty or
 * sim register file is one UART's eight ports: a call at any other port
 * fails. A device or trace file is opened at the first call, never before,
 * and no call waits more than about a second for it.
 */
#ifndef VASKOL_H
#define VASKOL_H

#include <stdint.h>

#if defined(__GNUC__)
#define VASKOL_API __attribute__((visibility("default")))
#else
#define VASKOL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Reads the I/O port. Returns the byte read (0 to 255), or -1 on failure. */
VASKOL_API int lire(uint16_t port);

/* Puts the value out at the I/O port; a port holds 8 bits, so only the low
 * byte of the value reaches it. Returns 0, or -1 on failure. */
VASKOL_API int sortir_nombre(uint16_t port, int32_t valeur);

/* The message of the calling thread's last failed call ("" before any).
 * Valid until that thread's next failed call. */
VASKOL_API const char *vaskol_erreur(void);

#ifdef __cplusplus
}
#endif

#endif

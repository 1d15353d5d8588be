/* Runs a program on what looks like a kernel built without ioperm(): a
 * seccomp filter makes ioperm() fail with ENOSYS, in that program and in
 * every program it starts (the port helper too), before it runs.
 *
 *   without_ioperm PROGRAM [ARGUMENT...]
 *
 * Installed by root, which may do so without no_new_privs: the helper
 * started underneath still receives its file capability. */
#include <errno.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_ioperm, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog program = {sizeof filter / sizeof filter[0], filter};
    if (argc < 2) {
        fprintf(stderr, "usage: without_ioperm PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
        perror("without_ioperm: seccomp");
        return 2;
    }
    execv(argv[1], argv + 1);
    perror("without_ioperm: exec");
    return 127;
}

/* Runs a program as the ordinary user 1000 (group 1000, no other group):
 * from root, the kernel clears every capability as the user ids leave 0.
 * Usage: as_user PROGRAM [ARGUMENT...] */
#define _GNU_SOURCE
#include <grp.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 2 || setgroups(0, NULL) != 0 || setgid(1000) != 0 || setuid(1000) != 0)
        return 126;
    execv(argv[1], argv + 1);
    return 127;
}

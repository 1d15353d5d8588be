// A stand-in port library that lacks sortir_nombre. Its lire leaves a mark, so
// a test can tell whether the program ever got as far as calling it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int lire(std::uint16_t port)
{
    const char *mark = std::getenv("STANDIN_MARK");
    std::FILE *f = mark ? std::fopen(mark, "a") : NULL;
    if (f) {
        std::fprintf(f, "lire %u\n", port);
        std::fclose(f);
    }
    return 0;
}

extern "C" const char *vaskol_erreur(void)
{
    return "";
}

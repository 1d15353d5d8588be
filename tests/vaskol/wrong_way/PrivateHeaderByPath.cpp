// Must not compile: no target sees the library's folder, even the window's.
#include "vaskol/Backend.h"

int main()
{
    return 0;
}

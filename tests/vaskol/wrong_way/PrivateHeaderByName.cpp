// Must not compile: the library's private headers are not part of its interface.
#include "Backend.h"

int main()
{
    return 0;
}

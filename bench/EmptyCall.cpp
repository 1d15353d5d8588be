// The yardstick for a call into libvaskol: an exported function that does
// nothing, reached through the same kind of shared-library boundary.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) int vide(std::uint16_t port, std::int32_t valeur)
{
    return port == 0 && valeur == 0 ? 1 : 0;
}

/*
 * Test library whose single C-named export returns 42, for lookup by name.
 */
#include <cstdint>

extern "C" __attribute__((visibility("default"))) int32_t LoadProbeAnswer() { return 42; }

// Opens the input as a file and decodes everything in it.
#include <cstdint>

#include "decode_checks.h"
#include "fresh_state.h"
#include "memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quavex;
    fuzz::MemoryFile file(data, size);
    auto state = fuzz::openFresh(file.path());
    if (!state) return 0;
    alignas(4) static uint8_t out[kFrameBytes];
    fuzz::decodeToEnd(*state, out);
    return 0;
}

// Opens the input as a file and decodes everything in it: as a host's player
// does, and again in recovery mode, whose searches must stay within the same
// checks (no allocation, bounded output).
#include <cstdint>

#include "control/recovery.h"
#include "control/resync_search.h"
#include "decode_checks.h"
#include "fresh_state.h"
#include "memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quavex;
    fuzz::MemoryFile file(data, size);
    alignas(4) static uint8_t out[kFrameBytes];
    static ResyncWorkspace workspace;
    for (const bool recover : {false, true}) {
        auto state = fuzz::openFresh(file.path());
        if (!state) return 0;
        if (recover) setRecoveryWorkspace(*state, &workspace);
        fuzz::decodeToEnd(*state, out);
    }
    return 0;
}

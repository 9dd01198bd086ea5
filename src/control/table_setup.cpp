#include "control/table_setup.h"

#include "signal/dequantize.h"

namespace quavex {

void setUpTables() {
    // A function-local static is initialised exactly once, even when threads
    // race to it; the others wait until the tables are complete.
    static const bool tablesReady = [] {
        buildClassTables();
        buildScfTable();
        return true;
    }();
    (void)tablesReady;
}

}  // namespace quavex

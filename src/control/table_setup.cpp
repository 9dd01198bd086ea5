#include "control/table_setup.h"

#include "signal/dequantize.h"
#include "syntax/pre7_codes.h"
#include "syntax/version7_codes.h"

namespace quavex {

void setUpTables() {
    // A function-local static is initialised exactly once, even when threads
    // race to it; the others wait until the tables are complete.
    static const bool tablesReady = [] {
        buildClassTables();
        buildPre7ResolutionTables();
        buildScfTable();
        setUpPre7CodeTables();
        v7::setUpVersion7Tables();
        return true;
    }();
    (void)tablesReady;
}

}  // namespace quavex

// A formats module as another build of the tool makes it: the same table,
// another version in its stamp. The tool must refuse it.
#include "cli/formats_module.h"

extern "C" __attribute__((visibility("default"))) const quavex::cli::FormatsModule* quavex_formats_module() {
    static const quavex::cli::FormatsModule module = [] {
        quavex::cli::FormatsModule table{};
        table.stamp = quavex::cli::kFormatsStamp;
        return table;
    }();
    return &module;
}

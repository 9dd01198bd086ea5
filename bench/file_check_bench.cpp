// The plug-in's file check (inCheckFile with every description requested) on
// the 60 s stream at the default quality: open, decode the first frame as
// proof, write the texts, close.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench_streams.h"
#include "quavex/plugin.h"

namespace {

void fileCheck(benchmark::State& state) {
    const std::string& path = quavex::bench::streamFile({});
    auto record = std::make_unique<FileCheckRecord>();
    record->path = path.c_str();
    record->flags = QUAVEX_CHECK_FILE_TYPE | QUAVEX_CHECK_TYPE_NAME | QUAVEX_CHECK_INFO_TEXT | QUAVEX_CHECK_TAG_TEXT |
                    QUAVEX_CHECK_DURATION | QUAVEX_CHECK_SHORT_INFO;
    for (auto _ : state) {
        if (inCheckFile(record.get()) != QUAVEX_STATUS_OK) {
            state.SkipWithError("the check failed");
            break;
        }
        benchmark::DoNotOptimize(record->infoText);
    }
}

BENCHMARK(fileCheck)->Unit(benchmark::kMicrosecond);

}  // namespace

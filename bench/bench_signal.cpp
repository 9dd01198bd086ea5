// bench_signal DIR [SECONDS [QUALITY [SIGNAL]]]: writes one of the encoder's
// generated signals (default pink noise) as DIR/signal.wav and its QVX
// stream at QUALITY (default 5) as DIR/signal.qvx, and prints the stream's
// bitrate in kbit/s, for bench/compare.sh.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_streams.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIR [SECONDS [QUALITY [SIGNAL]]]\n", argv[0]);
        return 2;
    }
    namespace fs = std::filesystem;
    const quavex::bench::StreamRecipe recipe{.signal = argc > 4 ? argv[4] : "pink",
                                             .seconds = argc > 2 ? std::atof(argv[2]) : 60.0,
                                             .quality = argc > 3 ? std::atoi(argv[3]) : 5};
    const fs::path dir = argv[1];
    fs::copy_file(quavex::bench::signalWavFile(recipe), dir / "signal.wav", fs::copy_options::overwrite_existing);
    const std::string& stream = quavex::bench::streamFile(recipe);
    fs::copy_file(stream, dir / "signal.qvx", fs::copy_options::overwrite_existing);
    const double kbits = static_cast<double>(fs::file_size(stream)) * 8.0 / 1000.0 / recipe.seconds;
    std::printf("%.0f\n", kbits);
    return 0;
}

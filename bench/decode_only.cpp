// decode_only FILE...: decodes each QVX file to its end through the library
// and discards the audio, the way the reference decoder's test mode does, for
// bench/compare.sh. Exits with 1 when a file cannot be opened.
#include <cstdio>

#include "quavex/decoder.hpp"

int main(int argc, char** argv) {
    quavex::Decoder decoder;
    for (int i = 1; i < argc; ++i) {
        if (const auto error = decoder.open(argv[i]); error != quavex::OpenError::none) {
            std::fprintf(stderr, "%s: %s\n", argv[i], quavex::describe(error));
            return 1;
        }
        unsigned checksum = 0;
        for (auto pcm = decoder.next(); !pcm.empty(); pcm = decoder.next()) checksum += static_cast<unsigned>(pcm[0]);
        // Keeps the decoding from being optimised away.
        if (checksum == 1u) std::fputc('\n', stderr);
    }
    return 0;
}

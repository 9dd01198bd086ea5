// decode_only [--threads N] FILE...: decodes each QVX file to its end through
// the library and discards the audio, the way the reference decoder's test
// mode does, for bench/compare.sh. With --threads N above 1 the stream is
// decoded by a Decoder on N threads. Exits with 1 when a file cannot
// be opened.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "quavex/decoder.hpp"

namespace {

template <typename AnyDecoder>
int decodeAll(AnyDecoder& decoder, int first, int argc, char** argv) {
    for (int i = first; i < argc; ++i) {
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

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    unsigned threads = 1;
    if (argc > 2 && std::strcmp(argv[1], "--threads") == 0) {
        threads = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
        first = 3;
    }
    quavex::Decoder decoder(quavex::DecoderOptions{.threads = static_cast<int>(threads)});
    return decodeAll(decoder, first, argc, argv);
}

// Decodes a QVX file with the installed library and checks that it delivered
// the whole stream: 671 stereo samples for the first frame, 1152 for each
// other one; then again on three threads, which must give the same bytes.
#include <quavex/decoder.hpp>

#include <cstdint>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE.qvx\n", argv[0]);
        return 2;
    }
    quavex::Decoder decoder;
    if (const quavex::OpenError error = decoder.open(argv[1]); error != quavex::OpenError::none) {
        std::fprintf(stderr, "%s: %s\n", argv[1], quavex::describe(error));
        return 1;
    }
    uint64_t pairs = 0;
    bool intact = true;
    std::vector<int16_t> serial;
    for (auto pcm = decoder.next(); !pcm.empty(); pcm = decoder.next()) {
        pairs += pcm.size() / 2;
        intact = intact && decoder.lastFrameValid();
        serial.insert(serial.end(), pcm.begin(), pcm.end());
    }
    quavex::Decoder parallel(quavex::DecoderOptions{.threads = 3});
    if (parallel.open(argv[1]) != quavex::OpenError::none) return 1;
    std::vector<int16_t> threaded;
    for (auto pcm = parallel.next(); !pcm.empty(); pcm = parallel.next()) threaded.insert(threaded.end(), pcm.begin(), pcm.end());
    if (threaded != serial) {
        std::fprintf(stderr, "%s: three threads gave other samples\n", argv[1]);
        return 1;
    }
    const uint32_t frames = decoder.frameCount();
    const uint64_t expected = frames == 0 ? 0 : 671 + uint64_t{frames - 1} * quavex::kSamplesPerFrame;
    std::printf("%s: %u frames, %llu stereo samples, %s\n", argv[1], frames, static_cast<unsigned long long>(pairs),
                intact ? "all frames intact" : "damaged frames");
    return pairs == expected && intact ? 0 : 1;
}

// Decodes damaged and truncated versions of the given streams, with reads
// and seeks, through a state in uninitialised memory and through the
// plug-in's exports as a host calls them (whose state is not cleared either).
// Meant to run under valgrind's memcheck, which then reports any decision
// taken on memory the decoder never wrote.
//
// Usage: decode_damaged_files STREAM...
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "control/frame_driver.h"
#include "control/frame_kernels.h"
#include "control/seek.h"
#include "control/table_setup.h"
#include "quavex/plugin.h"
#include "stream/open_stream.h"

namespace {

using namespace quavex;
using Bytes = std::vector<uint8_t>;

Bytes readAll(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The ways a file is damaged: cut at several lengths, bits flipped in the
// header and in the frames, the frame count made huge.
std::vector<Bytes> variants(const Bytes& file) {
    std::vector<Bytes> out{file};
    for (size_t cut : {size_t{3}, size_t{26}, size_t{61}, file.size() / 5, file.size() / 2, file.size() - 1}) {
        if (cut < file.size()) out.emplace_back(file.begin(), file.begin() + cut);
    }
    for (size_t at : {size_t{5}, size_t{30}, file.size() / 3, file.size() * 2 / 3}) {
        if (at >= file.size()) continue;
        Bytes flipped = file;
        flipped[at] ^= 0x24;
        out.push_back(flipped);
    }
    if (file.size() > 8) {
        Bytes counted = file;
        for (int i = 4; i < 8; ++i) counted[i] = 0xFF;
        out.push_back(counted);
    }
    return out;
}

// Sums the PCM so that every delivered byte is used in a decision.
uint64_t decodeSome(DecoderState& s, uint8_t* pcm, int maxFrames) {
    uint64_t sum = 0;
    for (int i = 0; i < maxFrames; ++i) {
        const int32_t bytes = decodeNext(s, pcm);
        if (bytes == 0) break;
        for (int32_t k = 0; k < bytes; ++k) {
            if (pcm[k] != 0) sum += pcm[k];
        }
    }
    return sum;
}

uint64_t exercise(const std::string& path) {
    auto* s = static_cast<DecoderState*>(std::malloc(sizeof(DecoderState)));
    auto* pcm = static_cast<uint8_t*>(std::malloc(kFrameBytes));
    if (s == nullptr || pcm == nullptr) std::abort();
    uint64_t sum = 0;
    openStream(*s, path.c_str(), fastestKernels());
    if (s->isOpen) {
        sum += decodeSome(*s, pcm, 400);
        for (int32_t ms : {-100, 0, 2000, 300, 1000000, INT32_MAX}) {
            seekToPosition(*s, ms);
            sum += decodeSome(*s, pcm, 40);
        }
    }
    closeStream(*s);
    std::free(pcm);
    std::free(s);
    return sum;
}

// The same through the exports: the file check with every request, then
// reads and seeks on a handle.
uint64_t exerciseExports(const std::string& path) {
    uint64_t sum = 0;
    auto* check = static_cast<FileCheckRecord*>(std::malloc(sizeof(FileCheckRecord)));
    check->path = path.c_str();
    check->flags = 0x1CD;
    if (inCheckFile(check) == QUAVEX_STATUS_OK) {
        for (const char* c = check->infoText; *c != 0; ++c) sum += static_cast<uint8_t>(*c);
        sum += static_cast<uint32_t>(check->durationMs);
    }
    std::free(check);

    OpenRecord open{path.c_str(), 0, nullptr};
    if (decOpen(&open) != QUAVEX_STATUS_OK) return sum;
    auto* pcm = static_cast<uint8_t*>(std::malloc(kFrameBytes));
    ReadRecord read{open.handle, pcm, 0, 0, 0, 0, 0};
    for (int32_t ms : {-1, 500, 0, INT32_MAX}) {
        SeekRecord seek{open.handle, ms};
        for (int i = 0; i < 3 && decRead(&read) == QUAVEX_STATUS_OK; ++i) {
            for (int32_t k = 0; k < read.sampleCount * 4; ++k) {
                if (pcm[k] != 0) sum += pcm[k];
            }
        }
        decSeek(&seek);
    }
    CloseRecord close{open.handle};
    decClose(&close);
    std::free(pcm);
    return sum;
}

}  // namespace

int main(int argc, char** argv) {
    setUpTables();
    const std::string scratch = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                                "/quavex-memcheck-" + std::to_string(getpid()) + ".qvx";
    uint64_t sum = 0;
    int files = 0;
    for (int i = 1; i < argc; ++i) {
        for (const Bytes& variant : variants(readAll(argv[i]))) {
            std::FILE* f = std::fopen(scratch.c_str(), "wb");
            if (f == nullptr || std::fwrite(variant.data(), 1, variant.size(), f) != variant.size()) {
                std::perror(scratch.c_str());
                return 2;
            }
            std::fclose(f);
            sum += exercise(scratch) + exerciseExports(scratch);
            ++files;
        }
    }
    std::remove(scratch.c_str());
    std::printf("%d files decoded (checksum %llu)\n", files, static_cast<unsigned long long>(sum));
    return 0;
}

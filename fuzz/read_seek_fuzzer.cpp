// Opens a file and drives it with a sequence of reads and seeks chosen by the
// input. Input: one byte n, then n command bytes (with their operands), then
// the file.
//
// Commands, by the command byte's low two bits:
//   0  read (byte >> 2) + 1 frames
//   1  seek to the time of frame k, k from the next two bytes, taken modulo
//      the frame count + 2 (so the last frames and the end are reached)
//   2  seek to a raw 32-bit signed time from the next four bytes
//   3  decode to the end of the stream
#include <cstdint>
#include <cstring>

#include "control/seek.h"
#include "decode_checks.h"
#include "fresh_state.h"
#include "memory_file.h"
#include "script_reader.h"

namespace {

using namespace quavex;

using Reader = fuzz::ScriptReader;

// Frames a seek to positionMs may reach: the target, limited to the count.
int64_t seekTarget(const DecoderState& s, int32_t positionMs) {
    int64_t t = targetFrame(positionMs);
    if (t >= s.header.frameCount) t = s.header.frameCount;
    return t < 0 ? 0 : t;
}

void checkedSeek(DecoderState& s, int32_t positionMs) {
    const int32_t validBefore = s.validity.frameValid;
    const int32_t runBefore = s.validity.badFrameRun;
    const int64_t t = seekTarget(s, positionMs);
    {
        fuzz::AllocationGuard guard;
        seekToPosition(s, positionMs);
    }
    // The seek passes every frame up to the target, damaged or not, rounded
    // down to a whole block.
    const int64_t perBlock = s.header.framesPerBlock;
    if (s.framing.framesDecoded != static_cast<uint32_t>(t / perBlock * perBlock)) __builtin_trap();
    if (s.validity.frameValid != validBefore || s.validity.badFrameRun != runBefore) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t scriptBytes = data[0];
    if (size < 1 + scriptBytes) return 0;
    Reader script{data + 1, scriptBytes};
    fuzz::MemoryFile file(data + 1 + scriptBytes, size - 1 - scriptBytes);
    auto state = fuzz::openFresh(file.path());
    if (!state) return 0;
    DecoderState& s = *state;

    alignas(4) static uint8_t out[kFrameBytes];
    uint64_t budget = fuzz::frameBound(s, 0) * 4;
    while (script.pos < script.size) {
        const uint32_t command = script.take(1);
        switch (command & 3) {
            case 0:
                for (uint32_t n = (command >> 2) + 1; n > 0 && budget > 0; --n, --budget) {
                    fuzz::checkedDecodeNext(s, out);
                }
                break;
            case 1: {
                const uint32_t span = static_cast<uint32_t>(s.header.frameCount) + 2;
                const uint32_t frame = span == 0 ? script.take(2) : script.take(2) % span;
                // The middle of the frame's time, so that rounding lands on it.
                checkedSeek(s, static_cast<int32_t>(frame * 26.122448979591837 + 13.0));
                break;
            }
            case 2:
                checkedSeek(s, static_cast<int32_t>(script.take(4)));
                break;
            default:
                fuzz::decodeToEnd(s, out);
                break;
        }
    }
    return 0;
}

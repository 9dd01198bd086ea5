#ifdef QUAVEX_TEST_ENCODER
#include "control/damaged_streams.h"

#include "encoder/damage.h"
#include "encoder/signal_generator.h"

namespace quavex::test {

using encoder::EncodedStream;
using encoder::EncoderOptions;
EncodedStream encodeSignal(const std::string& signal, double seconds, const EncoderOptions& options) {
    return encoder::encode(encoder::generateSignal({.name = signal, .seconds = seconds, .seed = 7}), options);
}

namespace {


// Writes a 20-bit value at a stream bit position.
void writeBits20(std::vector<uint8_t>& file, const EncodedStream& stream, uint64_t position, uint32_t value) {
    for (int i = 0; i < 20; ++i) {
        const uint64_t p = position + static_cast<uint64_t>(i);
        uint8_t& byte = file[stream.byteOfBit(p)];
        const uint8_t mask = EncodedStream::maskOfBit(p);
        byte = static_cast<uint8_t>((value >> (19 - i)) & 1 ? byte | mask : byte & ~mask);
    }
}

}  // namespace

std::vector<DamagedCase> damagedCases(const EncodedStream& stream) {
    namespace damage = encoder::damage;
    const auto blocks = static_cast<uint32_t>(stream.blocks.size());
    std::vector<DamagedCase> cases;
    cases.push_back({"intact", stream.file});

    // Damaged frames here and there, some in a row, across run boundaries.
    std::vector<uint8_t> flipped = stream.file;
    for (uint32_t f = 5; f < stream.frames.size(); f += 37) {
        for (uint32_t g = f; g < f + 1 + f % 4 && g < stream.frames.size(); ++g) {
            damage::flipRandomFrameBits(flipped, stream, g, 1 + static_cast<int>(g % 3), g);
        }
    }
    cases.push_back({"flipped bits", std::move(flipped)});

    // Damaged frames in a row with their lengths intact: 100 are silence,
    // the 101st ends the stream, and the next call goes on after it.
    std::vector<uint8_t> inARow = stream.file;
    const auto frames = static_cast<uint32_t>(stream.frames.size());
    for (uint32_t f = frames / 5; f < frames / 5 + 100 && f < frames; ++f) damage::flipFrameBit(inARow, stream, f, 0);
    for (uint32_t f = frames / 2; f < frames / 2 + 103 && f < frames; ++f) damage::flipFrameBit(inARow, stream, f, 0);
    cases.push_back({"damaged frames in a row", std::move(inARow)});

    // A length one bit too long: the chain is lost for good, and the stream
    // ends after the 101st damaged frame in a row; what follows is decoded
    // from wherever the reader stands.
    std::vector<uint8_t> lost = stream.file;
    damage::corruptJumpInformation(lost, stream, blocks / 3);
    cases.push_back({"chain lost", std::move(lost)});

    // A length that takes the reader to the last bits of a half of the ring,
    // where a jump information of almost 2^20 bits sends it back into the
    // same half, before that half is refilled: it reads words from 2^21 bits
    // earlier.
    constexpr uint64_t kHalfBits = uint64_t{1} << 20;
    for (uint32_t b = 1; b < blocks; ++b) {
        const uint64_t jump = stream.blocks[b].jumpBit;
        const uint64_t target = (jump / kHalfBits + 1) * kHalfBits - 10;
        if (jump + 20 > target || target + 2 * kHalfBits >= stream.streamBytes * 8) continue;
        std::vector<uint8_t> back = stream.file;
        writeBits20(back, stream, jump, static_cast<uint32_t>(target - jump - 20));
        writeBits20(back, stream, target, static_cast<uint32_t>(kHalfBits - 5));
        cases.push_back({"back into the same half", std::move(back)});
        break;
    }

    // A cut frame at the end, after a damaged one: it reads what the ring
    // holds past the end of the file.
    std::vector<uint8_t> cut = stream.file;
    damage::flipFrameBit(cut, stream, static_cast<uint32_t>(stream.frames.size() - 3), 40);
    damage::truncateInFrame(cut, stream, static_cast<uint32_t>(stream.frames.size() - 2));
    cases.push_back({"cut at the end", std::move(cut)});

    // The damage recovery searches past: bytes changed all over, a run of
    // zeros, a region removed and one inserted, each moving the chain.
    const uint64_t size = stream.streamBytes;
    std::vector<uint8_t> scattered = stream.file;
    damage::changeRandomBytes(scattered, stream, 20, 11);
    cases.push_back({"20 bytes changed", std::move(scattered)});
    std::vector<uint8_t> zeros = stream.file;
    damage::zeroBytes(zeros, stream, size / 3, 4096);
    cases.push_back({"4 KiB of zeros", std::move(zeros)});
    std::vector<uint8_t> removed = stream.file;
    damage::removeBytes(removed, stream, size / 2, 10000);
    cases.push_back({"a region removed", std::move(removed)});
    std::vector<uint8_t> inserted = stream.file;
    damage::insertBytes(inserted, stream, size * 2 / 3, 7000, 5);
    cases.push_back({"a region inserted", std::move(inserted)});
    return cases;
}

std::vector<StreamCase> streamCases() {
    EncoderOptions chords;
    chords.quality = 8;
    EncoderOptions intensity;
    intensity.intensityStereo = true;
    intensity.quality = 4;
    // Several frames to a jump information: the block is the unit of the walk.
    EncoderOptions blocksOf5;
    blocksOf5.version = 6;
    blocksOf5.framesPerBlock = 5;
    blocksOf5.quality = 8;
    EncoderOptions blocksOf63;
    blocksOf63.version = 4;
    blocksOf63.framesPerBlock = 63;
    blocksOf63.headerBitrate = 192;
    blocksOf63.midSide = encoder::MidSide::all;
    return {{"Version7Chords", "chords", 40.0, chords},
            {"Version7Intensity", "noise", 25.0, intensity},
            {"Version6BlocksOf5", "pink", 30.0, blocksOf5},
            {"Version4BlocksOf63", "transients", 20.0, blocksOf63}};
}

}  // namespace quavex::test
#endif

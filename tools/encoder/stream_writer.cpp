/*
 * Builds a complete stream file in memory: the constructor writes the header, each
 * beginFrame/endFrame pair adds one frame, and finish wraps the result in tags. One bit writer is
 * shared throughout, so the caller must write each frame's bits between the two calls. A block's
 * length is known only after its last frame, so its jump field is reserved first and overwritten
 * later. The spans in out_ record bit positions counted from the stream's start, not the file's.
 */
#include "encoder/stream_writer.h"

#include <cstring>
#include <string>

#include "encoder/encoder_error.h"
#include "encoder/id3_tags.h"
#include "encoder/stream_header.h"

namespace quavex::encoder {
namespace {

constexpr uint64_t kJumpBits = 20;
constexpr uint64_t kLongestBlock = (uint64_t{1} << kJumpBits) - 1;

}  // namespace

// The frame count goes into the header before any frame exists and also decides when the last
// block closes, so it must equal the number of frames later written.
StreamWriter::StreamWriter(const StreamLayout& layout, const EncoderOptions& options, uint32_t frameCount,
                           uint32_t peakLevel)
    : layout_(layout), frameCount_(frameCount) {
    if (layout.version >= 7) {
        // A negative profile means none: the presence flag is cleared and 0 is stored, as a
        // negative number cast to unsigned would not fit the 3 bits.
        const int profile = effectiveProfile(options);
        writeVersion7Header(bits_, {.frameCount = frameCount,
                                    .intensityStereo = layout.intensityStereo,
                                    .midSideStereo = layout.midSideStereo,
                                    .band = static_cast<uint32_t>(layout.headerBand),
                                    .profilePresent = profile >= 0,
                                    .profile = static_cast<uint32_t>(profile < 0 ? 0 : profile),
                                    .peakLevel = peakLevel});
    } else {
        // Versions 4 and 5 store one frame more than the stream holds.
        writePre7Header(bits_, {.bitrate = static_cast<uint32_t>(layout.headerBitrate),
                                .intensityStereo = layout.intensityStereo,
                                .midSideStereo = layout.midSideStereo,
                                .version = static_cast<uint32_t>(layout.version),
                                .band = static_cast<uint32_t>(layout.headerBand),
                                .framesPerBlock = static_cast<uint32_t>(layout.framesPerBlock),
                                .frameCountField = frameCount + (layout.version < 6 ? 1u : 0u)});
    }
}

BitWriter& StreamWriter::beginFrame() {
    if (framesWritten_ % static_cast<uint32_t>(layout_.framesPerBlock) == 0) {
        out_.blocks.push_back({bits_.bitCount(), framesWritten_, 0});
        bits_.write(0, kJumpBits);  // filled in when the block is complete
    }
    // Taken after any jump field, so a frame's span never includes it.
    out_.frames.push_back({bits_.bitCount(), 0});
    return bits_;
}

void StreamWriter::endFrame() {
    FrameSpan& frame = out_.frames.back();
    frame.bits = bits_.bitCount() - frame.startBit;
    // Must precede closeBlock, whose error text subtracts 1 from this count.
    out_.blocks.back().frames += 1;
    ++framesWritten_;
    // The last block may be short: with 4 frames per block and 10 in total, blocks close after
    // frames 4, 8 and 10.
    if (framesWritten_ % static_cast<uint32_t>(layout_.framesPerBlock) == 0 || framesWritten_ == frameCount_) {
        closeBlock();
    }
}

void StreamWriter::closeBlock() {
    const BlockSpan& block = out_.blocks.back();
    // The length excludes the jump field itself: with the field at bit 200 and writing now at bit
    // 3220, it is 3220 - 220 = 3000.
    const uint64_t length = bits_.bitCount() - (block.jumpBit + kJumpBits);
    if (length > kLongestBlock) {
        throw EncoderError("frames " + std::to_string(block.firstFrame) + " to " +
                           std::to_string(block.firstFrame + block.frames - 1) + " take " + std::to_string(length) +
                           " bits, more than a jump information can give; use fewer frames per block");
    }
    bits_.overwrite(block.jumpBit, static_cast<uint32_t>(length), kJumpBits);
}

EncodedStream StreamWriter::finish(const TagOptions& tags, size_t inputPairs) {
    // Moves the spans out, so finish can be called only once, after the last endFrame.
    EncodedStream out = std::move(out_);
    out.inputPairs = inputPairs;
    for (int i = 0; i < tags.id3v2Tags; ++i) {
        const std::vector<uint8_t> tag = id3v2Tag(tags);
        out.file.insert(out.file.end(), tag.begin(), tag.end());
    }
    out.streamOffset = out.file.size();
    const std::vector<uint8_t> stream = bits_.bytes();
    out.streamBytes = stream.size();
    out.file.insert(out.file.end(), stream.begin(), stream.end());
    // A decoder takes a file whose last 128 bytes begin with "TAG" to end in
    // an ID3v1 tag: a stream that happens to look so gets a word of padding.
    while (!tags.id3v1 && out.file.size() >= out.streamOffset + 128 &&
           std::memcmp(out.file.data() + out.file.size() - 128, "TAG", 3) == 0) {
        // Four zero bytes shift the 128-byte window, which is then tested again; the padding
        // counts as stream bytes.
        out.file.insert(out.file.end(), 4, 0);
        out.streamBytes += 4;
    }
    if (tags.id3v1) {
        const std::vector<uint8_t> tag = id3v1Tag(tags.text);
        out.file.insert(out.file.end(), tag.begin(), tag.end());
    }
    return out;
}

}  // namespace quavex::encoder

// Lays out a stream: the header, then frames in blocks of framesPerBlock,
// each block behind a 20-bit jump information giving its length in bits.
#pragma once

#include <cstdint>

#include "encoder/bit_writer.h"
#include "encoder/encoded_stream.h"
#include "encoder/encoder_options.h"
#include "encoder/stream_layout.h"

namespace quavex::encoder {

class StreamWriter {
public:
    StreamWriter(const StreamLayout& layout, const EncoderOptions& options, uint32_t frameCount, uint32_t peakLevel);

    // The writer the next frame goes into (after its jump information, when
    // one is due); call endFrame when it is written.
    BitWriter& beginFrame();
    void endFrame();

    // The stream with its tags. Throws EncoderError when a block is longer
    // than a jump information can say.
    EncodedStream finish(const TagOptions& tags, size_t inputPairs);

private:
    void closeBlock();

    StreamLayout layout_;
    uint32_t frameCount_;
    BitWriter bits_;
    EncodedStream out_;
    uint32_t framesWritten_ = 0;
};

}  // namespace quavex::encoder

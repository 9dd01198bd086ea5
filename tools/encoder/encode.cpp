/*
 * Encodes PCM in a single pass over frames numbered from 0. encode() checks the options, fixes the
 * layout and the frame count, then sends each frame through analysis, planning and the version's
 * frame writer into the stream writer. The filterbank histories and the scale factor memory live
 * across the loop, so frames must be handled once each and in order. Invalid options and inputs
 * with too many frames throw before the first frame is analysed.
 */
#include "encoder/encoder.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

#include "encoder/analysis_filterbank.h"
#include "encoder/encoder_error.h"
#include "encoder/id3_tags.h"
#include "encoder/frame_writer_pre7.h"
#include "encoder/frame_writer_version7.h"
#include "encoder/plan_frame.h"
#include "encoder/scale_factor_memory.h"
#include "encoder/stream_layout.h"
#include "encoder/stream_writer.h"

namespace quavex::encoder {
namespace {

void requireRange(int value, int low, int high, const std::string& what) {
    if (value < low || value > high) {
        throw EncoderError(what + " must be between " + std::to_string(low) + " and " + std::to_string(high) +
                           " (got " + std::to_string(value) + ")");
    }
}

uint32_t peakLevel(const Pcm& input) {
    int peak = 0;
    // Widened to int before abs, so -32768 gives 32768, which int16_t cannot hold. Empty input
    // gives 0.
    for (int16_t v : input.samples) peak = std::max(peak, std::abs(static_cast<int>(v)));
    return static_cast<uint32_t>(peak);
}

// Feeds the filterbanks one frame of input (zeros past its end).
class FrameAnalysis {
public:
    FrameAnalysis(const Pcm& input, bool compensateTruncation)
        : input_(input), compensate_(compensateTruncation) {}

    // Must be called for consecutive frames from 0 on, because each filterbank keeps the samples
    // of earlier slots. Overwrites every sample of out.
    void analyse(uint32_t frame, SubbandFrame& out) {
        double slotInput[kBands];
        double subbands[kBands];
        for (int ch = 0; ch < 2; ++ch) {
            for (int slot = 0; slot < kSlotsPerFrame; ++slot) {
                const size_t first = size_t{frame} * kSamplesPerFrame + static_cast<size_t>(slot) * kBands;
                for (int i = 0; i < kBands; ++i) {
                    const size_t n = first + static_cast<size_t>(i);
                    const double v = n < input_.pairs() ? input_.at(n, ch) : 0.0;
                    // Adds the half step away from zero: 100 becomes 100.5 and -100 becomes
                    // -100.5. Exact zeros have no sign to follow and stay zero, so silence and the
                    // padding past the end remain silent.
                    slotInput[i] = compensate_ && v != 0.0 ? v + (v > 0.0 ? 0.5 : -0.5) : v;
                }
                filterbank_[ch].analyseSlot(slotInput, subbands);
                for (int b = 0; b < kBands; ++b) out.sample[ch][b][slot] = subbands[b];
            }
        }
    }

private:
    // Held by reference: the input must outlive this object.
    const Pcm& input_;
    bool compensate_;
    AnalysisFilterbank filterbank_[2];
};

}  // namespace

void validate(const EncoderOptions& o) {
    requireRange(o.quality, 1, 10, "the quality");
    if (o.version < 4 || o.version > 7) throw EncoderError("the stream version must be 4, 5, 6 or 7");
    requireRange(o.headerBand, 0, 31, "the header band");
    if (o.forcedClass) requireRange(*o.forcedClass, 0, 17, "the forced class");
    if (o.forcedScfi) requireRange(*o.forcedScfi, 0, 3, "the forced SCFI");
    if (o.tags.id3v2Tags < 0 || o.tags.id3v2Tags > 16) throw EncoderError("the number of ID3v2 tags must be between 0 and 16");
    // The tag built here is discarded.
    if (o.tags.id3v2Tags > 0) id3v2Tag(o.tags);  // throws for a version and encoding that do not go together
    if (o.tags.id3v2Padding > (1u << 24)) throw EncoderError("the ID3v2 padding must be at most 16 MiB");
    if (o.version >= 7) {
        if (o.framesPerBlock != 1) throw EncoderError("version 7 streams have one frame per block");
        if (o.headerBitrate != 0) throw EncoderError("version 7 headers have no bitrate field");
        if (o.profile) requireRange(*o.profile, 0, 7, "the profile");
        if (o.profile && !o.profilePresent) throw EncoderError("a profile was given but the header is to have none");
    } else {
        requireRange(o.headerBitrate, 0, 511, "the header bitrate");
        requireRange(o.framesPerBlock, 1, 63, "the frames per block");
        // profilePresent defaults to true, so a caller choosing version 4 to 6 has to clear it.
        if (o.profile || !o.profilePresent) throw EncoderError("only version 7 headers carry a profile");
    }
}

int effectiveProfile(const EncoderOptions& o) {
    if (o.version < 7 || !o.profilePresent) return -1;
    if (o.profile) return *o.profile;
    // Integer division rounds down: quality 5 gives 4 * 7 / 9 = 3, and quality 10 gives 7.
    return (o.quality - 1) * 7 / 9;  // quality 1..10 onto profiles 0..7
}

uint32_t framesFor(size_t inputPairs) {
    if (inputPairs == 0) return 0;
    // Rounds up after adding the delay: 671 pairs fit in one frame (2303 / 1152), 672 need two
    // (2304 / 1152).
    const uint64_t frames = (uint64_t{inputPairs} + kFilterbankDelay + kSamplesPerFrame - 1) / kSamplesPerFrame;
    // Saturates instead of wrapping. The largest value lies above both limits in encode(), so such
    // an input is refused there.
    return frames > std::numeric_limits<uint32_t>::max() - 1 ? std::numeric_limits<uint32_t>::max()
                                                             : static_cast<uint32_t>(frames);
}

EncodedStream encode(const Pcm& input, const EncoderOptions& options) {
    validate(options);
    const StreamLayout layout = makeLayout(options);
    const uint32_t frames = framesFor(input.pairs());
    const uint64_t countLimit = options.version == 4 ? 65534 : std::numeric_limits<uint32_t>::max() - 1;
    if (frames > countLimit) {
        throw EncoderError("the input needs " + std::to_string(frames) + " frames, more than a version " +
                           std::to_string(options.version) + " header can count");
    }

    StreamWriter writer(layout, options, frames, peakLevel(input));
    FrameAnalysis analysis(input, options.compensateTruncation);
    ScaleFactorMemory memory;
    // One buffer on the heap, about 18 KB, reused for every frame.
    auto subbands = std::make_unique<SubbandFrame>();
    // Empty input has zero frames: the loop is skipped and finish() still builds the file.
    for (uint32_t f = 0; f < frames; ++f) {
        analysis.analyse(f, *subbands);
        const FramePlan plan = planFrame(*subbands, layout, options);
        // The frame's bits go into this writer, between beginFrame() and endFrame().
        BitWriter& w = writer.beginFrame();
        if (layout.version >= 7) {
            writeFrameVersion7(w, plan, layout, options.scaleFactors, f, memory);
        } else {
            writeFramePre7(w, plan, layout, options.scaleFactors, f, memory);
        }
        writer.endFrame();
    }
    return writer.finish(options.tags, input.pairs());
}

}  // namespace quavex::encoder

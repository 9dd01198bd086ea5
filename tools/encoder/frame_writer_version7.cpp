/*
 * Writes a version 7 frame: classes with their mid/side flags, then SCFI symbols, scale-factor
 * indices and samples up to the last active band. Classes are coded as steps from the band below,
 * and indices as steps from the index before, each with an escape to a raw field.
 * ScaleFactorMemory carries the index references between frames, so frames must be written in
 * order. version7SampleBits uses the same packing and table choice as the writer, so its count
 * matches the bits written for the samples.
 */
#include "encoder/frame_writer_version7.h"

#include <cstdlib>
#include <stdexcept>

#include "syntax/frame_fields.h"
#include "syntax/version7_codes.h"

namespace quavex::encoder {
namespace {

void writeSymbol(BitWriter& w, std::span<const CodeWord> code, int symbol) {
    w.writeCode(code[static_cast<size_t>(symbol)].bits, code[static_cast<size_t>(symbol)].length);
}

// The symbols of a band: class 1 packs three samples (base 3, first sample
// lowest), class 2 two (base 5), the other coded classes one each.
int symbolsOf(int cls, const std::array<int32_t, kSlotsPerFrame>& q, int* out) {
    if (cls == 1) {
        // Samples 2, 0, 1 pack to 2 + 0 + 9 = 11; with codes 0..2 the symbols span 0..26.
        for (int k = 0; k < kSlotsPerFrame; k += 3) out[k / 3] = q[k] + 3 * q[k + 1] + 9 * q[k + 2];
        return kSlotsPerFrame / 3;
    }
    if (cls == 2) {
        // Samples 4 and 3 pack to 4 + 15 = 19; with codes 0..4 the symbols span 0..24.
        for (int k = 0; k < kSlotsPerFrame; k += 2) out[k / 2] = q[k] + 5 * q[k + 1];
        return kSlotsPerFrame / 2;
    }
    for (int k = 0; k < kSlotsPerFrame; ++k) out[k] = q[k];
    return kSlotsPerFrame;
}

struct SelectorChoice {
    int selector;
    int bits;  // selector bit included
};

SelectorChoice chooseSelector(int cls, const int* symbols, int count) {
    // Both counts start at 1 for the selector bit itself. On a tie table 0 is taken.
    int bits[2] = {1, 1};
    for (int selector = 0; selector < 2; ++selector) {
        const auto& table = v7::sampleWords[cls][selector];
        for (int i = 0; i < count; ++i) bits[selector] += table[static_cast<size_t>(symbols[i])].length;
    }
    return bits[1] < bits[0] ? SelectorChoice{1, bits[1]} : SelectorChoice{0, bits[0]};
}

// Classes step by -5..+3 from the band below; anything else is escaped to
// four raw bits, which reach 0..15.
void writeClass(BitWriter& w, int cls, int below) {
    const int step = cls - below;
    if (step >= -5 && step <= 3) {
        // Moves the step onto symbols 0..8. From 7 below, class 10 is step 3 and symbol 8, while
        // class 11 is step 4 and goes out as the escape with raw 11.
        writeSymbol(w, v7::resolutionDeltaWords, step + 5);
        return;
    }
    // The raw field ends at 15, so class 16 needs at least 13 below it. The planner raises lower
    // bands beforehand to keep this from happening.
    if (cls > 15) throw std::logic_error("class 16 or 17 more than three above the band below");
    writeSymbol(w, v7::resolutionDeltaWords, v7::resolutionEscape);
    w.write(static_cast<uint32_t>(cls), 4);
}

bool carriesScaleFactors(const FramePlan& plan, const StreamLayout& layout, int ch, int b) {
    // Channel 1 of an intensity band has indices of its own although its class is 0, so channel
    // 0's class decides.
    if (ch == 1 && layout.isIntensityBand(b)) return plan.band[0][b].cls != 0;
    return plan.band[ch][b].cls != 0;
}

int classOf(const FramePlan& plan, const StreamLayout& layout, int ch, int b) {
    return ch == 1 && layout.isIntensityBand(b) ? 0 : plan.band[ch][b].cls;
}

void writeIndices(BitWriter& w, const BandCoding& c, ScaleFactorCoding coding, int64_t frame, int ch, int b,
                  ScaleFactorMemory& memory) {
    const bool absolute = memory.absoluteDue(ch, b, frame);
    const CodedParts& parts = codedParts[c.scfi];
    int previous = memory.reference[ch][b];
    for (int k = 0; k < parts.count; ++k) {
        const int index = c.scf[parts.part[k]];
        // Unlike the older versions, the choice is made per index. From reference 20, index 28 is
        // 8 away and is escaped, and a following 25 can again be a difference of -3.
        const bool escape = coding == ScaleFactorCoding::raw || (k == 0 && absolute) || std::abs(index - previous) > 7;
        if (escape) {
            writeSymbol(w, v7::scfDeltaWords, v7::scfEscape);
            w.write(static_cast<uint32_t>(index), 6);
            // Only an escape on the first index makes the band independent of earlier frames. One
            // forced by a wide step counts too and so puts off the next due one.
            if (k == 0) memory.lastAbsolute[ch][b] = frame;
        } else {
            writeSymbol(w, v7::scfDeltaWords, index - previous + 7);
        }
        previous = index;
    }
    // The next frame's first difference starts from the third part, so scf[2] must hold its index
    // even when it is shared.
    memory.reference[ch][b] = c.scf[2];
}

void writeSamples(BitWriter& w, int cls, const std::array<int32_t, kSlotsPerFrame>& codes) {
    if (cls >= 8) {
        for (int32_t q : codes) w.write(static_cast<uint32_t>(q), rawSampleBits[cls]);
        return;
    }
    int symbols[kSlotsPerFrame];
    const int count = symbolsOf(cls, codes, symbols);
    const SelectorChoice choice = chooseSelector(cls, symbols, count);
    w.write(static_cast<uint32_t>(choice.selector), 1);
    for (int i = 0; i < count; ++i) writeSymbol(w, v7::sampleWords[cls][choice.selector], symbols[i]);
}

}  // namespace

int version7SampleBits(int cls, const std::array<int32_t, kSlotsPerFrame>& codes) {
    // Class 0 must return early, as even an empty choice would count a selector bit.
    if (cls == 0) return 0;
    if (cls >= 8) return kSlotsPerFrame * rawSampleBits[cls];
    int symbols[kSlotsPerFrame];
    const int count = symbolsOf(cls, codes, symbols);
    return chooseSelector(cls, symbols, count).bits;
}

void writeFrameVersion7(BitWriter& w, const FramePlan& plan, const StreamLayout& layout, ScaleFactorCoding coding,
                        int64_t frameNumber, ScaleFactorMemory& memory) {
    // Resolutions and mid/side flags.
    const int left0 = plan.band[0][0].cls;
    const int right0 = plan.band[1][0].cls;
    // Band 0 has no band below to step from, so its classes are plain 4-bit fields that start both
    // chains.
    w.write(static_cast<uint32_t>(left0), 4);
    w.write(static_cast<uint32_t>(right0), 4);
    if (layout.midSideStereo && (left0 != 0 || right0 != 0)) w.write(plan.midSide[0], 1);
    int lastActive = 0;
    for (int b = 1; b <= layout.maxBand; ++b) {
        const int left = classOf(plan, layout, 0, b);
        const int right = classOf(plan, layout, 1, b);
        // Each channel steps from its own class in the band below.
        writeClass(w, left, classOf(plan, layout, 0, b - 1));
        if (!layout.isIntensityBand(b)) {
            writeClass(w, right, classOf(plan, layout, 1, b - 1));
            // The flag is left out when both classes are 0, as there are no samples for it to
            // apply to.
            if (layout.midSideStereo && (left != 0 || right != 0)) w.write(plan.midSide[static_cast<size_t>(b)], 1);
        }
        if (left != 0 || right != 0) lastActive = b;
    }
    // SCFI, then the indices, then the samples, band by band, left first.
    for (int b = 0; b <= lastActive; ++b) {
        for (int ch = 0; ch < 2; ++ch) {
            if (carriesScaleFactors(plan, layout, ch, b)) writeSymbol(w, v7::scfiWords, plan.band[ch][b].scfi);
        }
    }
    for (int b = 0; b <= lastActive; ++b) {
        for (int ch = 0; ch < 2; ++ch) {
            if (carriesScaleFactors(plan, layout, ch, b)) {
                writeIndices(w, plan.band[ch][b], coding, frameNumber, ch, b, memory);
            }
        }
    }
    for (int b = 0; b <= lastActive; ++b) {
        for (int ch = 0; ch < 2; ++ch) {
            const int cls = classOf(plan, layout, ch, b);
            // Channel 1 of an intensity band has class 0 here, so the shared samples are written
            // once, for channel 0.
            if (cls != 0) writeSamples(w, cls, plan.band[ch][b].codes);
        }
    }
}

}  // namespace quavex::encoder

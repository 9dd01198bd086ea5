/*
 * Writes a version 4 to 6 frame in four passes over the bands: resolutions, SCFI symbols,
 * scale-factor indices, samples. The first pass covers every band up to the layout's highest and
 * finds the last active one, where the other passes stop. The second decides between differences
 * and raw indices and keeps the answer for the third, as the SCFI symbol has already announced it.
 * The references in ScaleFactorMemory move on with each frame, so frames must be written once each
 * and in order.
 */
#include "encoder/frame_writer_pre7.h"

#include <cstdlib>
#include <stdexcept>

#include "syntax/frame_fields.h"
#include "syntax/pre7_codes.h"

namespace quavex::encoder {
namespace {

void writeSymbol(BitWriter& w, std::span<const CodeWord> code, int symbol) {
    w.writeCode(code[static_cast<size_t>(symbol)].bits, code[static_cast<size_t>(symbol)].length);
}

// Searches the band's own table, because the same class can have a different code in another band.
// A class the band does not offer is a planning error and throws.
int resolutionCodeOf(int band, int cls) {
    const int codes = 1 << pre7ResolutionBits[band];
    for (int code = 0; code < codes; ++code) {
        if (pre7ResolutionClass[band][code] == cls) return code;
    }
    throw std::logic_error("class not available in this band");
}

void writeResolution(BitWriter& w, const StreamLayout& layout, int band, int cls) {
    const int code = resolutionCodeOf(band, cls);
    if (layout.rawResolutions()) {
        w.write(static_cast<uint32_t>(code), pre7ResolutionBits[band]);
    } else {
        writeSymbol(w, pre7ResolutionWords[pre7Region(band)], code);
    }
}

bool carriesScaleFactors(const FramePlan& plan, const StreamLayout& layout, int ch, int b) {
    // Channel 1 of an intensity band has class 0 yet still needs its own indices, so channel 0's
    // class decides.
    if (ch == 1 && layout.isIntensityBand(b)) return plan.band[0][b].cls != 0;
    return plan.band[ch][b].cls != 0;
}

// Gives 0 for channel 1 of an intensity band, which keeps it out of the sample pass.
int classOf(const FramePlan& plan, const StreamLayout& layout, int ch, int b) {
    return ch == 1 && layout.isIntensityBand(b) ? 0 : plan.band[ch][b].cls;
}

// Whether a band's indices go as differences (-6..+6, each from the index
// before, the first from the reference) or as raw 6-bit fields. Raw fields
// are what a seek needs to start from.
bool chooseDelta(const BandCoding& c, ScaleFactorCoding coding, bool absoluteDue, int reference) {
    if (coding == ScaleFactorCoding::raw || absoluteDue) return false;
    const CodedParts& parts = codedParts[c.scfi];
    int previous = reference;
    int deltaBits = pre7ScfiWords[2 * c.scfi + 1].length;
    for (int k = 0; k < parts.count; ++k) {
        const int d = c.scf[parts.part[k]] - previous;
        // One flag covers all indices of the band, so a single wide step rules out differences.
        // From reference 20, indices 24 and 31 step by 4 and 7, and the 7 forces raw fields.
        if (d < -6 || d > 6) return false;
        deltaBits += pre7ScfDeltaWords[d + 6].length;
        previous = c.scf[parts.part[k]];
    }
    if (coding == ScaleFactorCoding::delta) return true;
    const int rawBits = pre7ScfiWords[2 * c.scfi].length + 6 * parts.count;
    // Both sums include their SCFI symbol, as its length differs between the two forms. A tie goes
    // to raw, which also renews the starting point for a seek.
    return deltaBits < rawBits;
}

void writeIndices(BitWriter& w, const BandCoding& c, bool delta, int ch, int b, ScaleFactorMemory& memory) {
    const CodedParts& parts = codedParts[c.scfi];
    int previous = memory.reference[ch][b];
    for (int k = 0; k < parts.count; ++k) {
        const int index = c.scf[parts.part[k]];
        if (delta) {
            // Shifts -6..+6 onto symbols 0..12; chooseDelta has already ruled out wider steps.
            writeSymbol(w, pre7ScfDeltaWords, index - previous + 6);
        } else {
            w.write(static_cast<uint32_t>(index), 6);
        }
        previous = index;
    }
    // The last part's index is the reference for the next frame, so scf[2] must be filled even
    // when parts share an index.
    memory.reference[ch][b] = c.scf[2];
}

}  // namespace

int pre7SampleBits(int cls, const std::array<int32_t, kSlotsPerFrame>& codes) {
    if (cls == 0) return 0;
    if (cls >= 8) return kSlotsPerFrame * rawSampleBits[cls];
    int bits = 0;
    for (int32_t q : codes) bits += pre7SampleWords[cls][static_cast<size_t>(q)].length;
    return bits;
}

void writeFramePre7(BitWriter& w, const FramePlan& plan, const StreamLayout& layout, ScaleFactorCoding coding,
                    int64_t frameNumber, ScaleFactorMemory& memory) {
    // Resolutions with the mid/side flag between the two channels' codes.
    int lastActive = 0;
    for (int b = 0; b <= layout.maxBand; ++b) {
        writeResolution(w, layout, b, plan.band[0][b].cls);
        // An intensity band has one resolution code and no mid/side flag.
        if (!layout.isIntensityBand(b)) {
            if (layout.midSideStereo) w.write(plan.midSide[static_cast<size_t>(b)], 1);
            writeResolution(w, layout, b, plan.band[1][b].cls);
        }
        // Stays 0 when the whole frame is empty; the later passes then visit band 0 and write
        // nothing.
        if (classOf(plan, layout, 0, b) != 0 || classOf(plan, layout, 1, b) != 0) lastActive = b;
    }
    // The SCFI symbol also tells whether the indices are differences.
    bool delta[2][kBands] = {};
    for (int b = 0; b <= lastActive; ++b) {
        for (int ch = 0; ch < 2; ++ch) {
            if (!carriesScaleFactors(plan, layout, ch, b)) continue;
            const BandCoding& c = plan.band[ch][b];
            // The reference is still the earlier frame's here, because writeIndices updates it
            // only in the next pass.
            delta[ch][b] = chooseDelta(c, coding, memory.absoluteDue(ch, b, frameNumber), memory.reference[ch][b]);
            if (!delta[ch][b]) memory.lastAbsolute[ch][b] = frameNumber;
            // Even symbols announce raw indices, odd ones differences: SCFI 2 with differences is
            // symbol 5.
            writeSymbol(w, pre7ScfiWords, 2 * c.scfi + (delta[ch][b] ? 1 : 0));
        }
    }
    for (int b = 0; b <= lastActive; ++b) {
        for (int ch = 0; ch < 2; ++ch) {
            if (carriesScaleFactors(plan, layout, ch, b)) writeIndices(w, plan.band[ch][b], delta[ch][b], ch, b, memory);
        }
    }
    // Samples: the prefix-coded channels alternate, then the raw ones.
    for (int b = 0; b <= lastActive; ++b) {
        const int left = classOf(plan, layout, 0, b);
        const int right = classOf(plan, layout, 1, b);
        const auto& lq = plan.band[0][b].codes;
        const auto& rq = plan.band[1][b].codes;
        const bool leftCoded = left >= 1 && left <= 7;
        const bool rightCoded = right >= 1 && right <= 7;
        // A band can mix both kinds. With classes 3 and 10, all 36 left symbols come first, then
        // the 36 raw right fields.
        if (leftCoded || rightCoded) {
            for (int k = 0; k < kSlotsPerFrame; ++k) {
                if (leftCoded) writeSymbol(w, pre7SampleWords[left], lq[k]);
                if (rightCoded) writeSymbol(w, pre7SampleWords[right], rq[k]);
            }
        }
        if (left > 7 || right > 7) {
            for (int k = 0; k < kSlotsPerFrame; ++k) {
                if (left > 7) w.write(static_cast<uint32_t>(lq[k]), rawSampleBits[left]);
                if (right > 7) w.write(static_cast<uint32_t>(rq[k]), rawSampleBits[right]);
            }
        }
    }
}

}  // namespace quavex::encoder

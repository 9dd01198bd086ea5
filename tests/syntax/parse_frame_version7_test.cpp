/*
 * Frames written bit by bit drive the parseVersion7 kernel, and classes, scale-factor indices,
 * references, samples and consumed bits are compared with the expected values. The fields come in
 * sections: resolution classes, SCFI codes, scale factors, then samples, each section running
 * through its bands before the next begins. Classes are coded as steps from the same channel's
 * previous band, and scale factors as steps from a stored reference, so one wrong step spreads to
 * later values. The helpers turn steps and absolute values into symbols; parse sets the header,
 * lets the test seed the state, runs the kernel and returns the state.
 */
#include <gtest/gtest.h>

#include "support/state.h"
#include "support/stream_builder.h"
#include "syntax/version7_codes.h"

namespace quavex {
namespace {

using test::writeSymbol;

// Stream-side helpers for the version 7 fields.
void classDelta(BitWriter& w, int step) { writeSymbol(w, v7::resolutionDeltaWords, step + 5); }
// The four bits hold the class itself, 0 to 15, so class 18 further down can only be reached by a
// step.
void classEscape(BitWriter& w, int cls) {
    writeSymbol(w, v7::resolutionDeltaWords, v7::resolutionEscape);
    w.write(cls, 4);
}
void scfi(BitWriter& w, int value) { writeSymbol(w, v7::scfiWords, value); }
// Steps -7 to 7 become symbols 0 to 14.
void scfDelta(BitWriter& w, int step) { writeSymbol(w, v7::scfDeltaWords, step + 7); }
// Six bits give an absolute index from 0 to 63; negative indices come only from steps.
void scfEscape(BitWriter& w, int index) {
    writeSymbol(w, v7::scfDeltaWords, v7::scfEscape);
    w.write(index, 6);
}

struct Layout {
    int maxBand = 31;
    int intensityStartBand = 32;
    int intensityStereo = 0;
    int midSideStereo = 0;
};

std::unique_ptr<DecoderState> parse(const BitWriter& frame, const Layout& layout,
                                    const std::function<void(DecoderState&)>& before = {}) {
    // Padding a copy keeps frame.bitCount() at the real length, against which the consumed bits
    // are checked.
    BitWriter padded = frame;
    padded.write(0xFFFFFFFF, 32);
    auto s = test::stateReading(padded);
    s->header.maxBand = layout.maxBand;
    s->header.intensityStartBand = layout.intensityStartBand;
    s->header.intensityStereo = layout.intensityStereo;
    s->header.midSideStereo = layout.midSideStereo;
    if (before) before(*s);
    test::parseAtReader(*s, s->kernels->parseVersion7);
    EXPECT_EQ(s->reader.bitsRead, frame.bitCount()) << "bits consumed";
    return s;
}

TEST(ParseVersion7, SilentFrameIsOneBitPerCodedClass) {
    // With mid/side on, silent bands carry no flag; intensity bands no right class.
    auto s = parse(test::silentVersion7Frame(31), {.midSideStereo = 1});
    EXPECT_EQ(s->reader.bitsRead, 8u + 31 * 2);
    EXPECT_EQ(s->frame.lastActiveBand, 0);
    auto is = parse(test::silentVersion7Frame(20, 4), {.maxBand = 20, .intensityStartBand = 4, .intensityStereo = 1});
    // Band 0 takes 8 bits, bands 1 to 3 two each and bands 4 to 20 one each, for the left class
    // alone: 8 + 6 + 17 = 31.
    EXPECT_EQ(is->reader.bitsRead, 8u + 3 * 2 + 17);
}

TEST(ParseVersion7, ResolutionEscapesScaleFactorsAndRawSamples) {
    // Section 1: classes of bands 0..5 (left, right).
    BitWriter frame;
    // Band 0 has no band before it to step from, so both its classes are raw 4-bit values.
    frame.write(3, 4);         // band 0: 3, 0
    frame.write(0, 4);
    classEscape(frame, 10);    // band 1: 10 by escape, 0
    classDelta(frame, 0);
    classDelta(frame, 1);      // band 2: 11, relative to the escaped class; 0
    classDelta(frame, 0);
    // Each channel steps from its own class in the band before: left 11 - 5 = 6, right 0 + 2 = 2.
    classDelta(frame, -5);     // band 3: 6, 2
    classDelta(frame, 2);
    classDelta(frame, -5);     // band 4: 1, 0
    classDelta(frame, -2);
    classDelta(frame, -1);     // band 5: 0, 0
    classDelta(frame, 0);
    // Sections 2-4 for bands 0..4 (band 4: left class 1, SCFI 3, one index).
    scfi(frame, 3);
    scfi(frame, 1);
    scfi(frame, 2);
    scfi(frame, 0);
    scfi(frame, 3);
    scfi(frame, 3);
    // The SCFI values 3, 1, 2, 0, 3, 3 call for 1 + 2 + 2 + 3 + 1 + 1 = 10 codes. Band 1 starts
    // from the seeded reference 5: 5 + 2 = 7, then 7 + 1 = 8.
    scfEscape(frame, 40);
    scfDelta(frame, 2);
    scfDelta(frame, 1);
    scfDelta(frame, -7);
    scfEscape(frame, 63);
    scfDelta(frame, 0);
    scfDelta(frame, 7);
    scfDelta(frame, -3);
    scfDelta(frame, -1);
    scfDelta(frame, 0);  // band 4 left: its reference 0
    // A prefix-coded class opens with one bit choosing between its two code tables; the raw
    // classes 10 and 11 below have no such bit.
    frame.write(1, 1);
    for (int k = 0; k < 36; ++k) writeSymbol(frame, v7::sampleWords3_1, k % 7);
    // Raw width is the class minus one, 9 bits for class 10; the largest value, 35 * 13 = 455,
    // fits.
    for (int k = 0; k < 36; ++k) frame.write(k * 13, 9);
    for (int k = 0; k < 36; ++k) frame.write(1023 - k, 10);
    frame.write(0, 1);
    for (int k = 0; k < 36; ++k) writeSymbol(frame, v7::sampleWords6_0, 30 - k % 31);
    frame.write(0, 1);
    // Class 2 packs two samples into a symbol, the first in the low base-5 digit: 23 = 3 + 5 * 4.
    for (int k = 0; k < 18; ++k) writeSymbol(frame, v7::sampleWords2_0, 23);
    frame.write(0, 1);  // band 4 left, class 1: 12 symbols
    // Class 1 packs three samples as base-3 digits, lowest first: 5 = 2 + 3 * 1 + 9 * 0. Its
    // digits differ, so a reversed order would show.
    writeSymbol(frame, v7::sampleWords1_0, 5);
    for (int k = 1; k < 12; ++k) writeSymbol(frame, v7::sampleWords1_0, 26);

    auto s = parse(frame, {.maxBand = 5}, [](DecoderState& st) { st.references.scfReference[0][1] = 5; });
    const int left[] = {3, 10, 11, 6, 1, 0};
    const int right[] = {0, 0, 0, 2, 0, 0};
    for (int b = 0; b < 6; ++b) {
        EXPECT_EQ(s->frame.quantClass[0][b], left[b]) << b;
        EXPECT_EQ(s->frame.quantClass[1][b], right[b]) << b;
    }
    EXPECT_EQ(s->frame.lastActiveBand, 4);
    auto indices = [&](int ch, int b) {
        return std::array{s->frame.scfIndex[ch][b][0], s->frame.scfIndex[ch][b][1], s->frame.scfIndex[ch][b][2]};
    };
    EXPECT_EQ(indices(0, 0), (std::array{40, 40, 40}));
    EXPECT_EQ(indices(0, 1), (std::array{7, 8, 8}));
    EXPECT_EQ(indices(0, 2), (std::array{-7, -7, 63}));
    EXPECT_EQ(indices(0, 3), (std::array{0, 7, 4}));
    EXPECT_EQ(indices(1, 3), (std::array{-1, -1, -1}));
    // The last of the three indices is kept as the reference, not the -7 that came first.
    EXPECT_EQ(s->references.scfReference[0][2], 63);
    EXPECT_EQ(s->references.scfReference[1][3], -1);
    for (int k = 0; k < 36; ++k) {
        EXPECT_EQ(s->frame.quantSamples[0][0][k], k % 7);
        EXPECT_EQ(s->frame.quantSamples[0][1][k], k * 13);
        EXPECT_EQ(s->frame.quantSamples[0][2][k], 1023 - k);
        EXPECT_EQ(s->frame.quantSamples[0][3][k], 30 - k % 31);
        EXPECT_EQ(s->frame.quantSamples[1][3][k], k % 2 == 0 ? 3 : 4);  // class 2 symbol 23: 3, 4
    }
    // Class 1: symbol 5 holds 2, 1, 0 in sample order; symbol 26 holds 2, 2, 2.
    EXPECT_EQ(s->frame.quantSamples[0][4][0], 2);
    EXPECT_EQ(s->frame.quantSamples[0][4][1], 1);
    EXPECT_EQ(s->frame.quantSamples[0][4][2], 0);
    for (int k = 3; k < 36; ++k) EXPECT_EQ(s->frame.quantSamples[0][4][k], 2);
}

// Any class other than 0, even a negative one, sends an SCFI and scale factors. The consumed bit
// count then shows that classes 18 and -4 take no sample bits.
TEST(ParseVersion7, ClassesOutsideTheTablesCarryScaleFactorsButNoSamples) {
    BitWriter w;
    w.write(15, 4);    // band 0: left 15
    w.write(1, 4);     //         right 1
    classDelta(w, 3);  // band 1: left 18
    classDelta(w, -5); //         right -4
    classDelta(w, -5); // band 2: left 13
    // The escape sets the class outright, whatever the -4 before it.
    classEscape(w, 0); //         right 0
    scfi(w, 3);        // band 0 left, right
    scfi(w, 3);
    scfi(w, 3);        // band 1 left (18), right (-4)
    scfi(w, 3);
    scfi(w, 3);        // band 2 left
    // Three left and two right channels are active, each with one step from reference 0, hence
    // index 1 even for the classes without samples.
    for (int i = 0; i < 5; ++i) scfDelta(w, 1);
    for (int k = 0; k < 36; ++k) w.write(k, 14);   // band 0 left, class 15
    w.write(0, 1);                                 // band 0 right, class 1
    for (int k = 0; k < 12; ++k) writeSymbol(w, v7::sampleWords1_0, 13);
    // band 1: classes 18 and -4 read no samples
    for (int k = 0; k < 36; ++k) w.write(k, 12);   // band 2 left, class 13
    auto s = parse(w, {.maxBand = 2});
    EXPECT_EQ(s->frame.quantClass[0][1], 18);
    EXPECT_EQ(s->frame.quantClass[1][1], -4);
    EXPECT_EQ(s->frame.lastActiveBand, 2);
    EXPECT_EQ(s->frame.scfIndex[0][1][0], 1);
    EXPECT_EQ(s->frame.scfIndex[1][1][0], 1);
}

TEST(ParseVersion7, IntensityBandsCarryRightScaleFactorsOnly) {
    BitWriter w;
    w.write(0, 4);
    w.write(0, 4);
    classDelta(w, 2);  // band 1 (intensity): left 2; no right class, no flag
    scfi(w, 3);        // band 1 left
    scfi(w, 0);        // band 1 right
    // Left SCFI 3 spreads 12 over all three parts; right SCFI 0 takes three codes: 20, 20 + 1 =
    // 21, 21 - 2 = 19.
    scfEscape(w, 12);
    scfEscape(w, 20);
    scfDelta(w, 1);
    scfDelta(w, -2);
    w.write(1, 1);
    // Only the left channel has samples: 18 symbols of two each.
    for (int k = 0; k < 18; ++k) writeSymbol(w, v7::sampleWords2_1, 12);
    auto s = parse(w, {.maxBand = 1, .intensityStartBand = 1, .intensityStereo = 1, .midSideStereo = 1},
                   [](DecoderState& st) { st.frame.msBand[1] = 7; });
    EXPECT_EQ(s->frame.quantClass[1][1], 0);
    EXPECT_EQ(s->frame.msBand[1], 7);  // not coded in this frame: keeps its value
    EXPECT_EQ(s->frame.scfIndex[0][1][2], 12);
    EXPECT_EQ((std::array{s->frame.scfIndex[1][1][0], s->frame.scfIndex[1][1][1], s->frame.scfIndex[1][1][2]}), (std::array{20, 21, 19}));
}

// A silent band codes no scale factor, so its reference must survive the frame for the next time
// the band is active.
TEST(ParseVersion7, SilentBandsKeepTheirScaleFactorReference) {
    auto s = parse(test::silentVersion7Frame(3), {.maxBand = 3},
                   [](DecoderState& st) { st.references.scfReference[0][2] = 33; });
    EXPECT_EQ(s->references.scfReference[0][2], 33);
}

}  // namespace
}  // namespace quavex

/*
 * Hand-written frames of the syntax before version 7 go through the parsePre7 kernel, and the
 * resulting fields, references and bit count are checked. The tests write their bits in the order
 * the parser consumes them: resolution codes with any mid/side flags band by band, then the SCFI
 * codes, the scale factors and the samples. The helpers each append one field to a BitWriter;
 * parse builds a state around the bits, runs the kernel and returns the state. A field left out or
 * misplaced shifts what follows it, so the bit count backs up the field checks.
 */
#include <gtest/gtest.h>

#include "control/table_setup.h"
#include "support/state.h"
#include "support/stream_builder.h"
#include "syntax/pre7_codes.h"

namespace quavex {
namespace {

using test::writeSymbol;

// The same Layout must serve writing and parsing: resolution picks the code form from its bitrate,
// and parse copies it into the header. The default intensityStartBand of 32 lies above the last
// band, 31.
struct Layout {
    int bitrate = 128;
    int maxBand = 0;
    int intensityStartBand = 32;
    int intensityStereo = 0;
    int midSideStereo = 0;
};

// A band's resolution code: prefix-coded at 128 kbit/s and below, raw above.
void resolution(BitWriter& w, const Layout& layout, int band, int code) {
    // Repeated on each call, so a frame that opens with resolution codes has the tables set up
    // before scfi, scfDelta or a sample symbol looks up its word.
    setUpTables();
    if (layout.bitrate > 128) {
        w.write(code, pre7ResolutionBits[band]);
    } else {
        writeSymbol(w, pre7ResolutionWords[pre7Region(band)], code);
    }
}
// One symbol carries both parts, the delta flag in its lowest bit: value 2 with delta is symbol 5,
// value 3 without is symbol 6.
void scfi(BitWriter& w, int value, bool delta) { writeSymbol(w, pre7ScfiWords, value * 2 + (delta ? 1 : 0)); }
// Steps -6 to 6 become symbols 0 to 12.
void scfDelta(BitWriter& w, int step) { writeSymbol(w, pre7ScfDeltaWords, step + 6); }

std::unique_ptr<DecoderState> parse(const BitWriter& frame, const Layout& layout,
                                    const std::function<void(DecoderState&)>& before = {}) {
    // The ones go onto a copy, so frame.bitCount() stays the true length, and a parser that reads
    // too far meets set bits.
    BitWriter padded = frame;
    padded.write(0xFFFFFFFF, 32);
    auto s = test::stateReading(padded);
    s->header.bitrate = layout.bitrate;
    s->header.maxBand = layout.maxBand;
    s->header.intensityStartBand = layout.intensityStartBand;
    s->header.intensityStereo = layout.intensityStereo;
    s->header.midSideStereo = layout.midSideStereo;
    // Runs after the header is filled and just ahead of the kernel, so a test can seed references
    // or leftover fields.
    if (before) before(*s);
    test::parseAtReader(*s, s->kernels->parsePre7);
    EXPECT_EQ(s->reader.bitsRead, frame.bitCount()) << "bits consumed";
    return s;
}

// Bitrates 128 and 129 sit on either side of the switch from prefix codes to raw ones. With each
// class 0 the frame ends after the last resolution code: no SCFI, scale factor or sample follows.
TEST(ParseFramePre7, ResolutionCodesRawAndPrefixedSelectClasses) {
    for (int bitrate : {128, 129}) {
        const Layout layout{.bitrate = bitrate, .maxBand = 31, .midSideStereo = 1};
        BitWriter w;
        for (int b = 0; b <= 31; ++b) {
            resolution(w, layout, b, 0);
            w.write(b % 2, 1);  // the mid/side flag sits between the two codes, even in silent bands
            resolution(w, layout, b, 0);
        }
        auto s = parse(w, layout);
        EXPECT_EQ(s->frame.lastActiveBand, 0);
        for (int b = 0; b <= 31; ++b) EXPECT_EQ(s->frame.msBand[b], b % 2) << b;
    }
    // The largest code of every region selects the 16-bit raw class 17.
    EXPECT_EQ(pre7ResolutionClass[5][15], 17);
    EXPECT_EQ(pre7ResolutionClass[5][14], 14);
    EXPECT_EQ(pre7ResolutionClass[11][7], 17);
    EXPECT_EQ(pre7ResolutionClass[31][3], 17);
    EXPECT_EQ(pre7ResolutionClass[31][2], 2);
}

TEST(ParseFramePre7, CodedSamplesComeBeforeRawOnesAndChannelsAlternate) {
    const Layout layout{.bitrate = 192, .maxBand = 1};
    BitWriter w;
    resolution(w, layout, 0, 3);   // band 0: class 3 left, class 9 right
    resolution(w, layout, 0, 9);
    resolution(w, layout, 1, 12);  // band 1: class 12 left, 17 right (code 15)
    resolution(w, layout, 1, 15);
    // SCFI 3 means one index for all three parts, so four raw values follow: 10 and 11 for band 0
    // left and right, 12 and 13 for band 1.
    for (int i = 0; i < 4; ++i) scfi(w, 3, false);
    for (int i = 0; i < 4; ++i) w.write(10 + i, 6);
    for (int k = 0; k < 36; ++k) writeSymbol(w, pre7SampleWords[3], k % 7);  // left coded first
    // A raw sample is one bit narrower than its class number: 8 bits for class 9, 11 for class 12,
    // 16 for class 17.
    for (int k = 0; k < 36; ++k) w.write(255 - k, 8);                         // then right raw
    for (int k = 0; k < 36; ++k) {
        w.write(2047 - k, 11);  // raw pairs alternate left, right
        w.write(65535 - k, 16);
    }
    auto s = parse(w, layout);
    EXPECT_EQ(s->frame.quantClass[1][1], 17);
    EXPECT_EQ(s->frame.lastActiveBand, 1);
    for (int k = 0; k < 36; ++k) {
        EXPECT_EQ(s->frame.quantSamples[0][0][k], k % 7);
        EXPECT_EQ(s->frame.quantSamples[1][0][k], 255 - k);
        EXPECT_EQ(s->frame.quantSamples[0][1][k], 2047 - k);
        EXPECT_EQ(s->frame.quantSamples[1][1][k], 65535 - k);
    }
    EXPECT_EQ(s->frame.scfIndex[1][1][2], 13);
}

// Two channels of one raw width, read in groups, still alternate field by
// field; so do the codes of two coded channels, of one class or two.
TEST(ParseFramePre7, SameWidthRawPairsAndCodedPairsAlternate) {
    const Layout layout{.bitrate = 192, .maxBand = 2};
    // Needed before codeOf, which reads the class table while the arguments of the first
    // resolution call are evaluated, ahead of the setup inside that helper.
    setUpTables();
    // Looks the code up because it depends on the band: class 17 is code 15 in band 5 but 7 in
    // band 11. Without a match it records a failure and returns 0, so the frame is still built.
    const auto codeOf = [](int band, int cls) {
        for (int code = 0; code < 16; ++code) {
            if (pre7ResolutionClass[band][code] == cls) return code;
        }
        ADD_FAILURE() << "no code for class " << cls << " in band " << band;
        return 0;
    };
    BitWriter w;
    resolution(w, layout, 0, codeOf(0, 11));  // band 0: class 11 (10 bits) in both channels
    resolution(w, layout, 0, codeOf(0, 11));
    resolution(w, layout, 1, codeOf(1, 3));   // band 1: classes 3 and 5
    resolution(w, layout, 1, codeOf(1, 5));
    resolution(w, layout, 2, codeOf(2, 4));   // band 2: class 4 in both channels
    resolution(w, layout, 2, codeOf(2, 4));
    for (int i = 0; i < 6; ++i) scfi(w, 3, false);
    for (int i = 0; i < 6; ++i) w.write(20 + i, 6);
    for (int k = 0; k < 36; ++k) {
        w.write(1000 - k, 10);
        w.write(3 * k, 10);
    }
    // The two channels use different tables, so reading all of one channel first would decode the
    // other's words with the wrong table.
    for (int k = 0; k < 36; ++k) {
        writeSymbol(w, pre7SampleWords[3], k % 7);
        writeSymbol(w, pre7SampleWords[5], 14 - k % 15);
    }
    // Here one table serves both channels and only the values show the order: left rises from 0 to
    // 8 while right falls from 8 to 0, equal only at 4.
    for (int k = 0; k < 36; ++k) {
        writeSymbol(w, pre7SampleWords[4], k % 9);
        writeSymbol(w, pre7SampleWords[4], 8 - k % 9);
    }
    auto s = parse(w, layout);
    for (int k = 0; k < 36; ++k) {
        EXPECT_EQ(s->frame.quantSamples[0][0][k], 1000 - k) << k;
        EXPECT_EQ(s->frame.quantSamples[1][0][k], 3 * k) << k;
        EXPECT_EQ(s->frame.quantSamples[0][1][k], k % 7) << k;
        EXPECT_EQ(s->frame.quantSamples[1][1][k], 14 - k % 15) << k;
        EXPECT_EQ(s->frame.quantSamples[0][2][k], k % 9) << k;
        EXPECT_EQ(s->frame.quantSamples[1][2][k], 8 - k % 9) << k;
    }
}

TEST(ParseFramePre7, ScaleFactorSelectionRawAndDelta) {
    const Layout layout{.bitrate = 128, .maxBand = 3};
    BitWriter w;
    for (int b = 0; b <= 3; ++b) {
        resolution(w, layout, b, 1);  // left class 1
        resolution(w, layout, b, 0);
    }
    scfi(w, 1, false);  // band 0: raw a, b -> a, b, b
    scfi(w, 2, true);   // band 1: delta +1, -2 from 40 -> 41, 41, 39
    scfi(w, 3, true);   // band 2: delta 0 from 20 -> 20, 20, 20
    scfi(w, 0, true);   // band 3: delta -6, -6, +6 from 3 -> -3, -9, -3 (kept out of range)
    // The SCFI values 1, 2, 3, 0 call for 2 + 2 + 1 + 3 = 8 codes. A band's first delta starts
    // from its reference and later ones from the index before: 40 + 1 = 41, then 41 - 2 = 39.
    w.write(17, 6);
    w.write(50, 6);
    scfDelta(w, 1);
    scfDelta(w, -2);
    scfDelta(w, 0);
    scfDelta(w, -6);
    scfDelta(w, -6);
    scfDelta(w, 6);
    for (int b = 0; b <= 3; ++b) {
        for (int k = 0; k < 36; ++k) writeSymbol(w, pre7SampleWords[1], 1);
    }
    auto s = parse(w, layout, [](DecoderState& st) {
        st.references.scfReference[0][1] = 40;
        st.references.scfReference[0][2] = 20;
        st.references.scfReference[0][3] = 3;
    });
    auto indices = [&](int b) { return std::array{s->frame.scfIndex[0][b][0], s->frame.scfIndex[0][b][1], s->frame.scfIndex[0][b][2]}; };
    EXPECT_EQ(indices(0), (std::array{17, 50, 50}));
    EXPECT_EQ(indices(1), (std::array{41, 41, 39}));
    EXPECT_EQ(indices(2), (std::array{20, 20, 20}));
    EXPECT_EQ(indices(3), (std::array{-3, -9, -3}));
    EXPECT_EQ(s->frame.scfDeltaCoded[0][0], 0);
    EXPECT_EQ(s->frame.scfDeltaCoded[0][1], 1);
    EXPECT_EQ(s->frame.scfi[0][1], 2);
    // The third index becomes the reference even when it was coded raw.
    EXPECT_EQ(s->references.scfReference[0][0], 50);
    EXPECT_EQ(s->references.scfReference[0][3], -3);
}

TEST(ParseFramePre7, IntensityBandsReadTheLeftCodeAndBothScaleFactors) {
    const Layout layout{.bitrate = 100, .maxBand = 1, .intensityStartBand = 1, .intensityStereo = 1, .midSideStereo = 1};
    BitWriter w;
    resolution(w, layout, 0, 0);
    w.write(1, 1);
    resolution(w, layout, 0, 0);
    resolution(w, layout, 1, 5);  // intensity band: left code only, no flag
    // The right channel of an intensity band has class 0 yet sends its own SCFI and index; the
    // samples come for the left alone.
    scfi(w, 3, false);
    scfi(w, 3, false);
    w.write(30, 6);
    w.write(31, 6);
    for (int k = 0; k < 36; ++k) writeSymbol(w, pre7SampleWords[5], 14);
    // Seeded with 1 so that a parser clearing the uncoded flag would be noticed.
    auto s = parse(w, layout, [](DecoderState& st) { st.frame.msBand[1] = 1; });
    EXPECT_EQ(s->frame.quantClass[0][1], 5);
    EXPECT_EQ(s->frame.quantClass[1][1], 0);
    EXPECT_EQ(s->frame.msBand[0], 1);
    EXPECT_EQ(s->frame.msBand[1], 1);  // unchanged
    EXPECT_EQ(s->frame.scfIndex[1][1][0], 31);
    EXPECT_EQ(s->frame.quantSamples[0][1][35], 14);
}

}  // namespace
}  // namespace quavex

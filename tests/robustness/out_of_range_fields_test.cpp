// Classes and scale-factor indices that deltas drive out of range, in whole
// files: a class above 17 or below 0 reads no samples and is silent but
// still carries scale factors; an index outside 0..63 is kept for the next
// delta and clamped only for its gain. Such a file must decode exactly as
// one coding the same sound with in-range values.
#include <gtest/gtest.h>

#include <random>

#include "robustness/whole_file.h"
#include "support/stream_builder.h"
#include "support/test_files.h"
#include "syntax/version7_codes.h"

namespace quavex::test {
namespace {

constexpr int kBandsUsed = 4;  // header band 3

// One channel's fields of a band: class as coded (a delta symbol, or an
// escape to a raw class), then SCFI and the index items, each a delta symbol
// or an escape to a raw index.
struct Coded {
    int deltaSymbol;  // -1: escape with rawClass
    int rawClass;
    int scfi;
    std::vector<int> scfItems;  // symbol 0..14, or 100 + raw index to escape
};

struct FrameFields {
    // [channel][band]; band 0's class is always raw (rawClass).
    Coded bands[2][kBandsUsed];
    int classOf[2][kBandsUsed];  // the classes the fields lead to
};

// Sample fields of a band, the same in both files.
void writeSamples(BitWriter& w, int cls, std::mt19937& random) {
    if (cls >= 8 && cls <= 17) {
        for (int k = 0; k < 36; ++k) w.write(random() & ((1u << (cls - 1)) - 1), cls - 1);
    } else if (cls >= 3 && cls <= 7) {
        w.write(0, 1);  // selector
        const auto code = v7::sampleWords[cls][0];
        for (int k = 0; k < 36; ++k) writeSymbol(w, code, static_cast<int>(random() % code.size()));
    }
}

BitWriter frame(const FrameFields& f, unsigned seed) {
    BitWriter w;
    w.write(f.bands[0][0].rawClass, 4);
    w.write(f.bands[1][0].rawClass, 4);
    for (int b = 1; b < kBandsUsed; ++b) {
        for (int ch = 0; ch < 2; ++ch) {
            const Coded& c = f.bands[ch][b];
            writeSymbol(w, v7::resolutionDeltaWords, c.deltaSymbol < 0 ? v7::resolutionEscape : c.deltaSymbol);
            if (c.deltaSymbol < 0) w.write(c.rawClass, 4);
        }
    }
    for (int b = 0; b < kBandsUsed; ++b) {
        for (int ch = 0; ch < 2; ++ch) {
            if (f.classOf[ch][b] != 0) writeSymbol(w, v7::scfiWords, f.bands[ch][b].scfi);
        }
    }
    for (int b = 0; b < kBandsUsed; ++b) {
        for (int ch = 0; ch < 2; ++ch) {
            if (f.classOf[ch][b] == 0) continue;
            for (int item : f.bands[ch][b].scfItems) {
                writeSymbol(w, v7::scfDeltaWords, item >= 100 ? v7::scfEscape : item);
                if (item >= 100) w.write(item - 100, 6);
            }
        }
    }
    std::mt19937 random(seed);
    for (int b = 0; b < kBandsUsed; ++b) {
        for (int ch = 0; ch < 2; ++ch) writeSamples(w, f.classOf[ch][b], random);
    }
    return w;
}

std::vector<uint8_t> file(const FrameFields& first, const FrameFields& second) {
    Version7Header h;
    h.band = kBandsUsed - 1;
    h.frameCount = 2;
    BitWriter w = version7Header(h);
    appendFrame(w, frame(first, 1));
    appendFrame(w, frame(second, 2));
    return w.bytes();
}

constexpr int esc = -1;
constexpr int raw = 100;  // scale-factor item: raw + index escapes to that index

TEST(OutOfRangeFields, DecodeAsTheirInRangeEquivalents) {
    // Left: classes 15, 18 (15 + 3), 14 (18 - 4), 14; right: 0, -5 (0 - 5),
    // -2 (-5 + 3), 3. Left band 0's indices climb to 70 and 77 (63 + 7 + 7)
    // and band 2's fall to -7 and -14; the second frame's deltas start there.
    FrameFields out{};
    out.bands[0][0] = {esc, 15, 0, {raw + 63, 14, 14}};
    out.bands[0][1] = {8, 0, 3, {raw + 20}};
    out.bands[0][2] = {1, 0, 0, {raw + 0, 0, 0}};
    out.bands[0][3] = {5, 0, 1, {raw + 30, 8}};
    out.bands[1][0] = {esc, 0, 0, {}};
    out.bands[1][1] = {0, 0, 3, {raw + 5}};
    out.bands[1][2] = {8, 0, 2, {raw + 6, 8}};
    out.bands[1][3] = {esc, 3, 0, {raw + 40, 7, 7}};
    const int outClasses[2][kBandsUsed] = {{15, 18, 14, 14}, {0, -5, -2, 3}};
    FrameFields outNext = out;
    outNext.bands[0][0].scfi = outNext.bands[0][2].scfi = 3;
    outNext.bands[0][0].scfItems = {0};   // 77 - 7 = 70
    outNext.bands[0][2].scfItems = {7};   // -14 + 0
    outNext.bands[0][3] = {5, 0, 3, {7}};  // 31, carried
    outNext.bands[1][1].scfItems = {7};
    outNext.bands[1][2] = {8, 0, 3, {7}};
    outNext.bands[1][3] = {esc, 3, 3, {7}};

    // The same sound in range: silent bands as class 0, indices clamped.
    FrameFields in{};
    in.bands[0][0] = {esc, 15, 0, {raw + 63, raw + 63, raw + 63}};
    in.bands[0][1] = {esc, 0, 0, {}};
    in.bands[0][2] = {esc, 14, 0, {raw + 0, raw + 0, raw + 0}};
    in.bands[0][3] = out.bands[0][3];
    in.bands[1][0] = {esc, 0, 0, {}};
    in.bands[1][1] = {5, 0, 0, {}};
    in.bands[1][2] = {5, 0, 0, {}};
    in.bands[1][3] = out.bands[1][3];
    const int inClasses[2][kBandsUsed] = {{15, 0, 14, 14}, {0, 0, 0, 3}};
    FrameFields inNext = in;
    inNext.bands[0][0] = {esc, 15, 3, {raw + 63}};
    inNext.bands[0][2] = {esc, 14, 3, {raw + 0}};
    inNext.bands[0][3] = outNext.bands[0][3];
    inNext.bands[1][3] = outNext.bands[1][3];

    for (auto* f : {&out, &outNext}) std::copy(&outClasses[0][0], &outClasses[0][0] + 8, &f->classOf[0][0]);
    for (auto* f : {&in, &inNext}) std::copy(&inClasses[0][0], &inClasses[0][0] + 8, &f->classOf[0][0]);

    TempFile outOfRange(file(out, outNext));
    TempFile inRange(file(in, inNext));
    const Decoded got = decodeFile(outOfRange.path());
    const Decoded expected = decodeFile(inRange.path());
    ASSERT_EQ(expected.frames.size(), 2u);
    ASSERT_EQ(expected.valid, (std::vector<bool>{true, true}));
    // Not silence: the comparison below has something to compare.
    EXPECT_NE(std::count(expected.frames[1].begin(), expected.frames[1].end(), 0),
              static_cast<long>(expected.frames[1].size()));
    EXPECT_EQ(got.valid, expected.valid);
    EXPECT_EQ(got.frames, expected.frames);
}

}  // namespace
}  // namespace quavex::test

// Every stream the encoder writes parses frame by frame exactly to its jump
// information, whatever the options, and says in its header what it holds.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "control/decoder_access.h"
#include "encoder/encoder.h"
#include "encoder/encoder_error.h"
#include "quavex/decoder.hpp"
#include "stream/decoder_state.h"
#include "support/test_files.h"
#include "tools/round_trip.h"

namespace quavex::test {
namespace {

using encoder::EncoderOptions;

// Noise in one channel and bursts in the other, so that bands fall silent
// and come back, over more frames than an absolute index interval.
const encoder::Pcm& input() {
    // Built on the first call and shared by every case and version, so that their streams differ
    // by the options alone.
    static const encoder::Pcm pcm = [] {
        encoder::Pcm mix = signal("pink", 1.6, 11, 0.3);
        const encoder::Pcm bursts = signal("transients:3", 1.6, 12, 0.6);
        // Both signals are made with the same length, so one index serves for both.
        for (size_t i = 0; i < mix.samples.size(); ++i) {
            mix.samples[i] = static_cast<int16_t>(mix.samples[i] + bursts.samples[i]);
        }
        return mix;
    }();
    return pcm;
}

// One set of options to try. `set` changes only what the case is about; the two flags say whether
// it runs in version 7 and in versions 4 to 6, because some options are refused on one side of
// that line.
struct Case {
    std::string name;
    std::function<void(EncoderOptions&)> set;
    bool version7 = true;
    bool pre7 = true;
};

// Cases that set a header bitrate or frames per block are kept out of version 7, and those about
// the profile out of the older versions. Where an option has a range, its ends are tried here and
// the values just past them in OptionsOutsideTheFormatAreRefused: quality 1 and 10 here, 0 and 11
// there.
std::vector<Case> cases() {
    std::vector<Case> all = {
        {"defaults", [](EncoderOptions&) {}},
        {"lowest quality", [](EncoderOptions& o) { o.quality = 1; }},
        {"highest quality", [](EncoderOptions& o) { o.quality = 10; }},
        {"no mid/side", [](EncoderOptions& o) { o.midSide = encoder::MidSide::off; }},
        {"mid/side everywhere", [](EncoderOptions& o) { o.midSide = encoder::MidSide::all; }},
        {"intensity stereo", [](EncoderOptions& o) { o.intensityStereo = true; }},
        {"intensity stereo, header band 12", [](EncoderOptions& o) { o.intensityStereo = true, o.headerBand = 12; }},
        {"intensity stereo, header band 2", [](EncoderOptions& o) { o.intensityStereo = true, o.headerBand = 2; }},
        {"header band 8", [](EncoderOptions& o) { o.headerBand = 8; }},
        {"raw scale factors", [](EncoderOptions& o) { o.scaleFactors = encoder::ScaleFactorCoding::raw; }},
        {"delta scale factors", [](EncoderOptions& o) { o.scaleFactors = encoder::ScaleFactorCoding::delta; }},
        {"no profile", [](EncoderOptions& o) { o.profilePresent = false; }, true, false},
        {"profile 6", [](EncoderOptions& o) { o.profile = 6; }, true, false},
        {"prefix-coded resolutions at 128 kbit/s", [](EncoderOptions& o) { o.headerBitrate = 128; }, false, true},
        {"raw resolutions at 129 kbit/s", [](EncoderOptions& o) { o.headerBitrate = 129; }, false, true},
        {"bands limited by 64 kbit/s", [](EncoderOptions& o) { o.headerBitrate = 64; }, false, true},
        {"intensity stereo at 100 kbit/s", [](EncoderOptions& o) { o.intensityStereo = true, o.headerBitrate = 100; },
         false, true},
        {"intensity stereo above 384 kbit/s",
         [](EncoderOptions& o) { o.intensityStereo = true, o.headerBitrate = 448; }, false, true},
        {"2 frames per block", [](EncoderOptions& o) { o.framesPerBlock = 2; }, false, true},
        {"7 frames per block, mid/side", [](EncoderOptions& o) { o.framesPerBlock = 7, o.midSide = encoder::MidSide::all; },
         false, true},
        {"tags", [](EncoderOptions& o) {
             // A hex escape takes in every hex digit that follows it. The t after \xaf is not one,
             // so the two bytes stay a single UTF-8 letter.
             o.tags.text.title = "T\xc3\xaftle";
             o.tags.text.comment = "made by the test encoder";
             o.tags.id3v2Tags = 2;
             o.tags.id3v2Padding = 300;
             o.tags.id3v1 = true;
         }},
    };
    for (int scfi = 0; scfi <= 3; ++scfi) {
        // The number is captured by value, since the function is called after the loop variable is
        // gone.
        all.push_back({"SCFI " + std::to_string(scfi), [scfi](EncoderOptions& o) { o.forcedScfi = scfi; }});
    }
    for (int cls = 0; cls <= 17; ++cls) {
        all.push_back({"class " + std::to_string(cls), [cls](EncoderOptions& o) { o.forcedClass = cls; }});
    }
    return all;
}

TEST(WellFormed, EveryFrameMatchesItsJumpInformationForEveryOption) {
    for (const Case& c : cases()) {
        for (int version : {7, 6, 5, 4}) {
            // With versions 7, 6, 5 and 4 to go through, "profile 6" runs once, "2 frames per
            // block" three times and "defaults" four times.
            if (!(version == 7 ? c.version7 : c.pre7)) continue;
            SCOPED_TRACE(c.name + ", version " + std::to_string(version));
            EncoderOptions options;
            // The version is set before the case is applied, so a case that set its own would
            // override the loop's.
            options.version = version;
            c.set(options);
            const encoder::EncodedStream stream = encoder::encode(input(), options);

            TempFile file(stream.file);
            Decoder decoder;
            ASSERT_EQ(decoder.open(file.path()), OpenError::none);
            const StreamInfo& info = decoder.info();
            EXPECT_EQ(info.streamVersion, version);
            EXPECT_EQ(info.frameCount, static_cast<int32_t>(encoder::framesFor(input().pairs())));
            // The header has to announce mid/side for every setting but off, whether or not a
            // frame makes use of it.
            EXPECT_EQ(info.midSideStereo, options.midSide != encoder::MidSide::off);
            EXPECT_EQ(info.intensityStereo, options.intensityStereo);
            EXPECT_EQ(info.profile, encoder::effectiveProfile(options));
            EXPECT_EQ(info.tagBytes, static_cast<int32_t>(stream.streamOffset));
            EXPECT_EQ(info.streamBytes, static_cast<int32_t>(stream.streamBytes));

            uint32_t frames = 0, invalid = 0;
            // Without a forced class there is nothing to look for, so the check after the loop
            // must pass. Class 0 counts as forced: the test is whether a value is present, not
            // whether it is zero.
            bool classSeen = !options.forcedClass;
            while (!decoder.next().empty()) {
                ++frames;
                // Invalid frames are counted instead of ending the test, so that the frame total
                // is still compared for a damaged stream.
                if (!decoder.lastFrameValid()) ++invalid;
                // A forced class reaches every coded band where the syntax
                // has it (band 3 has all classes but 15 and 16 in versions 4-6).
                if (options.forcedClass) {
                    // Forcing class 15 is expected to give 15 in version 7 but 17 in version 6;
                    // class 14 stays 14 in both.
                    const int expected = version < 7 && (*options.forcedClass == 15 || *options.forcedClass == 16)
                                             ? 17
                                             : *options.forcedClass;
                    classSeen = stateOf(decoder).frame.quantClass[0][3] == expected;
                }
            }
            EXPECT_EQ(frames, encoder::framesFor(input().pairs()));
            EXPECT_EQ(invalid, 0u);
            EXPECT_TRUE(classSeen);
        }
    }
}

// The header fields are checked first, then every decoded frame against them. Both matter: a
// correct limit in the header would not show that the encoder stopped coding there.
TEST(WellFormed, TheHeaderBandAndBitrateLimitTheCodedBands) {
    // The first four fields go into the encoder, the last two are expected from the decoder. Zero
    // asks for no limit of that kind.
    struct Limit {
        int version, headerBand, headerBitrate;
        bool intensity;
        int maxBand, intensityStartBand;
    };
    // Without intensity stereo its start is one past the last band, so no band uses it: header
    // band 9 gives 9 and 10. With it, the start cannot pass the last band: version 7 starts at
    // band 4, but header band 2 pulls that down to 2. In the older versions the bitrate sets the
    // last band: 20 at 64 kbit/s, 26 at 128, 31 at 400.
    const Limit limits[] = {
        {7, 0, 0, false, 31, 32}, {7, 9, 0, false, 9, 10},  {7, 0, 0, true, 20, 4},  {7, 2, 0, true, 2, 2},
        {6, 0, 128, false, 26, 27}, {6, 0, 400, false, 31, 32}, {6, 0, 100, true, 26, 8}, {4, 0, 64, false, 20, 21},
    };
    for (const Limit& l : limits) {
        EncoderOptions options;
        options.version = l.version;
        options.headerBand = l.headerBand;
        options.headerBitrate = l.headerBitrate;
        options.intensityStereo = l.intensity;
        // Noise spreads over the whole spectrum, so it is the limit, not the signal, that leaves
        // the upper bands empty.
        const encoder::EncodedStream stream = encoder::encode(signal("noise", 0.1), options);
        TempFile file(stream.file);
        Decoder decoder;
        ASSERT_EQ(decoder.open(file.path()), OpenError::none);
        EXPECT_EQ(stateOf(decoder).header.maxBand, l.maxBand) << "version " << l.version << " band " << l.headerBand;
        EXPECT_EQ(stateOf(decoder).header.intensityStartBand, l.intensityStartBand);
        // The coded bands stop there: noise above them is gone.
        while (!decoder.next().empty()) {
            // This stops the test at a bad frame, whose band count would say nothing about the
            // limit.
            ASSERT_TRUE(decoder.lastFrameValid());
            EXPECT_LE(stateOf(decoder).frame.lastActiveBand, l.maxBand);
        }
    }
}

TEST(WellFormed, OptionsOutsideTheFormatAreRefused) {
    // Entries that name no version rely on the default being 7, which is why a block length of 2
    // or a bitrate of 128 is enough to be refused. The entries for 64 frames and 512 kbit/s choose
    // version 6, where smaller values are accepted, so that the value itself is the cause.
    const std::pair<const char*, std::function<void(EncoderOptions&)>> refused[] = {
        {"quality 0", [](EncoderOptions& o) { o.quality = 0; }},
        {"quality 11", [](EncoderOptions& o) { o.quality = 11; }},
        {"version 3", [](EncoderOptions& o) { o.version = 3; }},
        {"version 8", [](EncoderOptions& o) { o.version = 8; }},
        {"header band 32", [](EncoderOptions& o) { o.headerBand = 32; }},
        {"class 18", [](EncoderOptions& o) { o.forcedClass = 18; }},
        {"SCFI 4", [](EncoderOptions& o) { o.forcedScfi = 4; }},
        {"blocks in version 7", [](EncoderOptions& o) { o.framesPerBlock = 2; }},
        {"bitrate in version 7", [](EncoderOptions& o) { o.headerBitrate = 128; }},
        {"profile 8", [](EncoderOptions& o) { o.profile = 8; }},
        {"profile in version 6", [](EncoderOptions& o) { o.version = 6, o.profile = 1; }},
        {"64 frames per block", [](EncoderOptions& o) { o.version = 6, o.framesPerBlock = 64; }},
        {"bitrate 512", [](EncoderOptions& o) { o.version = 6, o.headerBitrate = 512; }},
    };
    for (const auto& [name, set] : refused) {
        // Fresh options each time keep one refused value from hiding whether the next is refused.
        EncoderOptions options;
        set(options);
        EXPECT_THROW(encoder::encode(signal("noise", 0.05), options), encoder::EncoderError) << name;
    }
}

TEST(WellFormed, ABlockTooLongForItsJumpInformationIsRefused) {
    // 63 frames of 16-bit samples in every band exceed the 20-bit length.
    EncoderOptions options;
    options.version = 6;
    // 63 is the largest block length not refused for its own sake, so the exception has to come
    // from the size of the block. A 20-bit length ends at 1048575.
    options.framesPerBlock = 63;
    options.forcedClass = 17;
    EXPECT_THROW(encoder::encode(signal("noise", 2.0), options), encoder::EncoderError);
    // The same class and input fit once the block is under a third as long, which shows that
    // neither of them was the cause.
    options.framesPerBlock = 20;
    EXPECT_NO_THROW(encoder::encode(signal("noise", 2.0), options));
}

// Opening is asserted first, because a stream that failed to open would have no samples either.
TEST(WellFormed, EmptyInputGivesAStreamWithoutFrames) {
    const encoder::EncodedStream stream = encoder::encode(encoder::Pcm{}, EncoderOptions{});
    const Decoded decoded = decodeBytes(stream.file);
    ASSERT_TRUE(decoded.opened);
    EXPECT_TRUE(decoded.samples.empty());
}

}  // namespace
}  // namespace quavex::test

// The frame parsers against the plain literal parser of the test support,
// frame after frame from identical states: on random bits, on random frames
// grown through every code and then damaged, and on the frames of real
// streams. Every byte of the state must agree after each frame: the fields
// (a damaged frame's fields feed the next frames through the scale-factor
// references) and the reader, whose bits consumed decide a frame's validity.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "control/frame_driver.h"
#include "control/frame_kernels.h"
#include "stream/bit_reader.h"
#include "stream/frame_reader.h"
#include "stream/open_stream.h"
#include "stream/word_ring.h"
#include "support/literal_frame_parser.h"
#include "syntax/parse_frame_version7.h"
#include "support/state.h"
#include "support/test_files.h"

#if QUAVEX_TEST_ENCODER
#include "encoder/damage.h"
#include "encoder/encoder.h"
#include "encoder/signal_generator.h"
#endif

namespace quavex {
namespace {

class Rng {
public:
    explicit Rng(uint64_t seed) : x_(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {}
    uint64_t next() {
        x_ += 0x9E3779B97F4A7C15ull;
        uint64_t z = x_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }
    bool chance(uint32_t oneIn) { return below(oneIn) == 0; }

private:
    uint64_t x_;
};

// What differs between the parser's state and the literal one, field by
// field; empty when the two states are byte for byte the same.
std::string differences(const DecoderState& real, const DecoderState& literal) {
    std::ostringstream out;
    int lines = 0;
    auto note = [&](const char* name, std::initializer_list<int> index, int64_t a, int64_t b) {
        if (a == b || ++lines > 24) return;
        out << "  " << name;
        for (int i : index) out << '[' << i << ']';
        out << ": parser " << a << ", literal " << b << "\n";
    };
    note("bitsRead", {}, real.reader.bitsRead, literal.reader.bitsRead);
    note("wordIndex", {}, real.reader.wordIndex, literal.reader.wordIndex);
    note("bitPos", {}, real.reader.bitPos, literal.reader.bitPos);
    note("currentWord", {}, real.reader.currentWord, literal.reader.currentWord);
    note("lastActiveBand", {}, real.frame.lastActiveBand, literal.frame.lastActiveBand);
    for (int b = 0; b < kBands; ++b) {
        for (int ch = 0; ch < kChannels; ++ch) {
            note("quantClass", {ch, b}, real.frame.quantClass[ch][b], literal.frame.quantClass[ch][b]);
            note("scfi", {ch, b}, real.frame.scfi[ch][b], literal.frame.scfi[ch][b]);
            note("scfDeltaCoded", {ch, b}, real.frame.scfDeltaCoded[ch][b], literal.frame.scfDeltaCoded[ch][b]);
            note("scfReference", {ch, b}, real.references.scfReference[ch][b], literal.references.scfReference[ch][b]);
            for (int p = 0; p < 3; ++p) note("scfIndex", {ch, b, p}, real.frame.scfIndex[ch][b][p], literal.frame.scfIndex[ch][b][p]);
        }
        note("msBand", {b}, real.frame.msBand[b], literal.frame.msBand[b]);
        for (int ch = 0; ch < kChannels; ++ch) {
            for (int k = 0; k < kSlots; ++k) {
                note("quantSamples", {ch, b, k}, real.frame.quantSamples[ch][b][k], literal.frame.quantSamples[ch][b][k]);
            }
        }
    }
    if (lines == 0 && std::memcmp(&real, &literal, sizeof real) != 0) {
        const auto* a = reinterpret_cast<const uint8_t*>(&real);
        const auto* b = reinterpret_cast<const uint8_t*>(&literal);
        size_t i = 0;
        while (a[i] == b[i]) ++i;
        out << "  other state bytes differ, from offset " << i << "\n";
    }
    return out.str();
}

// With the parser of the state's kernels.
void parseReal(DecoderState& s) { test::parseAtReader(s); }

void parseLiteral(DecoderState& s, test::LiteralBitPlanter* planter = nullptr) {
    if (s.header.version < 7) {
        test::literalParseFramePre7(s, planter);
    } else {
        test::literalParseFrameVersion7(s, planter);
    }
}

std::string headerText(const DecoderState& s) {
    std::ostringstream out;
    out << "version " << s.header.version << ", intensity " << s.header.intensityStereo << ", mid/side " << s.header.midSideStereo
        << ", bitrate " << s.header.bitrate << ", maxBand " << s.header.maxBand << ", intensityStartBand "
        << s.header.intensityStartBand << ", start word " << s.reader.wordIndex << " bit " << s.reader.bitPos;
    return out.str();
}

// Sets bits of the ring from the reader's position on, wrapping as the
// reader does, and keeps currentWord in step.
void plantBits(DecoderState& s, uint32_t value, int bits) {
    const uint32_t at = uint32_t{s.reader.wordIndex} * 32 + static_cast<uint32_t>(s.reader.bitPos);
    for (int i = 0; i < bits; ++i) {
        const uint32_t p = at + static_cast<uint32_t>(i);
        uint32_t& word = s.ring.words[(p / 32) % kRingWords];
        const uint32_t mask = 1u << (31 - p % 32);
        word = ((value >> (bits - 1 - i)) & 1u) != 0 ? word | mask : word & ~mask;
    }
    s.reader.currentWord = s.ring.words[s.reader.wordIndex];
}

// Grows frames through the syntax: each code a random entry of its table
// (so long codes are as common as short ones), each raw field random bits.
// Resolution steps mostly keep the class, so that frames carry bands of
// every class rather than drifting out of range at once.
class RandomPlanter : public test::LiteralBitPlanter {
public:
    explicit RandomPlanter(Rng& rng) : rng_(rng) {}
    void beforeSymbol(DecoderState& s, const test::LiteralCodeTable& table) override {
        int value = static_cast<int>(rng_.below(static_cast<uint32_t>(table.count)));
        if (std::strcmp(table.name, "resolutionDeltaCodes") == 0 && rng_.below(3) != 0) value = 5;
        for (int i = 0; i < table.count; ++i) {
            const test::LiteralCodeEntry& e = table.entries[i];
            if (e.value == value) plantBits(s, e.code >> (32 - e.length), e.length);
        }
    }
    void beforeField(DecoderState& s, int bits) override {
        plantBits(s, static_cast<uint32_t>(rng_.next()), bits);
    }

private:
    Rng& rng_;
};

// Replaces the random bits after the reader with `frames` frames grown
// through the syntax (parsed on `scratch`, a copy of s), then, when `flip`,
// flips one to four of their bits.
void plantFrames(DecoderState& s, DecoderState& scratch, Rng& rng, int frames, bool flip) {
    std::memcpy(static_cast<void*>(&scratch), &s, sizeof s);
    RandomPlanter planter(rng);
    for (int f = 0; f < frames; ++f) parseLiteral(scratch, &planter);
    const uint32_t grown = scratch.reader.bitsRead - s.reader.bitsRead;
    std::memcpy(s.ring.words, scratch.ring.words, sizeof s.ring.words);
    const uint32_t first = uint32_t{s.reader.wordIndex} * 32 + static_cast<uint32_t>(s.reader.bitPos);
    for (int flips = flip ? 1 + static_cast<int>(rng.below(4)) : 0; flips > 0 && grown > 0; --flips) {
        const uint32_t p = first + rng.below(grown);
        s.ring.words[(p / 32) % kRingWords] ^= 1u << (31 - p % 32);
    }
    s.reader.currentWord = s.ring.words[s.reader.wordIndex];
}

void randomHeader(DecoderState& s, Rng& rng) {
    s.header.version = 4 + static_cast<int32_t>(rng.below(4));
    s.header.intensityStereo = static_cast<int32_t>(rng.below(2));
    s.header.midSideStereo = static_cast<int32_t>(rng.below(2));
    s.header.maxBandField = static_cast<int32_t>(rng.below(32));
    static constexpr int32_t kEdges[] = {0, 1, 64, 65, 112, 113, 128, 129, 160, 161, 384, 385, 511};
    s.header.bitrate = rng.chance(2) ? kEdges[rng.below(std::size(kEdges))] : static_cast<int32_t>(rng.below(512));
    if (s.header.version == 7) s.header.bitrate = 0;
    setBandLimits(s.header);
    // Also any band limits the opener can leave, band 0 alone included.
    if (rng.chance(4)) {
        s.header.maxBand = static_cast<int32_t>(rng.below(32));
        s.header.intensityStartBand = s.header.intensityStereo != 0 ? 1 + static_cast<int32_t>(rng.below(s.header.maxBand + 1)) : s.header.maxBand + 1;
    }
}

// Whatever earlier frames may have left in the frame fields; the parsers
// must read only the references from it and write the rest only where the
// frame codes it.
void randomFrameFields(DecoderState& s, Rng& rng) {
    for (auto& channel : s.references.scfReference) {
        for (int32_t& r : channel) r = static_cast<int32_t>(rng.below(90)) - 13;
    }
    auto fill = [&](void* p, size_t bytes) {
        auto* b = static_cast<uint8_t*>(p);
        for (size_t i = 0; i < bytes; ++i) b[i] = static_cast<uint8_t>(rng.next());
    };
    fill(s.frame.quantClass, sizeof s.frame.quantClass);
    fill(s.frame.scfi, sizeof s.frame.scfi);
    fill(s.frame.scfDeltaCoded, sizeof s.frame.scfDeltaCoded);
    fill(s.frame.scfIndex, sizeof s.frame.scfIndex);
    fill(s.frame.msBand, sizeof s.frame.msBand);
    fill(s.frame.quantSamples, sizeof s.frame.quantSamples);
    s.frame.lastActiveBand = static_cast<int32_t>(rng.next());
    s.reader.bitsRead = static_cast<uint32_t>(rng.next());
}

// Random words: half the time with even odds per bit, otherwise sparse or
// dense, so that long runs of zeros or ones (the extreme codes of each
// table) come up.
void randomRing(DecoderState& s, Rng& rng) {
    const int density = static_cast<int>(rng.below(4));
    for (uint32_t& w : s.ring.words) {
        const uint32_t a = static_cast<uint32_t>(rng.next());
        if (density <= 1) {
            w = a;
        } else {
            const uint32_t sparse = a & static_cast<uint32_t>(rng.next()) & static_cast<uint32_t>(rng.next());
            w = density == 2 ? sparse : ~sparse;
        }
    }
}

struct Parsers {
    std::unique_ptr<DecoderState> real = test::freshState();
    std::unique_ptr<DecoderState> literal = test::freshState();

    // Parses `frames` frames in a row from `start` with both; the first
    // difference as text, or empty.
    std::string compare(const DecoderState& start, int frames) {
        std::memcpy(real.get(), &start, sizeof start);
        std::memcpy(literal.get(), &start, sizeof start);
        for (int f = 0; f < frames; ++f) {
            parseReal(*real);
            parseLiteral(*literal);
            const std::string diff = differences(*real, *literal);
            if (!diff.empty()) return "frame " + std::to_string(f) + " of the run:\n" + diff;
        }
        return {};
    }
};

TEST(FrameParserDifferential, AgreesOnRandomAndDamagedFrames) {
    Parsers parsers;
    auto start = test::freshState();
    auto scratch = test::freshState();
    constexpr int kSeeds = 2400;
    for (uint64_t seed = 1; seed <= kSeeds; ++seed) {
        Rng rng(seed);
        // Every build of the parsers the processor runs, in turn.
        const FrameKernels& kernels = kernelChoices()[seed % kernelChoices().size()];
        DecoderState& s = *start;
        s.kernels = &kernels;
        randomHeader(s, rng);
        randomFrameFields(s, rng);
        randomRing(s, rng);
        // Mostly near the ring's start, sometimes close to its end so that
        // the frames wrap to word 0.
        s.reader.wordIndex = static_cast<uint16_t>(rng.chance(6) ? kRingWords - 1 - rng.below(1500) : rng.below(64));
        s.reader.bitPos = static_cast<int32_t>(rng.below(32));
        s.reader.currentWord = s.ring.words[s.reader.wordIndex];
        const int frames = 1 + static_cast<int>(rng.below(5));

        // Three kinds of input: the random bits as they are; random frames
        // grown through the syntax; such frames with a few bits flipped.
        const int kind = static_cast<int>(rng.below(3));
        if (kind != 0) plantFrames(s, *scratch, rng, frames, kind == 2);
        const std::string diff = parsers.compare(s, frames);
        ASSERT_TRUE(diff.empty()) << "seed " << seed << " (input kind " << kind << ", " << kernels.name << " kernels"
                                  << "), " << headerText(s) << "\n"
                                  << diff;
    }
}

// The two-frame parse against two parses in a row, on the same kinds of
// input: the first frame's state as the first parse leaves it, and the second
// frame's, its fields put over the first's, as the second leaves it. Every
// field the second frame does not code is left over from random values, so a
// field put over or left out wrongly shows.
TEST(FrameParserDifferential, PairParseAgreesWithTwoParses) {
    auto start = test::freshState();
    auto first = test::freshState();
    auto second = test::freshState();
    auto pair = test::freshState();
    auto scratch = test::freshState();
    auto fieldsNext = std::make_unique<FrameFields>();
    constexpr int kSeeds = 1500;
    for (uint64_t seed = 1; seed <= kSeeds; ++seed) {
        Rng rng(seed);
        const FrameKernels& kernels = kernelChoices()[seed % kernelChoices().size()];
        const FramePairParse parsePair = pairParseOf(kernels.parseVersion7);
        ASSERT_NE(parsePair, nullptr) << kernels.name;
        DecoderState& s = *start;
        s.kernels = &kernels;
        randomHeader(s, rng);
        s.header.version = 7;
        s.header.bitrate = 0;
        randomFrameFields(s, rng);
        randomRing(s, rng);
        s.reader.wordIndex = static_cast<uint16_t>(rng.chance(6) ? kRingWords - 1 - rng.below(1500) : rng.below(64));
        s.reader.bitPos = static_cast<int32_t>(rng.below(32));
        s.reader.currentWord = s.ring.words[s.reader.wordIndex];
        const int kind = static_cast<int>(rng.below(3));
        if (kind != 0) plantFrames(s, *scratch, rng, 2, kind == 2);
        std::memcpy(first.get(), &s, sizeof s);
        parseReal(*first);
        std::memcpy(second.get(), first.get(), sizeof s);
        parseReal(*second);

        std::memcpy(pair.get(), &s, sizeof s);
        std::memset(fieldsNext.get(), 0xA5, sizeof *fieldsNext);
        BitCursor in = test::cursorAt(*pair);
        BitCursor inNext = test::cursorAt(*first);
        CarriedReferences referencesNext{};
        parsePair(in, inNext, pair->header, pair->references, referencesNext, pair->frame, *fieldsNext);
        in.storeTo(pair->reader);
        const std::string context = "seed " + std::to_string(seed) + " (input kind " + std::to_string(kind) + ", " + kernels.name +
                                    " kernels), " + headerText(s);
        std::string diff = differences(*pair, *first);
        ASSERT_TRUE(diff.empty()) << context << ", first frame:\n" << diff;
        adoptParsedFields(pair->header, *fieldsNext, pair->frame);
        pair->references = referencesNext;
        inNext.storeTo(pair->reader);
        diff = differences(*pair, *second);
        ASSERT_TRUE(diff.empty()) << context << ", second frame:\n" << diff;
    }
}

// Walks a stream as the frame driver does (jump information, blocks,
// resynchronisation after an invalid frame, ring refills) and parses every
// frame with both parsers from the same state. Returns the frames compared.
int walkStream(const std::string& path, const FrameKernels& kernels, Parsers& parsers, std::string& failure) {
    auto s = test::freshState();
    openStream(*s, path.c_str(), kernels);
    if (!s->isOpen) {
        failure = "cannot open " + path;
        closeStream(*s);
        return 0;
    }
    int compared = 0;
    while (frameAvailable(*s) && compared < 20000) {
        const uint32_t n = s->framing.framesDecoded;
        bool valid = false;
        if (beginFrame(*s)) {
            std::memcpy(parsers.real.get(), s.get(), sizeof *s);
            std::memcpy(parsers.literal.get(), s.get(), sizeof *s);
            BitCursor in = frameCursor(*parsers.real);
            const ParseKernel parse = s->header.version < 7 ? kernels.parsePre7 : kernels.parseVersion7;
            parse(in, s->header, parsers.real->references, parsers.real->frame);
            valid = endFrame(*parsers.real, in);
            parseLiteral(*parsers.literal);
            const std::string diff = differences(*parsers.real, *parsers.literal);
            if (!diff.empty()) {
                failure = path + ", frame " + std::to_string(n) + ":\n" + diff;
                break;
            }
            ++compared;
            std::memcpy(s.get(), parsers.real.get(), sizeof *s);
        }
        finishFrame(*s, !valid);
    }
    closeStream(*s);
    return compared;
}

TEST(FrameParserDifferential, AgreesOnEveryConformanceStream) {
    Parsers parsers;
    const std::vector<std::string> names = test::conformanceNames(".qvx");
    ASSERT_FALSE(names.empty());
    for (const FrameKernels& kernels : kernelChoices()) {
        for (const std::string& name : names) {
            std::string failure;
            const int frames = walkStream(test::conformancePath(name + ".qvx"), kernels, parsers, failure);
            ASSERT_TRUE(failure.empty()) << failure << " (" << kernels.name << " kernels)";
            EXPECT_GT(frames, 0) << name;
        }
    }
}

#if QUAVEX_TEST_ENCODER
TEST(FrameParserDifferential, AgreesOnEncoderStreamsWholeAndDamaged) {
    using encoder::EncoderOptions;
    using encoder::MidSide;
    using encoder::ScaleFactorCoding;
    struct Case {
        const char* signal;
        EncoderOptions options;
    };
    auto with = [](int version, auto&& change) {
        EncoderOptions o;
        o.version = version;
        change(o);
        return o;
    };
    const Case cases[] = {
        {"chords", with(7, [](EncoderOptions& o) { o.quality = 10; })},
        {"noise", with(7, [](EncoderOptions& o) { o.midSide = MidSide::all; o.scaleFactors = ScaleFactorCoding::delta; })},
        {"stereo", with(7, [](EncoderOptions& o) { o.intensityStereo = true; o.quality = 3; })},
        {"transients", with(7, [](EncoderOptions& o) { o.headerBand = 9; o.scaleFactors = ScaleFactorCoding::raw; })},
        {"noise", with(7, [](EncoderOptions& o) { o.forcedClass = 17; o.midSide = MidSide::off; })},
        {"pink", with(7, [](EncoderOptions& o) { o.forcedClass = 1; o.forcedScfi = 0; })},
        {"pink", with(6, [](EncoderOptions& o) { o.quality = 8; o.scaleFactors = ScaleFactorCoding::delta; })},
        {"chords", with(6, [](EncoderOptions& o) { o.headerBitrate = 192; o.midSide = MidSide::all; })},
        {"sweep", with(5, [](EncoderOptions& o) { o.intensityStereo = true; o.headerBitrate = 128; })},
        {"noise", with(4, [](EncoderOptions& o) { o.headerBitrate = 320; o.forcedClass = 17; })},
        {"noise", with(6, [](EncoderOptions& o) { o.forcedClass = 7; o.framesPerBlock = 4; o.forcedScfi = 3; })},
        {"transients", with(5, [](EncoderOptions& o) { o.framesPerBlock = 3; o.headerBand = 14; })},
    };
    Parsers parsers;
    uint64_t seed = 1;
    for (const Case& c : cases) {
        const encoder::Pcm input = encoder::generateSignal({.name = c.signal, .seconds = 1.0, .seed = seed});
        const encoder::EncodedStream stream = encoder::encode(input, c.options);
        // The stream as written, then with bits flipped in some frames, then
        // with a jump information near the end announcing one bit too many
        // (the walk loses the frames there and parses what it finds).
        const auto frames = static_cast<int>(stream.frames.size());
        std::vector<uint8_t> flipped = stream.file;
        for (int f = 1; f < frames; f += 5) {
            encoder::damage::flipRandomFrameBits(flipped, stream, static_cast<uint32_t>(f), 1 + f % 3, seed + f);
        }
        std::vector<uint8_t> misaligned = stream.file;
        encoder::damage::corruptJumpInformation(misaligned, stream, static_cast<uint32_t>(stream.blocks.size() * 3 / 4));
        const std::vector<uint8_t>* files[] = {&stream.file, &flipped, &misaligned};
        for (int i = 0; i < 3; ++i) {
            test::TempFile temp(*files[i]);
            for (const FrameKernels& kernels : kernelChoices()) {
                std::string failure;
                const int compared = walkStream(temp.path(), kernels, parsers, failure);
                ASSERT_TRUE(failure.empty()) << "case " << seed << " (" << c.signal << ", version " << c.options.version
                                             << "), file " << i << ", " << kernels.name << " kernels: " << failure;
                if (i == 0) {
                    EXPECT_EQ(compared, frames) << "case " << seed;
                }
            }
        }
        ++seed;
    }
}
#endif

}  // namespace
}  // namespace quavex

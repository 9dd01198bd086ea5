// Writes the seed corpora of the fuzz targets: short streams from the test
// encoder (every version, stereo coding, blocks, tags), small streams made
// with the stream builder (header kinds, counts above the frames present,
// hostile tags) and the start of each conformance stream.
//
// Usage: quavex_fuzz_seeds OUTPUT_DIR CONFORMANCE_DIR
// Makes OUTPUT_DIR/{files,scripts,frames,checks,host,tags}.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "encoder/encoder.h"
#include "encoder/id3_tags.h"
#include "encoder/signal_generator.h"
#include "support/stream_builder.h"
#include "syntax/pre7_codes.h"

namespace fs = std::filesystem;
using namespace quavex;
using Bytes = std::vector<uint8_t>;

namespace {

// Enough of a conformance stream for a few dozen frames; the fuzzers stay fast.
constexpr size_t kConformancePrefix = 12 * 1024;

// The stream is tested once, after the write: a failed open has already set its fail state, so the
// same test covers a path that cannot be opened and a write that fails. Either one ends the whole
// program with status 1.
void writeFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

// A file that cannot be opened gives an empty result rather than an error, as the iterator over
// its buffer is at the end at once.
Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The name becomes the file's stem in each output directory, so two seeds with the same name would
// overwrite each other.
struct Seed {
    std::string name;
    Bytes bytes;
};

// The frames written and their band come from the arguments, not from h, so a caller can make a
// header that disagrees with what follows it.
Bytes version7Stream(test::Version7Header h, int frames, int band) {
    BitWriter w = test::version7Header(h);
    for (int i = 0; i < frames; ++i) test::appendFrame(w, test::silentVersion7Frame(band));
    return w.bytes();
}

// A version 4-6 frame of silence: every resolution code for class 0.
BitWriter silentPre7Frame(const test::Pre7Header& h, int maxBand) {
    BitWriter w;
    // Bands run from low to high with both channels inside each band. With mid/side, channel 1 has
    // one more zero bit in front of its resolution. Above bitrate 128 the resolution is a
    // fixed-width field, at or below it a code word from the region's table: of the rates used
    // below, 0 and 128 take the code words and 192 the plain field.
    for (int b = 0; b <= maxBand; ++b) {
        for (int ch = 0; ch < 2; ++ch) {
            if (ch == 1 && h.midSideStereo) w.write(0, 1);
            if (h.bitrate > 128) {
                w.write(0, pre7ResolutionBits[b]);
            } else {
                test::writeSymbol(w, pre7ResolutionWords[pre7Region(b)], 0);
            }
        }
    }
    return w;
}

Bytes pre7Stream(const test::Pre7Header& h, int frames, int maxBand) {
    BitWriter w = test::pre7Header(h);
    // The header's framesPerBlock must not be zero, or i would never advance. The last block may
    // be short: 6 frames at 4 per block make one block of 4 and one of 2.
    for (int i = 0; i < frames; i += static_cast<int>(h.framesPerBlock)) {
        BitWriter block;
        for (uint32_t k = 0; k < h.framesPerBlock && i + static_cast<int>(k) < frames; ++k) {
            block.append(silentPre7Frame(h, maxBand));
        }
        // The jump information goes in front of the whole block, not of each frame, so the frames
        // of a block are first joined bit by bit.
        test::appendFrame(w, block);
    }
    return w.bytes();
}

std::vector<Seed> builderStreams() {
    std::vector<Seed> seeds;
    test::Version7Header v7;
    v7.frameCount = 3;
    seeds.push_back({"v7_three", version7Stream(v7, 3, 31)});
    // The count claims the largest 32-bit value while three frames are present.
    v7.frameCount = 0xFFFFFFFF;
    seeds.push_back({"v7_count_max", version7Stream(v7, 3, 31)});
    v7.frameCount = 0x7FFFFFFF;
    seeds.push_back({"v7_count_signed_max", version7Stream(v7, 40, 31)});
    v7.frameCount = 40;
    v7.band = 7;
    v7.midSideStereo = true;
    seeds.push_back({"v7_band7_ms", version7Stream(v7, 40, 7)});
    // The mid/side flag set for the seed before is still on here, so this header carries both
    // stereo flags. Its band field is 0 while the frames are built with band 20.
    v7.band = 0;
    v7.intensityStereo = true;
    v7.frameCount = 2;
    seeds.push_back({"v7_intensity", version7Stream(v7, 2, 20)});

    for (uint32_t version : {4u, 5u, 6u}) {
        for (uint32_t bitrate : {0u, 128u, 192u}) {
            test::Pre7Header h;
            h.version = version;
            h.bitrate = bitrate;
            h.band = 10;
            h.midSideStereo = bitrate == 128;
            // Only version 6 at bitrate 192 gets blocks of several frames, here 4 and then 2; in
            // the other streams each frame is its own block.
            h.framesPerBlock = version == 6 && bitrate == 192 ? 4 : 1;
            // Versions 4 and 5 store 7 for the six frames written, version 6 stores 6.
            h.frameCountField = 6 + (version < 6 ? 1 : 0);
            seeds.push_back({"v" + std::to_string(version) + "_rate" + std::to_string(bitrate),
                             pre7Stream(h, 6, 10)});
        }
    }

    // Tags around a short stream.
    v7 = {};
    v7.frameCount = 2;
    const Bytes stream = version7Stream(v7, 2, 31);
    const Bytes tag = test::id3v2Tag(20);
    const Bytes tag0 = test::id3v2Tag(0);
    const Bytes tail = test::id3v1Tag();
    seeds.push_back({"v7_tags", test::concat({tag, tag0, stream, tail})});
    Bytes beyond = test::id3v2Tag(0);
    // An ID3v2 size has seven bits in each of its four bytes, so 0x7F in all of them is the
    // largest it can state.
    beyond[6] = beyond[7] = beyond[8] = beyond[9] = 0x7F;  // 2^28 - 1 bytes claimed
    seeds.push_back({"tag_beyond_end", test::concat({beyond, stream})});
    return seeds;
}

// Half a second or so of a test signal through the encoder, in many forms.
std::vector<Seed> encoderStreams() {
    using namespace quavex::encoder;
    struct Form {
        const char* name;
        const char* signal;
        EncoderOptions options;
    };
    // Each form starts from fresh defaults, and change runs last, so it can override the version
    // and quality set here as well as add to them.
    const auto options = [](int version, auto&& change) {
        EncoderOptions o;
        o.version = version;
        o.quality = 3;
        change(o);
        return o;
    };
    const Form forms[] = {
        {"enc_v7", "stereo", options(7, [](EncoderOptions&) {})},
        {"enc_v7_intensity", "pink", options(7, [](EncoderOptions& o) { o.intensityStereo = true; })},
        {"enc_v7_band9_raw", "sweep", options(7, [](EncoderOptions& o) {
             o.headerBand = 9;
             o.scaleFactors = ScaleFactorCoding::raw;
             o.profilePresent = false;
         })},
        {"enc_v7_high_classes", "noise", options(7, [](EncoderOptions& o) { o.forcedClass = 15; })},
        {"enc_v7_tags", "transients", options(7, [](EncoderOptions& o) {
             o.tags.id3v2Tags = 2;
             o.tags.id3v1 = true;
             o.tags.text.title = "seed";
         })},
        {"enc_v6_prefix", "stereo", options(6, [](EncoderOptions& o) { o.headerBitrate = 128; })},
        {"enc_v6_raw_blocks", "noise", options(6, [](EncoderOptions& o) {
             o.headerBitrate = 192;
             o.framesPerBlock = 4;
         })},
        {"enc_v5_intensity", "pink", options(5, [](EncoderOptions& o) {
             o.headerBitrate = 100;
             o.intensityStereo = true;
         })},
        {"enc_v4_ms", "sine", options(4, [](EncoderOptions& o) {
             o.headerBitrate = 320;
             o.midSide = MidSide::all;
         })},
    };
    std::vector<Seed> seeds;
    for (const Form& form : forms) {
        SignalRequest request;
        request.name = form.signal;
        request.seconds = 0.4;
        seeds.push_back({form.name, encode(generateSignal(request), form.options).file});
    }
    return seeds;
}

std::vector<Seed> conformanceStreams(const fs::path& dir) {
    std::vector<Seed> seeds;
    // Only the directory's own entries are looked at, not those of subdirectories. A directory
    // that cannot be opened throws, and nothing here catches it.
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".qvx") continue;
        Bytes bytes = readFile(entry.path());
        // The minimum keeps resize from growing a shorter file with zeros. A longer one is cut at
        // a fixed byte, so its last frame is usually incomplete.
        bytes.resize(std::min(bytes.size(), kConformancePrefix));
        seeds.push_back({entry.path().stem().string(), std::move(bytes)});
    }
    // Directory order is unspecified, and main picks each seed's scripts by its place in the list,
    // so without the sort the same inputs could give a different corpus.
    std::sort(seeds.begin(), seeds.end(), [](const Seed& a, const Seed& b) { return a.name < b.name; });
    return seeds;
}

// Read-and-seek scripts in the read_seek fuzzer's notation.
const std::vector<Bytes> kScripts = {
    {0x04},                          // read 2 frames
    {0x03},                          // decode to the end
    {0x01, 0x00, 0x05, 0x08},        // seek to frame 5, read 3
    {0x02, 0x7F, 0xFF, 0xFF, 0xFF, 0x00},  // seek far past the end, read
    {0x02, 0xFF, 0xFF, 0xFC, 0x18, 0x00},  // seek to -1000 ms, read
    {0x01, 0x00, 0x28, 0x03, 0x01, 0x00, 0x01, 0x0C},  // seek to 40, to the end, to 1, read 4
};

// Host call scripts in the plug-in script fuzzer's notation.
const std::vector<Bytes> kHostScripts = {
    {0x00, 0x01, 0x01, 0x04},                              // open, read 2, close
    {0x00, 0x05, 0x06, 0x00, 0x0A, 0x01, 0x04},            // open, read all, seek to frame 10, read, close
    {0x03, 0xCD, 0x01, 0x00, 0x08, 0x09, 0x01, 0x02, 0x80, 0x00, 0x00, 0x00, 0x01},  // check, two handles
    {0x07, 0x00, 0x02, 0xFF, 0xFF, 0xFF, 0x00, 0x01, 0x06, 0x00, 0x03, 0x05},        // info, seeks, read all
};

Bytes withScript(const Bytes& script, const Bytes& file) {
    // The length has to fit in this one byte, since the fuzzers use it to find where the file
    // starts. The longest script above has 13 bytes.
    Bytes out{static_cast<uint8_t>(script.size())};
    out.insert(out.end(), script.begin(), script.end());
    out.insert(out.end(), file.begin(), file.end());
    return out;
}

// The frame parser fuzzer's input for a stream: its header fields, then its
// bits from the first frame on (after its jump information), re-aligned to
// the start of a word.
Bytes frameParserInput(const Bytes& stream) {
    // The version 7 fields lie in the third word, which needs 12 bytes. An empty result makes main
    // write no frame seed.
    if (stream.size() < 12) return {};
    // Stream words are little-endian, with zeros for bytes past the end: the bytes 'Q', 'V', 'X',
    // 7 make 0x07585651.
    const auto word = [&](size_t i) {
        uint32_t w = 0;
        for (int b = 3; b >= 0; --b) w = (w << 8) | (i * 4 + b < stream.size() ? stream[i * 4 + b] : 0);
        return w;
    };
    // Bits count from the top of each word, so bit 0 of the stream is the top bit of byte 3, not
    // of byte 0.
    const auto bit = [&](uint64_t p) { return (word(p / 32) >> (31 - p % 32)) & 1u; };
    const auto field = [&](uint64_t p, int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) v = (v << 1) | bit(p + i);
        return v;
    };
    uint8_t version, is, ms, band;
    uint32_t bitrate = 0;
    uint64_t start;
    if (stream[0] == 'Q' && stream[1] == 'V' && stream[2] == 'X' && stream[3] == 7) {
        version = 7;
        is = static_cast<uint8_t>(field(64, 1));
        ms = static_cast<uint8_t>(field(65, 1));
        band = static_cast<uint8_t>(field(66, 6));
        start = 200;
    } else {
        // Without the version 7 signature the first word is read as an older header: 9 bits of
        // bitrate, two flags, 10 bits of version and 5 of band.
        bitrate = field(0, 9);
        is = static_cast<uint8_t>(field(9, 1));
        ms = static_cast<uint8_t>(field(10, 1));
        version = static_cast<uint8_t>(field(11, 10));
        band = static_cast<uint8_t>(field(21, 5));
        start = version < 5 ? 48 : 64;
    }
    // This also drops streams that do not start with a header. One that starts with "ID3" has
    // 0x268 in the version bits, cut to 104 by the cast. The band can pass 31 only in version 7,
    // where its field has six bits; the fuzzer's band byte keeps five.
    if (version < 4 || version > 7 || band > 31) return {};
    BitWriter w;
    // The 20 bits skipped are the jump information, and at most 4096 bytes of frame bits are kept.
    // If the stream ends before its first frame, the loop does not run and only the header bytes
    // remain.
    const uint64_t end = std::min<uint64_t>(stream.size() * 8, start + 20 + 8 * 4096);
    for (uint64_t p = start + 20; p < end; ++p) w.write(bit(p), 1);
    // These four bytes must match the layout that the frame parser fuzzer reads. The 3 in the high
    // bits makes it parse four frames: version 6 with mid/side alone gives 2 + 8 + 0x30 = 0x3A.
    // The bitrate has 9 bits, so 320 becomes 0x01, 0x40, and the top bit of the third byte stays
    // clear, which selects the fastest kernels.
    Bytes out{static_cast<uint8_t>((version - 4) | (is << 2) | (ms << 3) | (3 << 4)), band,
              static_cast<uint8_t>(bitrate >> 8), static_cast<uint8_t>(bitrate & 0xFF)};
    const Bytes bits = w.bytes();
    out.insert(out.end(), bits.begin(), bits.end());
    return out;
}

// The tags fuzzer's input: a layout byte, ID3v2 tags of every version and
// encoding (one damaged), then an ID3v1 tag.
std::vector<Seed> tagSeeds() {
    std::vector<Seed> seeds;
    using E = encoder::Id3Encoding;
    const struct {
        int version;
        E encoding;
        bool damaged;
    } kinds[] = {{2, E::latin1, false}, {2, E::utf16, false}, {3, E::latin1, false}, {3, E::utf16, true},
                 {4, E::utf16be, false}, {4, E::utf8, false}};
    for (const auto& k : kinds) {
        encoder::TagOptions o;
        // The title ends in a three-byte UTF-8 character, U+2603, which Latin-1 cannot represent
        // and UTF-16 holds in one unit.
        o.text = {"Title \xE2\x98\x83", "Artist", "Album", "2024", "Comment", "Jazz", "3/12"};
        o.id3v2Version = k.version;
        o.id3v2Encoding = k.encoding;
        o.damagedId3v2 = k.damaged;
        o.id3v2Padding = 16;
        Bytes input{1};
        const Bytes v2 = encoder::id3v2Tag(o), v1 = encoder::id3v1Tag(o.text);
        input.insert(input.end(), v2.begin(), v2.end());
        input.insert(input.end(), v1.begin(), v1.end());
        // The pair of version and encoding differs in every row above, so no tag seed overwrites
        // another.
        seeds.push_back({"v2." + std::to_string(k.version) + "-" + std::to_string(static_cast<int>(k.encoding)) +
                             (k.damaged ? "-damaged" : ""),
                         input});
    }
    return seeds;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR CONFORMANCE_DIR\n", argv[0]);
        return 2;
    }
    const fs::path out = argv[1];
    // Directories that already exist are accepted, so a second run writes over files of the same
    // name and leaves the others in place.
    for (const char* sub : {"files", "scripts", "frames", "checks", "host", "tags"}) fs::create_directories(out / sub);
    for (const Seed& seed : tagSeeds()) writeFile(out / "tags" / (seed.name + ".bin"), seed.bytes);

    // The order of the three sources fixes each seed's index and with it the scripts it gets, so
    // adding a stream in front changes the pairing of those after it.
    std::vector<Seed> seeds = encoderStreams();
    for (Seed& s : builderStreams()) seeds.push_back(std::move(s));
    for (Seed& s : conformanceStreams(argv[2])) seeds.push_back(std::move(s));
    for (const Seed& seed : seeds) {
        writeFile(out / "files" / (seed.name + ".qvx"), seed.bytes);
        const Bytes frames = frameParserInput(seed.bytes);
        if (!frames.empty()) writeFile(out / "frames" / (seed.name + ".bin"), frames);
    }
    // Each script over streams of different kinds; every request flag.
    int n = 0;
    // One index runs through both script tables, each with its own modulo: with six and four
    // entries, seed 7 gets read-and-seek script 1 and host script 3.
    for (const Seed& seed : seeds) {
        writeFile(out / "scripts" / (seed.name + ".bin"), withScript(kScripts[n % kScripts.size()], seed.bytes));
        writeFile(out / "host" / (seed.name + ".bin"), withScript(kHostScripts[n % kHostScripts.size()], seed.bytes));
        // The same two bytes follow the file check command in the third host script, where they
        // are read big-endian as the flags 0xCD01.
        Bytes check{0xCD, 0x01};
        check.insert(check.end(), seed.bytes.begin(), seed.bytes.end());
        writeFile(out / "checks" / (seed.name + ".bin"), check);
        ++n;
    }
    return 0;
}

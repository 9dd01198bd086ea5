// The quavex tool's decode command, run as a user runs it: every output is
// read back (through libsndfile where it has a header) and compared with the
// PCM the decoder itself delivers.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "encoder/damage.h"
#include "encoder/encoder.h"
#include "support/stream_builder.h"
#include "support/test_files.h"
#include "tools/round_trip.h"
#include "tools/tool_run.h"

// Runs the tool's decode command as a child process and checks what a user would see: output
// files, standard output, messages and exit status. Most tests take one path: a synthetic signal
// is encoded, the stream is perhaps damaged, it is written into the test's folder, run() starts
// the tool, and the result is compared with decodeBytes() on the same bytes. Expected messages are
// built from frame numbers through framePosition() and shownTime(), so the frame sizes below must
// agree with the decoder. Tests that need a terminal, a signal or a very long pipe start the tool
// themselves instead of calling run(). LongOutput extends the same fixture for output past 4 GiB.
extern char** environ;

namespace quavex::test {
namespace {

namespace fs = std::filesystem;

using DecodeCommand = ToolTest;

// Frame 0 delivers 481 pairs fewer than a later frame, so frame positions are not plain multiples
// of 1152. A pair is two 16-bit samples, 4 bytes of PCM; positions in this code count pairs, while
// sample vectors count single values and need a factor of 2.
constexpr uint64_t kFirstFramePairs = 671;
constexpr uint64_t kFramePairs = 1152;

// With its options left alone this gives the stream that the window test labels version 7. Callers
// keep the whole EncodedStream when they want to damage a chosen frame later, since the damage
// helpers need it to find that frame.
encoder::EncodedStream encodeSignal(const std::string& name, double seconds, encoder::EncoderOptions options = {},
                                    uint64_t seed = 1) {
    return encoder::encode(signal(name, seconds, seed), options);
}

// Gives the byte order of raw output whatever the machine's own order is, so the result can be
// compared directly with a file or a pipe.
std::vector<uint8_t> littleEndianBytes(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> bytes;
    bytes.reserve(samples.size() * 2);
    for (int16_t s : samples) {
        bytes.push_back(static_cast<uint8_t>(s & 0xFF));
        // The cast to unsigned keeps the sign out of the shift: -2 is 0xFFFE and becomes the bytes
        // FE, FF.
        bytes.push_back(static_cast<uint8_t>((static_cast<uint16_t>(s) >> 8) & 0xFF));
    }
    return bytes;
}

// Copies by length, so zero bytes in captured binary output are kept.
std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// A sample position as a time the tool reads back as exactly that sample.
std::string timeOf(uint64_t samples) {
    char text[64];
    // Nine decimals are far finer than a sample's 22.7 microseconds, so rounding to the nearest
    // sample gives the position back: 671 pairs become 0.015215420.
    std::snprintf(text, sizeof text, "%.9f", static_cast<double>(samples) / 44100.0);
    return text;
}

// How the tool shows a sample position in its messages.
std::string shownTime(uint64_t samples) {
    // Integer division cuts the milliseconds off instead of rounding them. Frame 40 starts at pair
    // 671 + 39 * 1152 = 45599, which is 1033.99 ms and shows as 0:01.033.
    const uint64_t ms = samples * 1000 / 44100;
    char text[64];
    std::snprintf(text, sizeof text, "%llu:%02llu.%03llu", static_cast<unsigned long long>(ms / 60000),
                  static_cast<unsigned long long>(ms / 1000 % 60), static_cast<unsigned long long>(ms % 1000));
    return text;
}

// Output position of frame n in a full decoding whose frame 0 was intact.
uint64_t framePosition(uint32_t n) { return n == 0 ? 0 : kFirstFramePairs + (n - 1) * kFramePairs; }

// Flips a bit of each frame so that the decoder rejects it (checked).
std::vector<uint8_t> withDamagedFrames(const encoder::EncodedStream& stream, std::initializer_list<uint32_t> frames) {
    // Works on a copy: the caller's stream stays intact for an undamaged reference decoding.
    std::vector<uint8_t> file = stream.file;
    for (uint32_t frame : frames) encoder::damage::flipFrameBit(file, stream, frame, 3);
    // Decoded without recovery, the default of decodeBytes(), so frame numbers here are those of
    // the stream as its lengths define it.
    const Decoded decoded = decodeBytes(file);
    // A flipped bit need not make a frame undecodable. If one still decoded, the warnings and
    // silence the tests expect would be wrong, so the helper reports it here with the frame's
    // number. The at() call also throws if decoding stopped before that frame.
    for (uint32_t frame : frames) {
        EXPECT_FALSE(decoded.frameValid.at(frame)) << "frame " << frame << " still decodes";
    }
    return file;
}

TEST_F(DecodeCommand, WritesEveryFormatWithTheDecodersPcm) {
    // The ID3 tags share the file with the audio; the comparisons below fail if their bytes reach
    // the output as sound.
    encoder::EncoderOptions options;
    options.tags.id3v2Tags = 1;
    options.tags.id3v1 = true;
    const encoder::EncodedStream stream = encodeSignal("pink", 2.0, options);
    writeBytes("in.qvx", stream.file);
    const std::vector<int16_t> expected = decodeBytes(stream.file).samples;
    // An empty decoding would make the comparisons below pass without proving anything.
    ASSERT_FALSE(expected.empty());

    // The container follows the output name's extension, in capitals too (out.AIFF), or --format
    // when no output is named. With neither, the result is a WAV named after the input.
    const struct {
        std::string arguments;
        std::string file;
        int type;
    } files[] = {
        {"-o " + path("out.wav"), "out.wav", SF_FORMAT_WAV},
        {"-o " + path("out.flac"), "out.flac", SF_FORMAT_FLAC},
        {"-o " + path("out.AIFF"), "out.AIFF", SF_FORMAT_AIFF},
        {"", "in.wav", SF_FORMAT_WAV},  // beside the input
        {"--format flac", "in.flac", SF_FORMAT_FLAC},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.arguments);
        const Result r = run("decode " + path("in.qvx") + " " + f.arguments);
        ASSERT_EQ(r.status, 0) << r.errors;
        // A clean decoding is silent on both streams; with a file as output, even standard output
        // must stay empty.
        EXPECT_EQ(r.errors, "");
        EXPECT_EQ(r.output, "");
        const Audio audio = readAudio(f.file);
        ASSERT_TRUE(audio.opened);
        EXPECT_EQ(audio.format & SF_FORMAT_TYPEMASK, f.type);
        // Each container must hold 16-bit PCM. Another sample width could still read back as the
        // same values, so the subtype is checked apart from the samples.
        EXPECT_EQ(audio.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
        EXPECT_EQ(audio.samples, expected);
    }
    // The WAV file is the plain form with a PCM format tag, which every reader knows.
    const std::vector<uint8_t> wav = readFile(path("out.wav"));
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    // Bytes 20 and 21 hold the format tag of the fmt chunk, low byte first; 1 means PCM.
    EXPECT_EQ(wav[20] | (wav[21] << 8), 1);
    // 44 header bytes plus 2 bytes a sample leave no room for any further chunk before or after
    // the data.
    EXPECT_EQ(wav.size(), 44 + expected.size() * 2);

    ASSERT_EQ(run("decode --raw " + path("in.qvx") + " -o " + path("out.pcm")).status, 0);
    EXPECT_EQ(readFile(path("out.pcm")), littleEndianBytes(expected));

    // Standard output is a pipe here: WAV, FLAC and raw stream through it.
    for (const char* format : {"wav", "flac", "raw"}) {
        SCOPED_TRACE(format);
        const Result r = run("decode " + path("in.qvx") + " -o - --format " + format);
        ASSERT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(r.errors, "");
        // Raw output has no header for libsndfile to recognise, so its bytes are compared
        // directly; the other two are saved to a file and read back.
        if (std::string(format) == "raw") {
            EXPECT_EQ(bytesOf(r.output), littleEndianBytes(expected));
            continue;
        }
        writeBytes(std::string("piped.") + format, bytesOf(r.output));
        EXPECT_EQ(readAudio(std::string("piped.") + format).samples, expected);
    }
}

TEST_F(DecodeCommand, StartAndDurationCutExactlyWhatAFullDecodingHolds) {
    encoder::EncoderOptions blocks;
    blocks.version = 6;
    // With several frames in a block, a position in the middle of a block can only be reached by
    // going back to that block's first frame.
    blocks.framesPerBlock = 5;  // seeks stop at a block's start, before the frame asked for
    const encoder::EncodedStream plain = encodeSignal("pink", 3.0);
    // Each stream is cut with the same windows below. The reference is the full decoding of that
    // very stream, so the windows stay valid for the damaged one, where the later frames start 481
    // pairs further on.
    const struct {
        const char* name;
        std::vector<uint8_t> file;
    } streams[] = {
        {"version 7", plain.file},
        {"version 6, five frames a block", encodeSignal("stereo", 3.0, blocks).file},
        // Frame 0 damaged: it comes as 1152 pairs of silence, moving every later frame.
        {"damaged first frame", withDamagedFrames(plain, {0})},
        // Bands silent for longer than a seek parses back: their scale-factor
        // references come from far earlier frames.
        {"conformance s01", test::readFile(test::conformancePath("s01_v7_ms.qvx"))},
    };
    const uint64_t frame2 = framePosition(2);
    // Start and length in pairs; no length means no --duration option. Frame numbers in the notes
    // hold for streams whose frame 0 is intact.
    const struct {
        uint64_t start;
        std::optional<uint64_t> length;
    } windows[] = {
        {0, 1000},
        {441, 5000},                     // inside frame 0
        {kFirstFramePairs - 1, 2},       // across the first frame boundary
        {kFirstFramePairs, 3000},        // frame 1: decoded from the start
        {frame2 - 1, 10},                // the last sample of frame 1
        {frame2, 4000},                  // frame 2: the first reached by seeking
        {frame2 + 1, kFramePairs},
        {framePosition(20) + 77, 44100}, // a seek lands inside a block of the version 6 stream
        {framePosition(40) + 5, 2000},   // far enough that a seek parses back too few frames
        {66150, std::nullopt},           // to the end
        {framePosition(110) + 3, 1000000},  // reaching past the end: cut at the end
    };
    for (const auto& s : streams) {
        writeBytes("in.qvx", s.file);
        // Recovery is on in the reference because the tool recovers unless told --no-recover.
        const std::vector<uint8_t> full = littleEndianBytes(decodeBytes(s.file, true).samples);
        for (const auto& w : windows) {
            SCOPED_TRACE(std::string(s.name) + ", start " + std::to_string(w.start));
            // Four bytes a pair turn a position into an offset in the raw output. The tool refuses
            // a start past the end, so such a window cannot be compared.
            if (w.start * 4 >= full.size()) continue;  // past the end of a short stream
            std::string arguments = "decode --raw -o - --start " + timeOf(w.start);
            if (w.length) arguments += " --duration " + timeOf(*w.length);
            const Result r = run(arguments + " " + path("in.qvx"));
            ASSERT_EQ(r.status, 0) << r.errors;
            const size_t from = std::min(full.size(), w.start * 4);
            // A length past the end is cut to the end, as the tool must do: the last window starts
            // at pair 126242 of about 132300 and asks for a million.
            const size_t to = w.length ? std::min(full.size(), (w.start + *w.length) * 4) : full.size();
            // An empty expected range would match a tool that wrote nothing.
            ASSERT_LT(from, to);
            // Compared as one truth value, so a failure prints the two sizes and not the contents.
            EXPECT_TRUE(bytesOf(r.output) == std::vector<uint8_t>(full.begin() + from, full.begin() + to))
                << r.output.size() << " bytes, expected " << to - from;
        }
    }
    // Minutes and seconds, rounded to the nearest sample.
    writeBytes("in.qvx", plain.file);
    const std::vector<uint8_t> full = littleEndianBytes(decodeBytes(plain.file).samples);
    // 0:01.5 is pair 66150. The duration of 0.00002 s is 0.88 of a sample, which rounds to one
    // pair and so to 4 bytes; cutting it down would give none.
    const Result r = run("decode --raw -o - --start 0:01.5 --duration 0:00.00002 " + path("in.qvx"));
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(bytesOf(r.output), std::vector<uint8_t>(full.begin() + 66150 * 4, full.begin() + 66150 * 4 + 4));
}

// One file on several threads: the library's bytes on any number of them
// (0 for every processor, a count far above them capped), with damaged
// frames, a damaged length that recovery searches past and a window reached
// by a seek, in both modes. A negative count is refused, saying why.
TEST_F(DecodeCommand, ThreadsDecodingOneFileGiveTheSameBytes) {
    // Twelve seconds make about 460 frames, enough to give several threads separate stretches with
    // damage in more than one of them.
    const encoder::EncodedStream stream = encodeSignal("pink", 12.0);
    std::vector<uint8_t> damaged = withDamagedFrames(stream, {3, 64, 65, 200, 300});
    // Done after withDamagedFrames(), whose check decodes the file without recovery: with this
    // length already damaged, frames 200 and 300 could no longer be relied on to sit at their
    // numbers.
    encoder::damage::corruptJumpInformation(damaged, stream, 150);
    writeBytes("in.qvx", damaged);
    // Pair 149284, five pairs into frame 130. It lies ahead of the damaged length at frame 150, so
    // the window has to cross that damage as well.
    const uint64_t start = framePosition(130) + 5;
    for (const bool recover : {false, true}) {
        // One reference for each mode, since the two may differ from the damaged length onward. It
        // comes from the library and not from a run with one thread, so a fault shared by all
        // thread counts would still show.
        const std::vector<uint8_t> full = littleEndianBytes(decodeBytes(damaged, recover).samples);
        const std::string mode = recover ? "decode --raw -o - --threads " : "decode --no-recover --raw -o - --threads ";
        for (const char* threads : {"1", "2", "5", "0", "99999999"}) {
            SCOPED_TRACE(mode + threads);
            const Result whole = run(mode + threads + " " + path("in.qvx"));
            ASSERT_EQ(whole.status, 0) << whole.errors;
            EXPECT_TRUE(bytesOf(whole.output) == full);
            const Result cut = run(mode + threads + " --start " + timeOf(start) + " " + path("in.qvx"));
            ASSERT_EQ(cut.status, 0) << cut.errors;
            // Without --duration the window runs to the end of the stream, so the reference is cut
            // only at the front.
            EXPECT_TRUE(bytesOf(cut.output) == std::vector<uint8_t>(full.begin() + static_cast<ptrdiff_t>(start * 4), full.end()));
        }
    }
    const Result negative = run("decode --raw -o - --threads -1 " + path("in.qvx"));
    EXPECT_NE(negative.status, 0);
    EXPECT_NE(negative.errors.find("'-1' is not a count of threads (0 or more)"), std::string::npos) << negative.errors;
}

TEST_F(DecodeCommand, ABatchInParallelGivesTheSameBytesAsOneByOne) {
    encoder::EncoderOptions v5;
    v5.version = 5;
    encoder::EncoderOptions intensity;
    intensity.intensityStereo = true;
    // Lengths, signals and stream versions differ, so the jobs do not all take equally long and a
    // result written under the wrong name would not match.
    const std::vector<uint8_t> inputs[] = {
        encodeSignal("pink", 1.5).file,         encodeSignal("sweep", 2.0).file,
        encodeSignal("stereo", 1.0, v5).file,   encodeSignal("noise", 1.2, intensity).file,
        encodeSignal("transients", 2.5).file,   encodeSignal("chords", 1.8).file,
    };
    std::string names;
    for (size_t i = 0; i < std::size(inputs); ++i) {
        writeBytes("in" + std::to_string(i) + ".qvx", inputs[i]);
        // Each name brings its own leading space, so the list can be appended straight after the
        // output folder.
        names += " " + path("in" + std::to_string(i) + ".qvx");
    }
    for (const char* format : {"wav", "flac"}) {
        SCOPED_TRACE(format);
        const std::string batch = std::string("batch-") + format;
        // The folder is not created beforehand; the tool has to make it.
        const Result r = run("decode -j 4 --format " + std::string(format) + " -d " + path(batch) + names);
        ASSERT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(r.errors, "");  // no progress display when standard error is not a terminal
        for (size_t i = 0; i < std::size(inputs); ++i) {
            const std::string name = "in" + std::to_string(i) + "." + format;
            ASSERT_EQ(run("decode -j 1 " + path("in" + std::to_string(i) + ".qvx") + " -o " + path(name)).status, 0);
            // The files are compared whole, headers included, so neither the number of jobs nor
            // the output folder may leave a trace in them.
            EXPECT_EQ(readFile(path(batch + "/" + name)), readFile(path(name))) << name;
        }
    }
}

TEST_F(DecodeCommand, DamagedFramesAreReportedAsSilenceOrRefusedWithStrict) {
    const encoder::EncodedStream stream = encodeSignal("stereo", 2.0);
    const std::vector<uint8_t> file = withDamagedFrames(stream, {10, 40});
    writeBytes("in.qvx", file);
    const std::string in = path("in.qvx");
    // Recovery fills a damaged frame with silence and keeps its length, so the output stays as
    // long as the frame count says and can be compared sample by sample.
    const std::vector<int16_t> expected = decodeBytes(file, true).samples;

    const Result warned = run("decode " + in + " -o " + path("out.wav"));
    ASSERT_EQ(warned.status, 0) << warned.errors;
    // The whole text is compared. Frame 10 starts at pair 11039 and shows as 0:00.250, frame 40 as
    // 0:01.033.
    EXPECT_EQ(warned.errors, "quavex: warning: " + in + ": 2 damaged frames replaced by silence, at " +
                                 shownTime(framePosition(10)) + ", " + shownTime(framePosition(40)) + "\n");
    EXPECT_EQ(readAudio("out.wav").samples, expected);

    // The -q option drops the warning but changes neither the exit status nor the audio.
    const Result quiet = run("decode -q " + in + " -o " + path("quiet.wav"));
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.errors, "");
    EXPECT_EQ(readAudio("quiet.wav").samples, expected);

    // Damage outside the window is neither reported nor refused.
    const Result after = run("decode --strict --start 1.2 " + in + " -o " + path("after.wav"));
    EXPECT_EQ(after.status, 0);
    EXPECT_EQ(after.errors, "");

    // A refusal names only the first damaged frame, not the one at frame 40.
    const std::string refusal = in + ": damaged frame at " + shownTime(framePosition(10));
    const Result strict = run("decode --strict " + in + " -o " + path("strict.wav"));
    expectOneLineNaming(strict, refusal);
    const Result piped = run("decode --strict " + in + " -o -");
    expectOneLineNaming(piped, refusal);
    // The damage lies a quarter of a second in, yet no byte may have gone out before it: what is
    // written to a pipe cannot be taken back.
    EXPECT_EQ(piped.output.size(), 0u);
    // strict.wav is absent from the list, so a refused decoding leaves neither the output nor a
    // temporary file.
    expectOnly({"in.qvx", "out.wav", "quiet.wav", "after.wav"});
}

TEST_F(DecodeCommand, AStreamEndingEarlyIsSaidAndRefusedWithStrict) {
    const encoder::EncodedStream stream = encodeSignal("stereo", 1.5);
    // These streams hold one frame in each block, so the number of blocks is the number of frames.
    const uint32_t frames = static_cast<uint32_t>(stream.blocks.size());
    std::vector<uint8_t> longJump = stream.file;
    encoder::damage::setJumpInformation(longJump, stream, 30, 0xFFFFF);  // frame 30 is silence, then nothing
    std::vector<uint8_t> cut = stream.file;
    encoder::damage::truncateInFrame(cut, stream, 40);
    // endFrame is the first frame not delivered, which is also the number of frames that were.
    // With frame 30 damaged, frames 0 to 30 come out and endFrame is 31; the end is then shown as
    // 0:00.798.
    const struct {
        const char* name;
        std::vector<uint8_t> file;
        uint32_t endFrame;
        const char* why;
        const char* mode;  // a damaged length ends the stream only without recovery
    } cases[] = {
        {"a length past the end", longJump, 31, "the frame lengths lead past the end of the data", " --no-recover"},
        {"a cut file", cut, 41, "the frame lengths lead past the end of the data", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes("in.qvx", c.file);
        const std::string in = path("in.qvx");
        const std::string early = in + ": the stream ends early at " + shownTime(framePosition(c.endFrame)) + ", frame " +
                                  std::to_string(c.endFrame) + " of " + std::to_string(frames) + ": " +
                                  std::to_string(frames - c.endFrame) + " frames not decoded (" + c.why + ")";
        const std::string decode = std::string("decode") + c.mode + " ";
        const Result r = run(decode + in + " -o " + path("out.wav"));
        ASSERT_EQ(r.status, 0) << r.errors;
        // Searched for and not compared whole, because the damaged frame just before the end may
        // add a warning of its own.
        EXPECT_NE(r.errors.find("quavex: warning: " + early + "\n"), std::string::npos) << r.errors;
        EXPECT_EQ(readAudio("out.wav").samples, decodeBytes(c.file).samples);
        // A window that ends before the stream does loses nothing: no warning.
        const Result cutShort = run(decode + "--duration 0.5 " + in + " -o " + path("short.wav"));
        EXPECT_EQ(cutShort.errors.find("ends early"), std::string::npos) << cutShort.errors;
        // With -q neither kind of warning may appear.
        EXPECT_EQ(run(decode + "-q " + in + " -o " + path("quiet.wav")).errors, "");
        // The frame before the end is damaged: --strict refuses it.
        expectOneLineNaming(run(decode + "--strict " + in + " -o -"), in + ": damaged frame at ");
    }

    // Every frame intact, but fewer of them than the header announces. The
    // last one ends on a word's end: no leftover bits to be read as a frame.
    BitWriter bits = version7Header({.frameCount = 1000, .band = 1});
    uint32_t present = 0;
    // Runs to at least 60 frames and then on until the bit count is a multiple of 32. Silent and
    // tone frames alternate.
    while (present < 60 || bits.bitCount() % 32 != 0) {
        // Ends the loop should the frame sizes never add up to a whole word, and keeps the count
        // below the announced 1000.
        ASSERT_LT(present, 1000u);
        appendFrame(bits, present % 2 == 0 ? silentVersion7Frame(1) : toneVersion7Frame(9, true, present));
        ++present;
    }
    writeBytes("short.qvx", bits.bytes());
    const std::string in = path("short.qvx");
    // The frames are numbered from 0, so the count of those present is also the number of the
    // first one lacking.
    const std::string early = in + ": the stream ends early at " + shownTime(framePosition(present)) + ", frame " +
                              std::to_string(present) + " of 1000: " + std::to_string(1000 - present) +
                              " frames not decoded (the frame lengths lead past the end of the data)";
    // No frame is damaged here, so the early end is the only warning and the whole text can be
    // compared.
    EXPECT_EQ(run("decode " + in + " -o " + path("short.wav")).errors, "quavex: warning: " + early + "\n");
    // A headed file, a pipe and a raw file: each kind of output must hold back everything until
    // the stream is known to be complete.
    for (const std::string& output : {path("strict.wav"), std::string("-"), path("strict.raw")}) {
        SCOPED_TRACE(output);
        const Result strict = run("decode --strict " + in + " -o " + output);
        expectOneLineNaming(strict, early + " (--strict: nothing written)");
        EXPECT_EQ(strict.output, "");
        EXPECT_FALSE(fs::exists(output));
    }
    // This start lies within the 1000 frames announced but beyond those present, so it must be
    // checked against what the stream really holds. The expected message repeats the early end
    // without the leading file name, which substr() removes together with the colon and space.
    expectOneLineNaming(run("decode --start " + timeOf(framePosition(present + 10)) + " " + in + " -o " + path("late.wav")),
                        in + ": --start " + shownTime(framePosition(present + 10)) + " is past the end of the stream: " +
                            early.substr(in.size() + 2));

    // Past the 100th damaged frame in a row the stream ends (without
    // recovery, which finds the intact frames after them).
    const encoder::EncodedStream longer = encodeSignal("stereo", 4.0);
    std::vector<uint8_t> run101 = longer.file;
    // Frames 10 to 110 are 101 frames. The first hundred become silence; the 101st ends the stream
    // and is not delivered, so the end is reported at frame 110 with that frame among those not
    // decoded. Four seconds make about 153 frames, which leaves intact ones behind the run.
    for (uint32_t f = 10; f < 111; ++f) encoder::damage::flipFrameBit(run101, longer, f, 3);
    writeBytes("in.qvx", run101);
    const Result r = run("decode --no-recover " + path("in.qvx") + " -o " + path("out.wav"));
    ASSERT_EQ(r.status, 0) << r.errors;
    const uint32_t total = static_cast<uint32_t>(longer.blocks.size());
    EXPECT_NE(r.errors.find("warning: " + path("in.qvx") + ": the stream ends early at " + shownTime(framePosition(110)) +
                            ", frame 110 of " + std::to_string(total) + ": " + std::to_string(total - 110) +
                            " frames not decoded (after 101 damaged frames in a row)\n"),
              std::string::npos)
        << r.errors;
}

TEST_F(DecodeCommand, ADamagedLengthCostsItsFrameUnlessRecoveryIsOff) {
    // A frame's length set to the largest value: without recovery every
    // later frame is read from the wrong place.
    const encoder::EncodedStream stream = encodeSignal("chords", 6.0);
    std::vector<uint8_t> file = stream.file;
    encoder::damage::setJumpInformation(file, stream, 30, 0xFFFFF);
    writeBytes("in.qvx", file);
    const std::string in = path("in.qvx");
    // Decoded from the undamaged stream, as the reference for what recovery should bring back.
    const std::vector<int16_t> clean = decodeBytes(stream.file).samples;

    const Result recovered = run("decode --raw " + in + " -o " + path("recovered.pcm"));
    ASSERT_EQ(recovered.status, 0) << recovered.errors;
    EXPECT_EQ(recovered.errors, "quavex: warning: " + in + ": 1 damaged frame replaced by silence, at " +
                                    shownTime(framePosition(30)) + "\n");
    // Only the damaged frame differs: it is silence.
    std::vector<int16_t> expected = clean;
    // Vector positions count single samples, hence the factor of 2: frame 30 starts at pair 34079,
    // value 68158, and covers 2304 values. From frame 31 on the output must equal the undamaged
    // decoding bit for bit.
    std::fill_n(expected.begin() + static_cast<std::ptrdiff_t>(2 * framePosition(30)), 2 * kFramePairs, int16_t{0});
    EXPECT_EQ(readFile(path("recovered.pcm")), littleEndianBytes(expected));

    const Result defined = run("decode --raw --no-recover " + in + " -o " + path("defined.pcm"));
    ASSERT_EQ(defined.status, 0) << defined.errors;
    EXPECT_EQ(readFile(path("defined.pcm")), littleEndianBytes(decodeBytes(file).samples));
    // Shows that the damage has an effect; without this the test could pass with --no-recover
    // doing nothing.
    EXPECT_NE(readFile(path("defined.pcm")), readFile(path("recovered.pcm")));

    // Recovery stays on here, but a frame replaced by silence still counts as damage for --strict.
    const Result strict = run("decode --strict " + in + " -o " + path("strict.wav"));
    expectOneLineNaming(strict, in + ": damaged frame at " + shownTime(framePosition(30)));
}

TEST_F(DecodeCommand, AudioLostInARunOfFramesIsReportedAsOnePlace) {
    const encoder::EncodedStream stream = encodeSignal("chords", 6.0);
    std::vector<uint8_t> file = stream.file;
    const uint32_t first = 60;
    // Rounds the bit position down to its 32-bit word, turns words into bytes and goes two words
    // further, so the start of frame 60 is left standing. Bit 1000 would be word 31, byte 124, and
    // give 132.
    const uint64_t from = stream.blocks[first].jumpBit / 32 * 4 + 8;
    // The zeros end at the word where frame 65 begins, so five frames, 60 to 64, lose their data.
    encoder::damage::zeroBytes(file, stream, from, stream.blocks[first + 5].jumpBit / 32 * 4 - from);
    writeBytes("in.qvx", file);
    const std::string in = path("in.qvx");
    const Result r = run("decode --raw " + in + " -o " + path("out.pcm"));
    ASSERT_EQ(r.status, 0) << r.errors;
    // Five frames are 5760 pairs or 0.1306 s, shown as 0.131. Durations are rounded here, unlike
    // positions, which are cut off to 0.130 in such a case.
    EXPECT_EQ(r.errors, "quavex: warning: " + in + ": 5 damaged frames replaced by silence (0.131 s of audio lost), at " +
                            shownTime(framePosition(first)) + " (5 frames, 0.131 s)\n");
    // Lost audio is filled in and not skipped, so the output is as long as that of the undamaged
    // stream.
    EXPECT_EQ(readFile(path("out.pcm")).size(), decodeBytes(stream.file).samples.size() * 2);
}

TEST_F(DecodeCommand, FailuresAreOneLineWithANonZeroExitAndLeaveNothing) {
    writeBytes("good.qvx", encodeSignal("sine", 1.0).file);
    writeBytes("text.qvx", bytesOf("not a stream\n"));
    // A stream under a .wav name, so that it can be an input and at the same time the place where
    // good.qvx would be written.
    writeBytes("good.wav", readFile(path("good.qvx")));
    writeBytes("empty.qvx", encoder::encode(encoder::Pcm{}, {}).file);
    fs::create_directory(path("folder"));
    const std::string good = path("good.qvx");
    const std::string out = " -o " + path("out.wav");
    // Each command line is paired with a part of the message it must give. Where the wording goes
    // on after that part, as with the milliseconds of the stream's length after 0:01., the rest is
    // left open.
    const std::pair<std::string, std::string> failing[] = {
        {"decode " + path("missing.qvx") + out, path("missing.qvx") + ": cannot open: No such file or directory"},
        {"decode " + path("folder") + out, path("folder") + ": is a directory"},
        {"decode " + path("text.qvx") + out, path("text.qvx") + ": not a QVX stream"},
        {"decode " + path("empty.qvx") + out, path("empty.qvx") + ": the stream holds no audio"},
        {"decode " + good + " -o " + path("no/such/out.wav"), path("no/such/out.wav") + ": cannot create"},
        {"decode " + good + " -o " + path("out.mp3"), path("out.mp3") + ": unknown output format: name it .wav, .flac, .aiff, .raw or .pcm"},
        {"decode " + good + out + " --format flac", "--format says flac"},
        {"decode --raw --format wav " + good + out, "--raw and --format wav"},
        {"decode " + good + " -o " + path("folder"), path("folder") + ": is a directory"},
        {"decode --raw " + good + " -o " + good, good + ": is an input file"},
        // good.qvx would become good.wav, which is another input (a stream despite its name).
        {"decode -d " + dir_.string() + " " + good + " " + path("good.wav"), path("good.wav") + ": is an input file"},
        {"decode --start 1.1 " + good + out, good + ": --start 0:01.100 is past the end of the stream (0:01."},
        {"decode --duration 0 " + good + out, "--duration '0': must be at least one sample"},
        {"decode " + good + " " + path("text.qvx") + out, "several inputs cannot share one -o output"},
        {"decode " + good + out + " -d " + path("dir"), "excludes"},
        {"decode " + good + " " + path("folder/../good.qvx") + " -d " + path("dir"), "would both be written to"},
        {"decode --format aiff -o - " + good, "AIFF needs a file it can seek in"},
        {"decode -j 0 " + good + out, "--jobs"},
        {"decode", "inputs is required"},
    };
    for (const auto& [arguments, message] : failing) {
        SCOPED_TRACE(arguments);
        const Result r = run(arguments);
        expectOneLineNaming(r, message);
        EXPECT_EQ(r.output, "");
    }
    // Near misses of the accepted form: no digit on one side of the point, a field of 60, seconds
    // of one digit after a colon, too many fields, an exponent, a comma. The value -1 must be
    // taken as the option's argument and then refused.
    for (const char* time : {"abc", "-1", "1.", ".5", ":30", "1:60", "1:5", "1:02:60", "1:2:3:4", "1e3", "1,5"}) {
        SCOPED_TRACE(time);
        expectOneLineNaming(run("decode --start " + shellQuoted(time) + " " + good + out), "not a time");
    }
    // No out.wav and no dir/ either: the refused runs with -d must fail before they create the
    // folder.
    expectOnly({"good.qvx", "good.wav", "text.qvx", "empty.qvx", "folder/"});

    // In a batch the other files are still decoded, then the count of failures follows.
    const Result batch = run("decode -d " + path("dir") + " " + good + " " + path("text.qvx"));
    // One failure is enough for a nonzero exit, even though the other file was written.
    EXPECT_NE(batch.status, 0);
    EXPECT_EQ(batch.errors, "quavex: " + path("text.qvx") + ": not a QVX stream (no version 4 to 7 header)\n" +
                                "quavex: 1 of 2 files could not be decoded\n");
    expectOnly({"good.qvx", "good.wav", "text.qvx", "empty.qvx", "folder/", "dir/", "dir/good.wav"});
}

// Standard output on a device that is always full: a character device like
// the system's, made in the test's own folder, so that no test writes to a
// path of the machine's.
TEST_F(DecodeCommand, AFullStandardOutputFailsTheDecoding) {
    const std::string full = path("full");
    // Making a device node normally needs special rights, so an ordinary user skips this test
    // instead of failing it.
    if (::mknod(full.c_str(), S_IFCHR | 0666, ::makedev(1, 7)) != 0) GTEST_SKIP() << "mknod: " << std::strerror(errno);
    writeBytes("good.qvx", encodeSignal("sine", 1.0).file);
    for (const char* format : {"--raw ", ""}) {
        SCOPED_TRACE(format);
        // The redirection is added to the command line, so the device takes the place of the pipe
        // that otherwise collects standard output. The empty format stands for WAV, where the
        // header alone may already meet the error.
        const Result r = run(std::string("decode ") + format + "-o - " + path("good.qvx") + " >" + full);
        expectOneLineNaming(r, "standard output: cannot write: No space left on device");
    }
}

TEST_F(DecodeCommand, AnUnreadableInputNamesTheReason) {
    // Permission bits do not stop root from opening the file, so the expected error would never
    // come.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    writeBytes("locked.qvx", encodeSignal("sine", 0.2).file);
    fs::permissions(path("locked.qvx"), fs::perms::none);
    expectOneLineNaming(run("decode " + path("locked.qvx") + " -o " + path("out.wav")),
                        path("locked.qvx") + ": cannot open: Permission denied");
    expectOnly({"locked.qvx"});
}

TEST_F(DecodeCommand, SeveralInputsWithoutAnOutputAreEachWrittenBesideThem) {
    fs::create_directory(path("a"));
    fs::create_directory(path("b"));
    const std::vector<uint8_t> first = encodeSignal("sine", 0.5).file, second = encodeSignal("pink", 0.7).file;
    writeBytes("a/one.qvx", first);
    writeBytes("b/two.qvx", second);
    // The two inputs lie in different folders, so an output put beside the first input or in the
    // current folder would show in the listing below.
    const Result r = run("decode " + path("a/one.qvx") + " " + path("b/two.qvx"));
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(readAudio("a/one.wav").samples, decodeBytes(first).samples);
    EXPECT_EQ(readAudio("b/two.wav").samples, decodeBytes(second).samples);
    expectOnly({"a/", "a/one.qvx", "a/one.wav", "b/", "b/two.qvx", "b/two.wav"});
}

TEST_F(DecodeCommand, NoCommandPrintsTheUsageAndExitsTwo) {
    const Result r = run("");
    // Without a command the usage goes to standard error with status 2; asked for with --help, as
    // in the next test, it goes to standard output with status 0.
    EXPECT_EQ(r.status, 2);
    for (const char* shown : {"decode", "info", "encode", "quavex COMMAND --help"}) {
        EXPECT_NE(r.errors.find(shown), std::string::npos) << shown << " in " << r.errors;
    }
}

TEST_F(DecodeCommand, HelpForEverySubcommand) {
    for (const char* command : {"", "decode", "info", "encode"}) {
        SCOPED_TRACE(command);
        const Result r = run(std::string(command) + " --help");
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.output.find("Usage:"), std::string::npos) << r.output;
        // Every option says what it does: on its line, past the column of
        // names, or on the indented line below a long name.
        std::vector<std::string> lines;
        // Splits at newlines and drops a last piece that has none; empty lines are kept, so
        // neighbours in the list are neighbours in the text.
        for (size_t at = 0, end; (end = r.output.find('\n', at)) != std::string::npos; at = end + 1) {
            lines.push_back(r.output.substr(at, end - at));
        }
        for (size_t i = 0; i < lines.size(); ++i) {
            // Only lines whose first visible character is a dash describe an option; headings and
            // continued text are passed over.
            const size_t first = lines[i].find_first_not_of(' ');
            if (first == std::string::npos || lines[i][first] != '-') continue;
            // An option line longer than 34 characters has text past the name column. A shorter
            // one needs a next line indented by at least 20 spaces that does not itself begin with
            // a dash, or the following option would pass as its description. The npos test comes
            // before the indexing because that line may be blank.
            const bool described = lines[i].size() > 34 ||
                                   (i + 1 < lines.size() && lines[i + 1].starts_with(std::string(20, ' ')) &&
                                    lines[i + 1].find_first_not_of(' ') != std::string::npos &&
                                    lines[i + 1][lines[i + 1].find_first_not_of(' ')] != '-');
            EXPECT_TRUE(described) << "no description: " << lines[i];
        }
    }
}

// Runs the tool with a terminal as its standard streams; returns what it wrote.
std::string runOnATerminal(const std::vector<std::string>& arguments, int& status) {
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        // Reached only in the child. execv() wants pointers to non-const characters but does not
        // change them, which is why the casts are allowed; the list must end with a null pointer.
        std::vector<char*> argv{const_cast<char*>(QUAVEX_TOOL)};
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(QUAVEX_TOOL, argv.data());
        ::_exit(127);
    }
    std::string text;
    char buffer[4096];
    // Reads until the child has closed the terminal, which Linux reports as an error and not as an
    // end of file, so both end the loop. Waiting for the child first could hang: it would block
    // once the terminal's buffer was full.
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    ::close(master);
    ::waitpid(pid, &status, 0);
    return text;
}

TEST_F(DecodeCommand, ShowsProgressOnATerminalOnly) {
    writeBytes("a.qvx", encodeSignal("pink", 1.0).file);
    writeBytes("b.qvx", encodeSignal("sine", 2.0).file);
    int status = 0;
    const std::string shown = runOnATerminal({"decode", "-d", path("out"), path("a.qvx"), path("b.qvx")}, status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
    // The inputs last 1.0 s and 2.0 s, hence 3.0 s in the final state of the display. The speed
    // after it depends on the machine and is only checked to be there.
    EXPECT_NE(shown.find("decoding: 2/2 files, 3.0 s of audio, "), std::string::npos) << shown;
    EXPECT_NE(shown.find("x real time"), std::string::npos) << shown;
    EXPECT_TRUE(fs::exists(path("out/a.wav")) && fs::exists(path("out/b.wav")));

    const std::string quiet = runOnATerminal({"decode", "-q", "-d", path("quiet"), path("a.qvx")}, status);
    // With -q even a terminal shows nothing.
    EXPECT_EQ(quiet, "");
}

TEST_F(DecodeCommand, AnInterruptionStopsAndRemovesThePartialOutput) {
    // An hour of silence: long enough to be caught in the middle.
    const uint32_t frames = 3600 * 44100 / 1152;
    BitWriter stream = version7Header({.frameCount = frames, .band = 1});
    // Built once and appended again for each frame.
    const BitWriter silent = silentVersion7Frame(1);
    for (uint32_t i = 0; i < frames; ++i) appendFrame(stream, silent);
    writeBytes("long.qvx", stream.bytes());

    // Held in named strings because argv stores only pointers into them, which must stay valid
    // until the process is started.
    const std::string tool = QUAVEX_TOOL, in = path("long.qvx"), out = path("long.wav");
    std::vector<char*> argv{const_cast<char*>(tool.c_str()), const_cast<char*>("decode"), const_cast<char*>(in.c_str()),
                            const_cast<char*>("-o"), const_cast<char*>(out.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard error goes to a file, so nobody has to read a pipe while the test watches the
    // folder.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, path("stderr.txt").c_str(), O_WRONLY | O_CREAT, 0644);
    pid_t pid = 0;
    // Started directly and not through run(), since the test needs the process id while the tool
    // is still working.
    ASSERT_EQ(::posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The tool writes under the final name plus .partial- and a further part that is not known
    // here, so the folder is searched by prefix.
    const auto partialExists = [&] {
        for (const auto& entry : fs::directory_iterator(dir_)) {
            if (entry.path().filename().string().starts_with("long.wav.partial-")) return true;
        }
        return false;
    };
    // Bounds the wait in case no partial file appears. The signal is sent then too, and the checks
    // below report what went wrong.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!partialExists() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::kill(pid, SIGINT);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // 130 is 128 plus SIGINT's number 2. WIFEXITED asks for a normal exit: a process killed
    // outright by the signal could not have removed its file.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << status;
    const std::vector<uint8_t> message = readFile(path("stderr.txt"));
    EXPECT_EQ(std::string(message.begin(), message.end()), "quavex: interrupted\n");
    // Neither long.wav nor a partial file may remain.
    expectOnly({"long.qvx", "stderr.txt"});
}

}  // namespace
}  // namespace quavex::test

namespace quavex::test {
namespace {

// Output of more than 4 GiB: over six hours of silence with a few frames of
// tone at the very end, whose samples must be where they belong.
class LongOutput : public DecodeCommand {
protected:
    // 933000 frames of 4608 bytes are 4299264000 bytes, against 4294967296 for 4 GiB.
    static constexpr uint32_t kFrames = 933'000;  // 1152 x 4 bytes a frame: just past 4 GiB
    static constexpr int kToneFrames = 3;

    // 1074815519 pairs, since frame 0 is shorter. This is 64 bits wide because four bytes a pair
    // give 4299262076, too much for 32 bits.
    static constexpr uint64_t kPairs = kFirstFramePairs + uint64_t{kFrames - 1} * kFramePairs;
    // Three tone frames and two frames' worth of silence before them, 5760 pairs, so a tone that
    // starts too early or too late shows up.
    static constexpr size_t kTailPairs = (kToneFrames + 2) * kFramePairs;

    // The header must announce silent and tone frames together; with fewer or more, the stream
    // would not match its own frame count.
    static std::vector<uint8_t> stream(uint32_t silentFrames) {
        const uint32_t frames = silentFrames + kToneFrames;
        BitWriter bits = version7Header({.frameCount = frames, .band = 1});
        const BitWriter silent = silentVersion7Frame(1);
        for (uint32_t i = 0; i < silentFrames; ++i) appendFrame(bits, silent);
        for (int i = 0; i < kToneFrames; ++i) appendFrame(bits, toneVersion7Frame(i == 0 ? 40 : 1, i == 0, 7 + i));
        return bits.bytes();
    }

    // The same tone frames after a short run of silence decode alike: the
    // filterbank's history is silent in both.
    static std::vector<int16_t> expectedTail() {
        // Four silent and three tone frames give 671 + 6 * 1152 = 7583 pairs, more than the 5760
        // kept.
        const std::vector<int16_t> shortEnd = decodeBytes(stream(4)).samples;
        EXPECT_GT(shortEnd.size(), kTailPairs * 2);
        const std::vector<int16_t> tail(shortEnd.end() - static_cast<long>(kTailPairs * 2), shortEnd.end());
        // Were the expected tail silent, an output that had lost the tone would pass.
        EXPECT_TRUE(std::any_of(tail.begin(), tail.end(), [](int16_t v) { return v != 0; }));
        return tail;
    }
};

TEST_F(LongOutput, WavBeyondFourGibibytesIsRf64WithEverySample) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "six hours of audio take too long under the sanitizers";
#endif
    // The output alone takes over 4 GiB, and the input stream lies in the same folder.
    if (fs::space(path("")).available < (uint64_t{8} << 30)) GTEST_SKIP() << "needs 8 GiB of free disk space";
    const std::vector<int16_t> tailWanted = expectedTail();
    writeBytes("long.qvx", stream(kFrames - kToneFrames));
    const Result r = run("decode " + path("long.qvx") + " -o " + path("long.wav"));
    ASSERT_EQ(r.status, 0) << r.errors;
    // Guards the constants: with fewer frames the file would fit an ordinary WAV and the test
    // would check nothing.
    ASSERT_GT(kPairs * 4, uint64_t{1} << 32);
    EXPECT_GT(fs::file_size(path("long.wav")), kPairs * 4);
    // The header may add a little to the samples, but less than 4 KiB.
    EXPECT_LT(fs::file_size(path("long.wav")), kPairs * 4 + 4096);

    SF_INFO info{};
    SNDFILE* file = sf_open(path("long.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    // The size fields of a plain WAV have 32 bits and cannot hold this length; RF64 carries 64-bit
    // sizes in a chunk of its own.
    EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_RF64);
    EXPECT_EQ(static_cast<uint64_t>(info.frames), kPairs);
    // libsndfile counts in frames of one sample per channel, the pairs of this code, and returns
    // the position reached. Seeking proves that the tail lies where the header's sizes place it.
    ASSERT_EQ(sf_seek(file, static_cast<sf_count_t>(kPairs - kTailPairs), SEEK_SET), static_cast<sf_count_t>(kPairs - kTailPairs));
    std::vector<int16_t> tail(kTailPairs * 2);
    EXPECT_EQ(sf_readf_short(file, tail.data(), static_cast<sf_count_t>(kTailPairs)), static_cast<sf_count_t>(kTailPairs));
    sf_close(file);
    EXPECT_EQ(tail, tailWanted);
    // Frees the 4 GiB at once; what was read from it is already in memory.
    fs::remove(path("long.wav"));
}

TEST_F(LongOutput, WavBeyondFourGibibytesThroughAPipeIsRf64WithEverySample) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "six hours of audio take too long under the sanitizers";
#endif
    const std::vector<int16_t> tailWanted = expectedTail();
    writeBytes("long.qvx", stream(kFrames - kToneFrames));
    // Read as it comes: the header, then the samples, keeping only the last ones.
    FILE* pipe = ::popen((std::string(QUAVEX_TOOL) + " decode -o - " + path("long.qvx")).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    // 12 bytes of RF64 header, 36 of ds64, 24 of fmt and 8 of data header make 80.
    constexpr size_t kHeader = 80;  // RF64, ds64, fmt and data chunk headers
    std::vector<uint8_t> header(kHeader);
    ASSERT_EQ(std::fread(header.data(), 1, kHeader, pipe), kHeader);
    // The final 23040 bytes of the stream; the buffer below takes up to 1 MiB at a time.
    std::vector<uint8_t> last(kTailPairs * 4);
    std::vector<uint8_t> buffer(1 << 20);
    uint64_t dataBytes = 0;
    for (size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
        dataBytes += n;
        // Shift the kept bytes left and append the newest.
        if (n >= last.size()) {
            std::copy(buffer.begin() + static_cast<long>(n - last.size()), buffer.begin() + static_cast<long>(n), last.begin());
        } else {
            // After a short read of 1000 bytes, the kept bytes from 1000 on move to the front and
            // the new ones fill the last 1000 places. The ranges overlap, which std::copy allows
            // when copying towards the front.
            std::copy(last.begin() + static_cast<long>(n), last.end(), last.begin());
            std::copy(buffer.begin(), buffer.begin() + static_cast<long>(n), last.end() - static_cast<long>(n));
        }
    }
    // pclose() waits for the tool and returns its wait status, 0 only for a normal exit with
    // status 0. It has to come after the loop, or the tool would lose its reader.
    ASSERT_EQ(::pclose(pipe), 0);

    // Puts little-endian bytes together. The top byte is widened to unsigned before the shift, as
    // a value of 128 or more would not fit a signed int.
    const auto u32 = [&](size_t at) { return uint32_t{header[at]} | header[at + 1] << 8 | header[at + 2] << 16 | uint32_t{header[at + 3]} << 24; };
    const auto u64 = [&](size_t at) { return uint64_t{u32(at)} | uint64_t{u32(at + 4)} << 32; };
    EXPECT_EQ(std::string(header.begin(), header.begin() + 4), "RF64");
    EXPECT_EQ(std::string(header.begin() + 12, header.begin() + 16), "ds64");
    // The ds64 contents start at byte 20 with three 64-bit sizes. They must be right in the first
    // bytes sent, since a pipe gives no way to go back and fill them in at the end.
    EXPECT_EQ(u64(20), 72 + kPairs * 4);  // the RIFF size: the file less its first 8 bytes
    EXPECT_EQ(u64(28), kPairs * 4);       // data bytes
    EXPECT_EQ(u64(36), kPairs);           // sample frames
    EXPECT_EQ(std::string(header.begin() + 72, header.begin() + 76), "data");
    // Counts what really came after the header, so an announced size without the samples to match
    // it would be noticed.
    EXPECT_EQ(dataBytes, kPairs * 4);
    std::vector<int16_t> tail(kTailPairs * 2);
    // Low byte first, then cast to 16 bits to restore the sign: FE, FF gives 0xFFFE and so -2.
    for (size_t i = 0; i < tail.size(); ++i) tail[i] = static_cast<int16_t>(last[2 * i] | last[2 * i + 1] << 8);
    EXPECT_EQ(tail, tailWanted);
}

}  // namespace
}  // namespace quavex::test

// Converting with `quavex decode`: the tags of every ID3 layout into every
// output that holds tags, each output format decoded back by its own
// decoder, resampling against sox, and streams read from standard input.
// What the tool wrote is read back with tools the project did not write:
// metaflac, flac, opusdec, mpg123, sox, libsndfile and TagLib.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>

#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/wavfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "encoder/encoder.h"
#include "tools/round_trip.h"
#include "tools/tool_run.h"

namespace quavex::test {
namespace {

namespace fs = std::filesystem;
using Fields = std::map<std::string, std::string>;  // lower-case field name -> text

class Conversion : public ToolTest {
protected:
    // Runs a shell command line (bash) in the test's directory; the exit status.
    int shell(const std::string& command) const {
        const std::string line = "cd " + shellQuoted(dir_.string()) + " && " + command;
        const int status = std::system(("bash -c " + shellQuoted(line) + " 2>" + shellQuoted(path("shell.err"))).c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string text(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static std::string tool() { return QUAVEX_TOOL; }

    // Any audio file libsndfile reads, at any rate: its samples and rate.
    struct Sound {
        int rate = 0;
        std::vector<int16_t> samples;
        uint64_t pairs() const { return samples.size() / 2; }
    };
    Sound readSound(const std::string& name) const {
        Audio audio = readAudio(name);
        EXPECT_EQ(audio.channels, 2) << name;
        return {audio.rate, std::move(audio.samples)};
    }
    std::vector<int16_t> rawSamples(const std::string& name) const {
        const std::string bytes = text(name);
        std::vector<int16_t> samples(bytes.size() / 2);
        for (size_t i = 0; i < samples.size(); ++i) {
            samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) | (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
        }
        return samples;
    }
};

// ---- Reading tags back --------------------------------------------------

Fields lowerKeys(const TagLib::PropertyMap& map) {
    Fields out;
    for (const auto& [key, values] : map) {
        std::string name = key.to8Bit(true);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        if (!values.isEmpty()) out[name] = values.front().to8Bit(true);
    }
    return out;
}

// KEY=VALUE lines as metaflac --export-tags-to gives them.
Fields vorbisCommentLines(const std::string& lines) {
    Fields out;
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string name = line.substr(0, eq);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        out[name] = line.substr(eq + 1);
    }
    return out;
}

// The strings libsndfile reads: Vorbis comments of Ogg Vorbis, LIST INFO of WAV.
Fields sndfileStrings(const std::string& file) {
    Fields out;
    SF_INFO info{};
    SNDFILE* f = sf_open(file.c_str(), SFM_READ, &info);
    if (f == nullptr) return out;
    const std::pair<int, const char*> kinds[] = {{SF_STR_TITLE, "title"},     {SF_STR_ARTIST, "artist"},
                                                 {SF_STR_ALBUM, "album"},     {SF_STR_DATE, "date"},
                                                 {SF_STR_COMMENT, "comment"}, {SF_STR_GENRE, "genre"},
                                                 {SF_STR_TRACKNUMBER, "tracknumber"}};
    for (const auto& [kind, name] : kinds) {
        if (const char* s = sf_get_string(f, kind)) out[name] = s;
    }
    sf_close(f);
    return out;
}

// The fields of `info --json`'s "tags" object (texts without escapes).
Fields jsonTags(const std::string& json) {
    Fields out;
    const size_t start = json.find("\"tags\": {");
    if (start == std::string::npos) return out;
    const size_t end = json.find('}', start);
    std::string body = json.substr(start + 9, end - start - 9);
    for (size_t at = 0; (at = body.find('"', at)) != std::string::npos;) {
        const size_t keyEnd = body.find('"', at + 1);
        const size_t valueStart = body.find('"', keyEnd + 1);
        const size_t valueEnd = body.find('"', valueStart + 1);
        out[body.substr(at + 1, keyEnd - at - 1)] = body.substr(valueStart + 1, valueEnd - valueStart - 1);
        at = valueEnd + 1;
    }
    return out;
}

struct TagCase {
    const char* name;
    int id3v2;  // version, 0 for none
    encoder::Id3Encoding encoding;
    bool id3v1;
    bool damaged;
    Fields expected;  // the one set of texts the file gives
};

encoder::TagText fullText() {
    // Longer than ID3v1's 30 bytes, and with a character beyond Latin-1.
    return {"A title longer than thirty bytes \xE2\x98\x83", "Die \xC3\x84rzte", "Album X", "2024",
            "Comment", "Jazz", "3/12"};
}

const Fields kFull = {{"title", "A title longer than thirty bytes \xE2\x98\x83"},
                      {"artist", "Die \xC3\x84rzte"},
                      {"album", "Album X"},
                      {"date", "2024"},
                      {"comment", "Comment"},
                      {"genre", "Jazz"},
                      {"tracknumber", "3/12"}};

Fields with(Fields f, const std::string& name, const std::string& value) {
    f[name] = value;
    return f;
}

const std::vector<TagCase>& tagCases() {
    using E = encoder::Id3Encoding;
    const std::string latin1Title = "A title longer than thirty bytes ?";
    static const std::vector<TagCase> cases = {
        {"v2.2 Latin-1", 2, E::latin1, false, false, with(kFull, "title", latin1Title)},
        {"v2.2 UTF-16", 2, E::utf16, false, false, kFull},
        {"v2.3 Latin-1", 3, E::latin1, false, false, with(kFull, "title", latin1Title)},
        {"v2.3 UTF-16", 3, E::utf16, false, false, kFull},
        {"v2.4 Latin-1", 4, E::latin1, false, false, with(kFull, "title", latin1Title)},
        {"v2.4 UTF-16", 4, E::utf16, false, false, kFull},
        {"v2.4 UTF-16BE", 4, E::utf16be, false, false, kFull},
        {"v2.4 UTF-8", 4, E::utf8, false, false, kFull},
        // ID3v1.1: 30 bytes of Latin-1 a field, the year, a track number, a genre by number.
        {"ID3v1 only", 0, E::utf8, true, false,
         with(with(kFull, "title", "A title longer than thirty byt"), "tracknumber", "3")},
        // Both: the ID3v2 texts win over ID3v1's cut ones.
        {"ID3v2.4 and ID3v1", 4, E::utf8, true, false, kFull},
        // The damaged ID3v2 tag loses its last frame (the track), which the ID3v1 tag gives.
        {"damaged ID3v2.3 and ID3v1", 3, E::utf16, true, true, with(kFull, "tracknumber", "3")},
    };
    return cases;
}

TEST_F(Conversion, TagsOfEveryLayoutReachEveryOutputThatHoldsTags) {
    for (const TagCase& c : tagCases()) {
        SCOPED_TRACE(c.name);
        encoder::EncoderOptions options;
        options.tags.text = fullText();
        options.tags.id3v2Tags = c.id3v2 > 0 ? 1 : 0;
        options.tags.id3v2Version = c.id3v2 > 0 ? c.id3v2 : 4;
        options.tags.id3v2Encoding = c.encoding;
        options.tags.damagedId3v2 = c.damaged;
        options.tags.id3v1 = c.id3v1;
        writeBytes("in.qvx", encoder::encode(signal("chords", 0.5), options).file);

        const Result info = run("info --json " + path("in.qvx"));
        ASSERT_EQ(info.status, 0) << info.errors;
        EXPECT_EQ(jsonTags(info.output), c.expected);
        EXPECT_EQ(info.errors.find("damaged") != std::string::npos, c.damaged) << info.errors;

        const Result decoded = run("decode -q " + path("in.qvx") + " -o " + path("t.flac") + " && " + tool() + " decode -q " +
                                   path("in.qvx") + " -o " + path("t.ogg") + " && " + tool() + " decode -q " + path("in.qvx") +
                                   " -o " + path("t.wav") + " && " + tool() + " decode -q " + path("in.qvx") + " -o " +
                                   path("t.mp3") + " && " + tool() + " decode -q " + path("in.qvx") + " -o " + path("t.opus"));
        ASSERT_EQ(decoded.status, 0) << decoded.errors;

        ASSERT_EQ(shell("metaflac --export-tags-to=flac.txt t.flac"), 0) << text("shell.err");
        EXPECT_EQ(vorbisCommentLines(text("flac.txt")), c.expected) << "FLAC";
        EXPECT_EQ(sndfileStrings(path("t.ogg")), c.expected) << "Ogg Vorbis";
        // WAV: libsndfile reads the LIST INFO chunk (where the track has no
        // field it knows), TagLib the ID3v2 chunk.
        Fields infoChunk = c.expected;
        infoChunk.erase("tracknumber");
        EXPECT_EQ(sndfileStrings(path("t.wav")), infoChunk) << "WAV";
        TagLib::RIFF::WAV::File wav(path("t.wav").c_str());
        ASSERT_TRUE(wav.isValid() && wav.hasID3v2Tag());
        EXPECT_EQ(lowerKeys(wav.ID3v2Tag()->properties()), c.expected) << "WAV";
        TagLib::MPEG::File mp3(path("t.mp3").c_str());
        ASSERT_TRUE(mp3.isValid() && mp3.hasID3v2Tag());
        EXPECT_EQ(lowerKeys(mp3.ID3v2Tag()->properties()), c.expected) << "MP3";
        TagLib::Ogg::Opus::File opus(path("t.opus").c_str());
        ASSERT_TRUE(opus.isValid());
        Fields opusFields = lowerKeys(opus.tag()->properties());
        opusFields.erase("encoder");  // libsndfile's own
        EXPECT_EQ(opusFields, c.expected) << "Opus";
    }
}

TEST_F(Conversion, NoTagsWritesNoneAndADamagedTagLeavesTheAudioAlone) {
    encoder::EncoderOptions options;
    options.tags.text = fullText();
    options.tags.id3v2Tags = 1;
    options.tags.damagedId3v2 = true;
    writeBytes("in.qvx", encoder::encode(signal("chords", 0.5), options).file);
    options.tags = {};
    writeBytes("clean.qvx", encoder::encode(signal("chords", 0.5), options).file);

    const Result damaged = run("decode " + path("in.qvx") + " -o " + path("t.wav"));
    ASSERT_EQ(damaged.status, 0) << damaged.errors;
    EXPECT_EQ(damaged.errors,
              "quavex: warning: " + path("in.qvx") +
                  ": the ID3v2.4 tag at byte 0 is damaged after 6 frames: the rest of it skipped\n");
    ASSERT_EQ(run("decode " + path("clean.qvx") + " -o " + path("clean.wav")).status, 0);
    EXPECT_EQ(readAudio("t.wav").samples, readAudio("clean.wav").samples);

    ASSERT_EQ(run("decode --no-tags " + path("in.qvx") + " -o " + path("none.flac")).status, 0);
    ASSERT_EQ(shell("metaflac --export-tags-to=none.txt none.flac"), 0);
    EXPECT_EQ(text("none.txt"), "");
}

TEST_F(Conversion, TagsReachOutputsWrittenToAPipe) {
    encoder::EncoderOptions options;
    options.tags.text = fullText();
    options.tags.id3v2Tags = 1;
    writeBytes("in.qvx", encoder::encode(signal("chords", 1.0), options).file);
    ASSERT_EQ(run("decode " + path("in.qvx") + " -o " + path("in.wav")).status, 0);
    const uint64_t pairs = readSound("in.wav").pairs();
    // Written through libsndfile before the audio (FLAC, Ogg), as an ID3v2
    // tag in front of it (MP3), as chunks before the data (WAV): nothing can
    // be added once it has gone.
    for (const char* format : {"flac", "ogg", "opus", "mp3", "wav"}) {
        SCOPED_TRACE(format);
        const std::string out = std::string("piped.") + format;
        const Result r = run("decode " + path("in.qvx") + " -o - --format " + format + " | cat > " + path(out));
        ASSERT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(r.errors, "");
        const TagLib::FileRef file(path(out).c_str());
        ASSERT_FALSE(file.isNull());
        Fields fields = lowerKeys(file.file()->properties());
        fields.erase("encoder");
        fields.erase("software");
        EXPECT_EQ(fields, kFull);
        if (std::string(format) == "wav") {
            Fields infoChunk = kFull;
            infoChunk.erase("tracknumber");
            EXPECT_EQ(sndfileStrings(path(out)), infoChunk);
            EXPECT_TRUE(readSound(out).samples == readSound("in.wav").samples);
        }
        if (std::string(format) == "mp3") {
            // The frame that tells a decoder the encoder's delay and padding
            // is written at the end over the first one, which a pipe cannot
            // do: the decoder gives them too (1633 samples here).
            ASSERT_EQ(shell("mpg123 -q -w back.wav " + out), 0) << text("shell.err");
            EXPECT_GE(readSound("back.wav").pairs(), pairs);
            EXPECT_LT(readSound("back.wav").pairs(), pairs + 2 * 1152);
        }
    }
}

// ---- Formats decoded back -----------------------------------------------

struct FormatCase {
    const char* extension;
    // The decoder of the format, from OUT to back.wav; empty: libsndfile reads OUT.
    const char* decodeBack;
    int rate;
    bool lossless;
    // Lossy ones: the least signal-to-noise ratio against the decoder's PCM
    // (resampled for Opus). Measured on this stream: Vorbis 28.7 dB, MP3
    // 26.0 dB, Opus 26.4 dB; a mangled encoding gives about 0 dB.
    double minSnrDb;
};

TEST_F(Conversion, EveryFormatDecodesBackToTheExpectedLengthAndTheLosslessOnesToThePcm) {
    writeBytes("in.qvx", encoder::encode(signal("chords", 3.0), {}).file);
    ASSERT_EQ(run("decode --raw " + path("in.qvx") + " -o " + path("pcm.raw")).status, 0);
    ASSERT_EQ(run("decode --raw --rate 48000 " + path("in.qvx") + " -o " + path("pcm48.raw")).status, 0);
    const std::vector<int16_t> pcm44 = rawSamples("pcm.raw"), pcm48 = rawSamples("pcm48.raw");
    const uint64_t pairs = pcm44.size() / 2;

    const FormatCase cases[] = {
        {"wav", "", 44100, true, 0},
        {"aiff", "", 44100, true, 0},
        {"flac", "flac -d -s -f -o back.wav OUT", 44100, true, 0},
        {"ogg", "", 44100, false, 20},
        {"mp3", "mpg123 -q -w back.wav OUT", 44100, false, 20},
        {"opus", "opusdec --quiet --rate 48000 OUT back.wav", 48000, false, 20},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.extension);
        const std::string out = std::string("out.") + c.extension;
        const Result r = run("decode " + path("in.qvx") + " -o " + path(out));
        ASSERT_EQ(r.status, 0) << r.errors;
        std::string back = out;
        if (*c.decodeBack != '\0') {
            std::string command = c.decodeBack;
            command.replace(command.find("OUT"), 3, out);
            ASSERT_EQ(shell(command), 0) << text("shell.err");
            back = "back.wav";
        }
        const Sound sound = readSound(back);
        EXPECT_EQ(sound.rate, c.rate);
        EXPECT_EQ(sound.pairs(), (pairs * static_cast<uint64_t>(c.rate) + 22050) / 44100);
        const std::vector<int16_t>& pcm = c.rate == 48000 ? pcm48 : pcm44;
        if (c.lossless) {
            EXPECT_TRUE(sound.samples == pcm);
        }
        if (c.minSnrDb > 0 && sound.samples.size() == pcm.size()) {
            double signal = 0, noise = 0;
            for (size_t i = 0; i < pcm.size(); ++i) {
                const double a = pcm[i], d = a - sound.samples[i];
                signal += a * a;
                noise += d * d;
            }
            EXPECT_GT(10 * std::log10(signal / std::max(noise, 1.0)), c.minSnrDb);
        }
        fs::remove(path("back.wav"));
    }
}

TEST_F(Conversion, ResamplingMatchesSoxAtItsVeryHighQuality) {
    // The largest difference from `sox rate -v` and its RMS, in steps of
    // 16-bit PCM. Measured on 20 s: chords (nothing near the top of the
    // band) differ by 1 at most, in 0.013 % of the samples (RMS 0.011);
    // pink noise, whose top octave lies in the filters' transition band,
    // by 8 at most (RMS 1.39), the same at 22050, 48000 and 96000 Hz.
    const struct {
        const char* signal;
        int most;
        double rms;
    } signals[] = {{"chords", 1, 0.05}, {"pink", 12, 2.0}};
    for (const auto& s : signals) {
        writeBytes("in.qvx", encoder::encode(signal(s.signal, 2.0), {}).file);
        ASSERT_EQ(run("decode " + path("in.qvx") + " -o " + path("in.wav")).status, 0);
        const uint64_t pairs = readSound("in.wav").pairs();
        for (const int rate : {48000, 22050, 96000}) {
            SCOPED_TRACE(std::string(s.signal) + " at " + std::to_string(rate));
            const std::string r = std::to_string(rate);
            ASSERT_EQ(run("decode --rate " + r + " " + path("in.qvx") + " -o " + path("ours.wav")).status, 0);
            // No dither on either side: the difference is the resamplers' alone.
            ASSERT_EQ(shell("sox -D in.wav sox.wav rate -v " + r), 0) << text("shell.err");
            const Sound ours = readSound("ours.wav"), sox = readSound("sox.wav");
            EXPECT_EQ(ours.rate, rate);
            EXPECT_EQ(ours.pairs(), (pairs * static_cast<uint64_t>(rate) + 22050) / 44100);
            ASSERT_EQ(ours.pairs(), sox.pairs());
            int most = 0;
            double squares = 0;
            for (size_t i = 0; i < ours.samples.size(); ++i) {
                const int d = std::abs(ours.samples[i] - sox.samples[i]);
                most = std::max(most, d);
                squares += double(d) * d;
            }
            EXPECT_LE(most, s.most);
            EXPECT_LE(std::sqrt(squares / static_cast<double>(ours.samples.size())), s.rms);

            // The same samples raw and through a pipe, where the WAV header gives the length first.
            ASSERT_EQ(run("decode --raw --rate " + r + " " + path("in.qvx") + " -o " + path("ours.raw")).status, 0);
            EXPECT_TRUE(rawSamples("ours.raw") == ours.samples);
            ASSERT_EQ(run("decode -q --rate " + r + " " + path("in.qvx") + " -o - > " + path("piped.wav")).status, 0);
            EXPECT_TRUE(readSound("piped.wav").samples == ours.samples);
        }
    }
}

TEST_F(Conversion, QualityTakesEachFormatsOwnScale) {
    writeBytes("in.qvx", encoder::encode(signal("chords", 5.0), {}).file);
    const double seconds = 220703.0 / 44100;  // the samples the stream decodes to
    const auto kbps = [&](const std::string& name) {
        return static_cast<double>(fs::file_size(path(name))) * 8 / 1000 / seconds;
    };
    // Bitrates in kbit/s: MP3's constant, Opus's its target plus the Ogg
    // pages (measured: 40 for 32, 103 for 96, 262 for 256).
    const struct {
        const char* format;
        const char* quality;  // empty: the default
        double lowest, highest;
    } bitrates[] = {
        {"mp3", "32", 31, 34},    {"mp3", "", 126, 132},   {"mp3", "320", 316, 328},
        {"opus", "32", 30, 48},   {"opus", "", 90, 112},   {"opus", "256", 240, 280},
    };
    for (const auto& b : bitrates) {
        SCOPED_TRACE(std::string(b.format) + " " + b.quality);
        const std::string out = std::string("q") + b.quality + "." + b.format;
        const std::string quality = *b.quality ? std::string(" --quality ") + b.quality : "";
        ASSERT_EQ(run("decode --no-tags" + quality + " " + path("in.qvx") + " -o " + path(out)).status, 0);
        EXPECT_GE(kbps(out), b.lowest);
        EXPECT_LE(kbps(out), b.highest);
    }
    // Vorbis quality and FLAC's level, from the least to the most: the
    // files grow with the quality and shrink with the level.
    const struct {
        const char* format;
        const char* levels[3];
        bool growing;
    } scales[] = {{"ogg", {"0", "3", "10"}, true}, {"flac", {"0", "5", "8"}, false}};
    for (const auto& scale : scales) {
        SCOPED_TRACE(scale.format);
        std::vector<double> sizes;
        for (const char* level : scale.levels) {
            const std::string out = std::string("l") + level + "." + scale.format;
            ASSERT_EQ(run("decode --no-tags --quality " + std::string(level) + " " + path("in.qvx") + " -o " + path(out)).status, 0);
            sizes.push_back(kbps(out));
        }
        EXPECT_TRUE(scale.growing ? sizes[0] < sizes[1] && sizes[1] < sizes[2] : sizes[0] > sizes[1] && sizes[1] > sizes[2])
            << sizes[0] << " " << sizes[1] << " " << sizes[2];
    }
    // The default is the middle one.
    ASSERT_EQ(run("decode --no-tags " + path("in.qvx") + " -o " + path("default.flac")).status, 0);
    EXPECT_EQ(fs::file_size(path("default.flac")), fs::file_size(path("l5.flac")));
}

// ---- Standard input -----------------------------------------------------

TEST_F(Conversion, StandardInputPipesAndFifosAreReadWhole) {
    encoder::EncoderOptions options;
    options.tags.text.title = "Piped";
    options.tags.id3v2Tags = 1;
    options.tags.id3v1 = true;
    writeBytes("in.qvx", encoder::encode(signal("chords", 1.0), options).file);
    ASSERT_EQ(run("decode " + path("in.qvx") + " -o " + path("file.wav")).status, 0);
    const std::vector<int16_t> expected = readAudio("file.wav").samples;
    const std::string q = tool();
    const std::string ways[] = {
        "cat in.qvx | " + q + " decode - -o out.flac",
        "cat in.qvx | " + q + " decode /dev/stdin -o out.flac",
        q + " decode <(cat in.qvx) -o out.flac",
        "mkfifo fifo && (cat in.qvx > fifo &) && " + q + " decode fifo -o out.flac; s=$?; rm -f fifo; exit $s",
        "cat in.qvx | " + q + " decode --threads 4 - -o - --format flac > out.flac",
    };
    for (const std::string& way : ways) {
        SCOPED_TRACE(way);
        ASSERT_EQ(shell(way), 0) << text("shell.err");
        EXPECT_EQ(text("shell.err"), "");
        EXPECT_TRUE(readAudio("out.flac").samples == expected);
        EXPECT_EQ(sndfileStrings(path("out.flac"))["title"], "Piped");
        fs::remove(path("out.flac"));
    }
    ASSERT_EQ(shell("cat in.qvx | " + q + " info --json - > info.json"), 0) << text("shell.err");
    EXPECT_NE(text("info.json").find("\"file\": \"-\", \"streamVersion\": 7"), std::string::npos) << text("info.json");
    EXPECT_EQ(jsonTags(text("info.json")), (Fields{{"title", "Piped"}}));
}

}  // namespace
}  // namespace quavex::test

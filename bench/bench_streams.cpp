/*
 * Turns a recipe into a file on disk and returns its path, doing the work once per recipe name in
 * a process. The name is both the key in the calling function's own static map and the stem of the
 * file. On a miss the signal is generated, encoded where a stream is wanted and written to one
 * shared temporary directory; the map entry comes last, so an exception leaves none behind. The
 * returned references point into those maps, whose entries are not erased. Repeated streams are
 * joined bit by bit, because a copy of the frames need not end on a byte boundary.
 */
#include "bench_streams.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include "encoder/encoder.h"
#include "encoder/signal_generator.h"

namespace quavex::bench {
namespace {

namespace fs = std::filesystem;

class TempDirectory {
public:
    // mkdtemp replaces the X's in the string it is given, so the pattern is a writable copy and
    // path_ is taken from it after the call.
    TempDirectory() {
        std::string pattern = (fs::temp_directory_path() / "quavex-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary directory");
        path_ = pattern;
    }
    // The error_code overload keeps a file system error from becoming an exception, which would
    // end the process if it left a destructor.
    ~TempDirectory() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

// Made at the first call, removed with its contents at normal process exit; paths handed out
// earlier are of no use after that.
TempDirectory& directory() {
    static TempDirectory dir;
    return dir;
}

// The seconds are cut to a whole number: the default recipe gives "pink-60s-q5-v7".
std::string nameOf(const StreamRecipe& recipe) {
    return recipe.signal + "-" + std::to_string(static_cast<int>(recipe.seconds)) + "s-q" + std::to_string(recipe.quality) + "-v" +
           std::to_string(recipe.version);
}

// The WAV file and the encoded stream both take their samples from here, with the same fixed seed
// and amplitude, so one recipe stands for one signal in both.
encoder::Pcm signalOf(const StreamRecipe& recipe) {
    return encoder::generateSignal({.name = recipe.signal, .seconds = recipe.seconds, .seed = 1, .amplitude = 0.5});
}

encoder::EncodedStream encodeRecipe(const StreamRecipe& recipe) {
    encoder::EncoderOptions options;
    options.quality = recipe.quality;
    options.version = recipe.version;
    return encoder::encode(signalOf(recipe), options);
}

void writeFile(const std::string& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) throw std::runtime_error("cannot write " + path);
}

// Appends bit strings (most significant bit first, in 32-bit little-endian
// words) to a file, a word at a time.
class BitFile {
public:
    explicit BitFile(const std::string& path) : out_(path, std::ios::binary) {}

    // Takes the low `bits` bits of value, 0 to 32 of them. Between calls fewer than 32 bits are
    // pending, so the merged value fits in 64. With 20 bits pending, a 16-bit write merges 36: the
    // upper 32 go out as a word and the lower 4 stay pending.
    void write(uint32_t value, int bits) {
        if (bits == 0) return;
        // A full word skips the mask, since shifting a 32-bit 1 by 32 is undefined.
        const uint64_t merged = (uint64_t{pending_} << bits) | (bits == 32 ? value : value & ((1u << bits) - 1u));
        pendingBits_ += bits;
        if (pendingBits_ >= 32) {
            pendingBits_ -= 32;
            put(static_cast<uint32_t>(merged >> pendingBits_));
        }
        pending_ = static_cast<uint32_t>(merged & ((uint64_t{1} << pendingBits_) - 1));
    }

    void finish() {
        // Moves the last bits to the top of their word and fills up with zeros: 5 pending bits are
        // shifted left by 27.
        if (pendingBits_ > 0) put(pending_ << (32 - pendingBits_));
        pendingBits_ = 0;
        // Closing flushes the buffer, so the check after it also sees errors of the last writes.
        out_.close();
        if (!out_) throw std::runtime_error("cannot write a benchmark stream");
    }

private:
    void put(uint32_t word) { out_.write(reinterpret_cast<const char*>(&word), 4); }

    std::ofstream out_;
    uint32_t pending_ = 0;
    int pendingBits_ = 0;
};

// Reads bits of a stream held as 32-bit little-endian words.
uint32_t bitsAt(const std::vector<uint32_t>& words, uint64_t at, int n) {
    // Two neighbouring words form a 64-bit window, so a read may cross a word boundary; behind the
    // last word the window is filled with zeros. For at = 56 and n = 16 it holds words 1 and 2,
    // and the shifts by 24 and 48 leave the last 8 bits of word 1 followed by the first 8 of word
    // 2.
    const uint64_t pair = (uint64_t{words[at / 32]} << 32) | (at / 32 + 1 < words.size() ? words[at / 32 + 1] : 0u);
    return static_cast<uint32_t>((pair << (at % 32)) >> (64 - n));
}

}  // namespace

const std::string& streamFile(const StreamRecipe& recipe) {
    static std::map<std::string, std::string> made;
    const std::string name = nameOf(recipe);
    if (const auto it = made.find(name); it != made.end()) return it->second;
    const encoder::EncodedStream stream = encodeRecipe(recipe);
    const std::string path = directory().file(name + ".qvx");
    writeFile(path, stream.file.data(), stream.file.size());
    return made[name] = path;
}

const std::string& repeatedStreamFile(const StreamRecipe& recipe, int copies) {
    static std::map<std::string, std::string> made;
    const std::string name = nameOf(recipe) + "-x" + std::to_string(copies);
    if (const auto it = made.find(name); it != made.end()) return it->second;
    // The header layout relied on below is that of version 7. Checked before encoding, so that a
    // wrong recipe fails quickly.
    if (recipe.version != 7) throw std::runtime_error("repeated streams are version 7");
    const encoder::EncodedStream stream = encodeRecipe(recipe);
    // Rounded up to whole words; the vector starts zeroed, so bytes behind the stream's end read
    // as zero.
    std::vector<uint32_t> words((stream.streamBytes + 3) / 4);
    std::memcpy(words.data(), stream.file.data() + stream.streamOffset, stream.streamBytes);
    // The header is the stream's first 200 bits, its frame count the second
    // word; the frames run from there to the end of the last one.
    constexpr uint64_t kHeaderBits = 200;
    const uint64_t end = stream.frames.back().startBit + stream.frames.back().bits;
    const std::string path = directory().file(name + ".qvx");
    BitFile out(path);
    out.write(words[0], 32);
    // The frame count must cover all copies, or a decoder going by the header would stop after the
    // first.
    out.write(static_cast<uint32_t>(stream.frames.size() * static_cast<size_t>(copies)), 32);
    // The rest of the header is copied unchanged: 136 bits, in 17 steps of 8.
    for (uint64_t at = 64; at < kHeaderBits; at += 8) out.write(bitsAt(words, at, 8), 8);
    // Each copy starts at the bit where the one before ended. Reading starts at bit 200, which is
    // bit 8 of word 6, so the 32-bit reads span two words.
    for (int copy = 0; copy < copies; ++copy) {
        uint64_t at = kHeaderBits;
        for (; at + 32 <= end; at += 32) out.write(bitsAt(words, at, 32), 32);
        out.write(bitsAt(words, at, static_cast<int>(end - at)), static_cast<int>(end - at));
    }
    out.finish();
    return made[name] = path;
}

const std::string& signalWavFile(const StreamRecipe& recipe) {
    static std::map<std::string, std::string> made;
    const std::string name = nameOf(recipe);
    if (const auto it = made.find(name); it != made.end()) return it->second;
    const encoder::Pcm pcm = signalOf(recipe);
    // Two bytes for each 16-bit sample: one second of stereo has 88200 samples and 176400 bytes.
    const auto dataBytes = static_cast<uint32_t>(pcm.samples.size() * 2);
    std::vector<uint8_t> file;
    // Lowest byte first, as WAV requires, whatever the machine's byte order: put(44100, 4) appends
    // 44 AC 00 00 in hexadecimal.
    const auto put = [&](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) file.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    const auto tag = [&](const char* text) { file.insert(file.end(), text, text + 4); };
    tag("RIFF");
    // The RIFF size leaves out its own field and the tag before it: 4 bytes for "WAVE", 24 for the
    // format chunk and 8 for the data chunk's head make 36.
    put(36 + dataBytes, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2);       // integer PCM
    put(2, 2);       // channels
    put(44100, 4);   // sample rate
    put(44100 * 4, 4);
    put(4, 2);       // bytes per frame
    put(16, 2);      // bits per sample
    tag("data");
    put(dataBytes, 4);
    for (int16_t v : pcm.samples) put(static_cast<uint16_t>(v), 2);
    const std::string path = directory().file(name + ".wav");
    writeFile(path, file.data(), file.size());
    return made[name] = path;
}

// The order matters: the system drops only pages already written out, so without the fsync the
// fresh ones could stay in the cache as they are.
void settleFile(const std::string& path) {
#ifndef _WIN32
    const int fd = ::open(path.c_str(), O_RDONLY);
    // Settling affects timing and not content, so a file that cannot be opened is passed over
    // silently.
    if (fd < 0) return;
    // Written out, dropped from the cache and read back: the file then lies
    // in the cache as one read from its disk does.
    ::fsync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    // Read for the effect on the cache alone; each piece overwrites the one before, and the loop
    // ends at the end of the file or at an error.
    std::vector<char> piece(1 << 20);
    while (::read(fd, piece.data(), piece.size()) > 0) {
    }
    ::close(fd);
#else
    (void)path;
#endif
}

}  // namespace quavex::bench

#include "cli/pcm_writer.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <bit>
#include <vector>

#include "cli/background_writer.h"
#include "cli/command_error.h"
#include "cli/output_file.h"

namespace quavex::cli {
namespace {

constexpr int kChannels = 2;
constexpr uint64_t kBytesPerPair = 4;

// Plain WAV counts its bytes in 32 bits.
constexpr uint64_t kMax32BitChunk = 0xFFFFFFFFull;

// A pipe holds 64 KiB by default: a writer faster than its reader then
// sleeps and wakes for every 64 KiB. With room for a whole write the reader
// drains one piece while the next is decoded. Where the system refuses, the
// pipe stays as it is.
void widenPipe(int fd) {
#ifdef F_SETPIPE_SZ
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return;
    for (int size = 1 << 20; size > (1 << 16); size /= 2) {
        if (::fcntl(fd, F_SETPIPE_SZ, size) >= size) return;
    }
#else
    (void)fd;
#endif
}

// Collects little-endian bytes and writes them in large pieces, on a thread
// of their own: the system's copy of one piece overlaps the decoding of the
// next.
class ByteSink {
public:
    ByteSink(int fd, std::string name) : fd_(fd), name_(std::move(name)), writer_(fd) {
        buffer_.reserve(kCapacity);
        widenPipe(fd);
    }

    void put16(uint16_t v) {
        buffer_.push_back(static_cast<uint8_t>(v));
        buffer_.push_back(static_cast<uint8_t>(v >> 8));
    }
    void put32(uint32_t v) {
        put16(static_cast<uint16_t>(v));
        put16(static_cast<uint16_t>(v >> 16));
    }
    void put64(uint64_t v) {
        put32(static_cast<uint32_t>(v));
        put32(static_cast<uint32_t>(v >> 32));
    }
    void putTag(const char (&tag)[5]) { buffer_.insert(buffer_.end(), tag, tag + 4); }
    void putBytes(const std::vector<uint8_t>& bytes) { buffer_.insert(buffer_.end(), bytes.begin(), bytes.end()); }

    void putSamples(std::span<const int16_t> samples) {
        if constexpr (std::endian::native == std::endian::little) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(samples.data());
            std::size_t size = samples.size_bytes();
            if (size >= kCapacity && !writer_.writesAFile()) {
                // A large piece (a run of the parallel decoder) goes out from
                // where it is, without a copy, after what was put before:
                // the system reads it where the decoder made it. Not into a
                // file, where the system's copy into its cache is work of
                // its own, done on the writing thread meanwhile.
                if (!writer_.writeNow(buffer_)) failWrite(writer_.failure());
                buffer_.clear();
                if (!writer_.writeNow({bytes, size})) failWrite(writer_.failure());
                return;
            }
            while (size > 0) {
                const std::size_t room = kCapacity - buffer_.size();
                const std::size_t n = size < room ? size : room;
                buffer_.insert(buffer_.end(), bytes, bytes + n);
                bytes += n;
                size -= n;
                if (buffer_.size() == kCapacity) handOver();
            }
        } else {
            for (int16_t s : samples) {
                put16(static_cast<uint16_t>(s));
                if (buffer_.size() >= kCapacity) handOver();
            }
        }
    }

    // Everything put so far is written when this returns: the last piece
    // on this thread, once the writing thread has written those before it,
    // instead of being handed over and waited for (two wake-ups of a thread,
    // a tenth of a millisecond or more at the end of every output).
    void flush() {
        if (!writer_.writeNow(buffer_)) failWrite(writer_.failure());
        buffer_.clear();
    }

private:
    static constexpr std::size_t kCapacity = 1 << 18;

    void handOver() {
        if (!writer_.handOver(buffer_)) failWrite(writer_.failure());
    }
    [[noreturn]] void failWrite(const std::string& why) { throw CommandError(name_ + ": cannot write: " + why); }

    int fd_;
    std::string name_;
    std::vector<uint8_t> buffer_;
    BackgroundWriter writer_;
};

class RawWriter final : public PcmWriter {
public:
    RawWriter(int fd, const std::string& name) : sink_(fd, name) {}
    void write(std::span<const int16_t> samples) override { sink_.putSamples(samples); }
    void finish() override { sink_.flush(); }

private:
    ByteSink sink_;
};

class StreamedWavWriter final : public PcmWriter {
public:
    StreamedWavWriter(int fd, uint64_t pairs, int rate, std::string name, const std::vector<uint8_t>& chunks)
        : sink_(fd, name), name_(std::move(name)), pairs_(pairs) {
        const uint64_t dataBytes = pairs * kBytesPerPair;
        const uint64_t headerBytes = 4 + (8 + 16) + chunks.size() + 8;  // WAVE, fmt, the chunks given, data's header
        const bool rf64 = dataBytes > kMax32BitChunk - headerBytes;
        if (rf64) {
            // RF64: the sizes live in a ds64 chunk, the 32-bit fields say so.
            sink_.putTag("RF64");
            sink_.put32(0xFFFFFFFFu);
            sink_.putTag("WAVE");
            sink_.putTag("ds64");
            sink_.put32(28);
            sink_.put64((8 + 28) + headerBytes + dataBytes);  // RIFF size
            sink_.put64(dataBytes);
            sink_.put64(pairs);  // sample frames
            sink_.put32(0);      // no table of other chunk sizes
        } else {
            sink_.putTag("RIFF");
            sink_.put32(static_cast<uint32_t>(headerBytes + dataBytes));
            sink_.putTag("WAVE");
        }
        sink_.putTag("fmt ");
        sink_.put32(16);
        sink_.put16(1);  // PCM
        sink_.put16(kChannels);
        sink_.put32(static_cast<uint32_t>(rate));
        sink_.put32(static_cast<uint32_t>(rate) * kBytesPerPair);
        sink_.put16(kBytesPerPair);
        sink_.put16(16);
        sink_.putBytes(chunks);
        sink_.putTag("data");
        sink_.put32(rf64 ? 0xFFFFFFFFu : static_cast<uint32_t>(dataBytes));
    }

    void write(std::span<const int16_t> samples) override {
        written_ += samples.size() / kChannels;
        if (written_ > pairs_) throw CommandError(name_ + ": more samples than the header announced");
        sink_.putSamples(samples);
    }

    void finish() override {
        if (written_ != pairs_) throw CommandError(name_ + ": fewer samples than the header announced");
        sink_.flush();
    }

private:
    ByteSink sink_;
    std::string name_;
    uint64_t pairs_;
    uint64_t written_ = 0;
};

}  // namespace

std::unique_ptr<PcmWriter> makeRawWriter(int fd, const std::string& name) { return std::make_unique<RawWriter>(fd, name); }

std::unique_ptr<PcmWriter> makeStreamedWavWriter(int fd, uint64_t pairs, int rate, const std::string& name,
                                                 const std::vector<uint8_t>& chunks) {
    return std::make_unique<StreamedWavWriter>(fd, pairs, rate, name, chunks);
}

}  // namespace quavex::cli

#include "cli/pcm_writer.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <bit>
#include <vector>

#include "cli/background_writer.h"
#include "cli/commands.h"
#include "cli/encoding_settings.h"
#include "cli/output_file.h"

namespace quavex::cli {
namespace {

constexpr int kChannels = 2;
constexpr uint64_t kBytesPerPair = 4;

// Plain WAV and AIFF count their bytes in 32 bits.
constexpr uint64_t kMax32BitChunk = 0xFFFFFFFFull;
// What the data of a plain WAV or an AIFF file may take, leaving room for
// the header chunks around them.
constexpr uint64_t kMax32BitDataBytes = kMax32BitChunk - 0x10000;

class SndfileWriter final : public PcmWriter {
public:
    SndfileWriter(int fd, AudioFormat format, uint64_t mostPairs, std::string name, const EncodingSettings& settings)
        : format_(format), name_(std::move(name)), writer_([this](std::span<const uint8_t> piece) { return writePiece(piece); }, fd) {
        if (format == AudioFormat::raw) throw CommandError(name_ + ": raw output is not written through libsndfile");
        pending_.reserve(kPendingBytes + kFrameBytes);
        checkSndfileCanWrite(format, settings.rate, name_);
        SF_INFO info{};
        info.samplerate = settings.rate;
        info.channels = kChannels;
        const bool fits32Bits = mostPairs <= kMax32BitDataBytes / kBytesPerPair;
        limited_ = format == AudioFormat::aiff || (format == AudioFormat::wav && fits32Bits);
        info.format = sndfileFormat(format, format == AudioFormat::wav && !fits32Bits);
        file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
        if (file_ == nullptr) throw CommandError(name_ + ": cannot write " + formatName(format) + ": " + sf_strerror(nullptr));
        if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64) sf_command(file_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
        applyEncoding(file_, format, settings, name_);
    }

    ~SndfileWriter() override {
        writer_.stop();  // before the file closes under it
        if (file_ != nullptr) sf_close(file_);
    }

    void write(std::span<const int16_t> samples) override {
        const auto pairs = static_cast<uint64_t>(samples.size() / kChannels);
        if (limited_ && bytes_ + pairs * kBytesPerPair > kMax32BitDataBytes) {
            // AIFF; a plain WAV file only if the stream delivered more than its frames can hold.
            throw CommandError(name_ + ": too long for " + (format_ == AudioFormat::aiff ? "an AIFF" : "a WAV") +
                               " file (4 GiB at most): write WAV or FLAC instead");
        }
        bytes_ += pairs * kBytesPerPair;
        // libsndfile hands each call of PCM to the system as it comes: a
        // frame at a time would be one small write for every frame.
        const auto* bytes = reinterpret_cast<const uint8_t*>(samples.data());
        pending_.insert(pending_.end(), bytes, bytes + samples.size_bytes());
        if (pending_.size() >= kPendingBytes) handOver();
    }

    void finish() override {
        if (!pending_.empty()) handOver();
        if (!writer_.drain()) failWrite(writer_.failure());
        SNDFILE* file = file_;
        file_ = nullptr;
        const int error = sf_close(file);
        if (error != 0) throw CommandError(name_ + ": cannot write: " + sf_error_number(error));
    }

private:
    static constexpr std::size_t kPendingBytes = std::size_t{1} << 18;  // 256 KiB
    static constexpr std::size_t kFrameBytes = 1152 * kBytesPerPair;

    void handOver() {
        if (!writer_.handOver(pending_)) failWrite(writer_.failure());
    }
    [[noreturn]] void failWrite(const std::string& why) { throw CommandError(name_ + ": cannot write: " + why); }

    // On the writing thread: the only calls of libsndfile while the file is
    // open, between the opening and the closing on the calling thread.
    std::string writePiece(std::span<const uint8_t> piece) {
        const auto pairs = static_cast<sf_count_t>(piece.size() / kBytesPerPair);
        if (pairs == 0) return {};
        if (format_ == AudioFormat::mp3) {
            // libsndfile 1.2.0's MPEG encoder mangles 16-bit input (the
            // decoded file holds little of the signal); its 32-bit path
            // encodes the same samples faithfully.
            const auto* samples = reinterpret_cast<const int16_t*>(piece.data());
            wide_.resize(static_cast<size_t>(pairs) * kChannels);
            for (size_t i = 0; i < wide_.size(); ++i) wide_[i] = int32_t{samples[i]} * 65536;
            if (sf_writef_int(file_, wide_.data(), pairs) != pairs) return sf_strerror(file_);
            return {};
        }
        if (sf_writef_short(file_, reinterpret_cast<const short*>(piece.data()), pairs) != pairs) return sf_strerror(file_);
        return {};
    }

    AudioFormat format_;
    std::string name_;
    std::vector<uint8_t> pending_;  // native 16-bit samples
    std::vector<int> wide_;         // MP3: the samples in 32 bits, on the writing thread
    SNDFILE* file_ = nullptr;
    bool limited_ = false;  // sizes of 32 bits
    uint64_t bytes_ = 0;
    BackgroundWriter writer_;  // last: stops before the file closes
};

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
            while (size > 0) {
                if (buffer_.empty() && size >= kCapacity) {
                    // A large piece goes out from where it is, without a
                    // copy, after what was handed over before.
                    const std::size_t whole = size / kCapacity * kCapacity;
                    if (!writer_.drain()) failWrite(writer_.failure());
                    if (!writeAll(fd_, bytes, whole)) failWrite(systemError());
                    bytes += whole;
                    size -= whole;
                    continue;
                }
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

    // Everything put so far is written when this returns.
    void flush() {
        if (!buffer_.empty()) handOver();
        if (!writer_.drain()) failWrite(writer_.failure());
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

std::unique_ptr<PcmWriter> makeSndfileWriter(int fd, AudioFormat format, uint64_t mostPairs, const std::string& name,
                                             const EncodingSettings& settings) {
    return std::make_unique<SndfileWriter>(fd, format, mostPairs, name, settings);
}

std::unique_ptr<PcmWriter> makeRawWriter(int fd, const std::string& name) { return std::make_unique<RawWriter>(fd, name); }

std::unique_ptr<PcmWriter> makeStreamedWavWriter(int fd, uint64_t pairs, int rate, const std::string& name,
                                                 const std::vector<uint8_t>& chunks) {
    return std::make_unique<StreamedWavWriter>(fd, pairs, rate, name, chunks);
}

}  // namespace quavex::cli

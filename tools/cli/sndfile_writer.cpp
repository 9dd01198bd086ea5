#include "cli/sndfile_writer.h"

#include <sndfile.h>

#include <string>
#include <utility>
#include <vector>

#include "cli/background_writer.h"
#include "cli/command_error.h"
#include "cli/sndfile_encoding.h"

namespace quavex::cli {
namespace {

constexpr int kChannels = 2;
constexpr uint64_t kBytesPerPair = 4;

// Plain WAV and AIFF count their bytes in 32 bits. What the data of such a
// file may take, leaving room for the header chunks around them:
constexpr uint64_t kMax32BitDataBytes = 0xFFFFFFFFull - 0x10000;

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

}  // namespace

std::unique_ptr<PcmWriter> makeSndfileWriter(int fd, AudioFormat format, uint64_t mostPairs, const std::string& name,
                                             const EncodingSettings& settings) {
    return std::make_unique<SndfileWriter>(fd, format, mostPairs, name, settings);
}

}  // namespace quavex::cli

/*
 * Wraps another PcmWriter and converts the rate of what passes through. Samples go through soxr
 * into held_, and from there to the target, except for a short tail kept back. finish() drains the
 * filter, then trims or pads that tail so that the target's total is exactly resampledLength of
 * the input, and finishes the target itself.
 */
#include "cli/resampler.h"

#include <soxr.h>

#include <algorithm>
#include <vector>

#include "cli/command_error.h"

namespace quavex::cli {
namespace {

constexpr int kChannels = 2;
// Pairs held back from the target until the end, when the total is cut or
// padded to its exact length; more than the filter's rounding can add.
constexpr size_t kHeldBack = 64;

class ResamplingWriter final : public PcmWriter {
public:
    ResamplingWriter(std::unique_ptr<PcmWriter> target, int rate, std::string name)
        : target_(std::move(target)), rate_(rate), name_(std::move(name)) {
        const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
        soxr_io_spec_t quietIo = io;
        quietIo.flags |= SOXR_NO_DITHER;
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
        const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);  // one thread: the same result every run
        soxr_error_t error = nullptr;
        soxr_ = soxr_create(kSampleRate, rate, kChannels, &error, &quietIo, &quality, &runtime);
        if (error != nullptr || soxr_ == nullptr) throw CommandError(name_ + ": cannot resample: " + (error ? error : "?"));
    }

    ~ResamplingWriter() override { soxr_delete(soxr_); }

    void write(std::span<const int16_t> samples) override {
        inPairs_ += samples.size() / kChannels;
        feed(samples.data(), samples.size() / kChannels);
    }

    void finish() override {
        feed(nullptr, 0);  // the filter's tail
        const uint64_t wanted = resampledLength(inPairs_, rate_);
        const uint64_t held = held_.size() / kChannels;
        // At 48000 Hz, 1000 input pairs call for 1088. With 1025 delivered and 64 held the sum is
        // 1089, so the tail is cut to 63.
        if (delivered_ + held > wanted) {
            held_.resize(static_cast<size_t>(wanted > delivered_ ? wanted - delivered_ : 0) * kChannels);
        } else {
            // The missing pairs are filled with zeros, which is silence.
            held_.resize(static_cast<size_t>(wanted - delivered_) * kChannels, 0);
        }
        if (!held_.empty()) target_->write(held_);
        target_->finish();
    }

private:
    // Runs the resampler over `pairs` (nullptr: to its end) and passes on
    // all but the last kHeldBack pairs made.
    void feed(const int16_t* in, size_t pairs) {
        out_.resize(kOutPairs * kChannels);
        bool flushing = in == nullptr;
        while (true) {
            size_t used = 0, made = 0;
            if (soxr_error_t e = soxr_process(soxr_, in, pairs, &used, out_.data(), kOutPairs, &made)) {
                throw CommandError(name_ + ": cannot resample: " + e);
            }
            held_.insert(held_.end(), out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(made * kChannels));
            // soxr may take only part of the input in one call, so the rest is offered again.
            if (in != nullptr) {
                in += used * kChannels;
                pairs -= used;
            }
            pass();
            // A full output buffer may mean more is waiting, so feeding stops only when the input
            // is used up and the buffer came back short. Flushing goes on until a call makes
            // nothing.
            if (flushing ? made == 0 : (pairs == 0 && made < kOutPairs)) break;
        }
    }

    void pass() {
        const size_t heldPairs = held_.size() / kChannels;
        // Waiting for more than 128 held pairs avoids tiny writes and erasures: 129 held pairs
        // send 65 on and keep 64.
        if (heldPairs <= 2 * kHeldBack) return;
        const size_t out = heldPairs - kHeldBack;
        target_->write(std::span<const int16_t>(held_.data(), out * kChannels));
        delivered_ += out;
        held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(out * kChannels));
    }

    static constexpr size_t kOutPairs = 16384;

    std::unique_ptr<PcmWriter> target_;
    int rate_;
    std::string name_;
    soxr_t soxr_ = nullptr;
    std::vector<int16_t> out_;
    std::vector<int16_t> held_;
    uint64_t inPairs_ = 0;
    // Pairs already given to target_, which can no longer be cut; those in held_ are not counted.
    uint64_t delivered_ = 0;
};

}  // namespace

std::unique_ptr<PcmWriter> makeResamplingWriter(std::unique_ptr<PcmWriter> target, int rate, const std::string& name) {
    return std::make_unique<ResamplingWriter>(std::move(target), rate, name);
}

}  // namespace quavex::cli

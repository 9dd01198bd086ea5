#include "cli/decode_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "cli/commands.h"
#include "cli/formats_module_loader.h"
#include "cli/input_bytes.h"
#include "cli/interruption.h"
#include "cli/output_file.h"
#include "cli/output_writer.h"
#include "cli/pcm_writer.h"
#include "cli/time_argument.h"
#include "quavex/report.hpp"

namespace quavex::cli {
namespace {

// Samples decoded ahead of a scan that has not ended: 64 MiB, over six
// minutes of audio; past it the decoding waits for the scan.
constexpr size_t kMostDecodedAhead = size_t{32} << 20;

bool isPipeOrTerminal(int fd) {
    struct stat st{};
    return ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::lseek(fd, 0, SEEK_CUR) < 0;
}

// The most pairs taken from the decoder at a time: a run of the parallel
// decoder, which goes out to a pipe or a device (raw, or WAV) from where the
// decoder made it.
constexpr size_t kPiecePairs = 64 * kSamplesPerFrame;

// A window of the stream read through the decoder's exact access: the
// decoder seeks to its start, and reads stop at its end.
class WindowReader {
public:
    WindowReader(Decoder& decoder, SampleWindow window)
        : decoder_(decoder),
          end_(window.length ? window.start + std::min(*window.length, UINT64_MAX - window.start) : UINT64_MAX) {
        // A decoder just opened stands at the start already: the seek would
        // only stop its threads, which began decoding there, and start them
        // again.
        if (decoder_.samplePosition() != window.start) decoder_.seekToSample(window.start);
        ended_ = decoder_.endReason() != EndReason::notEnded;
    }

    // The next piece of the window (interleaved stereo), empty at its end or
    // the stream's. Valid until the next call.
    std::span<const int16_t> next() {
        const uint64_t at = decoder_.samplePosition();
        if (ended_ || at >= end_) return {};
        const size_t wanted = static_cast<size_t>(std::min<uint64_t>(kPiecePairs, end_ - at));
        const std::span<const int16_t> piece = decoder_.readView(wanted, &damaged_);
        if (piece.empty()) ended_ = true;
        return piece;
    }

    bool streamEnded() const { return ended_; }
    uint64_t endOfStream() const { return decoder_.samplePosition(); }
    EndReason endReason() const { return ended_ ? decoder_.endReason() : EndReason::notEnded; }
    // Output positions of the damaged frames (silence) the window overlaps.
    const std::vector<uint64_t>& damagedFrames() const { return damaged_; }

private:
    Decoder& decoder_;
    uint64_t end_;
    std::vector<uint64_t> damaged_;
    bool ended_ = false;
};

// Where and why the stream's output ended before the header's last frame;
// empty when it has not ended or delivered every frame.
std::string earlyEnd(const WindowReader& window, const Decoder& decoder) {
    return earlyEndText(window.endReason(), window.endOfStream(), decoder.frameCount());
}

// Why the window gave no audio. A start past the end is told with where a
// decoding from the start ends, which the exact seek reached.
[[noreturn]] void failEmpty(const std::string& input, const WindowReader& window, const Decoder& decoder,
                            const DecodeOptions& options) {
    if (options.window.start > 0 && window.streamEnded()) {
        const std::string early = earlyEnd(window, decoder);
        throw CommandError(input + ": --start " + formatTime(options.window.start) + " is past the end of the stream" +
                           (early.empty() ? " (" + formatTime(window.endOfStream()) + ")" : ": " + early));
    }
    throw CommandError(input + ": the stream holds no audio");
}

[[noreturn]] void failDamaged(const std::string& input, const WindowReader& window) {
    throw CommandError(input + ": damaged frame at " + formatTime(window.damagedFrames().front()) +
                       " (--strict: nothing written)");
}

// --strict refuses a stream that ends early as it refuses a damaged frame.
void failIfEndedEarly(const std::string& input, const WindowReader& window, const Decoder& decoder, bool strict) {
    if (const std::string early = earlyEnd(window, decoder); !early.empty()) {
        throw CommandError(input + ": " + early + (strict ? " (--strict: nothing written)" : " (nothing written)"));
    }
}

// The pairs of the window, from the stream's exact length.
uint64_t windowPairs(Decoder& decoder, const SampleWindow& window) {
    const uint64_t total = decoder.sampleCount();
    if (window.start >= total) return 0;
    const uint64_t left = total - window.start;
    return window.length ? std::min(left, *window.length) : left;
}

// Goes through the whole window without writing, for --strict on an output
// where nothing can be taken back once written: whether it passes, and the
// window's length.
uint64_t scanWindow(const std::string& input, const DecodeOptions& options) {
    Decoder decoder = openInput(input, options.recover);
    WindowReader window(decoder, options.window);
    uint64_t pairs = 0;
    for (auto pcm = window.next(); !pcm.empty(); pcm = window.next()) {
        stopIfInterrupted();
        if (!window.damagedFrames().empty()) failDamaged(input, window);
        pairs += pcm.size() / 2;
    }
    if (pairs == 0) failEmpty(input, window, decoder, options);
    failIfEndedEarly(input, window, decoder, true);
    return pairs;
}

}  // namespace

namespace {

Decoder opened(const std::string& path, Decoder decoder) {
    if (readWhole(path)) {
        if (decoder.open(wholeInput(path)) != OpenError::none) throw CommandError(path + ": " + decoder.openFailure());
        return decoder;
    }
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) throw CommandError(path + ": cannot open: " + systemError());
    if (S_ISDIR(st.st_mode)) throw CommandError(path + ": is a directory");
    const OpenError error = decoder.open(path);
    if (error != OpenError::none) throw CommandError(path + ": " + decoder.openFailure());
    return decoder;
}

}  // namespace

Decoder openInput(const std::string& path, bool recover, int threads) {
    return opened(path, Decoder(DecoderOptions{.recover = recover, .threads = threads}));
}

DecodeResult decodeFile(const std::string& input, const DecodeOutput& output, const DecodeOptions& options,
                        std::atomic<uint64_t>* progress) {
    const bool toStdout = output.toStandardOutput();
    const std::string outputName = toStdout ? std::string("standard output") : output.path;
    // A device, FIFO or descriptor path is written in place, as standard
    // output is: what reaches it cannot be taken back, and a pipe cannot seek
    // back to fill in a header.
    const OutputPlacement placement = toStdout ? OutputPlacement{} : placeOutput(output.path);
    const bool irrevocable = toStdout || placement.inPlace;
    const bool seekable = toStdout ? !isPipeOrTerminal(STDOUT_FILENO) : placement.canSeek;
    const bool streamedWav = output.format == AudioFormat::wav && (toStdout || !placement.canSeek);
    if (output.format == AudioFormat::aiff && !seekable) {
        throw CommandError(outputName + ": AIFF needs a file it can seek in: write WAV, FLAC or --raw to a pipe");
    }
    // Whether --strict passes must be known before the first byte goes out
    // where it cannot be taken back: a decoding of the window on a second
    // thread finds it, while this one decodes ahead into memory.
    std::future<uint64_t> scan;
    if (options.strict && irrevocable) {
        scan = std::async(std::launch::async, [&input, &options] { return scanWindow(input, options); });
    }
    std::optional<uint64_t> knownPairs;
    std::vector<int16_t> ahead;  // decoded before the scan ended

    Decoder decoder = openInput(input, options.recover, options.threads);
    // A WAV header on a pipe gives the length first: the stream's exact
    // length, measured on the decoder's threads.
    if (streamedWav && !scan.valid()) knownPairs = windowPairs(decoder, options.window);
    WindowReader window(decoder, options.window);
    if (scan.valid()) {
        // Reserved, not touched: no copies as it grows.
        ahead.reserve(std::min<uint64_t>(kMostDecodedAhead, (uint64_t{decoder.frameCount()} + 1) * kSamplesPerFrame * 2));
    }
    std::unique_ptr<OutputFile> file;
    std::unique_ptr<PcmWriter> writer;
    DecodeResult result;
    StreamTags tags;
    if (options.encoding.tags && holdsTags(output.format)) {
        tags = inputTags(input, decoder.info());
        for (const std::string& problem : tags.problems) result.warnings.push_back(input + ": " + problem);
    }
    const auto outputRequest = [&](const OutputFile* written) {
        return OutputRequest{output.format, options.encoding, options.encoding.tags ? &tags : nullptr,
                             written != nullptr && !written->placement().inPlace, streamedWav};
    };
    const auto scanDone = [&](bool wait) {
        if (!scan.valid()) return true;
        if (!wait && ahead.size() < kMostDecodedAhead && scan.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            return false;
        }
        knownPairs = scan.get();  // throws what the scan found
        return true;
    };
    const auto write = [&](std::span<const int16_t> pcm) {
        if (!writer) {
            // Opened on the first audio: an empty window writes nothing at all.
            int fd = STDOUT_FILENO;
            if (!toStdout) {
                file = std::make_unique<OutputFile>(output.path);
                fd = file->descriptor();
            }
            // Every frame delivers 1152 pairs at most.
            uint64_t mostPairs = uint64_t{decoder.frameCount()} * kSamplesPerFrame;
            if (options.window.length) mostPairs = std::min(mostPairs, *options.window.length);
            writer = makeOutputWriter(fd, outputRequest(file.get()), knownPairs, mostPairs, outputName);
        }
        writer->write(pcm);
    };
    for (auto pcm = window.next(); !pcm.empty(); pcm = window.next()) {
        stopIfInterrupted();
        if (options.strict && !window.damagedFrames().empty()) failDamaged(input, window);
        result.pairs += pcm.size() / 2;
        if (progress != nullptr) progress->fetch_add(pcm.size() / 2, std::memory_order_relaxed);
        if (!scanDone(false)) {
            ahead.insert(ahead.end(), pcm.begin(), pcm.end());
            continue;
        }
        if (!ahead.empty()) {
            write(ahead);
            std::vector<int16_t>().swap(ahead);
        }
        write(pcm);
    }
    scanDone(true);
    if (!ahead.empty()) write(ahead);
    if (!writer) failEmpty(input, window, decoder, options);
    // A file that cannot be read is a failure, not damage to live with.
    if (options.strict || window.endReason() == EndReason::readFailed) failIfEndedEarly(input, window, decoder, options.strict);
    writer->finish();
    writer.reset();
    if (outputRequest(file.get()).taggedAfter && !tags.empty()) {
        const std::string failed = formatsModule(outputName).tagOutputFile(file->writtenPath(), output.format, tags, outputName);
        if (!failed.empty()) result.warnings.push_back(failed);
    }
    if (file) file->commit();
    result.damagedFrames = window.damagedFrames();
    result.earlyEnd = earlyEnd(window, decoder);
    return result;
}

std::string damageWarning(const std::string& input, const std::vector<uint64_t>& damagedFrames) {
    return "warning: " + input + ": " + damageText(damagedFrames);
}

}  // namespace quavex::cli

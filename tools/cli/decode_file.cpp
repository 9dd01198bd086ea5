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
#include "cli/input_bytes.h"
#include "cli/interruption.h"
#include "cli/output_file.h"
#include "cli/output_tags.h"
#include "cli/output_writer.h"
#include "cli/pcm_writer.h"
#include "cli/time_argument.h"

namespace quavex::cli {
namespace {

constexpr size_t kListedDamage = 10;
// Samples decoded ahead of a scan that has not ended: 64 MiB, over six
// minutes of audio; past it the decoding waits for the scan.
constexpr size_t kMostDecodedAhead = size_t{32} << 20;

bool isPipeOrTerminal(int fd) {
    struct stat st{};
    return ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::lseek(fd, 0, SEEK_CUR) < 0;
}

// Where and why the stream's output ended before the header's last frame;
// empty when it has not ended or delivered every frame.
std::string earlyEnd(const StreamWindow& window, const ParallelDecoder& decoder) {
    const char* why = nullptr;
    switch (window.endReason()) {
        case EndReason::notEnded:
        case EndReason::allFrames: return {};
        case EndReason::damagedRun: why = "after 101 damaged frames in a row"; break;
        case EndReason::pastEndOfData: why = "the frame lengths lead past the end of the data"; break;
        case EndReason::readFailed: why = "the file could not be read further"; break;
        case EndReason::nothingIntactAfterDamage: why = "no intact frames within 4 MiB after a damaged frame"; break;
    }
    const uint32_t frames = decoder.frameCount();
    const uint32_t at = window.framesDelivered();
    return "the stream ends early at " + formatTime(window.endOfStream()) + ", frame " + std::to_string(at) + " of " +
           std::to_string(frames) + ": " + std::to_string(frames - at) + " frame" + (frames - at == 1 ? "" : "s") +
           " not decoded (" + why + ")";
}

// Why the window gave no audio.
[[noreturn]] void failEmpty(const std::string& input, const StreamWindow& window, const ParallelDecoder& decoder,
                            const DecodeOptions& options) {
    if (options.window.start > 0 && window.streamEnded()) {
        std::string early = earlyEnd(window, decoder);
        if (!early.empty()) {
            // A seek skips what a decoding from the start stops at (a run of
            // damaged frames, a wrong length): say where that one ends.
            ParallelDecoder fromStart = openInput(input, 1, options.recover);
            StreamWindow whole(fromStart, {});
            while (!whole.next().empty()) stopIfInterrupted();
            early = earlyEnd(whole, fromStart);
        }
        throw CommandError(input + ": --start " + formatTime(options.window.start) + " is past the end of the stream" +
                           (early.empty() ? " (" + formatTime(window.endOfStream()) + ")" : ": " + early));
    }
    throw CommandError(input + ": the stream holds no audio");
}

[[noreturn]] void failDamaged(const std::string& input, const StreamWindow& window) {
    throw CommandError(input + ": damaged frame at " + formatTime(window.damagedFrames().front()) +
                       " (--strict: nothing written)");
}

// --strict refuses a stream that ends early as it refuses a damaged frame.
void failIfEndedEarly(const std::string& input, const StreamWindow& window, const ParallelDecoder& decoder, bool strict) {
    if (const std::string early = earlyEnd(window, decoder); !early.empty()) {
        throw CommandError(input + ": " + early + (strict ? " (--strict: nothing written)" : " (nothing written)"));
    }
}

// Goes through the whole window without writing: its length, and whether
// --strict passes. For standard output, where nothing can be taken back once
// written, and for a WAV header that must give the length first.
uint64_t scanWindow(const std::string& input, const DecodeOptions& options) {
    // The parse alone is quick on one thread.
    ParallelDecoder decoder = openInput(input, 1, options.recover);
    StreamWindow window(decoder, options.window);
    // The parser alone: the same frames, damage and end as a decoding, at a
    // fraction of its time.
    const uint64_t pairs = window.measure();
    if (options.strict && !window.damagedFrames().empty()) failDamaged(input, window);
    if (pairs == 0) failEmpty(input, window, decoder, options);
    if (options.strict) failIfEndedEarly(input, window, decoder, true);
    return pairs;
}

// A length of audio in seconds, to the millisecond: "0.313 s".
std::string formatSeconds(uint64_t samples) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(samples) / kSampleRate);
    return text;
}

}  // namespace

namespace {

template <typename AnyDecoder>
AnyDecoder opened(const std::string& path, AnyDecoder decoder) {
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

Decoder openInput(const std::string& path, bool recover) { return opened(path, Decoder(DecoderOptions{.recover = recover})); }

ParallelDecoder openInput(const std::string& path, unsigned threads, bool recover) {
    return opened(path, ParallelDecoder(threads, DecoderOptions{.recover = recover}));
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
    // What must be known before the first byte goes out (the length for a
    // WAV header on a pipe, whether --strict passes) is found by a parse of
    // the window on a second thread, while this one decodes ahead into
    // memory: the output then costs little more than the decoding.
    std::future<uint64_t> scan;
    if ((options.strict && irrevocable) || streamedWav) {
        scan = std::async(std::launch::async, [&input, &options] { return scanWindow(input, options); });
    }
    std::optional<uint64_t> knownPairs;
    std::vector<int16_t> ahead;  // decoded before the scan ended

    ParallelDecoder decoder = openInput(input, options.threads, options.recover);
    StreamWindow window(decoder, options.window);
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
            writer = makeOutputWriter(fd, outputRequest(file.get()), knownPairs, mostPairs, outputName, result.warnings);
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
    if (outputRequest(file.get()).taggedAfter) tagOutputFile(file->writtenPath(), output.format, tags, outputName);
    if (file) file->commit();
    result.damagedFrames = window.damagedFrames();
    result.earlyEnd = earlyEnd(window, decoder);
    return result;
}

std::string damageWarning(const std::string& input, const std::vector<uint64_t>& damagedFrames) {
    // Frames in a row, as recovery gives for the frames between a damage
    // and the place decoding went on, are one place where audio was lost.
    struct Run {
        uint64_t start;
        size_t frames;
    };
    std::vector<Run> runs;
    for (uint64_t at : damagedFrames) {
        if (!runs.empty() && runs.back().start + runs.back().frames * kSamplesPerFrame == at) {
            runs.back().frames += 1;
        } else {
            runs.push_back({at, 1});
        }
    }
    const size_t count = damagedFrames.size();
    std::string text = "warning: " + input + ": " + std::to_string(count) + " damaged frame" + (count == 1 ? "" : "s") +
                       " replaced by silence";
    if (runs.size() < count) text += " (" + formatSeconds(count * kSamplesPerFrame) + " of audio lost)";
    text += ", at ";
    for (size_t i = 0; i < runs.size() && i < kListedDamage; ++i) {
        if (i > 0) text += ", ";
        text += formatTime(runs[i].start);
        if (runs[i].frames > 1) {
            text += " (" + std::to_string(runs[i].frames) + " frames, " + formatSeconds(runs[i].frames * kSamplesPerFrame) + ")";
        }
    }
    if (runs.size() > kListedDamage) {
        const size_t more = runs.size() - kListedDamage;
        text += " and " + std::to_string(more) + " more place" + (more == 1 ? "" : "s");
    }
    return text;
}

}  // namespace quavex::cli

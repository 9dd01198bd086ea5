/*
 * Turns a stream's header facts and the outcome of its decoding into text for people and JSON
 * fields for programs. The bitrate, profile and stereo helpers feed the long report, the one-line
 * summary and the JSON alike, so these agree on the same stream. The buffer formatters do the
 * printing, and the string versions wrap them with a local buffer. The damage and early-end texts
 * work from output sample positions instead. Nothing is kept between calls, so the order of calls
 * does not matter.
 */
#include "quavex/report.hpp"

#include "base/frame_shape.h"

#include <cstdio>

namespace quavex {
namespace {

// The duration in milliseconds as a double, before truncation.
double exactDurationMs(uint32_t frameCount) {
    // Widened first: at 1152 samples a frame, a 32-bit product would wrap from 3,728,271 frames
    // on.
    const uint64_t samples = uint64_t{frameCount} * kSamplesPerFrame;
    return static_cast<double>(samples) * kMillisecondsPerSample;
}

const char* yesNo(bool flag) { return flag ? "yes" : "no"; }

// The stream's bytes as a host's 32-bit count holds them: what the texts
// have always shown, for a host compares them.
uint32_t hostStreamBytes(const StreamInfo& info) {
    const int64_t bytes = info.fileBytes - (info.id3v1 ? 128 : 0) - info.tagBytes;
    // Keeps the low 32 bits only, so a difference of -1 becomes 4294967295 and sizes past 4 GiB
    // wrap.
    return static_cast<uint32_t>(static_cast<int32_t>(bytes));
}

// The summary's whole kbit/s: the bitrate's fraction dropped, and an average
// too large for 32 bits (a stream of few frames and many bytes) held at the
// largest.
int32_t wholeKbps(double kbps) {
    // The negated comparison also sends NaN here; converting NaN or an out-of-range double to an
    // integer would be undefined.
    if (!(kbps < 2147483647.0)) return 2147483647;
    return static_cast<int32_t>(kbps);
}

// Passes on snprintf's count, which is the length the whole text needs without its terminator,
// even when it was cut. A result of capacity or more therefore tells the caller that the text was
// truncated. A failed print leaves an empty string, if there is room for one.
std::size_t finish(int written, char* out, std::size_t capacity) {
    if (written < 0) {
        if (capacity > 0) out[0] = '\0';
        return 0;
    }
    return static_cast<std::size_t>(written);
}

}  // namespace

int64_t streamDurationMs(uint32_t frameCount) { return static_cast<int64_t>(exactDurationMs(frameCount)); }

// A positive stated bitrate is taken as constant. Otherwise the average is worked out, bits per
// millisecond being the same as kbit/s: 1,000,000 bytes over 40,000 ms give 8,000,000 / 40,000 =
// 200. The duration is used unrounded here, and a stream without frames gives 0 instead of a
// division by zero.
Bitrate streamBitrate(const StreamInfo& info) {
    if (info.bitrate > 0) return {static_cast<double>(info.bitrate), false};
    const double ms = exactDurationMs(info.frameCount);
    if (ms == 0.0) return {0.0, true};
    const uint64_t bits = uint64_t{hostStreamBytes(info)} * 8;
    return {static_cast<double>(bits) / ms, true};
}

const char* profileName(int32_t profile) {
    static constexpr const char* names[] = {"thumb", "radio", "standard", "xtreme", "insane"};
    // Guards the index below; the upper bound must follow the table's length.
    if (profile < 0 || profile > 4) return "n/a";
    return names[profile];
}

const char* stereoModeName(const StreamInfo& info) {
    const bool ms = info.midSideStereo;
    const bool is = info.intensityStereo;
    if (ms && is) return "MS/IS Stereo";
    if (ms) return "MS Stereo";
    if (is) return "IS Stereo";
    return "Stereo";
}

std::size_t formatInfoText(const StreamInfo& info, char* out, std::size_t capacity) {
    const Bitrate rate = streamBitrate(info);
    const int written = std::snprintf(out, capacity,
                                      "QVX Info\nStream version: %d\nProfile: %s\nBitrate: %3.1f kb/s, %s\n"
                                      "Samplerate: %d Hz\nFrames: %u\nMid/side stereo: %s\nIntensity stereo: %s\n",
                                      static_cast<int>(info.streamVersion), profileName(info.profile), rate.kbps,
                                      rate.variable ? "VBR" : "CBR", 44100, static_cast<unsigned>(info.frameCount),
                                      yesNo(info.midSideStereo), yesNo(info.intensityStereo));
    return finish(written, out, capacity);
}

std::size_t formatShortInfo(const StreamInfo& info, char* out, std::size_t capacity) {
    const Bitrate rate = streamBitrate(info);
    // The tilde marks a bitrate that is a computed average, not a stated one.
    const int written = std::snprintf(out, capacity, "%s%d kb/s, %d KHz, %s", rate.variable ? "~" : "",
                                      static_cast<int>(wholeKbps(rate.kbps)), 44, stereoModeName(info));
    return finish(written, out, capacity);
}

std::string infoText(const StreamInfo& info) {
    char text[1024];
    const std::size_t length = formatInfoText(info, text, sizeof text);
    // A length of 1024 or more means the text was cut, and then only the 1023 characters before
    // the terminator are there to copy.
    return {text, length < sizeof text ? length : sizeof text - 1};
}

std::string shortInfo(const StreamInfo& info) {
    char text[256];
    const std::size_t length = formatShortInfo(info, text, sizeof text);
    return {text, length < sizeof text ? length : sizeof text - 1};
}

}  // namespace quavex

namespace quavex {
namespace {

constexpr size_t kListedPlaces = 10;

std::string plural(uint64_t count, const char* word) { return std::to_string(count) + " " + word + (count == 1 ? "" : "s"); }

// A length of audio in seconds, to the millisecond: "0.313 s".
std::string formatSeconds(uint64_t samples) {
    char text[32];
    // Rounds to the nearest millisecond, whereas formatSampleTime truncates: 6912 samples give
    // 0.157 s here but 0:00.156 there.
    std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(samples) / kSampleRate);
    return text;
}

// The frames a decoding from the start has delivered at an output position
// on a frame boundary: the first delivers 671 pairs (1152 when damaged),
// every later one 1152.
uint64_t framesDeliveredAt(uint64_t position) {
    constexpr uint64_t firstIntact = kSamplesPerFrame - 481;
    if (position == 0) return 0;
    // The remainder tells whether the first frame was intact: 1823 = 671 + 1152 leaves 671 and
    // gives 2 frames, while 2304 leaves 0 and gives 2 frames after a damaged first one.
    if (position % kSamplesPerFrame == firstIntact) return (position - firstIntact) / kSamplesPerFrame + 1;
    return position / kSamplesPerFrame;
}

}  // namespace

std::string formatSampleTime(uint64_t sample) {
    // Whole seconds and the remainder are scaled apart, which keeps the products small and the
    // result exact. For 100,000 samples: 2 s give 2000, the remaining 11,800 give 267, so the text
    // is 0:02.267.
    const uint64_t ms = sample / kSampleRate * 1000 + sample % kSampleRate * 1000 / kSampleRate;
    const unsigned long long h = ms / 3'600'000, m = ms / 60'000 % 60, s = ms / 1000 % 60, rest = ms % 1000;
    char text[64];
    if (h > 0) {
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu.%03llu", h, m, s, rest);
    } else {
        std::snprintf(text, sizeof text, "%llu:%02llu.%03llu", m, s, rest);
    }
    return text;
}

// Returns nullptr when the stream has not ended or ended after all its frames; earlyEndText relies
// on that to stay empty.
const char* earlyEndCause(EndReason reason) {
    switch (reason) {
        case EndReason::notEnded:
        case EndReason::allFrames: return nullptr;
        // The number follows from kMaxBadFrameRun in the frame driver: a run may reach 100, and
        // the next damaged frame ends the stream. Change both together.
        case EndReason::damagedRun: return "after 101 damaged frames in a row";
        case EndReason::pastEndOfData: return "the frame lengths lead past the end of the data";
        case EndReason::readFailed: return "the file could not be read further";
        case EndReason::nothingIntactAfterDamage: return "no intact frames within 4 MiB after a damaged frame";
    }
    return nullptr;
}

std::string earlyEndText(EndReason reason, uint64_t end, uint32_t frameCount) {
    const char* why = earlyEndCause(reason);
    if (why == nullptr) return {};
    const uint64_t at = framesDeliveredAt(end);
    // Unsigned, so the comparison keeps the difference from wrapping when the position is at or
    // past the frame count.
    const uint64_t missing = frameCount > at ? frameCount - at : 0;
    return "the stream ends early at " + formatSampleTime(end) + ", frame " + std::to_string(at) + " of " +
           std::to_string(frameCount) + ": " + plural(missing, "frame") + " not decoded (" + why + ")";
}

std::string damageText(const std::vector<uint64_t>& damagedFrames) {
    if (damagedFrames.empty()) return {};
    // Frames in a row, as recovery gives for the frames between a damage
    // and the place decoding went on, are one place where audio was lost.
    struct Run {
        uint64_t start;
        uint64_t frames;
    };
    std::vector<Run> runs;
    for (uint64_t at : damagedFrames) {
        // Joins a frame that starts exactly where the last run ends, which needs the positions in
        // ascending order. Positions 1152, 2304 and 5760 become a run of two frames at 1152 and a
        // single one at 5760.
        if (!runs.empty() && runs.back().start + runs.back().frames * kSamplesPerFrame == at) {
            runs.back().frames += 1;
        } else {
            runs.push_back({at, 1});
        }
    }
    const uint64_t count = damagedFrames.size();
    std::string text = plural(count, "damaged frame") + " replaced by silence";
    // Fewer runs than frames means some run is longer than one frame; only then is the total loss
    // given.
    if (runs.size() < count) text += " (" + formatSeconds(count * kSamplesPerFrame) + " of audio lost)";
    text += ", at ";
    for (size_t i = 0; i < runs.size() && i < kListedPlaces; ++i) {
        if (i > 0) text += ", ";
        text += formatSampleTime(runs[i].start);
        if (runs[i].frames > 1) text += " (" + std::to_string(runs[i].frames) + " frames, " + formatSeconds(runs[i].frames * kSamplesPerFrame) + ")";
    }
    // Counts the places left out: 12 runs list ten and end with "and 2 more places".
    if (runs.size() > kListedPlaces) text += " and " + plural(runs.size() - kListedPlaces, "more place");
    return text;
}

}  // namespace quavex

namespace quavex {

// Returns the members separated by commas, without enclosing braces. The sample count is the
// caller's and is printed as given, while the duration is derived from the frame count.
std::string streamFactsJson(const StreamInfo& info, uint64_t samples) {
    constexpr int64_t kId3v1Bytes = 128;
    const Bitrate rate = streamBitrate(info);
    std::string out;
    // The value goes in as it stands, so it must already be valid JSON: strings pass through text
    // first, numbers and null do not.
    const auto field = [&out](const char* name, const std::string& value) {
        if (!out.empty()) out += ", ";
        out += std::string("\"") + name + "\": " + value;
    };
    // The texts here come from the report's own tables: nothing to escape.
    const auto text = [](const std::string& s) { return "\"" + s + "\""; };
    const auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
    char kbps[64];
    std::snprintf(kbps, sizeof kbps, "%3.1f", rate.kbps);  // as in the information text
    field("streamVersion", std::to_string(info.streamVersion));
    field("profile", text(profileName(info.profile)));
    // A negative profile has no number to give; one above 4 keeps its number although its name
    // reads "n/a".
    field("profileNumber", info.profile >= 0 ? std::to_string(info.profile) : "null");
    field("bitrateKbps", kbps);
    field("bitrateMode", text(rate.variable ? "VBR" : "CBR"));
    field("sampleRate", std::to_string(kSampleRate));
    field("channels", "2");
    field("frames", std::to_string(info.frameCount));
    field("durationMs", std::to_string(streamDurationMs(info.frameCount)));
    field("samples", std::to_string(samples));
    field("stereoMode", text(stereoModeName(info)));
    field("midSideStereo", flag(info.midSideStereo));
    field("intensityStereo", flag(info.intensityStereo));
    field("id3v2", flag(info.tagBytes > 0));
    field("id3v2Bytes", std::to_string(info.tagBytes));
    field("id3v1", flag(info.id3v1));
    field("id3v1Bytes", std::to_string(info.id3v1 ? kId3v1Bytes : 0));
    // Taken straight from the info, not from the 32-bit count behind the average bitrate.
    field("streamBytes", std::to_string(info.streamBytes));
    field("summary", text(shortInfo(info)));
    return out;
}

}  // namespace quavex

#include "quavex/report.hpp"

#include "base/frame_shape.h"

#include <cstdio>

namespace quavex {
namespace {

// The duration in milliseconds as a double, before truncation.
double exactDurationMs(uint32_t frameCount) {
    const uint64_t samples = uint64_t{frameCount} * kSamplesPerFrame;
    return static_cast<double>(samples) * kMillisecondsPerSample;
}

const char* yesNo(bool flag) { return flag ? "yes" : "no"; }

// The stream's bytes as a host's 32-bit count holds them: what the texts
// have always shown, for a host compares them.
uint32_t hostStreamBytes(const StreamInfo& info) {
    const int64_t bytes = info.fileBytes - (info.id3v1 ? 128 : 0) - info.tagBytes;
    return static_cast<uint32_t>(static_cast<int32_t>(bytes));
}

// The summary's whole kbit/s: the bitrate's fraction dropped, and an average
// too large for 32 bits (a stream of few frames and many bytes) held at the
// largest.
int32_t wholeKbps(double kbps) {
    if (!(kbps < 2147483647.0)) return 2147483647;
    return static_cast<int32_t>(kbps);
}

std::size_t finish(int written, char* out, std::size_t capacity) {
    if (written < 0) {
        if (capacity > 0) out[0] = '\0';
        return 0;
    }
    return static_cast<std::size_t>(written);
}

}  // namespace

int64_t streamDurationMs(uint32_t frameCount) { return static_cast<int64_t>(exactDurationMs(frameCount)); }

Bitrate streamBitrate(const StreamInfo& info) {
    if (info.bitrate > 0) return {static_cast<double>(info.bitrate), false};
    const double ms = exactDurationMs(info.frameCount);
    if (ms == 0.0) return {0.0, true};
    const uint64_t bits = uint64_t{hostStreamBytes(info)} * 8;
    return {static_cast<double>(bits) / ms, true};
}

const char* profileName(int32_t profile) {
    static constexpr const char* names[] = {"thumb", "radio", "standard", "xtreme", "insane"};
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
    const int written = std::snprintf(out, capacity, "%s%d kb/s, %d KHz, %s", rate.variable ? "~" : "",
                                      static_cast<int>(wholeKbps(rate.kbps)), 44, stereoModeName(info));
    return finish(written, out, capacity);
}

std::string infoText(const StreamInfo& info) {
    char text[1024];
    const std::size_t length = formatInfoText(info, text, sizeof text);
    return {text, length < sizeof text ? length : sizeof text - 1};
}

std::string shortInfo(const StreamInfo& info) {
    char text[256];
    const std::size_t length = formatShortInfo(info, text, sizeof text);
    return {text, length < sizeof text ? length : sizeof text - 1};
}

}  // namespace quavex

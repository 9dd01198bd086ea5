#include "stream_facts.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace quavex::python {
namespace {

constexpr int64_t kId3v1Bytes = 128;
// 1 / 44.1: milliseconds per sample, the double the tool's figures use.
constexpr double kMillisecondsPerSample = 0.022675736961451247;

// The figures below follow the host report's definitions, so that a stream
// reads the same here, in `quavex info` and in a host.

double exactDurationMs(const StreamInfo& info) {
    const uint64_t samples = uint64_t{static_cast<uint32_t>(info.frameCount)} * kSamplesPerFrame;
    return static_cast<double>(samples) * kMillisecondsPerSample;
}

// Truncated, saturating at the largest 32-bit value.
int64_t durationMs(const StreamInfo& info) {
    const double ms = exactDurationMs(info);
    return ms >= 2147483648.0 ? 2147483647 : static_cast<int64_t>(ms);
}

// The header's fixed bitrate, or the stream's average when it has none.
struct Bitrate {
    double kbps;
    bool variable;
};

Bitrate streamBitrate(const StreamInfo& info) {
    if (info.bitrate > 0) return {static_cast<double>(info.bitrate), false};
    const double ms = exactDurationMs(info);
    if (ms == 0.0) return {0.0, true};
    const uint64_t bits = uint64_t{static_cast<uint32_t>(info.streamBytes)} * 8;
    return {static_cast<double>(bits) / ms, true};
}

const char* profileName(int32_t profile) {
    static constexpr const char* names[] = {"thumb", "radio", "standard", "xtreme", "insane"};
    return profile >= 0 && profile <= 4 ? names[profile] : "n/a";
}

const char* stereoModeName(const StreamInfo& info) {
    const bool ms = info.midSideStereo != 0;
    const bool is = info.intensityStereo != 0;
    if (ms && is) return "MS/IS Stereo";
    if (ms) return "MS Stereo";
    if (is) return "IS Stereo";
    return "Stereo";
}

// The bitrate with one decimal, as the texts print it, read back as a number.
double oneDecimal(double kbps) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", kbps);
    return std::strtod(text, nullptr);
}

std::string summary(const StreamInfo& info, const Bitrate& rate) {
    const int64_t whole = rate.kbps < 2147483647.0 ? static_cast<int64_t>(rate.kbps) : 2147483647;
    char text[128];
    std::snprintf(text, sizeof text, "%s%lld kb/s, 44 KHz, %s", rate.variable ? "~" : "",
                  static_cast<long long>(whole), stereoModeName(info));
    return text;
}

}  // namespace

py::dict streamFacts(const StreamInfo& info, const py::object& file, uint64_t samples) {
    const Bitrate rate = streamBitrate(info);
    py::dict d;
    d["file"] = file;
    d["streamVersion"] = info.streamVersion;
    d["profile"] = profileName(info.profile);
    d["profileNumber"] = info.profile >= 0 ? py::object(py::int_(info.profile)) : py::object(py::none());
    d["bitrateKbps"] = oneDecimal(rate.kbps);
    d["bitrateMode"] = rate.variable ? "VBR" : "CBR";
    d["sampleRate"] = kSampleRate;
    d["channels"] = 2;
    d["frames"] = static_cast<uint32_t>(info.frameCount);
    d["durationMs"] = durationMs(info);
    d["samples"] = samples;
    d["stereoMode"] = stereoModeName(info);
    d["midSideStereo"] = info.midSideStereo != 0;
    d["intensityStereo"] = info.intensityStereo != 0;
    d["id3v2"] = info.tagBytesTotal > 0;
    d["id3v2Bytes"] = info.tagBytesTotal;
    d["id3v1"] = info.id3v1;
    d["id3v1Bytes"] = info.id3v1 ? kId3v1Bytes : 0;
    d["streamBytes"] = info.streamBytesTotal;
    d["summary"] = summary(info, rate);
    return d;
}

}  // namespace quavex::python

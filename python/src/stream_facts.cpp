#include "stream_facts.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "quavex/report.hpp"

namespace quavex::python {
namespace {

constexpr int64_t kId3v1Bytes = 128;

// The figures come from the report code that the host's file check and
// `quavex info` use, so that a stream reads the same in all three.

// The bitrate with one decimal, as the texts print it, read back as a number.
double oneDecimal(double kbps) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", kbps);
    return std::strtod(text, nullptr);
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
    d["frames"] = info.frameCount;
    d["durationMs"] = streamDurationMs(info.frameCount);
    d["samples"] = samples;
    d["stereoMode"] = stereoModeName(info);
    d["midSideStereo"] = info.midSideStereo != 0;
    d["intensityStereo"] = info.intensityStereo != 0;
    d["id3v2"] = info.tagBytes > 0;
    d["id3v2Bytes"] = info.tagBytes;
    d["id3v1"] = info.id3v1;
    d["id3v1Bytes"] = info.id3v1 ? kId3v1Bytes : 0;
    d["streamBytes"] = info.streamBytes;
    d["summary"] = shortInfo(info);
    return d;
}

}  // namespace quavex::python

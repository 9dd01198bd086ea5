// Running GStreamer pipelines in the test process, with the plug-in of the
// build tree, and the library's own decoding to compare them with.
#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace quavex::test::gst {

struct PushedBuffer {
    GstClockTime pts;
    GstClockTime duration;
    uint64_t offset;
    uint64_t offsetEnd;
    size_t pairs;
    bool discont;
};

// What an appsink named "out" received, and what the bus said.
struct Received {
    std::vector<int16_t> pcm;
    std::vector<PushedBuffer> buffers;
    std::string caps;  // of the first sample
    bool eos = false;
    bool segmentDone = false;
    bool durationChanged = false;  // a duration-changed message came
    std::vector<GError*> errors;  // owned
    std::vector<GError*> warnings;
    bool quavexdecUsed = false;  // a quavexdec element was in the pipeline

    Received() = default;
    Received(Received&& other) noexcept;
    Received& operator=(Received&&) = delete;
    Received(const Received&) = delete;
    ~Received();
    bool hasError(GQuark domain, gint code) const;
};

// A pipeline with an appsink named "out" (sync=false is up to the
// description); or a playbin whose audio sink is that appsink.
class Pipeline {
public:
    explicit Pipeline(const std::string& description);
    explicit Pipeline(GstElement* pipeline);  // takes it
    ~Pipeline();
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    GstElement* element() const { return pipeline_; }
    GstElement* sink() const { return sink_; }
    // Sets PAUSED and waits for the preroll; false when it failed.
    bool preroll();
    // Plays from where it stands and collects until EOS, an error, a
    // segment-done or `most_pairs` samples.
    Received run(uint64_t mostPairs = UINT64_MAX);

private:
    GstElement* pipeline_;
    GstElement* sink_;
};

// Runs a description to its end.
Received runToEnd(const std::string& description);

// The library's full decoding of a file or of bytes, in recovery mode (as
// quavexdec decodes by default) or not.
std::vector<int16_t> libraryDecode(const std::string& path, bool recover = true);
std::vector<int16_t> libraryDecode(std::span<const uint8_t> bytes, bool recover = true);

std::string fileUri(const std::string& path);

// A pipe that a thread fills with the bytes and closes.
class FilledPipe {
public:
    explicit FilledPipe(std::vector<uint8_t> bytes);
    ~FilledPipe();
    FilledPipe(const FilledPipe&) = delete;
    FilledPipe& operator=(const FilledPipe&) = delete;
    int readEnd() const { return fds_[0]; }

private:
    std::vector<uint8_t> bytes_;
    int fds_[2] = {-1, -1};
    std::thread writer_;
};

}  // namespace quavex::test::gst

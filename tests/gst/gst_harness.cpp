/*
 * Runs a pipeline that ends in an appsink and gathers its output, and decodes the same input with
 * the library for comparison. A Pipeline is optionally prerolled, then run() pulls samples and
 * empties the bus in turn until one of its end conditions is met. The pipeline stays alive and
 * PLAYING afterwards, so a test can seek and call run() again, each time getting a fresh Received.
 * Received owns its GErrors, and FilledPipe feeds bytes from its own thread.
 */
#include "gst/gst_harness.h"

#include <gst/app/gstappsink.h>

#include <unistd.h>

#include <stdexcept>

#include "quavex/decoder.hpp"

namespace quavex::test::gst {
namespace {

constexpr GstClockTime kStepTimeout = 20 * GST_SECOND;

// Used both as a signal handler and as a plain call with null bins. It only ever sets the flag, so
// later elements cannot undo a match; an element made without a factory is passed over.
void noteElement(GstBin*, GstBin*, GstElement* element, gpointer data) {
    GstElementFactory* factory = gst_element_get_factory(element);
    if (factory && std::string(GST_OBJECT_NAME(factory)) == "quavexdec") *static_cast<bool*>(data) = true;
}

}  // namespace

Received::Received(Received&& other) noexcept
    : pcm(std::move(other.pcm)),
      buffers(std::move(other.buffers)),
      caps(std::move(other.caps)),
      eos(other.eos),
      segmentDone(other.segmentDone),
      durationChanged(other.durationChanged),
      errors(std::move(other.errors)),
      warnings(std::move(other.warnings)),
      quavexdecUsed(other.quavexdecUsed) {
    // The pointers now belong to the new object. The old one must hold none when its destructor
    // runs, or each error would be freed twice.
    other.errors.clear();
    other.warnings.clear();
}

Received::~Received() {
    for (GError* e : errors) g_error_free(e);
    for (GError* e : warnings) g_error_free(e);
}

// Looks at errors, not warnings. Codes are numbered anew in each domain, so both must match.
bool Received::hasError(GQuark domain, gint code) const {
    for (GError* e : errors) {
        if (g_error_matches(e, domain, code)) return true;
    }
    return false;
}

// The lambda builds the element before the other constructor takes it. gst_parse_launch can return
// a partial pipeline along with an error, so both are released before the throw.
Pipeline::Pipeline(const std::string& description) : Pipeline([&] {
    GError* error = nullptr;
    GstElement* p = gst_parse_launch(description.c_str(), &error);
    if (error) {
        const std::string text = error->message;
        g_error_free(error);
        if (p) gst_object_unref(p);
        throw std::runtime_error("cannot build " + description + ": " + text);
    }
    return p;
}()) {}

Pipeline::Pipeline(GstElement* pipeline) : pipeline_(pipeline), sink_(nullptr) {
    // This and the property read below each return a new reference, which is why the destructor
    // unrefs the sink in either case.
    sink_ = gst_bin_get_by_name(GST_BIN(pipeline_), "out");
    if (!sink_) {
        // A playbin: its audio sink.
        g_object_get(pipeline_, "audio-sink", &sink_, nullptr);
    }
    if (!sink_) throw std::runtime_error("no appsink named out");
}

Pipeline::~Pipeline() {
    // Elements must be in NULL before their last reference goes; this also stops the streaming
    // threads.
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(sink_);
    gst_object_unref(pipeline_);
}

bool Pipeline::preroll() {
    if (gst_element_set_state(pipeline_, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) return false;
    // The change to PAUSED normally completes later, when the sink has its first buffer. A timeout
    // yields a result other than SUCCESS, so it counts as failure.
    return gst_element_get_state(pipeline_, nullptr, nullptr, kStepTimeout) == GST_STATE_CHANGE_SUCCESS;
}

Received Pipeline::run(uint64_t mostPairs) {
    Received got;
    if (GST_IS_BIN(pipeline_)) {
        // Connected before PLAYING, because a playbin adds its decoder while starting up.
        g_signal_connect(pipeline_, "deep-element-added", G_CALLBACK(noteElement), &got.quavexdecUsed);
        // Elements made before this call (a pipeline from a description).
        GstIterator* it = gst_bin_iterate_recurse(GST_BIN(pipeline_));
        GValue item = G_VALUE_INIT;
        while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
            noteElement(nullptr, nullptr, GST_ELEMENT(g_value_get_object(&item)), &got.quavexdecUsed);
            g_value_reset(&item);
        }
        g_value_unset(&item);
        gst_iterator_free(it);
    }
    GstBus* bus = gst_element_get_bus(pipeline_);
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
    GstAppSink* appsink = GST_APP_SINK(sink_);
    bool done = false;
    bool draining = false;  // after segment-done: what the sink already holds
    while (!done) {
        // The wait is short so that the bus is read regularly: after an error the sink may get
        // neither a sample nor EOS.
        if (GstSample* sample = gst_app_sink_try_pull_sample(appsink, draining ? 0 : 20 * GST_MSECOND)) {
            if (got.caps.empty()) {
                gchar* text = gst_caps_to_string(gst_sample_get_caps(sample));
                got.caps = text;
                g_free(text);
            }
            GstBuffer* buffer = gst_sample_get_buffer(sample);
            GstMapInfo map;
            gst_buffer_map(buffer, &map, GST_MAP_READ);
            // Samples are 16-bit and interleaved in two channels: 4608 bytes give 2304 values, or
            // 1152 pairs.
            const auto* samples = reinterpret_cast<const int16_t*>(map.data);
            got.pcm.insert(got.pcm.end(), samples, samples + map.size / 2);
            got.buffers.push_back({GST_BUFFER_PTS(buffer), GST_BUFFER_DURATION(buffer), GST_BUFFER_OFFSET(buffer),
                                   GST_BUFFER_OFFSET_END(buffer), map.size / 4,
                                   GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DISCONT) != 0});
            gst_buffer_unmap(buffer, &map);
            gst_sample_unref(sample);
            // Whole buffers are kept, so the result can exceed the limit: buffers of 671, 1152 and
            // 1152 pairs against a limit of 2304 end at 2975.
            if (got.pcm.size() / 2 >= mostPairs) done = true;
        } else if (gst_app_sink_is_eos(appsink)) {
            // appsink reports EOS only once its queue is empty, so no buffer is left behind.
            got.eos = true;
            done = true;
        } else if (draining) {
            done = true;
        }
        while (GstMessage* message = gst_bus_pop(bus)) {
            GError* error = nullptr;
            switch (GST_MESSAGE_TYPE(message)) {
                case GST_MESSAGE_ERROR:
                    gst_message_parse_error(message, &error, nullptr);
                    got.errors.push_back(error);
                    // The inner loop still empties the bus, so further errors already queued are
                    // collected too.
                    done = true;
                    break;
                case GST_MESSAGE_WARNING:
                    gst_message_parse_warning(message, &error, nullptr);
                    got.warnings.push_back(error);
                    break;
                case GST_MESSAGE_DURATION_CHANGED:
                    got.durationChanged = true;
                    break;
                case GST_MESSAGE_SEGMENT_DONE:
                    // Posted after the segment's last buffer was pushed.
                    got.segmentDone = true;
                    draining = true;
                    break;
                default:
                    break;
            }
            gst_message_unref(message);
        }
    }
    gst_object_unref(bus);
    // The handler points into `got`, which the caller will destroy while the pipeline may live on.
    g_signal_handlers_disconnect_by_data(pipeline_, &got.quavexdecUsed);
    return got;
}

Received runToEnd(const std::string& description) {
    Pipeline pipeline(description);
    return pipeline.run();
}

namespace {

std::vector<int16_t> decodeAll(quavex::Decoder& decoder) {
    std::vector<int16_t> pcm;
    for (auto frame = decoder.next(); !frame.empty(); frame = decoder.next()) pcm.insert(pcm.end(), frame.begin(), frame.end());
    return pcm;
}

}  // namespace

std::vector<int16_t> libraryDecode(const std::string& path, bool recover) {
    // A failed open gives an empty vector, the same as a stream without samples.
    quavex::Decoder decoder({.recover = recover});
    if (decoder.open(path) != quavex::OpenError::none) return {};
    return decodeAll(decoder);
}

std::vector<int16_t> libraryDecode(std::span<const uint8_t> bytes, bool recover) {
    quavex::Decoder decoder({.recover = recover});
    if (decoder.open(bytes) != quavex::OpenError::none) return {};
    return decodeAll(decoder);
}

std::string fileUri(const std::string& path) {
    gchar* uri = gst_filename_to_uri(path.c_str(), nullptr);
    std::string text = uri;
    g_free(uri);
    return text;
}

FilledPipe::FilledPipe(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {
    if (::pipe(fds_) != 0) throw std::runtime_error("pipe");
    // A pipe holds a limited amount, so writing larger input here would block before any reader
    // exists. Closing the write end afterwards gives the reader its end of file.
    writer_ = std::thread([this] {
        size_t done = 0;
        while (done < bytes_.size()) {
            const ssize_t n = ::write(fds_[1], bytes_.data() + done, bytes_.size() - done);
            if (n <= 0) break;
            // write() may take fewer bytes than offered; the next call continues from `done`.
            done += static_cast<size_t>(n);
        }
        ::close(fds_[1]);
    });
}

FilledPipe::~FilledPipe() {
    ::close(fds_[0]);  // a writer still blocked gets an error and ends
    // The thread uses bytes_ and fds_, so it must end before they are destroyed.
    writer_.join();
}

}  // namespace quavex::test::gst

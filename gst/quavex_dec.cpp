#include "quavex_dec.h"

#include <gst/base/gstadapter.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quavex/report.hpp"
#include "pad_byte_source.h"
#include "qvx_type_find.h"
#include "quavex/decoder.hpp"
#include "sample_clock.h"
#include "stream_measure.h"
#include "stream_tags.h"
#include "upstream_file.h"

GST_DEBUG_CATEGORY_STATIC(quavexdec_debug);
#define GST_CAT_DEFAULT quavexdec_debug

namespace {

using quavex::gst::frameOf;
using quavex::gst::frameStart;
using quavex::gst::kNoSample;
using quavex::gst::PadByteSource;
using quavex::gst::sampleAt;
using quavex::gst::sampleTime;
using quavex::gst::StreamMeasure;

constexpr const char* kOutputCaps =
    "audio/x-raw, format=(string)S16LE, rate=(int)44100, channels=(int)2, layout=(string)interleaved";
constexpr uint64_t kFramePairs = quavex::kSamplesPerFrame;
// Frame 0 of an intact stream: 1152 pairs less the filterbank's start-up.
constexpr uint64_t kIntactFirstFrame = kFramePairs - 481;
// ID3v2 tags bigger than this (pictures, mostly) are not read for their texts.
constexpr uint64_t kMostTagBytes = 64u << 20;
// How long a duration query in a paused pipeline waits for the measure.
constexpr int64_t kMeasureWaitUs = 10 * G_USEC_PER_SEC;

enum { PROP_0, PROP_RECOVER, PROP_THREADS };
constexpr gboolean kDefaultRecover = TRUE;
constexpr int kDefaultThreads = 0;

GstStaticPadTemplate sinkTemplate =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("audio/x-qvx"));
// The source pad appears once the stream is open, from the streaming thread,
// so that a bin which links new pads (decodebin) has linked it before the
// first buffer: an always pad of an element that starts pushing as soon as
// it is activated in pull mode could push before it is linked.
GstStaticPadTemplate srcTemplate = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_SOMETIMES,
    GST_STATIC_CAPS("audio/x-raw, format=(string)S16LE, rate=(int)44100, channels=(int)2, layout=(string)interleaved"));

// Everything about the stream being decoded; made afresh for each run from
// READY to PAUSED. The fields under "shared" are read by queries from other
// threads and written under the object lock; the rest belongs to the
// streaming thread (or to a seek, which holds the stream lock).
struct Session {
    quavex::DecoderOptions options;
    quavex::Decoder decoder;
    bool opened = false;
    bool pullMode = false;
    std::string filePath;  // pull mode: the local file upstream reads, when it is one
    uint64_t streamLength = 0;  // pull mode: the bytes upstream reports
    // What last cut a read from upstream short (GST_FLOW_OK: nothing).
    GstFlowReturn readFailure = GST_FLOW_OK;
    // A read was cut short by a flush while a frame was decoded: the
    // decoder's buffer holds a gap, so it is opened again before it decodes.
    bool decoderTainted = false;

    GstAdapter* adapter = gst_adapter_new();  // push mode: the stream as it arrives
    std::vector<uint8_t> pushedStream;        // push mode: all of it, read by the decoder

    uint64_t firstFrameLength = 0;  // frame 0's output, known once it is decoded
    uint64_t stopSample = kNoSample;

    GstSegment segment{};
    bool segmentPending = true;
    guint32 seqnum = gst_util_seqnum_next();
    bool discont = true;
    bool headerSent = false;
    GstTagList* fileTags = nullptr;     // ID3v2 and ID3v1, sent once
    GstTagList* streamTags = nullptr;   // codec and bitrate, sent once
    GstTagList* upstreamTags = nullptr; // what upstream said in push mode
    GstEvent* upstreamStart = nullptr;  // push mode: upstream's stream-start
    std::vector<uint64_t> damagedAt;    // the last read's damaged frames

    // The exact length, measured on a thread of its own once the stream is
    // open; set under the object lock (a duration query may wait for it).
    std::shared_ptr<StreamMeasure> measure;

    // shared
    uint64_t totalSamples = 0;
    bool totalMeasured = false;  // totalSamples is the measure's, not the header's
    uint64_t positionSample = 0;

    Session() { gst_segment_init(&segment, GST_FORMAT_TIME); }
    ~Session() {
        // A query that waits may keep the measure; its thread ends here.
        if (measure) measure->finish();
        decoder.close();
        g_object_unref(adapter);
        for (GstTagList* tags : {fileTags, streamTags, upstreamTags}) {
            if (tags) gst_tag_list_unref(tags);
        }
        if (upstreamStart) gst_event_unref(upstreamStart);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
};

}  // namespace

struct _QuavexDec {
    GstElement parent;
    GstPad* sinkPad;
    GstPad* srcPad;
    Session* session;
    // properties, under the object lock
    gboolean recover;
    gint threads;
};

G_DEFINE_TYPE(QuavexDec, quavex_dec, GST_TYPE_ELEMENT)
GST_ELEMENT_REGISTER_DEFINE_WITH_CODE(quavexdec, "quavexdec", GST_RANK_PRIMARY, QUAVEX_TYPE_DEC,
                                      GST_DEBUG_CATEGORY_INIT(quavexdec_debug, "quavexdec", 0, "QVX decoder"));

namespace {

uint64_t totalSamples(QuavexDec* self) {
    GST_OBJECT_LOCK(self);
    const uint64_t total = self->session->totalSamples;
    GST_OBJECT_UNLOCK(self);
    return total;
}

uint64_t positionSample(QuavexDec* self) {
    GST_OBJECT_LOCK(self);
    const uint64_t at = self->session->positionSample;
    GST_OBJECT_UNLOCK(self);
    return at;
}

void setPosition(QuavexDec* self, uint64_t sample) {
    GST_OBJECT_LOCK(self);
    self->session->positionSample = sample;
    GST_OBJECT_UNLOCK(self);
}

// The stream's length becomes `samples`, exactly what a decoding from the
// start delivers; a duration-changed message when that is news.
void setMeasuredTotal(QuavexDec* self, Session& s, uint64_t samples) {
    GST_OBJECT_LOCK(self);
    const bool changed = s.totalSamples != samples;
    s.totalSamples = samples;
    s.totalMeasured = true;
    GST_OBJECT_UNLOCK(self);
    if (changed) {
        GST_INFO_OBJECT(self, "the stream delivers %" G_GUINT64_FORMAT " samples", samples);
        gst_element_post_message(GST_ELEMENT(self), gst_message_new_duration_changed(GST_OBJECT(self)));
    }
}

// The measure's job: a decoder of its own on the same bytes counts the
// samples of a decoding from the start (parsing alone, on its threads when
// it reads a file or memory). Through upstream's pad a flush cuts it short;
// it starts again until it is asked to stop.
// The count on the decoder's threads: an exact seek to the header's end
// walks the stream there in parallel (sampleCount() alone walks it on one
// thread), and the count then parses what is left, if anything.
uint64_t countSamples(quavex::Decoder& measure) {
    measure.seekToSample(measure.announcedSampleCount());
    return measure.sampleCount();
}

StreamMeasure::Job measureJob(QuavexDec* self, Session& s) {
    const quavex::DecoderOptions options = s.options;
    if (!s.pullMode) {
        const std::span<const uint8_t> bytes(s.pushedStream);
        return [options, bytes](const std::atomic<bool>&) -> std::optional<uint64_t> {
            quavex::Decoder measure(options);
            if (measure.open(bytes) != quavex::OpenError::none) return std::nullopt;
            return countSamples(measure);
        };
    }
    if (!s.filePath.empty()) {
        const std::string path = s.filePath;
        return [options, path](const std::atomic<bool>&) -> std::optional<uint64_t> {
            quavex::Decoder measure(options);
            if (measure.open(path) != quavex::OpenError::none) return std::nullopt;
            return countSamples(measure);
        };
    }
    GstPad* pad = self->sinkPad;
    const uint64_t length = s.streamLength;
    return [options, pad, length](const std::atomic<bool>& stopping) -> std::optional<uint64_t> {
        while (!stopping) {
            GstFlowReturn failure = GST_FLOW_OK;
            quavex::Decoder measure(options);
            const quavex::OpenError error = measure.open(std::make_unique<PadByteSource>(pad, length, failure));
            // Frame by frame, parsed alone (as sampleCount() does on one
            // thread), so that a stop ends it at once.
            uint64_t samples = 0;
            if (error == quavex::OpenError::none) {
                while (failure == GST_FLOW_OK && !stopping) {
                    const uint32_t pairs = measure.skip();
                    if (pairs == 0) break;
                    samples += pairs;
                }
            }
            if (stopping) return std::nullopt;
            if (failure == GST_FLOW_OK) {
                if (error != quavex::OpenError::none) return std::nullopt;
                return samples;
            }
            if (failure != GST_FLOW_FLUSHING) return std::nullopt;
            g_usleep(10 * 1000);
        }
        return std::nullopt;
    };
}

void startMeasure(QuavexDec* self) {
    Session& s = *self->session;
    Session* session = &s;
    auto measure = std::make_shared<StreamMeasure>(measureJob(self, s), [self, session](std::optional<uint64_t> samples) {
        if (samples) setMeasuredTotal(self, *session, *samples);
    });
    GST_OBJECT_LOCK(self);
    s.measure = std::move(measure);
    GST_OBJECT_UNLOCK(self);
}

// Whether the pipeline the element is in is playing or on its way there
// (its top bin's target state), rather than only paused.
bool headedForPlaying(QuavexDec* self) {
    GstObject* top = GST_OBJECT(gst_object_ref(self));
    while (GstObject* parent = gst_object_get_parent(top)) {
        gst_object_unref(top);
        top = parent;
    }
    bool playing = false;
    if (GST_IS_ELEMENT(top)) {
        GST_OBJECT_LOCK(top);
        playing = GST_STATE_TARGET(top) == GST_STATE_PLAYING || GST_STATE(top) == GST_STATE_PLAYING;
        GST_OBJECT_UNLOCK(top);
    }
    gst_object_unref(top);
    return playing;
}

// The stream's length in samples for a duration query: at once what is
// known (the header's announcement, until the measure or the end of the
// decoding corrects it). A pipeline that is paused and not headed for
// playing (a discoverer, a player that prerolls to show a file) has nothing
// to hurry for: there the answer waits for the measure, which is exact.
uint64_t durationSamples(QuavexDec* self) {
    GST_OBJECT_LOCK(self);
    std::shared_ptr<StreamMeasure> measure = self->session->measure;
    const bool measured = self->session->totalMeasured;
    GST_OBJECT_UNLOCK(self);
    if (measure && !measured && !headedForPlaying(self)) {
        // The measure's own result: its thread records it in the session
        // only after the wait is over.
        if (const std::optional<uint64_t> samples = measure->wait(kMeasureWaitUs)) return *samples;
    }
    return totalSamples(self);
}

// Reads what the tags need from the stream: the ID3v2 tags in front and
// the last 128 bytes.
void readTags(QuavexDec* self) {
    Session& s = *self->session;
    const quavex::StreamInfo& info = s.decoder.info();
    const auto tagBytes = static_cast<uint64_t>(info.tagBytes);
    const auto fileBytes = static_cast<uint64_t>(info.fileBytes);
    std::vector<uint8_t> id3v2(tagBytes <= kMostTagBytes ? tagBytes : 0);
    std::array<uint8_t, 128> id3v1{};
    size_t id3v2Read = id3v2.size();
    bool id3v1Read = info.id3v1;
    if (s.pullMode) {
        id3v2Read = quavex::gst::pullBytes(self->sinkPad, 0, id3v2.data(), id3v2.size(), nullptr);
        if (id3v1Read) id3v1Read = quavex::gst::pullBytes(self->sinkPad, fileBytes - 128, id3v1.data(), 128, nullptr) == 128;
    } else {
        const std::vector<uint8_t>& all = s.pushedStream;
        std::copy_n(all.begin(), id3v2.size(), id3v2.begin());
        if (id3v1Read) std::copy_n(all.end() - 128, 128, id3v1.begin());
    }
    s.fileTags = quavex::gst::fileTags(std::span<const uint8_t>(id3v2).first(id3v2Read),
                                       id3v1Read ? std::span<const uint8_t>(id3v1) : std::span<const uint8_t>());
    GstTagList* stream = quavex::gst::streamTags(info, s.decoder.frameCount());
    if (s.upstreamTags) gst_tag_list_insert(stream, s.upstreamTags, GST_TAG_MERGE_KEEP);
    s.streamTags = stream;
}

void afterOpen(QuavexDec* self) {
    Session& s = *self->session;
    s.opened = true;
    // At once what the header announces; the measure corrects it.
    GST_OBJECT_LOCK(self);
    s.totalSamples = s.decoder.announcedSampleCount();
    GST_OBJECT_UNLOCK(self);
    readTags(self);
    startMeasure(self);
    GST_INFO_OBJECT(self, "stream version %d, %u frames, %u threads, recovery %s", s.decoder.info().streamVersion,
                    s.decoder.frameCount(), s.decoder.threads(), s.options.recover ? "on" : "off");
}

void postOpenError(QuavexDec* self, quavex::OpenError error) {
    if (error == quavex::OpenError::notAQvxStream) {
        GST_ELEMENT_ERROR(self, STREAM, WRONG_TYPE, ("This is not a QVX stream."), ("%s", quavex::describe(error)));
    } else if (error == quavex::OpenError::unsupportedHeader) {
        GST_ELEMENT_ERROR(self, STREAM, DECODE, ("This QVX stream has a header the decoder cannot use."),
                          ("%s", quavex::describe(error)));
    } else {
        GST_ELEMENT_ERROR(self, RESOURCE, READ, ("The stream could not be read."), ("%s", quavex::describe(error)));
    }
}
// Opens the decoder on upstream's stream: the file itself when upstream
// reads a local one, its ranges otherwise. False (with an error posted
// unless a flush cut it short) when that fails.
bool openPull(QuavexDec* self) {
    Session& s = *self->session;
    gint64 length = -1;
    if (!gst_pad_peer_query_duration(self->sinkPad, GST_FORMAT_BYTES, &length) || length < 0) {
        GST_ELEMENT_ERROR(self, STREAM, FAILED, ("The stream's length is unknown."), (nullptr));
        return false;
    }
    s.streamLength = static_cast<uint64_t>(length);
    s.filePath = quavex::gst::upstreamFile(self->sinkPad, s.streamLength);
    s.decoder = quavex::Decoder(s.options);
    if (!s.filePath.empty()) {
        if (s.decoder.open(s.filePath) == quavex::OpenError::none) {
            GST_DEBUG_OBJECT(self, "reading %s", s.filePath.c_str());
            s.decoderTainted = false;
            return true;
        }
        // Not readable here: through upstream, as any other stream.
        s.filePath.clear();
    }
    s.readFailure = GST_FLOW_OK;
    const quavex::OpenError error =
        s.decoder.open(std::make_unique<PadByteSource>(self->sinkPad, s.streamLength, s.readFailure));
    const GstFlowReturn failure = s.readFailure;
    s.readFailure = GST_FLOW_OK;
    if (failure != GST_FLOW_OK) {
        // Cut short by a flush (the seek that follows opens it again) or
        // by upstream's failure.
        GST_DEBUG_OBJECT(self, "opening cut short: %s", gst_flow_get_name(failure));
        s.decoder.close();
        if (failure != GST_FLOW_FLUSHING) GST_ELEMENT_FLOW_ERROR(self, failure);
        return false;
    }
    if (error != quavex::OpenError::none) {
        postOpenError(self, error);
        return false;
    }
    s.decoderTainted = false;
    return true;
}

gboolean srcEvent(GstPad* pad, GstObject* parent, GstEvent* event);
gboolean srcQuery(GstPad* pad, GstObject* parent, GstQuery* query);

// Makes the source pad with its stream-start and caps, and adds it.
void addSourcePad(QuavexDec* self) {
    Session& s = *self->session;
    GstPad* pad = gst_pad_new_from_static_template(&srcTemplate, "src");
    gst_pad_set_event_function(pad, srcEvent);
    gst_pad_set_query_function(pad, srcQuery);
    gst_pad_use_fixed_caps(pad);
    gst_pad_set_active(pad, TRUE);
    GstEvent* start = s.upstreamStart;
    s.upstreamStart = nullptr;
    if (!start) {
        gchar* id = gst_pad_create_stream_id(pad, GST_ELEMENT(self), nullptr);
        start = gst_event_new_stream_start(id);
        gst_event_set_group_id(start, gst_util_group_id_next());
        g_free(id);
    }
    gst_pad_push_event(pad, start);
    GstCaps* caps = gst_caps_from_string(kOutputCaps);
    gst_pad_push_event(pad, gst_event_new_caps(caps));
    gst_caps_unref(caps);
    GST_OBJECT_LOCK(self);
    self->srcPad = pad;
    GST_OBJECT_UNLOCK(self);
    gst_element_add_pad(GST_ELEMENT(self), pad);
    gst_element_no_more_pads(GST_ELEMENT(self));
}

// The source pad, referenced, or null before the stream is open.
GstPad* sourcePad(QuavexDec* self) {
    GST_OBJECT_LOCK(self);
    GstPad* pad = self->srcPad ? GST_PAD(gst_object_ref(self->srcPad)) : nullptr;
    GST_OBJECT_UNLOCK(self);
    return pad;
}

void pushHeaderEvents(QuavexDec* self) {
    Session& s = *self->session;
    if (!s.headerSent) addSourcePad(self);
    if (s.segmentPending) {
        GstEvent* segment = gst_event_new_segment(&s.segment);
        gst_event_set_seqnum(segment, s.seqnum);
        gst_pad_push_event(self->srcPad, segment);
        s.segmentPending = false;
    }
    if (!s.headerSent) {
        if (s.fileTags) gst_pad_push_event(self->srcPad, gst_event_new_tag(gst_tag_list_ref(s.fileTags)));
        gst_pad_push_event(self->srcPad, gst_event_new_tag(gst_tag_list_ref(s.streamTags)));
        s.headerSent = true;
    }
}

// At the end of the stream's output: a warning when damage or a cut ended
// it before its last frame, and the duration set to what the decoding gave.
void streamEnded(QuavexDec* self) {
    Session& s = *self->session;
    const uint64_t end = s.decoder.samplePosition();
    std::string text = quavex::earlyEndText(s.decoder.endReason(), end, s.decoder.frameCount());
    if (!text.empty()) {
        // A sentence of its own in a message.
        text[0] = static_cast<char>(g_ascii_toupper(text[0]));
        text += ".";
        GST_ELEMENT_WARNING(self, STREAM, DECODE, ("%s", text.c_str()),
                            ("decoding stopped at %" GST_TIME_FORMAT ", sample %" G_GUINT64_FORMAT,
                             GST_TIME_ARGS(sampleTime(end)), end));
    }
    // Only a decoding that went on from the start or from an exact seek
    // gets here: its end is the stream's. The measure is over by now (it
    // only parses); its thread is waited for, so that whatever it posted
    // reaches the bus before the end of the stream does.
    GST_OBJECT_LOCK(self);
    const std::shared_ptr<StreamMeasure> measure = s.measure;
    GST_OBJECT_UNLOCK(self);
    if (measure) measure->finish();
    setMeasuredTotal(self, s, end);
}

// The end of the piece to read from `at`: the end of the frame that holds
// it (so that buffers are frames, as the stream's), or the segment's stop.
uint64_t pieceEnd(const Session& s, uint64_t at) {
    const uint64_t frameEnd = frameStart(s.firstFrameLength, frameOf(s.firstFrameLength, at) + 1);
    return std::min(frameEnd, s.stopSample);
}

// Reads from the decoder into a buffer of `pairs` at most; what the read
// gave (fewer at the end of the stream). False when a read from upstream
// was cut short.
bool readInto(QuavexDec* self, GstBuffer* buffer, size_t offsetPairs, size_t pairs, size_t& got) {
    Session& s = *self->session;
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    const uint64_t from = s.decoder.samplePosition();
    s.damagedAt.clear();
    got = s.decoder.read(std::span<int16_t>(reinterpret_cast<int16_t*>(map.data) + offsetPairs * 2, pairs * 2), &s.damagedAt);
    gst_buffer_unmap(buffer, &map);
    if (s.readFailure != GST_FLOW_OK) return false;
    for (const uint64_t at : s.damagedAt) {
        GST_WARNING_OBJECT(self, "a damaged frame is given as silence at %" GST_TIME_FORMAT, GST_TIME_ARGS(sampleTime(at)));
    }
    if (from == 0 && s.firstFrameLength == 0 && got > 0) {
        // Frame 0 gives 671 pairs, or 1152 of silence when it is damaged.
        const bool damaged = !s.damagedAt.empty() && s.damagedAt.front() == 0;
        s.firstFrameLength = damaged ? kFramePairs : kIntactFirstFrame;
    }
    return true;
}

// Frame 0's length places every later frame; decodes it when it is not
// known yet, and comes back where the decoder stood. False when a read
// from upstream was cut short.
bool learnFirstFrameLength(QuavexDec* self) {
    Session& s = *self->session;
    if (s.firstFrameLength != 0) return true;
    const uint64_t at = s.decoder.samplePosition();
    s.decoder.seekToSample(0);
    GstBuffer* scratch = gst_buffer_new_allocate(nullptr, kIntactFirstFrame * 4, nullptr);
    size_t got = 0;
    const bool read = readInto(self, scratch, 0, kIntactFirstFrame, got);
    gst_buffer_unref(scratch);
    if (read && s.firstFrameLength == 0) s.firstFrameLength = kIntactFirstFrame;  // an empty stream
    if (read) s.decoder.seekToSample(at);
    if (s.readFailure == GST_FLOW_OK) return true;
    s.readFailure = GST_FLOW_OK;
    s.decoderTainted = true;
    return false;
}

// A read cut short (by a flush, mostly) ended the decoder's stream there:
// it starts over on a fresh open. False when that fails.
bool untaint(QuavexDec* self) {
    Session& s = *self->session;
    if (!s.decoderTainted) return true;
    GST_DEBUG_OBJECT(self, "a read was cut short: opening the stream again");
    s.readFailure = GST_FLOW_OK;
    s.decoder.close();
    return openPull(self);
}

// Decodes up to the end of the frame at the decoder's position and pushes
// it. GST_FLOW_EOS at the end of the stream or of the segment.
GstFlowReturn decodeOne(QuavexDec* self) {
    Session& s = *self->session;
    pushHeaderEvents(self);
    const uint64_t from = s.decoder.samplePosition();
    if (from >= s.stopSample) return GST_FLOW_EOS;
    // Before frame 0 is known, a piece of 671: when frame 0 turns out
    // damaged (1152 of silence), the rest of it joins the same buffer.
    const uint64_t wanted = s.firstFrameLength == 0 ? std::min(kIntactFirstFrame, s.stopSample) : pieceEnd(s, from) - from;
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, kFramePairs * 4, nullptr);
    size_t got = 0;
    bool read = readInto(self, buffer, 0, static_cast<size_t>(wanted), got);
    if (read && from == 0 && got == kIntactFirstFrame && s.firstFrameLength == kFramePairs) {
        const size_t rest = static_cast<size_t>(pieceEnd(s, got) - got);
        size_t more = 0;
        read = readInto(self, buffer, got, rest, more);
        got += more;
    }
    if (!read) {
        // A flush (a seek) or a failing upstream cut a read short: this
        // piece was decoded from a gap and is not pushed.
        gst_buffer_unref(buffer);
        s.decoderTainted = true;
        const GstFlowReturn failure = s.readFailure;
        s.readFailure = GST_FLOW_OK;
        return failure;
    }
    if (got == 0) {
        gst_buffer_unref(buffer);
        streamEnded(self);
        return GST_FLOW_EOS;
    }
    const uint64_t end = from + got;
    gst_buffer_set_size(buffer, static_cast<gssize>(got * 4));
    GST_BUFFER_PTS(buffer) = sampleTime(from);
    GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_DURATION(buffer) = sampleTime(end) - sampleTime(from);
    GST_BUFFER_OFFSET(buffer) = from;
    GST_BUFFER_OFFSET_END(buffer) = end;
    if (s.discont) {
        GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
        s.discont = false;
    }
    setPosition(self, end);
    return gst_pad_push(self->srcPad, buffer);
}

// What follows a flow that stops the decoding: EOS (or, in a segment
// seek, segment-done) at the end, an error for a fatal flow.
void finishFlow(QuavexDec* self, GstFlowReturn flow) {
    Session& s = *self->session;
    if (flow == GST_FLOW_EOS) {
        if (s.segment.flags & GST_SEGMENT_FLAG_SEGMENT) {
            const gint64 stop = GST_CLOCK_TIME_IS_VALID(s.segment.stop)
                                    ? static_cast<gint64>(s.segment.stop)
                                    : static_cast<gint64>(sampleTime(s.decoder.samplePosition()));
            GstMessage* done = gst_message_new_segment_done(GST_OBJECT(self), GST_FORMAT_TIME, stop);
            gst_message_set_seqnum(done, s.seqnum);
            gst_element_post_message(GST_ELEMENT(self), done);
            GstEvent* event = gst_event_new_segment_done(GST_FORMAT_TIME, stop);
            gst_event_set_seqnum(event, s.seqnum);
            gst_pad_push_event(self->srcPad, event);
        } else {
            GstEvent* eos = gst_event_new_eos();
            gst_event_set_seqnum(eos, s.seqnum);
            gst_pad_push_event(self->srcPad, eos);
        }
    } else if (flow == GST_FLOW_NOT_LINKED || flow < GST_FLOW_EOS) {
        GST_ELEMENT_FLOW_ERROR(self, flow);
        gst_pad_push_event(self->srcPad, gst_event_new_eos());
    }
}

void pullLoop(gpointer data) {
    auto* self = QUAVEX_DEC(data);
    Session& s = *self->session;
    GstFlowReturn flow = GST_FLOW_OK;
    if (!s.opened) {
        if (!openPull(self)) {
            gst_pad_pause_task(self->sinkPad);
            return;
        }
        afterOpen(self);
    }
    flow = decodeOne(self);
    if (flow != GST_FLOW_OK) {
        GST_DEBUG_OBJECT(self, "pausing: %s", gst_flow_get_name(flow));
        gst_pad_pause_task(self->sinkPad);
        finishFlow(self, flow);
    }
}

// Moves the decoder to `target`: the samples from there on are exactly
// those of a decoding from the start (the library's exact seek, from its
// index of the stream).
bool reposition(QuavexDec* self, uint64_t target) {
    Session& s = *self->session;
    // Frame 0's length first, so that the buffers from the target on end
    // where the stream's frames end.
    if (!untaint(self) || !learnFirstFrameLength(self)) return false;
    const uint64_t reached = s.decoder.seekToSample(target);
    if (s.readFailure != GST_FLOW_OK) {
        s.readFailure = GST_FLOW_OK;
        s.decoderTainted = true;
        return false;
    }
    s.discont = true;
    setPosition(self, reached);
    return true;
}

bool toTime(GstFormat format, gint64 value, gint64& time) {
    if (value < 0) {
        time = value;
        return true;
    }
    if (format == GST_FORMAT_TIME) {
        time = value;
        return true;
    }
    if (format == GST_FORMAT_DEFAULT) {
        time = static_cast<gint64>(sampleTime(static_cast<uint64_t>(value)));
        return true;
    }
    return false;
}

gboolean handleSeek(QuavexDec* self, GstEvent* event) {
    Session& s = *self->session;
    if (!s.pullMode) {
        GST_DEBUG_OBJECT(self, "no seeking in push mode: the stream is read as it arrives");
        return FALSE;
    }
    gdouble rate = 1.0;
    GstFormat format = GST_FORMAT_UNDEFINED;
    GstSeekFlags flags = GST_SEEK_FLAG_NONE;
    GstSeekType startType = GST_SEEK_TYPE_NONE, stopType = GST_SEEK_TYPE_NONE;
    gint64 start = 0, stop = 0;
    gst_event_parse_seek(event, &rate, &format, &flags, &startType, &start, &stopType, &stop);
    if (rate <= 0.0) {
        GST_DEBUG_OBJECT(self, "no reverse playback");
        return FALSE;
    }
    if (!toTime(format, start, start) || !toTime(format, stop, stop)) {
        GST_DEBUG_OBJECT(self, "cannot seek in %s", gst_format_get_name(format));
        return FALSE;
    }
    const guint32 seqnum = gst_event_get_seqnum(event);
    const bool flush = (flags & GST_SEEK_FLAG_FLUSH) != 0;

    GstPad* srcPad = sourcePad(self);
    if (flush) {
        GstEvent* flushStart = gst_event_new_flush_start();
        gst_event_set_seqnum(flushStart, seqnum);
        if (srcPad) gst_pad_push_event(srcPad, gst_event_ref(flushStart));
        // Upstream too: a read in progress returns at once.
        gst_pad_push_event(self->sinkPad, flushStart);
    } else {
        gst_pad_pause_task(self->sinkPad);
    }
    GST_PAD_STREAM_LOCK(self->sinkPad);
    if (flush) {
        GstEvent* flushStop = gst_event_new_flush_stop(TRUE);
        gst_event_set_seqnum(flushStop, seqnum);
        if (srcPad) gst_pad_push_event(srcPad, gst_event_ref(flushStop));
        gst_pad_push_event(self->sinkPad, flushStop);
    }

    bool done = s.opened || openPull(self);
    if (done && !s.opened) afterOpen(self);
    if (done) {
        if (startType == GST_SEEK_TYPE_NONE) {
            // Only the stop moves: go on from where the output stands.
            startType = GST_SEEK_TYPE_SET;
            start = static_cast<gint64>(sampleTime(positionSample(self)));
        }
        GstSegment segment = s.segment;
        gboolean update = FALSE;
        done = gst_segment_do_seek(&segment, rate, GST_FORMAT_TIME, flags, startType, static_cast<guint64>(start),
                                   stopType, static_cast<guint64>(stop), &update);
        uint64_t target = sampleAt(segment.start);
        // Every seek lands exactly (the library's exact access); those not
        // asked to be accurate start at a frame, the key units' as the
        // flags snap, the others at the target's frame with the segment
        // unchanged (a sink clips what lies before it).
        const bool accurate = (flags & GST_SEEK_FLAG_ACCURATE) && !(flags & GST_SEEK_FLAG_KEY_UNIT);
        if (done && !accurate) done = untaint(self) && learnFirstFrameLength(self);
        if (done && !accurate) {
            const uint64_t frame = frameOf(s.firstFrameLength, target);
            const uint64_t before = frameStart(s.firstFrameLength, frame);
            const uint64_t after = frameStart(s.firstFrameLength, frame + 1);
            if (!(flags & GST_SEEK_FLAG_KEY_UNIT)) {
                target = before;
            } else {
                if ((flags & GST_SEEK_FLAG_SNAP_NEAREST) == GST_SEEK_FLAG_SNAP_NEAREST) {
                    target = target - before <= after - target ? before : after;
                } else if ((flags & GST_SEEK_FLAG_SNAP_AFTER) && target != before) {
                    target = after;
                } else {
                    target = before;
                }
                segment.start = segment.time = segment.position = sampleTime(target);
                if (GST_CLOCK_TIME_IS_VALID(segment.stop) && segment.stop < segment.start) segment.stop = segment.start;
            }
        }
        if (done) done = reposition(self, target);
        if (done) {
            s.segment = segment;
            s.stopSample = GST_CLOCK_TIME_IS_VALID(segment.stop) ? sampleAt(segment.stop) : kNoSample;
            s.segmentPending = true;
            s.seqnum = seqnum;
            if (segment.flags & GST_SEGMENT_FLAG_SEGMENT) {
                GstMessage* message = gst_message_new_segment_start(GST_OBJECT(self), GST_FORMAT_TIME,
                                                                    static_cast<gint64>(segment.start));
                gst_message_set_seqnum(message, seqnum);
                gst_element_post_message(GST_ELEMENT(self), message);
            }
            GST_DEBUG_OBJECT(self, "seek to sample %" G_GUINT64_FORMAT " (%" GST_TIME_FORMAT ")", target,
                             GST_TIME_ARGS(segment.start));
        }
    }
    gst_pad_start_task(self->sinkPad, pullLoop, self, nullptr);
    GST_PAD_STREAM_UNLOCK(self->sinkPad);
    if (srcPad) gst_object_unref(srcPad);
    return done ? TRUE : FALSE;
}

gboolean srcEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
    auto* self = QUAVEX_DEC(parent);
    if (GST_EVENT_TYPE(event) == GST_EVENT_SEEK) {
        const gboolean done = handleSeek(self, event);
        gst_event_unref(event);
        return done;
    }
    return gst_pad_event_default(pad, parent, event);
}

// A value in samples, time or (from upstream) bytes.
bool convertSamples(GstFormat from, gint64 value, GstFormat to, gint64& result) {
    if (from == to || value == -1) {
        result = value;
        return true;
    }
    if (value < 0) return false;
    if (from == GST_FORMAT_DEFAULT && to == GST_FORMAT_TIME) {
        result = static_cast<gint64>(sampleTime(static_cast<uint64_t>(value)));
        return true;
    }
    if (from == GST_FORMAT_TIME && to == GST_FORMAT_DEFAULT) {
        result = static_cast<gint64>(sampleAt(static_cast<GstClockTime>(value)));
        return true;
    }
    return false;
}

gboolean srcQuery(GstPad* pad, GstObject* parent, GstQuery* query) {
    auto* self = QUAVEX_DEC(parent);
    Session& s = *self->session;
    switch (GST_QUERY_TYPE(query)) {
        case GST_QUERY_DURATION: {
            GstFormat format = GST_FORMAT_UNDEFINED;
            gst_query_parse_duration(query, &format, nullptr);
            gint64 value = 0;
            if (!s.opened || !convertSamples(GST_FORMAT_DEFAULT, static_cast<gint64>(durationSamples(self)), format, value))
                break;
            gst_query_set_duration(query, format, value);
            return TRUE;
        }
        case GST_QUERY_POSITION: {
            GstFormat format = GST_FORMAT_UNDEFINED;
            gst_query_parse_position(query, &format, nullptr);
            gint64 value = 0;
            if (!s.opened || !convertSamples(GST_FORMAT_DEFAULT, static_cast<gint64>(positionSample(self)), format, value))
                break;
            gst_query_set_position(query, format, value);
            return TRUE;
        }
        case GST_QUERY_SEEKING: {
            GstFormat format = GST_FORMAT_UNDEFINED;
            gst_query_parse_seeking(query, &format, nullptr, nullptr, nullptr);
            if (format != GST_FORMAT_TIME && format != GST_FORMAT_DEFAULT) break;
            gint64 end = -1;
            if (s.opened) convertSamples(GST_FORMAT_DEFAULT, static_cast<gint64>(totalSamples(self)), format, end);
            gst_query_set_seeking(query, format, s.pullMode, 0, end);
            return TRUE;
        }
        case GST_QUERY_CONVERT: {
            GstFormat from = GST_FORMAT_UNDEFINED, to = GST_FORMAT_UNDEFINED;
            gint64 value = 0, result = 0;
            gst_query_parse_convert(query, &from, &value, &to, nullptr);
            if (!convertSamples(from, value, to, result)) break;
            gst_query_set_convert(query, from, value, to, result);
            return TRUE;
        }
        default:
            break;
    }
    return gst_pad_query_default(pad, parent, query);
}

// Push mode: the whole stream has arrived; decode it all.
void decodeGathered(QuavexDec* self) {
    Session& s = *self->session;
    const size_t size = gst_adapter_available(s.adapter);
    s.pushedStream.resize(size);
    if (size > 0) gst_adapter_copy(s.adapter, s.pushedStream.data(), 0, size);
    gst_adapter_clear(s.adapter);
    if (size == 0) {
        GST_ELEMENT_ERROR(self, STREAM, WRONG_TYPE, ("This is not a QVX stream."), ("the stream is empty"));
        return;
    }
    s.decoder = quavex::Decoder(s.options);
    const quavex::OpenError error = s.decoder.open(std::span<const uint8_t>(s.pushedStream));
    if (error != quavex::OpenError::none) {
        postOpenError(self, error);
        return;
    }
    afterOpen(self);
    GstFlowReturn flow = GST_FLOW_OK;
    while ((flow = decodeOne(self)) == GST_FLOW_OK) {
    }
    finishFlow(self, flow);
}

GstFlowReturn sinkChain(GstPad*, GstObject* parent, GstBuffer* buffer) {
    auto* self = QUAVEX_DEC(parent);
    gst_adapter_push(self->session->adapter, buffer);
    return GST_FLOW_OK;
}

gboolean sinkEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
    auto* self = QUAVEX_DEC(parent);
    Session& s = *self->session;
    switch (GST_EVENT_TYPE(event)) {
        case GST_EVENT_CAPS:
        case GST_EVENT_SEGMENT:
            // Upstream's are about bytes; the element sends its own.
            gst_event_unref(event);
            return TRUE;
        case GST_EVENT_STREAM_START:
            // Passed on when the source pad appears.
            if (s.upstreamStart) gst_event_unref(s.upstreamStart);
            s.upstreamStart = event;
            return TRUE;
        case GST_EVENT_TAG: {
            GstTagList* tags = nullptr;
            gst_event_parse_tag(event, &tags);
            if (!s.upstreamTags) s.upstreamTags = gst_tag_list_new_empty();
            gst_tag_list_insert(s.upstreamTags, tags, GST_TAG_MERGE_APPEND);
            gst_event_unref(event);
            return TRUE;
        }
        case GST_EVENT_FLUSH_STOP:
            gst_adapter_clear(s.adapter);
            return gst_pad_event_default(pad, parent, event);
        case GST_EVENT_EOS:
            gst_event_unref(event);
            if (!s.opened) decodeGathered(self);
            return TRUE;
        default:
            return gst_pad_event_default(pad, parent, event);
    }
}

gboolean sinkActivate(GstPad* pad, GstObject*) {
    GstQuery* query = gst_query_new_scheduling();
    bool pull = gst_pad_peer_query(pad, query) &&
                gst_query_has_scheduling_mode_with_flags(query, GST_PAD_MODE_PULL, GST_SCHEDULING_FLAG_SEEKABLE);
    gst_query_unref(query);
    // The decoder needs the length before it starts: without it, the
    // stream is gathered as it is pushed.
    gint64 length = -1;
    if (pull && !(gst_pad_peer_query_duration(pad, GST_FORMAT_BYTES, &length) && length >= 0)) pull = false;
    return gst_pad_activate_mode(pad, pull ? GST_PAD_MODE_PULL : GST_PAD_MODE_PUSH, TRUE);
}

gboolean sinkActivateMode(GstPad* pad, GstObject* parent, GstPadMode mode, gboolean active) {
    auto* self = QUAVEX_DEC(parent);
    if (mode == GST_PAD_MODE_PUSH) {
        if (active) self->session->pullMode = false;
        return TRUE;
    }
    if (mode != GST_PAD_MODE_PULL) return FALSE;
    if (!active) return gst_pad_stop_task(pad);
    self->session->pullMode = true;
    return gst_pad_start_task(pad, pullLoop, self, nullptr);
}

void removeSourcePad(QuavexDec* self) {
    GST_OBJECT_LOCK(self);
    GstPad* pad = self->srcPad;
    self->srcPad = nullptr;
    GST_OBJECT_UNLOCK(self);
    if (pad) gst_element_remove_pad(GST_ELEMENT(self), pad);
}

void resetSession(QuavexDec* self) {
    auto* fresh = new Session();
    GST_OBJECT_LOCK(self);
    fresh->options.recover = self->recover != FALSE;
    fresh->options.threads = self->threads;
    Session* old = self->session;
    self->session = fresh;
    GST_OBJECT_UNLOCK(self);
    delete old;
}

GstStateChangeReturn changeState(GstElement* element, GstStateChange transition) {
    auto* self = QUAVEX_DEC(element);
    if (transition == GST_STATE_CHANGE_READY_TO_PAUSED) resetSession(self);
    const GstStateChangeReturn result = GST_ELEMENT_CLASS(quavex_dec_parent_class)->change_state(element, transition);
    if (result != GST_STATE_CHANGE_FAILURE && transition == GST_STATE_CHANGE_PAUSED_TO_READY) {
        removeSourcePad(self);
        resetSession(self);
    }
    return result;
}

}  // namespace

static void quavex_dec_finalize(GObject* object) {
    auto* self = QUAVEX_DEC(object);
    delete self->session;
    self->session = nullptr;
    G_OBJECT_CLASS(quavex_dec_parent_class)->finalize(object);
}

// The properties are read when the element goes from READY to PAUSED: a
// change takes effect with the next stream.
static void quavex_dec_set_property(GObject* object, guint id, const GValue* value, GParamSpec* param) {
    auto* self = QUAVEX_DEC(object);
    GST_OBJECT_LOCK(self);
    switch (id) {
        case PROP_RECOVER: self->recover = g_value_get_boolean(value); break;
        case PROP_THREADS: self->threads = g_value_get_int(value); break;
        default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, param); break;
    }
    GST_OBJECT_UNLOCK(self);
}

static void quavex_dec_get_property(GObject* object, guint id, GValue* value, GParamSpec* param) {
    auto* self = QUAVEX_DEC(object);
    GST_OBJECT_LOCK(self);
    switch (id) {
        case PROP_RECOVER: g_value_set_boolean(value, self->recover); break;
        case PROP_THREADS: g_value_set_int(value, self->threads); break;
        default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, param); break;
    }
    GST_OBJECT_UNLOCK(self);
}

static void quavex_dec_class_init(QuavexDecClass* klass) {
    GObjectClass* objectClass = G_OBJECT_CLASS(klass);
    GstElementClass* elementClass = GST_ELEMENT_CLASS(klass);
    objectClass->finalize = quavex_dec_finalize;
    objectClass->set_property = quavex_dec_set_property;
    objectClass->get_property = quavex_dec_get_property;
    const auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_READY);
    g_object_class_install_property(
        objectClass, PROP_RECOVER,
        g_param_spec_boolean("recover", "Recover",
                             "After a damaged frame, go on at the next intact frames (searched up to 4 MiB ahead), "
                             "the frames lost given as silence, so that a damaged length loses one place and not the "
                             "rest of the stream; off, go on where the damaged frame's length points, as a host's "
                             "decoder does",
                             kDefaultRecover, flags));
    g_object_class_install_property(
        objectClass, PROP_THREADS,
        g_param_spec_int("threads", "Threads",
                         "Threads decoding a local file or a gathered stream, and measuring its length (0: one per "
                         "processor the process may use; more than can help are capped). A stream read through "
                         "upstream's ranges is decoded on one thread. The output is the same for any count",
                         0, G_MAXINT, kDefaultThreads, flags));
    elementClass->change_state = changeState;
    gst_element_class_add_static_pad_template(elementClass, &sinkTemplate);
    gst_element_class_add_static_pad_template(elementClass, &srcTemplate);
    gst_element_class_set_static_metadata(
        elementClass, "QVX audio decoder", "Codec/Decoder/Audio",
        "Decodes QVX streams (versions 4 to 7) to 16-bit stereo PCM at 44100 Hz, exact to the sample", "Quavex");
}

static void quavex_dec_init(QuavexDec* self) {
    self->recover = kDefaultRecover;
    self->threads = kDefaultThreads;
    self->session = new Session();
    self->sinkPad = gst_pad_new_from_static_template(&sinkTemplate, "sink");
    gst_pad_set_activate_function(self->sinkPad, sinkActivate);
    gst_pad_set_activatemode_function(self->sinkPad, sinkActivateMode);
    gst_pad_set_chain_function(self->sinkPad, sinkChain);
    gst_pad_set_event_function(self->sinkPad, sinkEvent);
    gst_element_add_pad(GST_ELEMENT(self), self->sinkPad);
    self->srcPad = nullptr;
}


#include "quavex_dec.h"

#include <gst/base/gstadapter.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "pad_byte_source.h"
#include "qvx_type_find.h"
#include "quavex/decoder.hpp"
#include "sample_clock.h"
#include "stream_tags.h"

GST_DEBUG_CATEGORY_STATIC(quavexdec_debug);
#define GST_CAT_DEFAULT quavexdec_debug

namespace {

using quavex::gst::frameOf;
using quavex::gst::frameStart;
using quavex::gst::kNoSample;
using quavex::gst::PadByteSource;
using quavex::gst::sampleAt;
using quavex::gst::sampleTime;

constexpr const char* kOutputCaps =
    "audio/x-raw, format=(string)S16LE, rate=(int)44100, channels=(int)2, layout=(string)interleaved";
constexpr uint64_t kFramePairs = quavex::kSamplesPerFrame;
// ID3v2 tags bigger than this (pictures, mostly) are not read for their texts.
constexpr uint64_t kMostTagBytes = 64u << 20;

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
    quavex::Decoder decoder;
    bool opened = false;
    bool pullMode = false;
    // What last cut a read from upstream short (GST_FLOW_OK: nothing).
    GstFlowReturn readFailure = GST_FLOW_OK;
    // A read was cut short by a flush while a frame was decoded: the
    // decoder's buffer holds a gap, so it is opened again before it decodes.
    bool decoderTainted = false;

    GstAdapter* adapter = gst_adapter_new();  // push mode: the stream as it arrives
    std::vector<uint8_t> pushedStream;        // push mode: all of it, read by the decoder

    uint64_t firstFrameLength = 0;  // frame 0's output, known once it is decoded
    uint64_t nextSample = 0;        // output position of the next frame decoded
    bool primingFrame = false;      // the next frame only restarts the filterbank: dropped
    // The decoder has only decoded or skipped frames since the start, so its
    // state is that of a full decoding at nextSample (no seek into the stream).
    bool fromStart = true;
    uint64_t dropBefore = 0;        // output before this sample is not pushed (a seek's target)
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
    uint32_t damagedFrames = 0;

    // shared
    uint64_t totalSamples = 0;
    uint64_t positionSample = 0;

    Session() { gst_segment_init(&segment, GST_FORMAT_TIME); }
    ~Session() {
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

// The samples a full decoding delivers, damage and an early end included:
// the stream measured by parsing alone, on a decoder of its own. Null when
// a read from upstream failed (a flush, mostly).
std::optional<uint64_t> measureSamples(QuavexDec* self) {
    Session& s = *self->session;
    quavex::Decoder measure;
    GstFlowReturn failure = GST_FLOW_OK;
    quavex::OpenError error = quavex::OpenError::none;
    if (s.pullMode) {
        gint64 length = -1;
        if (!gst_pad_peer_query_duration(self->sinkPad, GST_FORMAT_BYTES, &length) || length < 0) return std::nullopt;
        error = measure.open(std::make_unique<PadByteSource>(self->sinkPad, static_cast<uint64_t>(length), failure));
    } else {
        error = measure.open(std::span<const uint8_t>(s.pushedStream));
    }
    if (error != quavex::OpenError::none || failure != GST_FLOW_OK) return std::nullopt;
    uint64_t total = 0;
    while (const uint32_t pairs = measure.skip()) total += pairs;
    if (failure != GST_FLOW_OK) return std::nullopt;
    return total;
}

// What the header tells, when the stream cannot be measured: frame 0's 671
// and 1152 for every later frame. Corrected when the stream ends.
uint64_t expectedSamples(const quavex::Decoder& decoder) {
    const uint64_t frames = decoder.frameCount();
    return frames == 0 ? 0 : frames * kFramePairs - 481;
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
    const uint64_t total = measureSamples(self).value_or(expectedSamples(s.decoder));
    GST_OBJECT_LOCK(self);
    s.totalSamples = total;
    GST_OBJECT_UNLOCK(self);
    readTags(self);
    GST_INFO_OBJECT(self, "stream version %d, %u frames, %" G_GUINT64_FORMAT " samples", s.decoder.info().streamVersion,
                    s.decoder.frameCount(), s.totalSamples);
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

// Opens the decoder on upstream's ranges; false (with an error posted
// unless a flush cut it short) when that fails.
bool openPull(QuavexDec* self) {
    Session& s = *self->session;
    gint64 length = -1;
    if (!gst_pad_peer_query_duration(self->sinkPad, GST_FORMAT_BYTES, &length) || length < 0) {
        GST_ELEMENT_ERROR(self, STREAM, FAILED, ("The stream's length is unknown."), (nullptr));
        return false;
    }
    s.readFailure = GST_FLOW_OK;
    const quavex::OpenError error =
        s.decoder.open(std::make_unique<PadByteSource>(self->sinkPad, static_cast<uint64_t>(length), s.readFailure));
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
    const uint32_t reached = s.decoder.framePosition();
    const uint32_t frames = s.decoder.frameCount();
    const char* why = nullptr;
    switch (s.decoder.endReason()) {
        case quavex::EndReason::damagedRun: why = "The stream ends early: too many damaged frames in a row."; break;
        case quavex::EndReason::pastEndOfData: why = "The stream ends early: its data ends before its last frame."; break;
        case quavex::EndReason::readFailed: why = "The stream ends early: it could not be read further."; break;
        case quavex::EndReason::nothingIntactAfterDamage:
            why = "The stream ends early: no intact frame follows a damaged one.";
            break;
        case quavex::EndReason::notEnded:
        case quavex::EndReason::allFrames: break;
    }
    if (why) {
        GST_ELEMENT_WARNING(self, STREAM, DECODE, ("%s", why),
                            ("decoding stopped after frame %u of %u, at %" GST_TIME_FORMAT, reached, frames,
                             GST_TIME_ARGS(sampleTime(s.nextSample))));
    }
    GST_OBJECT_LOCK(self);
    const bool changed = s.totalSamples != s.nextSample;
    s.totalSamples = s.nextSample;
    GST_OBJECT_UNLOCK(self);
    if (changed) gst_element_post_message(GST_ELEMENT(self), gst_message_new_duration_changed(GST_OBJECT(self)));
}

// Decodes one frame and pushes the part of it inside the segment.
// GST_FLOW_EOS at the end of the stream or of the segment.
GstFlowReturn decodeOne(QuavexDec* self) {
    Session& s = *self->session;
    pushHeaderEvents(self);
    if (s.nextSample >= s.stopSample) return GST_FLOW_EOS;

    const std::span<const int16_t> pcm = s.decoder.next();
    if (s.readFailure != GST_FLOW_OK) {
        // A flush (a seek) or a failing upstream cut a read short: this
        // frame was decoded from a gap and is not pushed.
        s.decoderTainted = true;
        const GstFlowReturn failure = s.readFailure;
        s.readFailure = GST_FLOW_OK;
        return failure;
    }
    if (pcm.empty()) {
        streamEnded(self);
        return GST_FLOW_EOS;
    }
    const uint64_t from = s.nextSample;
    const uint64_t to = from + pcm.size() / 2;
    s.nextSample = to;
    if (s.decoder.framePosition() == 1) s.firstFrameLength = pcm.size() / 2;
    if (!s.decoder.lastFrameValid()) {
        ++s.damagedFrames;
        GST_WARNING_OBJECT(self, "frame %u is damaged: given as silence at %" GST_TIME_FORMAT,
                           s.decoder.framePosition() - 1, GST_TIME_ARGS(sampleTime(from)));
    }
    if (s.primingFrame) {
        s.primingFrame = false;
        return GST_FLOW_OK;
    }
    const uint64_t first = std::max(from, s.dropBefore);
    const uint64_t end = std::min(to, s.stopSample);
    if (first >= end) return GST_FLOW_OK;

    const size_t bytes = static_cast<size_t>(end - first) * 4;
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, bytes, nullptr);
    gst_buffer_fill(buffer, 0, pcm.data() + (first - from) * 2, bytes);
    GST_BUFFER_PTS(buffer) = sampleTime(first);
    GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_DURATION(buffer) = sampleTime(end) - sampleTime(first);
    GST_BUFFER_OFFSET(buffer) = first;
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
                                    : static_cast<gint64>(sampleTime(s.nextSample));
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

// Frame 0's length places every later frame; decodes it when it is not
// known yet. False when a read failed.
bool learnFirstFrameLength(Session& s) {
    if (s.firstFrameLength != 0) return true;
    s.decoder.seekToFrame(0);
    const std::span<const int16_t> pcm = s.decoder.next();
    if (s.readFailure != GST_FLOW_OK) {
        s.readFailure = GST_FLOW_OK;
        s.decoderTainted = true;
        return false;
    }
    s.firstFrameLength = pcm.size() / 2;
    return true;
}

// A read cut short (by a flush, mostly) ended the decoder's stream there:
// it starts over on a fresh open. False when that fails.
bool untaint(QuavexDec* self) {
    Session& s = *self->session;
    if (!s.decoderTainted) return true;
    GST_DEBUG_OBJECT(self, "a read was cut short: opening the stream again");
    s.readFailure = GST_FLOW_OK;
    s.decoder.close();
    s.fromStart = true;
    s.nextSample = 0;
    return openPull(self);
}

// A seek into the stream near the target (fast, for starts at a frame): to
// the frame before the target's, whose output only restarts the filterbank
// and is dropped, or to the start.
void repositionNear(Session& s, uint64_t target) {
    const uint64_t first = s.firstFrameLength;
    s.primingFrame = false;
    s.nextSample = 0;
    s.fromStart = true;
    if (target < first + kFramePairs) {
        s.decoder.seekToFrame(0);
        return;
    }
    const uint64_t wanted = std::min<uint64_t>(frameOf(first, target) - 1, UINT32_MAX);
    // Streams whose frames share jump information stop at a block's start,
    // maybe earlier: the frames up to the target are dropped.
    const uint32_t reached = s.decoder.seekToFrame(static_cast<uint32_t>(wanted));
    if (reached > 0) {
        s.nextSample = frameStart(first, reached);
        s.primingFrame = true;
        s.fromStart = false;
    }
}

// Exactly as a decoding from the start: the frames before the one ahead of
// the target are parsed alone, from the start (or from where the decoder
// stands, when the target lies ahead and nothing was sought since), so that
// the scale-factor references they carry and the count of damaged frames
// that may end the stream come out as in a full decoding, which a seek into
// the stream (a jump and a few frames parsed back) does not promise. The
// frame ahead of the target is decoded in full and dropped: the filterbank's
// history comes from it alone.
void repositionExactly(Session& s, uint64_t target) {
    s.primingFrame = false;
    const bool goOn = s.fromStart && s.decoder.endReason() == quavex::EndReason::notEnded &&
                      target >= s.nextSample + 2 * kFramePairs;
    if (!goOn) {
        s.decoder.seekToFrame(0);
        s.nextSample = 0;
        s.fromStart = true;
    }
    while (s.nextSample + 2 * kFramePairs <= target) {
        const uint32_t pairs = s.decoder.skip();
        if (pairs == 0) break;
        s.nextSample += pairs;
    }
}

// Positions the decoder so that the output from `target` on is that of a
// decoding from the start; exactly so when `accurate`.
bool reposition(QuavexDec* self, uint64_t target, bool accurate) {
    Session& s = *self->session;
    if (!untaint(self)) return false;
    if (accurate) {
        repositionExactly(s, target);
    } else {
        if (!learnFirstFrameLength(s)) return false;
        repositionNear(s, target);
    }
    if (s.readFailure != GST_FLOW_OK) {
        s.readFailure = GST_FLOW_OK;
        s.decoderTainted = true;
        return false;
    }
    s.dropBefore = target;
    s.discont = true;
    setPosition(self, target);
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
        if (done && (flags & GST_SEEK_FLAG_KEY_UNIT) && untaint(self) && learnFirstFrameLength(s)) {
            // Key units are frames: start where the target's frame starts
            // (or the next one's, or the nearer, as the flags ask).
            const uint64_t frame = frameOf(s.firstFrameLength, target);
            const uint64_t before = frameStart(s.firstFrameLength, frame);
            const uint64_t after = frameStart(s.firstFrameLength, frame + 1);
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
        if (done && !(flags & (GST_SEEK_FLAG_ACCURATE | GST_SEEK_FLAG_KEY_UNIT)) && untaint(self) &&
            learnFirstFrameLength(s)) {
            // Not asked to be accurate: from the start of the target's frame,
            // the segment unchanged (a sink clips what lies before it).
            target = frameStart(s.firstFrameLength, frameOf(s.firstFrameLength, target));
        }
        if (done) done = reposition(self, target, (flags & GST_SEEK_FLAG_ACCURATE) != 0);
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
            if (!s.opened || !convertSamples(GST_FORMAT_DEFAULT, static_cast<gint64>(totalSamples(self)), format, value))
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

static void quavex_dec_class_init(QuavexDecClass* klass) {
    GObjectClass* objectClass = G_OBJECT_CLASS(klass);
    GstElementClass* elementClass = GST_ELEMENT_CLASS(klass);
    objectClass->finalize = quavex_dec_finalize;
    elementClass->change_state = changeState;
    gst_element_class_add_static_pad_template(elementClass, &sinkTemplate);
    gst_element_class_add_static_pad_template(elementClass, &srcTemplate);
    gst_element_class_set_static_metadata(
        elementClass, "QVX audio decoder", "Codec/Decoder/Audio",
        "Decodes QVX streams (versions 4 to 7) to 16-bit stereo PCM at 44100 Hz, exact to the sample", "Quavex");
}

static void quavex_dec_init(QuavexDec* self) {
    self->session = new Session();
    self->sinkPad = gst_pad_new_from_static_template(&sinkTemplate, "sink");
    gst_pad_set_activate_function(self->sinkPad, sinkActivate);
    gst_pad_set_activatemode_function(self->sinkPad, sinkActivateMode);
    gst_pad_set_chain_function(self->sinkPad, sinkChain);
    gst_pad_set_event_function(self->sinkPad, sinkEvent);
    gst_element_add_pad(GST_ELEMENT(self), self->sinkPad);
    self->srcPad = nullptr;
}

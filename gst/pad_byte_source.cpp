#include "pad_byte_source.h"

#include <algorithm>

namespace quavex::gst {

size_t pullBytes(GstPad* sinkPad, uint64_t offset, void* buffer, size_t size, GstFlowReturn* failure) {
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    // Upstream may hand back less than asked (a network source, a short
    // read): ask again for the rest until the end of the stream.
    while (done < size) {
        GstBuffer* piece = nullptr;
        const GstFlowReturn flow =
            gst_pad_pull_range(sinkPad, offset + done, static_cast<guint>(std::min<size_t>(size - done, G_MAXUINT)), &piece);
        if (flow != GST_FLOW_OK) {
            if (flow != GST_FLOW_EOS && failure) *failure = flow;
            break;
        }
        const size_t got = gst_buffer_extract(piece, 0, out + done, size - done);
        gst_buffer_unref(piece);
        if (got == 0) break;
        done += got;
    }
    return done;
}

PadByteSource::PadByteSource(GstPad* sinkPad, uint64_t size, GstFlowReturn& failure)
    : pad_(GST_PAD(gst_object_ref(sinkPad))), size_(size), failure_(failure) {}

PadByteSource::~PadByteSource() { gst_object_unref(pad_); }

size_t PadByteSource::read(void* buffer, size_t size) {
    if (position_ >= size_) return 0;
    // Never past the length the decoder was told: upstream may hold more
    // than it reported, and the decoder's end rules rest on that length.
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(size, size_ - position_));
    const size_t got = pullBytes(pad_, position_, buffer, wanted, &failure_);
    position_ += got;
    return got;
}

// Any position, as a ByteSource allows: reads past the end give nothing.
// (The decoder puts a ring half that lies past a short stream's end there.)
bool PadByteSource::seek(uint64_t offset) {
    position_ = offset;
    return true;
}

}  // namespace quavex::gst

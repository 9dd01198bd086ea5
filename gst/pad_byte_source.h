// The stream as the upstream element gives it in pull mode: every read is a
// gst_pad_pull_range at the current position, so the decoder reads a file
// source (or a type finder in front of one) at random, as it reads a file.
#pragma once

#include <gst/gst.h>

#include <cstdint>

#include "quavex/byte_source.hpp"

namespace quavex::gst {

class PadByteSource final : public ByteSource {
public:
    // `size` is the stream's length in bytes, as upstream reports it. What
    // cuts a read short other than the end of the stream is written to
    // `failure`: GST_FLOW_FLUSHING when a flushing seek interrupted it, an
    // error flow when upstream failed. It outlives the source, which the
    // decoder may release at any time.
    PadByteSource(GstPad* sinkPad, uint64_t size, GstFlowReturn& failure);
    ~PadByteSource() override;

    size_t read(void* buffer, size_t size) override;
    bool seek(uint64_t offset) override;
    uint64_t size() override { return size_; }

private:
    GstPad* pad_;
    uint64_t size_;
    uint64_t position_ = 0;
    GstFlowReturn& failure_;
};

// Reads `size` bytes at `offset` from upstream, as a PadByteSource does; the
// number of bytes read, fewer at the end of the stream or on a failure.
size_t pullBytes(GstPad* sinkPad, uint64_t offset, void* buffer, size_t size, GstFlowReturn* failure);

}  // namespace quavex::gst

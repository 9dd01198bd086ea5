// What the element tells downstream about a stream: the codec and bitrate
// (stream tags), and the texts of its ID3v2 and ID3v1 tags (global tags).
#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <span>

#include "quavex/stream_info.h"

namespace quavex::gst {

// Codec, average bitrate over the stream's frames, and the bitrate its
// header names (versions 4 to 6). Never null.
GstTagList* streamTags(const StreamInfo& info, uint32_t frameCount);

// The ID3v2 tags (the `tagBytes` in front of the stream, one or more tags
// in a row) and an ID3v1 tag (the file's last 128 bytes when the decoder found one there, else empty), read
// through GStreamer's tag library; the first ID3v2 tag wins over later ones
// and over the ID3v1 tag. Null when they give nothing.
GstTagList* fileTags(std::span<const uint8_t> id3v2, std::span<const uint8_t> id3v1);

}  // namespace quavex::gst

/*
 * Builds two separate tag lists: one for the stream, computed from its header figures, and one for
 * the file, parsed from raw ID3 bytes. The caller owns whichever list it gets.
 */
#include "stream_tags.h"

#include <gst/tag/tag.h>

#include <string>

namespace quavex::gst {

GstTagList* streamTags(const StreamInfo& info, uint32_t frameCount) {
    GstTagList* tags = gst_tag_list_new_empty();
    const std::string codec = "QVX, stream version " + std::to_string(info.streamVersion);
    gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, GST_TAG_AUDIO_CODEC, codec.c_str(), nullptr);
    if (frameCount > 0 && info.streamBytes > 0) {
        // Bits of stream per second of its frames (1152 samples at 44100 Hz each).
        const double seconds = static_cast<double>(frameCount) * 1152.0 / 44100.0;
        const double bits = static_cast<double>(info.streamBytes) * 8.0;
        // The average rate, rounded to the nearest: 1225 frames last 32 s, so 640000 bytes give
        // 5120000 / 32 = 160000 bits per second.
        gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, GST_TAG_BITRATE, static_cast<guint>(bits / seconds + 0.5),
                         nullptr);
    }
    if (info.bitrate > 0) {
        gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, GST_TAG_NOMINAL_BITRATE, static_cast<guint>(info.bitrate) * 1000u,
                         nullptr);
    }
    gst_tag_list_set_scope(tags, GST_TAG_SCOPE_STREAM);
    return tags;
}

GstTagList* fileTags(std::span<const uint8_t> id3v2, std::span<const uint8_t> id3v1) {
    GstTagList* tags = nullptr;
    auto merge = [&tags](GstTagList* more) {
        if (!more) return;
        if (!tags) {
            tags = more;
            return;
        }
        // KEEP lets the first value found for a tag win, so earlier ID3v2 tags outrank later ones,
        // and ID3v1, merged last, only fills gaps.
        gst_tag_list_insert(tags, more, GST_TAG_MERGE_KEEP);
        gst_tag_list_unref(more);
    };
    // One tag after another, each by the size in its header.
    size_t at = 0;
    // at never passes the end, so the unsigned subtraction cannot wrap; 10 bytes is one ID3v2
    // header.
    while (id3v2.size() - at >= 10) {
        GstBuffer* head = gst_buffer_new_memdup(id3v2.data() + at, 10);
        const guint size = gst_tag_get_id3v2_tag_size(head);
        gst_buffer_unref(head);
        // Zero means no ID3v2 header here; a tag cut short also ends the walk, keeping those
        // already merged.
        if (size == 0 || size > id3v2.size() - at) break;
        GstBuffer* tag = gst_buffer_new_memdup(id3v2.data() + at, size);
        merge(gst_tag_list_from_id3v2_tag(tag));
        gst_buffer_unref(tag);
        at += size;
    }
    if (id3v1.size() == 128) merge(gst_tag_list_new_from_id3v1(id3v1.data()));
    if (tags && gst_tag_list_is_empty(tags)) {
        gst_tag_list_unref(tags);
        return nullptr;
    }
    if (tags) gst_tag_list_set_scope(tags, GST_TAG_SCOPE_GLOBAL);
    return tags;
}

}  // namespace quavex::gst

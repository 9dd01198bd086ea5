#include "plugin/file_check.h"

#include <cstring>

#include "control/frame_driver.h"
#include "control/frame_kernels.h"
#include "control/table_setup.h"
#include "plugin/host_duration.h"
#include "stream/open_stream.h"

namespace quavex::plugin {
namespace {

// Copies a text and its terminating zero; the bytes behind it stay as they were.
template <std::size_t N>
void writeText(char (&field)[N], const char* text, std::size_t length) {
    if (length >= N) length = N - 1;
    std::memcpy(field, text, length);
    field[length] = '\0';
}

void writeReport(FileCheckRecord& record, const StreamInfo& info) {
    const uint32_t flags = record.flags;
    if (flags & QUAVEX_CHECK_FILE_TYPE) record.fileType = kFileTypeCode;
    if (flags & QUAVEX_CHECK_TYPE_NAME) writeText(record.typeName, kTypeName, sizeof kTypeName - 1);
    if (flags & QUAVEX_CHECK_INFO_TEXT) {
        char text[sizeof record.infoText];
        text[0] = kInfoTextMarker;
        const std::size_t length = 1 + formatInfoText(info, text + 1, sizeof text - 1);
        writeText(record.infoText, text, length);
        record.zeroWord = 0;
    }
    if (flags & QUAVEX_CHECK_SHORT_INFO) {
        char text[sizeof record.shortInfo];
        const std::size_t length = formatShortInfo(info, text, sizeof text);
        writeText(record.shortInfo, text, length);
    }
    if (flags & QUAVEX_CHECK_TAG_TEXT) writeText(record.tagText, kTagText, sizeof kTagText - 1);
    if (flags & QUAVEX_CHECK_DURATION) record.durationMs = hostDurationMs(info.frameCount);
}

}  // namespace

int32_t checkFile(FileCheckRecord& record) {
    setUpTables();
    if (record.path == nullptr) return QUAVEX_STATUS_CANNOT_OPEN;
    // The state, far too large for a host thread's stack, is allocated for
    // the call; the proof frame's PCM is this call's own (never module-wide),
    // so that checks on different threads share nothing but the read-only
    // tables.
    OpenError why;
    const OpenedStream stream = openNewStream(record.path, fastestKernels(), why);
    if (!stream) return QUAVEX_STATUS_CANNOT_OPEN;
    alignas(8) uint8_t pcm[kFrameBytes];
    // The first frame is the proof: a damaged one still yields silence and
    // passes; only a stream that delivers nothing fails.
    if (decodeNext(*stream, pcm) == 0) return QUAVEX_STATUS_CANNOT_OPEN;
    writeReport(record, stream->info);
    return QUAVEX_STATUS_OK;
}

}  // namespace quavex::plugin

// The nine exported entry points: a thin layer that reads the host's record,
// calls the core and writes exactly the fields each entry point owns.
// Every other byte of a record is left as the host set it.
//
// The handle given to the host is the stream's DecoderState itself. Nothing
// here throws: allocations use the nothrow form and fail into status 9.
#include <cstring>

#include "control/frame_driver.h"
#include "control/frame_kernels.h"
#include "control/seek.h"
#include "control/table_setup.h"
#include "plugin/about_box.h"
#include "plugin/file_check.h"
#include "plugin/host_duration.h"
#include "quavex/plugin.h"
#include "stream/open_stream.h"

// The PCM is exact to the bit only with SSE2 arithmetic: x87 extended
// precision rounds differently.
#if defined(__i386__) && !defined(__SSE2_MATH__)
#error "32-bit x86 builds need -msse2 -mfpmath=sse"
#endif

namespace {

constexpr char kDescription[] = "QVX decoder";
constexpr char kExtensions[] = ".qvx,.qvp";

template <typename Record>
Record& recordOf(void* record) {
    return *static_cast<Record*>(record);
}

quavex::DecoderState* stateOf(void* handle) { return static_cast<quavex::DecoderState*>(handle); }

}  // namespace

extern "C" {

QUAVEX_PLUGIN_API int32_t comPluginInfo(void* record) {
    auto& r = recordOf<PluginInfoRecord>(record);
    std::memcpy(r.description, kDescription, sizeof kDescription);
    r.zeroWord = 0;
    return QUAVEX_STATUS_OK;
}

QUAVEX_PLUGIN_API int32_t comConfig(void* record) {
    quavex::plugin::showAboutBox(recordOf<ConfigRecord>(record).ownerWindow);
    return QUAVEX_STATUS_OK;
}

QUAVEX_PLUGIN_API int32_t comErrorString(void* record) {
    recordOf<ErrorStringRecord>(record).errorText[0] = '\0';
    return QUAVEX_STATUS_OK;
}

QUAVEX_PLUGIN_API int32_t inPluginInfo(void* record) {
    auto& r = recordOf<ExtensionListRecord>(record);
    std::memcpy(r.extensions, kExtensions, sizeof kExtensions);
    r.zeroByte = 0;
    return QUAVEX_STATUS_OK;
}

QUAVEX_PLUGIN_API int32_t inCheckFile(void* record) {
    return quavex::plugin::checkFile(recordOf<FileCheckRecord>(record));
}

QUAVEX_PLUGIN_API int32_t decOpen(void* record) {
    auto& r = recordOf<OpenRecord>(record);
    quavex::setUpTables();
    if (r.path == nullptr) return QUAVEX_STATUS_CANNOT_OPEN;
    quavex::OpenError why;
    quavex::OpenedStream stream = quavex::openNewStream(r.path, quavex::fastestKernels(), why);
    if (!stream) return QUAVEX_STATUS_CANNOT_OPEN;
    r.durationMs = quavex::hostDurationMs(static_cast<uint32_t>(stream->header.frameCount));
    r.handle = stream.release();
    return QUAVEX_STATUS_OK;
}

QUAVEX_PLUGIN_API int32_t decRead(void* record) {
    auto& r = recordOf<ReadRecord>(record);
    quavex::DecoderState* state = stateOf(r.handle);
    const int32_t bytes = state != nullptr ? quavex::decodeNext(*state, static_cast<uint8_t*>(r.buffer)) : 0;
    r.sampleCount = bytes / 4;
    if (r.sampleCount == 0) return QUAVEX_STATUS_END_OF_STREAM;
    r.sampleRate = 44100;
    r.bitsPerSample = 16;
    r.channels = 2;
    return QUAVEX_STATUS_OK;
}

QUAVEX_PLUGIN_API int32_t decSeek(void* record) {
    auto& r = recordOf<SeekRecord>(record);
    if (quavex::DecoderState* state = stateOf(r.handle)) quavex::seekToPosition(*state, r.positionMs);
    return QUAVEX_STATUS_OK;
}

QUAVEX_PLUGIN_API int32_t decClose(void* record) {
    // Taken back from the host and released with its source.
    quavex::OpenedStream stream(stateOf(recordOf<CloseRecord>(record).handle));
    return QUAVEX_STATUS_OK;
}

}  // extern "C"

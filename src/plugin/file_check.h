// inCheckFile: opens a file as if for playback, decodes its first
// frame as proof, writes the descriptions that the record's flags request and
// closes the file again. Never hands out a handle.
#pragma once

#include <cstdint>

#include "quavex/plugin.h"

namespace quavex::plugin {

inline constexpr int32_t kFileTypeCode = 3;
inline constexpr char kTypeName[] = "QVX File";
inline constexpr char kTagText[] = "TFLT=QVX";
inline constexpr char kInfoTextMarker = '\x01';  // first byte of infoText

// Returns QUAVEX_STATUS_OK after writing the requested fields (each flag
// independently; flags 0 writes nothing), or QUAVEX_STATUS_CANNOT_OPEN,
// leaving the record as it was, when the file cannot be opened, is not a QVX
// stream of version 4 to 7, or has no frames. The file is closed on every
// path. Builds the shared tables on first use.
int32_t checkFile(FileCheckRecord& record);

}  // namespace quavex::plugin

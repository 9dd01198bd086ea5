// The host's own view of the plug-in's records: byte offsets and widths of
// the host interface, with pointers and the window handle as wide as this
// program's pointers. The test host builds records as
// raw bytes from this table, independently of the plug-in's C header, and
// checks after each call that the plug-in wrote only the fields it may write.
#pragma once

#include <cstddef>

namespace quavex::host {

inline constexpr std::size_t P = sizeof(void*);

// Rounds a record's end up to the alignment of its widest field.
constexpr std::size_t recordSize(std::size_t end, std::size_t alignment) {
    return (end + alignment - 1) / alignment * alignment;
}

struct Field {
    std::size_t offset;
    std::size_t width;
};

namespace plugin_info {
inline constexpr Field description{0, 256};
inline constexpr Field zeroWord{256, 4};
inline constexpr std::size_t size = recordSize(260, 4);
}  // namespace plugin_info

namespace config {
inline constexpr Field ownerWindow{0, P};
inline constexpr std::size_t size = P;
}  // namespace config

namespace error_string {
inline constexpr Field unused{0, 4};
inline constexpr Field errorText{4, 1};  // only the first byte is the plug-in's
inline constexpr std::size_t size = 8;
}  // namespace error_string

namespace extension_list {
inline constexpr Field extensions{0, 4096};
inline constexpr Field zeroByte{4096, 1};
inline constexpr std::size_t size = 4097;
}  // namespace extension_list

namespace file_check {
inline constexpr Field path{0, P};
inline constexpr Field flags{P, 4};
inline constexpr Field fileType{P + 4, 4};
inline constexpr Field typeName{P + 8, 256};
inline constexpr Field infoText{P + 264, 8192};
inline constexpr Field tagText{P + 8456, 256};
inline constexpr Field shortInfo{P + 8712, 256};
inline constexpr Field zeroWord{P + 8968, 4};
inline constexpr Field durationMs{P + 8972, 4};
inline constexpr std::size_t size = recordSize(P + 8976, P);
}  // namespace file_check

namespace open {
inline constexpr Field path{0, P};
inline constexpr Field durationMs{P, 4};
inline constexpr Field handle{2 * P, P};
inline constexpr std::size_t size = 3 * P;
}  // namespace open

namespace read {
inline constexpr Field handle{0, P};
inline constexpr Field buffer{P, P};
inline constexpr Field unused{2 * P, 4};
inline constexpr Field sampleCount{2 * P + 4, 4};
inline constexpr Field sampleRate{2 * P + 8, 4};
inline constexpr Field bitsPerSample{2 * P + 12, 4};
inline constexpr Field channels{2 * P + 16, 4};
inline constexpr std::size_t size = recordSize(2 * P + 20, P);
}  // namespace read

namespace seek {
inline constexpr Field handle{0, P};
inline constexpr Field positionMs{P, 4};
inline constexpr std::size_t size = 2 * P;
}  // namespace seek

namespace close {
inline constexpr Field handle{0, P};
inline constexpr std::size_t size = P;
}  // namespace close

}  // namespace quavex::host

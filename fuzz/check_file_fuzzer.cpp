// The file check over the exports: inCheckFile on the input as a file, with
// request flags from the input. Input: two bytes of flags, then the file.
//
// A failed check must leave the record as the host filled it; a successful
// one writes only the fields requested, each text ending inside its field.
#include <cstdint>
#include <cstring>
#include <memory>

#include "memory_file.h"
#include "quavex/plugin.h"

namespace {

// Field offset and size, with the flag that requests it.
struct Field {
    size_t offset;
    size_t size;
    uint32_t flag;
    bool text;
};

const Field kFields[] = {
    {offsetof(FileCheckRecord, fileType), sizeof(int32_t), QUAVEX_CHECK_FILE_TYPE, false},
    {offsetof(FileCheckRecord, typeName), sizeof(FileCheckRecord::typeName), QUAVEX_CHECK_TYPE_NAME, true},
    {offsetof(FileCheckRecord, infoText), sizeof(FileCheckRecord::infoText), QUAVEX_CHECK_INFO_TEXT, true},
    {offsetof(FileCheckRecord, tagText), sizeof(FileCheckRecord::tagText), QUAVEX_CHECK_TAG_TEXT, true},
    {offsetof(FileCheckRecord, shortInfo), sizeof(FileCheckRecord::shortInfo), QUAVEX_CHECK_SHORT_INFO, true},
    {offsetof(FileCheckRecord, zeroWord), sizeof(int32_t), QUAVEX_CHECK_INFO_TEXT, false},
    {offsetof(FileCheckRecord, durationMs), sizeof(int32_t), QUAVEX_CHECK_DURATION, false},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    quavex::fuzz::MemoryFile file(data + 2, size - 2);
    // The record in an allocation of its exact size, filled as a host might.
    auto record = std::make_unique<FileCheckRecord>();
    std::memset(record.get(), 0xAA, sizeof(FileCheckRecord));
    record->path = file.path();
    record->flags = static_cast<uint32_t>(data[0]) | (static_cast<uint32_t>(data[1]) << 8);
    FileCheckRecord before;
    std::memcpy(&before, record.get(), sizeof before);

    const int32_t status = inCheckFile(record.get());
    const auto* got = reinterpret_cast<const uint8_t*>(record.get());
    const auto* was = reinterpret_cast<const uint8_t*>(&before);
    if (status == QUAVEX_STATUS_CANNOT_OPEN) {
        if (std::memcmp(got, was, sizeof before) != 0) __builtin_trap();
        return 0;
    }
    if (status != QUAVEX_STATUS_OK) __builtin_trap();
    for (const Field& f : kFields) {
        const bool requested = (record->flags & f.flag) != 0;
        if (!requested) {
            if (std::memcmp(got + f.offset, was + f.offset, f.size) != 0) __builtin_trap();
        } else if (f.text && std::memchr(got + f.offset, 0, f.size) == nullptr) {
            __builtin_trap();
        }
    }
    return 0;
}

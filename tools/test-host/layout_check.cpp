// The host builds its records from its own offset table (host_records.h);
// this file checks at compile time that the public C header the plug-in is
// built from describes the same layout, field by field.
#include "host_records.h"
#include "quavex/plugin.h"

namespace quavex::host {
namespace {

// Record and Member are deduced from the member pointer, whose value is not used. Member is the
// declared type, arrays included, so sizeof gives the full width of a text field.
template <typename Record, typename Member>
constexpr bool same(Field field, std::size_t offset, Member Record::*) {
    return field.offset == offset && field.width == sizeof(Member);
}

// A macro because offsetof needs the member's name and the message spells it out, as in
// "OpenRecord.handle".
#define QUAVEX_SAME(ns, Record, member, field)                                                     \
    static_assert(same(ns::field, offsetof(Record, member), &Record::member), #Record "." #member \
                  " differs between plugin.h and host_records.h")

QUAVEX_SAME(plugin_info, PluginInfoRecord, description, description);
QUAVEX_SAME(plugin_info, PluginInfoRecord, zeroWord, zeroWord);
// Sizes are checked apart from the fields, since every field can match while the padding at the
// end differs.
static_assert(plugin_info::size == sizeof(PluginInfoRecord));
QUAVEX_SAME(config, ConfigRecord, ownerWindow, ownerWindow);
static_assert(config::size == sizeof(ConfigRecord));
QUAVEX_SAME(error_string, ErrorStringRecord, unused, unused);
// Only the first byte is described on the host side, so the header's member must be one byte wide
// to pass.
QUAVEX_SAME(error_string, ErrorStringRecord, errorText, errorText);
QUAVEX_SAME(extension_list, ExtensionListRecord, extensions, extensions);
QUAVEX_SAME(extension_list, ExtensionListRecord, zeroByte, zeroByte);
QUAVEX_SAME(file_check, FileCheckRecord, path, path);
QUAVEX_SAME(file_check, FileCheckRecord, flags, flags);
QUAVEX_SAME(file_check, FileCheckRecord, fileType, fileType);
QUAVEX_SAME(file_check, FileCheckRecord, typeName, typeName);
QUAVEX_SAME(file_check, FileCheckRecord, infoText, infoText);
QUAVEX_SAME(file_check, FileCheckRecord, tagText, tagText);
QUAVEX_SAME(file_check, FileCheckRecord, shortInfo, shortInfo);
QUAVEX_SAME(file_check, FileCheckRecord, zeroWord, zeroWord);
QUAVEX_SAME(file_check, FileCheckRecord, durationMs, durationMs);
static_assert(file_check::size == sizeof(FileCheckRecord));
QUAVEX_SAME(open, OpenRecord, path, path);
QUAVEX_SAME(open, OpenRecord, durationMs, durationMs);
// With 8-byte pointers durationMs ends at 12 and handle starts at 16; with 4-byte pointers it
// starts at 8 without a gap.
QUAVEX_SAME(open, OpenRecord, handle, handle);
static_assert(open::size == sizeof(OpenRecord));
QUAVEX_SAME(read, ReadRecord, handle, handle);
QUAVEX_SAME(read, ReadRecord, buffer, buffer);
QUAVEX_SAME(read, ReadRecord, unused, unused);
QUAVEX_SAME(read, ReadRecord, sampleCount, sampleCount);
QUAVEX_SAME(read, ReadRecord, sampleRate, sampleRate);
QUAVEX_SAME(read, ReadRecord, bitsPerSample, bitsPerSample);
QUAVEX_SAME(read, ReadRecord, channels, channels);
// With 8-byte pointers the fields end at 36 and the size rounds up to 40; with 4-byte pointers
// they end at 28, which needs no padding.
static_assert(read::size == sizeof(ReadRecord));
QUAVEX_SAME(seek, SeekRecord, handle, handle);
QUAVEX_SAME(seek, SeekRecord, positionMs, positionMs);
// Two pointer widths: 16 bytes, the last 4 of them padding, or 8 bytes with none.
static_assert(seek::size == sizeof(SeekRecord));
QUAVEX_SAME(close, CloseRecord, handle, handle);
static_assert(close::size == sizeof(CloseRecord));

#undef QUAVEX_SAME

}  // namespace
}  // namespace quavex::host

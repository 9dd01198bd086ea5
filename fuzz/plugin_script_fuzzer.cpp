// A host's calls over the nine exports, chosen by the input, on two handles.
// Input: one byte n, then n command bytes (with their operands), then the
// file. Commands, by the command byte's low three bits (bit 3 picks the
// handle):
//   0 decOpen   1 decRead   2 decSeek to a 32-bit time from the next 4 bytes
//   3 inCheckFile with the flags of the next 2 bytes   4 decClose
//   5 decRead until the end   6 decSeek to the frame of the next 2 bytes
//   7 comPluginInfo, inPluginInfo, comErrorString, and decClose with handle 0
//
// Checked on every call: the status codes and what each record may be
// written with; PCM goes into a buffer of exactly 4608 bytes, and nothing past
// the samples delivered may change.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "memory_file.h"
#include "quavex/plugin.h"
#include "script_reader.h"

namespace {

constexpr size_t kBufferBytes = 4608;
constexpr uint8_t kFill = 0x55;

using Script = quavex::fuzz::ScriptReader;

void check(bool ok) {
    if (!ok) __builtin_trap();
}

// One decRead; returns whether it delivered audio.
bool read(void* handle, uint8_t* buffer) {
    std::memset(buffer, kFill, kBufferBytes);
    ReadRecord r;
    std::memset(&r, 0xAA, sizeof r);
    r.handle = handle;
    r.buffer = buffer;
    const ReadRecord before = r;
    const int32_t status = decRead(&r);
    if (status == QUAVEX_STATUS_END_OF_STREAM) {
        check(r.sampleCount == 0 && r.sampleRate == before.sampleRate && r.bitsPerSample == before.bitsPerSample &&
              r.channels == before.channels);
        for (size_t i = 0; i < kBufferBytes; ++i) check(buffer[i] == kFill);
        return false;
    }
    check(status == QUAVEX_STATUS_OK);
    check(r.sampleCount == 1152 || r.sampleCount == 671);
    check(r.sampleRate == 44100 && r.bitsPerSample == 16 && r.channels == 2 && r.unused == before.unused);
    for (size_t i = static_cast<size_t>(r.sampleCount) * 4; i < kBufferBytes; ++i) check(buffer[i] == kFill);
    return true;
}

void seek(void* handle, int32_t ms) {
    SeekRecord r{handle, ms};
    check(decSeek(&r) == QUAVEX_STATUS_OK);
}

void close(void*& handle) {
    CloseRecord r{handle};
    check(decClose(&r) == QUAVEX_STATUS_OK);
    handle = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t scriptBytes = data[0];
    if (size < 1 + scriptBytes) return 0;
    Script script{data + 1, scriptBytes};
    quavex::fuzz::MemoryFile file(data + 1 + scriptBytes, size - 1 - scriptBytes);
    const std::unique_ptr<uint8_t[]> buffer(new uint8_t[kBufferBytes]);
    void* handles[2] = {nullptr, nullptr};

    while (script.pos < script.size) {
        const uint32_t command = script.take(1);
        void*& handle = handles[(command >> 3) & 1];
        if (handle == nullptr && (command & 7) != 0 && (command & 7) != 3 && (command & 7) != 7) continue;
        switch (command & 7) {
            case 0: {
                if (handle != nullptr) close(handle);
                OpenRecord r;
                std::memset(&r, 0xAA, sizeof r);
                r.path = file.path();
                const OpenRecord before = r;
                const int32_t status = decOpen(&r);
                if (status == QUAVEX_STATUS_CANNOT_OPEN) {
                    check(std::memcmp(&r, &before, sizeof r) == 0);
                } else {
                    check(status == QUAVEX_STATUS_OK && r.handle != nullptr && r.durationMs >= 0);
                    handle = r.handle;
                }
                break;
            }
            case 1:
                read(handle, buffer.get());
                break;
            case 2:
                seek(handle, static_cast<int32_t>(script.take(4)));
                break;
            case 3: {
                auto record = std::make_unique<FileCheckRecord>();
                std::memset(record.get(), 0xAA, sizeof(FileCheckRecord));
                record->path = file.path();
                record->flags = script.take(2);
                const int32_t status = inCheckFile(record.get());
                check(status == QUAVEX_STATUS_OK || status == QUAVEX_STATUS_CANNOT_OPEN);
                break;
            }
            case 4:
                close(handle);
                break;
            case 5:
                // Bounded by the data: each frame stands on 20 bits of it at least,
                // and a block covers at most 63 frames.
                for (size_t n = 0; read(handle, buffer.get()); ++n) check(n <= (size * 8 / 20 + 2) * 63);
                break;
            case 6: {
                const uint32_t frame = script.take(2);
                seek(handle, static_cast<int32_t>(frame * 26.122448979591837 + 13.0));
                break;
            }
            default: {
                auto info = std::make_unique<PluginInfoRecord>();
                check(comPluginInfo(info.get()) == QUAVEX_STATUS_OK);
                auto extensions = std::make_unique<ExtensionListRecord>();
                check(inPluginInfo(extensions.get()) == QUAVEX_STATUS_OK);
                auto error = std::make_unique<ErrorStringRecord>();
                check(comErrorString(error.get()) == QUAVEX_STATUS_OK);
                CloseRecord none{nullptr};
                check(decClose(&none) == QUAVEX_STATUS_OK);
                break;
            }
        }
    }
    for (void*& handle : handles) {
        if (handle != nullptr) close(handle);
    }
    return 0;
}

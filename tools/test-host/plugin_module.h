// Loads a plug-in module (dlopen, or LoadLibraryA on Windows), finds its nine
// entry points by name and calls them. On 32-bit x86 a call can be made with
// a deliberately misaligned stack, as a 32-bit Windows host may make it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace quavex::host {

enum class Entry { comPluginInfo, comConfig, comErrorString, inPluginInfo, inCheckFile, decOpen, decRead, decSeek, decClose };
inline constexpr int kEntryCount = 9;
const char* entryName(Entry entry);

class PluginModule {
public:
    using EntryPoint = int32_t (*)(void* record);

    // Loads the module and resolves all nine names; on failure returns null
    // and says why in error.
    static std::unique_ptr<PluginModule> load(const std::string& path, std::string& error);
    ~PluginModule();
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    int32_t call(Entry entry, void* record) const;

    // Whether calls can be made with a chosen stack alignment (32-bit x86).
    static bool canMisalignStack();
    // Bytes (0, 4, 8 or 12) by which the stack pointer at each call is off a
    // 16-byte boundary; -1 for a plain call.
    void setStackOffset(int bytes) { stackOffset_ = bytes; }

private:
    PluginModule() = default;
    void* library_ = nullptr;
    EntryPoint entries_[kEntryCount] = {};
    int stackOffset_ = -1;
};

}  // namespace quavex::host

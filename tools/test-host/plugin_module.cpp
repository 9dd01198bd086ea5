/*
 * Opens the library through the platform loader, fills a table of function pointers indexed by
 * Entry, and sends calls through it. A module handed out by load has its whole table filled, so
 * call needs no null check. The library handle belongs to the object, and destroying it ends the
 * use of those pointers.
 */
#include "plugin_module.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace quavex::host {

#if defined(__i386__)
// Calls fn(record) with the stack pointer `offset` bytes (mod 16) above a
// 16-byte boundary at the call instruction, which the i386 ABI wants at 0
// and 32-bit Windows only promises to be a multiple of 4.
extern "C" int32_t quavexHostCallWithStackOffset(PluginModule::EntryPoint fn, void* record, int32_t offset)
    __asm__("quavexHostCallWithStackOffset");
// The 32 bytes reserved below the aligned address keep the later upward adjustment clear of the
// saved ebp and return address. For offset 4, edx becomes 8, so esp is 24 below the boundary, then
// 28 after the push, which is 4 mod 16. Restoring esp from ebp undoes all of it, whatever the
// offset.
__asm__(
    ".text\n"
    ".globl quavexHostCallWithStackOffset\n"
    "quavexHostCallWithStackOffset:\n"
    "    pushl %ebp\n"
    "    movl %esp, %ebp\n"
    "    movl 8(%ebp), %eax\n"   // fn
    "    movl 12(%ebp), %ecx\n"  // record
    "    movl 16(%ebp), %edx\n"  // offset
    "    andl $-16, %esp\n"
    "    subl $32, %esp\n"
    "    addl $4, %edx\n"        // the argument is pushed after the adjustment
    "    andl $15, %edx\n"
    "    addl %edx, %esp\n"
    "    pushl %ecx\n"
    "    call *%eax\n"
    "    movl %ebp, %esp\n"
    "    popl %ebp\n"
    "    ret\n");
#endif

// The order must match the enumerators of Entry, since the value is used directly as the index.
const char* entryName(Entry entry) {
    static constexpr const char* names[kEntryCount] = {"comPluginInfo", "comConfig", "comErrorString",
                                                       "inPluginInfo",  "inCheckFile", "decOpen",
                                                       "decRead",       "decSeek",     "decClose"};
    return names[static_cast<int>(entry)];
}

std::unique_ptr<PluginModule> PluginModule::load(const std::string& path, std::string& error) {
    std::unique_ptr<PluginModule> module(new PluginModule);
#ifdef _WIN32
    HMODULE library = LoadLibraryA(path.c_str());
    if (library == nullptr) {
        error = "LoadLibraryA(" + path + ") failed, error " + std::to_string(GetLastError());
        return nullptr;
    }
    // From here the destructor unloads the library, also when a lookup below fails and load
    // returns early.
    module->library_ = library;
#else
    // RTLD_NOW makes unresolved functions fail here instead of in the middle of a later call.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = dlerror();
        error = "dlopen(" + path + ") failed: " + (why ? why : "?");
        return nullptr;
    }
    module->library_ = library;
#endif
    for (int i = 0; i < kEntryCount; ++i) {
        const char* name = entryName(static_cast<Entry>(i));
#ifdef _WIN32
        auto* symbol = reinterpret_cast<void*>(GetProcAddress(library, name));
#else
        void* symbol = dlsym(library, name);
#endif
        if (symbol == nullptr) {
            error = std::string("the module does not export ") + name;
            return nullptr;
        }
        module->entries_[i] = reinterpret_cast<EntryPoint>(symbol);
    }
    return module;
}

PluginModule::~PluginModule() {
    if (library_ == nullptr) return;
#ifdef _WIN32
    FreeLibrary(static_cast<HMODULE>(library_));
#else
    dlclose(library_);
#endif
}

bool PluginModule::canMisalignStack() {
#if defined(__i386__)
    return true;
#else
    return false;
#endif
}

int32_t PluginModule::call(Entry entry, void* record) const {
    const EntryPoint fn = entries_[static_cast<int>(entry)];
#if defined(__i386__)
    // Offset 0 also takes this path and forces exact alignment; only a negative value gives the
    // plain call.
    if (stackOffset_ >= 0) return quavexHostCallWithStackOffset(fn, record, stackOffset_);
#endif
    return fn(record);
}

}  // namespace quavex::host

#include "cli/formats_module_loader.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "cli/command_error.h"

namespace quavex::cli {
namespace {

namespace fs = std::filesystem;

struct Loaded {
    const FormatsModule* module = nullptr;
    std::string failure;  // why there is none
};

// The loader's text names the file it could not open in front; a missing
// library the module needs it names alone.
std::string loaderReason(const std::string& path) {
    const char* text = ::dlerror();
    std::string reason = text != nullptr ? text : "unknown failure";
    if (reason.starts_with(path + ": ")) reason.erase(0, path.size() + 2);
    return reason;
}

Loaded loadFrom(const std::string& path) {
    const std::string failed = "cannot load the formats module " + path + ": ";
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return {nullptr, failed + loaderReason(path)};
    // Kept loaded until the process ends: its writers and strings are in use
    // until then.
    auto* entry = reinterpret_cast<FormatsEntry*>(::dlsym(handle, kFormatsEntry));
    if (entry == nullptr) return {nullptr, failed + loaderReason(path)};
    const FormatsModule* module = entry();
    if (module == nullptr || module->stamp == nullptr) return {nullptr, failed + "it gives no table"};
    if (std::strcmp(module->stamp, kFormatsStamp) != 0) {
        return {nullptr, failed + "it is from another build (" + module->stamp + "), not this tool's (" + kFormatsStamp + ")"};
    }
    return {module, {}};
}

Loaded load() {
    // The program's own file, with every link resolved: a link to the tool
    // elsewhere still finds the module of the tool's build.
    const std::unique_ptr<char, decltype(&std::free)> program(::realpath("/proc/self/exe", nullptr), &std::free);
    if (!program) {
        return {nullptr, std::string("cannot load the formats module: cannot find the running program (/proc/self/exe): ") +
                             std::strerror(errno)};
    }
    const fs::path folder = fs::path(program.get()).parent_path();
    const std::string places[] = {
        (folder / QUAVEX_FORMATS_FILE).string(),
        (folder / QUAVEX_FORMATS_INSTALL_DIR / QUAVEX_FORMATS_FILE).lexically_normal().string(),
    };
    for (const std::string& path : places) {
        struct stat st{};
        // A file that is there is the one used, or the reason it cannot be.
        if (::stat(path.c_str(), &st) == 0 || errno != ENOENT) return loadFrom(path);
    }
    return {nullptr, "cannot load the formats module: neither " + places[0] + " nor " + places[1] + " exists"};
}

}  // namespace

const FormatsModule& formatsModule(const std::string& name) {
    static const Loaded loaded = load();
    if (loaded.module == nullptr) throw CommandError(name + ": " + loaded.failure);
    return *loaded.module;
}

}  // namespace quavex::cli

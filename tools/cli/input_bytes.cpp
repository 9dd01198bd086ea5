/*
 * Keeps inputs that cannot be read by position in memory and finds the tags of any input.
 * readWhole decides which way an input goes, wholeInput reads it once and hands out views of the
 * stored copy, and inputTags passes the tag ranges to the formats module. Streams without tags
 * never cause that module to be loaded here.
 */
#include "cli/input_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "cli/command_error.h"
#include "cli/formats_module_loader.h"
#include "cli/output_file.h"

namespace quavex::cli {
namespace {

constexpr size_t kPiece = size_t{1} << 20;

std::mutex gMutex;
// Guarded by gMutex and keyed by the input as it was given. Entries are never replaced or removed,
// because the spans handed out point into them.
std::map<std::string, std::unique_ptr<std::vector<uint8_t>>> gInputs;

// Grows by one piece, reads into the new tail and cuts back to what arrived. A short read is
// normal for a pipe, so only a read of 0 bytes ends the loop.
std::vector<uint8_t> readAll(int fd, const std::string& input) {
    std::vector<uint8_t> bytes;
    for (;;) {
        const size_t had = bytes.size();
        bytes.resize(had + kPiece);
        const ssize_t n = ::read(fd, bytes.data() + had, kPiece);
        if (n < 0 && errno == EINTR) {
            bytes.resize(had);
            continue;
        }
        if (n < 0) throw CommandError(input + ": cannot read: " + systemError());
        bytes.resize(had + static_cast<size_t>(n));
        if (n == 0) break;
    }
    bytes.shrink_to_fit();
    return bytes;
}

}  // namespace

bool readWhole(const std::string& input) {
    if (input == "-") return true;
    struct stat st{};
    // A path that cannot be examined gives false, which leaves the error to whoever opens it.
    return ::stat(input.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

std::span<const uint8_t> wholeInput(const std::string& input) {
    std::lock_guard lock(gMutex);
    // A new slot is null and stays so if reading throws, so a later call tries again.
    auto& slot = gInputs[input];
    if (!slot) {
        std::vector<uint8_t> bytes;
        if (input == "-") {
            bytes = readAll(STDIN_FILENO, "standard input");
        } else {
            int fd = -1;
            do {
                fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
            } while (fd < 0 && errno == EINTR);
            if (fd < 0) throw CommandError(input + ": cannot open: " + systemError());
            try {
                bytes = readAll(fd, input);
            } catch (...) {
                ::close(fd);
                throw;
            }
            ::close(fd);
        }
        slot = std::make_unique<std::vector<uint8_t>>(std::move(bytes));
    }
    return *slot;
}

StreamTags inputTags(const std::string& input, const StreamInfo& info) {
    // No tags to read: nothing for the tag reader (in the formats module).
    if (info.tagBytes <= 0 && !info.id3v1) return {};
    if (!readWhole(input)) return formatsModule(input).readFileTags(input, info.tagBytes, info.id3v1);
    const std::span<const uint8_t> bytes = wholeInput(input);
    const auto front = static_cast<size_t>(std::min<int64_t>(info.tagBytes, static_cast<int64_t>(bytes.size())));
    // The last 128 bytes count only if they lie wholly behind the front tag: with 1000 bytes and a
    // front of 900, 1028 would be needed, so the range is empty.
    const std::span<const uint8_t> back =
        info.id3v1 && bytes.size() >= front + 128 ? bytes.subspan(bytes.size() - 128) : std::span<const uint8_t>{};
    return formatsModule(input).readStreamTags(bytes.first(front), back);
}

}  // namespace quavex::cli

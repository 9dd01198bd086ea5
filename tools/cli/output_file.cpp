#include "cli/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "cli/commands.h"

namespace quavex::cli {
namespace {

namespace fs = std::filesystem;

constexpr int kMostLinks = 40;  // as the kernel allows

// Whether a directory lies in /proc, whose links (/proc/self/fd/N, reached
// from /dev/fd/N and /dev/stdout) name open descriptors rather than paths.
bool inProc(const fs::path& dir) {
    std::error_code ec;
    const fs::path real = fs::weakly_canonical(dir.empty() ? fs::path(".") : dir, ec);
    if (ec) return false;
    const auto first = real.begin() == real.end() ? real.end() : std::next(real.begin());
    return first != real.end() && *first == "proc";
}

}  // namespace

std::string systemError() { return std::strerror(errno); }

bool writeAll(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

OutputPlacement placeOutput(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        return {path, true, S_ISBLK(st.st_mode)};
    }
    // A regular file or nothing yet: follow the links to the file they name.
    fs::path at = path;
    for (int links = 0; links < kMostLinks; ++links) {
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {at.string(), false, true};
        // A descriptor's link names a file that another process may hold
        // open under that descriptor: write through it, never beside it.
        if (inProc(at.parent_path())) return {path, true, true};
        char text[PATH_MAX];
        const ssize_t n = ::readlink(at.c_str(), text, sizeof text);
        if (n < 0 || n == static_cast<ssize_t>(sizeof text)) return {at.string(), false, true};
        const fs::path next(std::string(text, static_cast<size_t>(n)));
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    throw CommandError(path + ": too many levels of symbolic links");
}

OutputFile::OutputFile(std::string path) : path_(std::move(path)), placement_(placeOutput(path_)) {
    if (placement_.inPlace) {
        // Opened as a shell's redirection opens it: a regular file reached
        // through a descriptor path starts empty, a device or FIFO as it is.
        struct stat st{};
        const bool regular = ::stat(placement_.target.c_str(), &st) == 0 && S_ISREG(st.st_mode);
        do {
            fd_ = ::open(placement_.target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (regular ? O_TRUNC : 0));
        } while (fd_ < 0 && errno == EINTR);
        if (fd_ < 0) throw CommandError(path_ + ": cannot open: " + systemError());
        if (::isatty(fd_) == 1) {
            ::close(fd_);
            fd_ = -1;
            throw CommandError(path_ + ": is a terminal: give a file or a program");
        }
        return;
    }
    temp_ = placement_.target + ".partial-XXXXXX";
    fd_ = ::mkstemp(temp_.data());
    if (fd_ < 0) throw CommandError(path_ + ": cannot create: " + systemError());
}

OutputFile::~OutputFile() {
    if (committed_) return;
    if (fd_ >= 0) ::close(fd_);
    if (!placement_.inPlace) ::unlink(temp_.c_str());
}

void OutputFile::commit() {
    std::string reason;
    if (placement_.inPlace) {
        if (::close(fd_) != 0) reason = "cannot write: " + systemError();
        fd_ = -1;
        if (!reason.empty()) throw CommandError(path_ + ": " + reason);
        committed_ = true;
        return;
    }
    // mkstemp makes the file private; give it the permissions of a new file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd_, 0666 & ~mask) != 0) reason = "cannot set permissions: " + systemError();
    if (reason.empty() && ::fsync(fd_) != 0) reason = "cannot write: " + systemError();
    const int closed = ::close(fd_);
    fd_ = -1;
    if (reason.empty() && closed != 0) reason = "cannot write: " + systemError();
    if (reason.empty() && std::rename(temp_.c_str(), placement_.target.c_str()) != 0) {
        reason = "cannot replace: " + systemError();
    }
    if (!reason.empty()) throw CommandError(path_ + ": " + reason);
    committed_ = true;
}

}  // namespace quavex::cli

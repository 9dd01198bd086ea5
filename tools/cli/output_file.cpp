#include "cli/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/commands.h"

namespace quavex::cli {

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

OutputFile::OutputFile(std::string path) : path_(std::move(path)), temp_(path_ + ".partial-XXXXXX") {
    fd_ = ::mkstemp(temp_.data());
    if (fd_ < 0) throw CommandError(path_ + ": cannot create: " + systemError());
}

OutputFile::~OutputFile() {
    if (committed_) return;
    if (fd_ >= 0) ::close(fd_);
    ::unlink(temp_.c_str());
}

void OutputFile::commit() {
    std::string reason;
    // mkstemp makes the file private; give it the permissions of a new file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd_, 0666 & ~mask) != 0) reason = "cannot set permissions: " + systemError();
    if (reason.empty() && ::fsync(fd_) != 0) reason = "cannot write: " + systemError();
    const int closed = ::close(fd_);
    fd_ = -1;
    if (reason.empty() && closed != 0) reason = "cannot write: " + systemError();
    if (reason.empty() && std::rename(temp_.c_str(), path_.c_str()) != 0) reason = "cannot replace: " + systemError();
    if (!reason.empty()) throw CommandError(path_ + ": " + reason);
    committed_ = true;
}

}  // namespace quavex::cli

// A file that appears under its name only when it is complete: it is written
// under a temporary name beside its final one and renamed at the end, so that
// a failed or interrupted write leaves nothing behind (and an older file of
// that name stays as it was).
#pragma once

#include <string>

namespace quavex::cli {

class OutputFile {
public:
    // Creates the temporary file; throws CommandError "PATH: cannot create: REASON".
    explicit OutputFile(std::string path);
    // Removes the temporary file unless it was committed.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    int descriptor() const { return fd_; }
    const std::string& path() const { return path_; }

    // Gives the file the permissions of a new file, flushes it to disk,
    // closes it and renames it to its final name. Throws CommandError.
    void commit();

private:
    std::string path_;
    std::string temp_;
    int fd_ = -1;
    bool committed_ = false;
};

// Writes all of the bytes to a descriptor; false with errno set on failure.
bool writeAll(int fd, const void* data, std::size_t size);

// strerror(errno) as a string.
std::string systemError();

}  // namespace quavex::cli

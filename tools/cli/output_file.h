// Where decoded audio goes. A regular file (or a path that does not exist
// yet) appears under its name only when it is complete: it is written under a
// temporary name beside its final one and renamed at the end, so that a
// failed or interrupted write leaves nothing behind (and an older file of
// that name stays as it was). A symbolic link is followed to the file it
// names, which is the one replaced; the link stays. Anything else that exists
// (a device, a FIFO, a socket, a descriptor path such as /dev/fd/N) is opened
// and written where it is: renaming a file over it would destroy it.
#pragma once

#include <string>

namespace quavex::cli {

struct OutputPlacement {
    std::string target;    // the file that is replaced, or the path that is opened in place
    bool inPlace = false;  // written where it is: nothing created beside it, nothing renamed
    bool canSeek = true;   // false for FIFOs, sockets, terminals and character devices
};

// How an output path is written; throws CommandError "PATH: REASON" for a
// loop of symbolic links.
OutputPlacement placeOutput(const std::string& path);

class OutputFile {
public:
    // Creates the temporary file, or opens the output in place (waiting for a
    // FIFO's reader); throws CommandError "PATH: cannot create: REASON".
    explicit OutputFile(std::string path);
    // Removes the temporary file unless it was committed.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    int descriptor() const { return fd_; }
    const std::string& path() const { return path_; }
    const OutputPlacement& placement() const { return placement_; }
    // The file the descriptor writes: the temporary one, or the output in place.
    const std::string& writtenPath() const { return placement_.inPlace ? placement_.target : temp_; }

    // A replaced file gets the permissions of a new file, is flushed to disk,
    // closed and renamed to its final name; an output written in place is
    // closed. Throws CommandError.
    void commit();

private:
    std::string path_;
    OutputPlacement placement_;
    std::string temp_;
    int fd_ = -1;
    bool committed_ = false;
};

// Writes all of the bytes to a descriptor; false with errno set on failure.
bool writeAll(int fd, const void* data, std::size_t size);

// strerror(errno) as a string.
std::string systemError();

}  // namespace quavex::cli

// The tool's standard error, shared by the threads of a batch: whole lines
// that never interleave, and on a terminal a status line kept below them.
#pragma once

#include <mutex>
#include <string>

namespace quavex::cli {

class Console {
public:
    // With a status line only when standard error is a terminal and the
    // caller wants one.
    explicit Console(bool statusWanted);

    bool showsStatus() const { return status_; }

    // Prints "quavex: LINE" on a line of its own.
    void message(const std::string& line);

    // Replaces the status line (nothing when there is none).
    void status(const std::string& line);

    // Leaves the last status line in place and moves below it.
    void finishStatus();

private:
    void clearStatusLine();

    std::mutex mutex_;
    bool status_;
    std::string shown_;
};

}  // namespace quavex::cli

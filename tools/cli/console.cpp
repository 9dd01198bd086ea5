/*
 * Lets messages and a redrawn status line share standard error: a message erases the status,
 * prints itself and puts the status back, under one lock.
 */
#include "cli/console.h"

#include <unistd.h>

#include <cstdio>

namespace quavex::cli {

Console::Console(bool statusWanted) : status_(statusWanted && ::isatty(STDERR_FILENO) == 1) {}

// Callers hold mutex_, as shown_ is read here.
void Console::clearStatusLine() {
    if (!shown_.empty()) std::fputs("\r\033[K", stderr);
}

void Console::message(const std::string& line) {
    std::lock_guard lock(mutex_);
    clearStatusLine();
    std::fprintf(stderr, "quavex: %s\n", line.c_str());
    if (!shown_.empty()) std::fputs(shown_.c_str(), stderr);
    std::fflush(stderr);
}

void Console::status(const std::string& line) {
    // Off a terminal shown_ stays empty, so no escape sequences reach a log.
    if (!status_) return;
    std::lock_guard lock(mutex_);
    clearStatusLine();
    shown_ = line;
    std::fputs(shown_.c_str(), stderr);
    std::fflush(stderr);
}

void Console::finishStatus() {
    std::lock_guard lock(mutex_);
    if (!shown_.empty()) std::fputs("\n", stderr);
    shown_.clear();
    std::fflush(stderr);
}

}  // namespace quavex::cli

// Decoding several files at once on a pool of threads (decoders are
// independent of each other), with a status line on a terminal: files done,
// seconds of audio decoded, speed against real time.
#pragma once

#include <string>
#include <vector>

#include "cli/console.h"
#include "cli/decode_file.h"

namespace quavex::cli {

struct DecodeJob {
    std::string input;
    DecodeOutput output;
};

struct BatchSettings {
    DecodeOptions options;
    unsigned threads = 1;
    bool quiet = false;  // no warnings
};

// Runs every job; errors and warnings go to the console as they happen.
// Returns the number of jobs that failed. Throws Interrupted when the user
// stopped it (the jobs still running have removed their partial outputs).
size_t runDecodeJobs(const std::vector<DecodeJob>& jobs, const BatchSettings& settings, Console& console);

}  // namespace quavex::cli

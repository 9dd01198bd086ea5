// Ctrl-C and termination while decoding: the work stops at the next frame,
// temporary files are removed, and the tool exits as a shell reports a
// process killed by the signal: 128 + its number (130 for SIGINT, 143 for
// SIGTERM, 129 for SIGHUP).
#pragma once

#include <stdexcept>

namespace quavex::cli {

class Interrupted : public std::runtime_error {
public:
    Interrupted() : std::runtime_error("interrupted") {}
};

// Catches SIGINT, SIGTERM and SIGHUP from now on.
void catchInterruptions();

bool interruptionRequested();

// 128 + the first signal caught (SIGINT's when none was).
int exitStatusOfInterruption();

// Throws Interrupted when one was requested.
void stopIfInterrupted();

}  // namespace quavex::cli

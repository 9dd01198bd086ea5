// Ctrl-C and termination while decoding: the work stops at the next frame,
// temporary files are removed, and the tool exits with status 130.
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

// Throws Interrupted when one was requested.
void stopIfInterrupted();

}  // namespace quavex::cli

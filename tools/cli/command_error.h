// A failure of a command: one line, "NAME: REASON", printed with the tool's
// prefix. Thrown by the formats module too, which shares the C++ runtime
// with the tool.
#pragma once

#include <stdexcept>

namespace quavex::cli {

class CommandError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace quavex::cli

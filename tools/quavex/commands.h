// The subcommands of the quavex tool. Each registers itself on the app and
// runs when chosen; a failure is thrown as CommandError with one line.
#pragma once

#include <CLI/CLI.hpp>

#include <stdexcept>

namespace quavex::cli {

class CommandError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

void addEncodeCommand(CLI::App& app);

}  // namespace quavex::cli

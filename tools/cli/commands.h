// The subcommands of the quavex tool. Each registers itself on the app and
// runs when chosen; a failure is thrown as CommandError with one line.
#pragma once

#include <CLI/CLI.hpp>

#include <stdexcept>

#include "cli/command_error.h"

namespace quavex::cli {

// A failure whose messages have already been printed: exit non-zero, say nothing more.
class ReportedFailure : public std::runtime_error {
public:
    ReportedFailure() : std::runtime_error("failed") {}
};

void addEncodeCommand(CLI::App& app);
void addDecodeCommand(CLI::App& app);
void addInfoCommand(CLI::App& app);

}  // namespace quavex::cli

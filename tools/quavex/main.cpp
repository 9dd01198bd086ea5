// quavex: the command-line tool. This file only dispatches to the
// subcommands; each lives in its own file.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <string>

#include "quavex/commands.h"

int main(int argc, char** argv) {
    CLI::App app{"quavex: QVX audio streams"};
    app.require_subcommand(1);
    // Usage errors in one line, like every other failure.
    app.failure_message([](const CLI::App*, const CLI::Error& e) { return std::string("quavex: ") + e.what() + "\n"; });
    quavex::cli::addEncodeCommand(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quavex: %s\n", e.what());
        return 1;
    }
    return 0;
}

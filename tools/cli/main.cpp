// quavex: the command-line tool. This file only dispatches to the
// subcommands; each lives in its own file.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <string>

#include "cli/commands.h"
#include "cli/interruption.h"

int main(int argc, char** argv) {
    // Named, so that the usage lines say "quavex" whatever path started it.
    CLI::App app{"quavex: decode, inspect and encode QVX audio streams", "quavex"};
    app.require_subcommand(0, 1);
    app.set_version_flag("--version", std::string("quavex ") + QUAVEX_VERSION);
    // Usage errors in one line, like every other failure.
    app.failure_message([](const CLI::App*, const CLI::Error& e) { return std::string("quavex: ") + e.what() + "\n"; });
    quavex::cli::addDecodeCommand(app);
    quavex::cli::addInfoCommand(app);
    quavex::cli::addEncodeCommand(app);
    try {
        app.parse(argc, argv);
        if (app.get_subcommands().empty()) {
            // No command: what the commands are, and how to learn more.
            std::fputs(app.help().c_str(), stderr);
            std::fputs("\nRun quavex COMMAND --help for the options of a command.\n", stderr);
            return 2;
        }
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    } catch (const quavex::cli::ReportedFailure&) {
        return 1;
    } catch (const quavex::cli::Interrupted&) {
        std::fprintf(stderr, "quavex: interrupted\n");
        return quavex::cli::exitStatusOfInterruption();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quavex: %s\n", e.what());
        return 1;
    }
    return 0;
}

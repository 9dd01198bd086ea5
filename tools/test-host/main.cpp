// quavex-test-host: a host program for the plug-in module. It loads the
// module dynamically, drives it only through its nine exports and their
// records, runs conformance scripts and compares every result line and every
// PCM byte with the expectations.
//
//   quavex-test-host MODULE DATA_DIR [SCRIPT...] [--stack-offset N] [--print]
//                    [--require-about-box]
//
// SCRIPT is the name of a .calls file without the extension (s01_v7_ms,
// s01_v7_ms.seek); without any, every .calls file of DATA_DIR is run. The
// stream of script NAME or NAME.seek is NAME.qvx. --stack-offset N (32-bit
// x86 only) makes every call with the stack pointer N bytes off a 16-byte
// boundary, as a 32-bit Windows host may. --print writes the results instead
// of comparing them. --require-about-box (Windows, with a display) makes the
// config call fail unless the About box appeared with the version line; the
// host closes the box itself. Exit status 0 when everything matched.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "conformance_runner.h"
#include "plugin_module.h"

namespace {

using quavex::host::PluginModule;

bool readLines(const std::string& path, std::vector<std::string>& lines) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return true;
}

bool readBytes(const std::string& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

std::string streamOf(const std::string& script) {
    const std::string seek = ".seek";
    std::string base = script;
    if (base.size() > seek.size() && base.compare(base.size() - seek.size(), seek.size(), seek) == 0) {
        base.resize(base.size() - seek.size());
    }
    return base + ".qvx";
}

std::vector<std::string> allScripts(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        const std::string name = entry.path().filename().string();
        const std::string suffix = ".calls";
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            names.push_back(name.substr(0, name.size() - suffix.size()));
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

int usage() {
    std::fprintf(stderr,
                 "usage: quavex-test-host MODULE DATA_DIR [SCRIPT...] [--stack-offset N] [--print]"
                 " [--require-about-box]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> positional;
    int stackOffset = -1;
    bool print = false;
    quavex::host::RunOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--print") {
            print = true;
        } else if (arg == "--require-about-box") {
            options.requireAboutBox = true;
        } else if (arg == "--stack-offset" && i + 1 < argc) {
            stackOffset = std::atoi(argv[++i]);
            if (stackOffset < 0 || stackOffset > 15) return usage();
        } else if (!arg.empty() && arg[0] == '-') {
            return usage();
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() < 2) return usage();
    const std::string modulePath = positional[0];
    const std::string dataDir = positional[1];
    std::vector<std::string> scripts(positional.begin() + 2, positional.end());
    if (scripts.empty()) scripts = allScripts(dataDir);
    if (scripts.empty()) {
        std::fprintf(stderr, "no .calls files in %s\n", dataDir.c_str());
        return 2;
    }

    std::string error;
    std::unique_ptr<PluginModule> module = PluginModule::load(modulePath, error);
    if (!module) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    if (stackOffset >= 0) {
        if (!PluginModule::canMisalignStack()) {
            std::fprintf(stderr, "--stack-offset needs a 32-bit x86 build of the host\n");
            return 2;
        }
        module->setStackOffset(stackOffset);
    }

    int failures = 0;
    for (const std::string& script : scripts) {
        const std::string base = dataDir + "/" + script;
        std::vector<std::string> calls, expected;
        std::vector<uint8_t> expectedPcm;
        if (!readLines(base + ".calls", calls)) {
            std::fprintf(stderr, "cannot read %s.calls\n", base.c_str());
            ++failures;
            continue;
        }
        const auto result = quavex::host::runScript(*module, calls, dataDir + "/" + streamOf(script), options);
        if (print) {
            for (const auto& line : result.lines) std::printf("%s\n", line.text.c_str());
            if (!result.error.empty()) std::fprintf(stderr, "%s: %s\n", script.c_str(), result.error.c_str());
            continue;
        }
        if (!readLines(base + ".expect", expected) || !readBytes(base + ".pcm", expectedPcm)) {
            std::fprintf(stderr, "cannot read %s.expect or %s.pcm\n", base.c_str(), base.c_str());
            ++failures;
            continue;
        }
        const std::string report = quavex::host::compareResult(result, script, expected, expectedPcm);
        if (report.empty()) {
            std::printf("PASS %s: %zu lines, %zu PCM bytes\n", script.c_str(), expected.size(), expectedPcm.size());
        } else {
            std::printf("FAIL %s\n%s", script.c_str(), report.c_str());
            ++failures;
        }
    }
    std::fflush(stdout);
    return failures == 0 ? 0 : 1;
}

// Runs one conformance script (NAME.calls) against a loaded plug-in exactly
// as tests/data/conformance/README.md describes, producing one result block
// per call, and compares the results with NAME.expect and the delivered PCM
// with NAME.pcm.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugin_module.h"

namespace quavex::host {

struct ResultLine {
    std::string text;
    int callLine;  // line of the .calls file that produced it (1-based)
};

struct PcmDelivery {
    std::size_t offset;  // into the concatenated PCM
    std::size_t bytes;
    int callLine;
    int readNumber;  // 1-based count of decRead calls in the script
};

struct ScriptResult {
    std::vector<ResultLine> lines;
    std::vector<uint8_t> pcm;  // every byte the reads delivered, in order
    std::vector<PcmDelivery> deliveries;
    std::string error;  // a script the host could not run (bad call, missing file)
};

struct RunOptions {
    // Windows with a display: comConfig must show an About box whose text
    // begins with the version line (the host closes it); otherwise the
    // config result line says what was wrong.
    bool requireAboutBox = false;
};

// Runs the calls of `calls` (the lines of a .calls file) on the stream file
// `streamPath`.
ScriptResult runScript(const PluginModule& module, const std::vector<std::string>& calls,
                       const std::string& streamPath, const RunOptions& options = {});

// Compares a result with the expected lines and PCM; returns "" when every
// line and byte matches, otherwise a report of the first mismatching line
// and of the first mismatching PCM byte.
std::string compareResult(const ScriptResult& result, const std::string& scriptName,
                          const std::vector<std::string>& expected, const std::vector<uint8_t>& expectedPcm);

}  // namespace quavex::host

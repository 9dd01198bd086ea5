// quavex info IN.qvx... : what the stream header says, with the figures of
// the plug-in's file check (the same report code), plus the file's tags and
// sizes; --json for scripts.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "quavex/report.hpp"
#include "cli/commands.h"
#include "cli/decode_file.h"
#include "cli/input_bytes.h"
#include "cli/json_text.h"

namespace quavex::cli {
namespace {

// An ID3v1 tag has this one fixed size, so its presence alone gives the figure that the text
// report prints.
constexpr int64_t kId3v1Bytes = 128;

struct InfoArguments {
    std::vector<std::string> files;
    bool json = false;
};

// What both report writers work from. It holds its own copy of the stream information, since the
// decoder it came from is gone once readFacts returns.
struct FileFacts {
    StreamInfo info;
    int64_t streamBytes;
    int64_t id3v2Bytes;
    bool id3v1;
    uint64_t samples;  // stereo samples a full decoding delivers (in recovery mode)
    StreamTags tags;
};

FileFacts readFacts(const std::string& path) {
    // In recovery mode, as `quavex decode` decodes by default.
    Decoder decoder = openInput(path, true, 0);
    const StreamInfo& info = decoder.info();
    // The first frame's 671 samples, silence for damaged frames, and an end
    // before the header's frame count, measured on every processor.
    return FileFacts{info, info.streamBytes, info.tagBytes, info.id3v1, decoder.sampleCount(), inputTags(path, info)};
}

// Hours appear only when there are any, and the leading unit is not padded: 65,250 ms gives
// "1:05.250", and 3,723,045 ms gives "1:02:03.045".
std::string formatMs(int64_t ms) {
    char text[64];
    const long long h = ms / 3'600'000, m = ms / 60'000 % 60, s = ms / 1000 % 60, rest = ms % 1000;
    if (h > 0) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%03lld", h, m, s, rest);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld.%03lld", m, s, rest);
    }
    return text;
}

std::string bitrateFigure(const Bitrate& rate) {
    char text[64];
    std::snprintf(text, sizeof text, "%3.1f", rate.kbps);  // as in the plug-in's information text
    return text;
}

std::string textReport(const std::string& path, const FileFacts& f) {
    const StreamInfo& info = f.info;
    const Bitrate rate = streamBitrate(info);
    const uint32_t frames = info.frameCount;
    std::string out = path + "\n";
    // Pads the label to 16 characters after two spaces, so that the values line up in column 19.
    // Only the label goes through the fixed buffer; the value is appended to the string and may
    // have any length.
    const auto line = [&out](const char* label, const std::string& value) {
        char text[64];
        std::snprintf(text, sizeof text, "  %-16s", label);
        out += text + value + "\n";
    };
    line("Stream version:", std::to_string(info.streamVersion));
    line("Profile:", profileName(info.profile));
    line("Bitrate:", bitrateFigure(rate) + " kb/s, " + (rate.variable ? "VBR" : "CBR"));
    line("Sample rate:", "44100 Hz, 16-bit stereo");
    line("Frames:", std::to_string(frames));
    line("Duration:", formatMs(streamDurationMs(info.frameCount)) + " (as a player is told: frames x 1152 samples)");
    // Multiplied by 1000 before the division, to keep the milliseconds: at 44100 Hz, 66,150
    // samples give 1500 ms, "0:01.500", where dividing first would leave one whole second. This
    // figure can differ from the duration above, which comes from the header's frame count alone.
    line("Samples:", std::to_string(f.samples) + ", " + formatMs(static_cast<int64_t>(f.samples * 1000 / kSampleRate)) +
                         " (what a full decoding delivers)");
    line("Stereo mode:", stereoModeName(info));
    line("ID3v2 tags:", f.id3v2Bytes > 0 ? "yes, " + std::to_string(f.id3v2Bytes) + " bytes" : "no");
    line("ID3v1 tag:", f.id3v1 ? "yes, " + std::to_string(kId3v1Bytes) + " bytes" : "no");
    line("Stream bytes:", std::to_string(f.streamBytes));
    line("Summary:", shortInfo(info));
    for (const auto& [name, text] : tagFields(f.tags)) {
        std::string label = std::string(name) + ":";
        // Raises the first letter to upper case by the ASCII distance, "title" to "Title:". This
        // relies on field names that are not empty and begin with a lower-case ASCII letter.
        label[0] = static_cast<char>(label[0] - 'a' + 'A');
        line(label.c_str(), *text);
    }
    return out;
}

// Gives one indented object without a comma or line end after it; runInfo adds those when it joins
// the entries. streamFactsJson supplies members without braces around them, so more can follow.
std::string jsonReport(const std::string& path, const FileFacts& f) {
    std::string out = "  {\"file\": " + jsonString(path) + ", " + streamFactsJson(f.info, f.samples);
    // The name is written as it stands and the value must already be JSON, so pass only plain
    // literal names and finished values.
    const auto field = [&out](const char* name, const std::string& value) {
        out += std::string(", \"") + name + "\": " + value;
    };
    std::string tags = "{";
    for (const auto& [name, text] : tagFields(f.tags)) {
        // A size of 1 means that only the opening brace is there, so the first member gets no
        // comma. With no tags the result is "{}". The list of problems below is built the same
        // way.
        tags += (tags.size() > 1 ? ", " : "") + jsonString(name) + ": " + jsonString(*text);
    }
    field("tags", tags + "}");
    std::string problems = "[";
    for (const std::string& problem : f.tags.problems) problems += (problems.size() > 1 ? ", " : "") + jsonString(problem);
    field("tagProblems", problems + "]");
    return out + "}";
}

// A CommandError for one file is reported and the next file is tried. Any other exception, an
// interruption for example, leaves at once, and in JSON mode nothing has been printed by then.
// Text reports go out file by file, while JSON entries wait for the end so that the array is
// complete and in the order of the arguments.
void runInfo(const InfoArguments& a) {
    bool failed = false;
    std::vector<std::string> entries;
    for (const std::string& path : a.files) {
        try {
            // Reading would otherwise sit waiting for somebody to type a stream.
            if (path == "-" && ::isatty(STDIN_FILENO) == 1) {
                throw CommandError("standard input is a terminal: pipe a stream into it, or name the file");
            }
            const FileFacts facts = readFacts(path);
            for (const std::string& problem : facts.tags.problems) {
                // Sends out the buffered reports first, so that a warning appears in its proper
                // place when both streams go to the same terminal or file.
                std::fflush(stdout);
                std::fprintf(stderr, "quavex: warning: %s: %s\n", path.c_str(), problem.c_str());
            }
            if (a.json) {
                entries.push_back(jsonReport(path, facts));
            } else {
                // A blank line separates reports. In text mode only successful files are added to
                // the entries, so a failed first file does not cause one.
                if (!entries.empty()) std::fputs("\n", stdout);
                entries.push_back(textReport(path, facts));
                std::fputs(entries.back().c_str(), stdout);
                std::fflush(stdout);
            }
        } catch (const CommandError& e) {
            std::fflush(stdout);
            std::fprintf(stderr, "quavex: %s\n", e.what());
            failed = true;
            if (a.json) {
                std::string reason = e.what();
                // The object already names the file, so "a.qvx: cannot open" becomes "cannot
                // open"; the 2 covers the colon and the space. A message without that prefix is
                // kept whole.
                if (reason.starts_with(path + ": ")) reason.erase(0, path.size() + 2);
                entries.push_back("  {\"file\": " + jsonString(path) + ", \"error\": " + jsonString(reason) + "}");
            }
        }
    }
    if (a.json) {
        std::string out = "[\n";
        for (size_t i = 0; i < entries.size(); ++i) out += entries[i] + (i + 1 < entries.size() ? ",\n" : "\n");
        out += "]\n";
        std::fputs(out.c_str(), stdout);
    }
    // Output is buffered, so a full disk may show only at the flush, and ferror remembers a write
    // that failed earlier. This comes before the check of failed files, so the lost output is
    // still reported.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) throw CommandError("standard output: cannot write");
    // Each failure has been printed already; main turns this exception into exit status 1 without
    // another message.
    if (failed) throw ReportedFailure();
}

}  // namespace

void addInfoCommand(CLI::App& app) {
    // The options write into these fields during parsing, after this function has returned. The
    // callback's copy of the shared pointer keeps them alive until then.
    auto args = std::make_shared<InfoArguments>();
    CLI::App* cmd = app.add_subcommand("info", "Show what QVX files hold: version, profile, bitrate, frames, duration, "
                                               "stereo mode, tags and sizes");
    cmd->add_option("files", args->files, "QVX files (- for standard input)")->required()->type_name("IN.qvx");
    cmd->add_flag("--json", args->json, "One JSON array with an object per file (an \"error\" member for a file that "
                                        "cannot be read)");
    cmd->callback([args] { runInfo(*args); });
}

}  // namespace quavex::cli

// quavex decode IN.qvx... : QVX streams to WAV, FLAC, AIFF, Ogg Vorbis, Ogg
// Opus, MP3 or raw PCM, with their tags, a stretch of them with
// --start/--duration, several at once with -d.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/console.h"
#include "cli/decode_batch.h"
#include "cli/encoding_settings.h"
#include "cli/formats_module_loader.h"
#include "cli/interruption.h"
#include "cli/output_file.h"
#include "cli/time_argument.h"
#include "quavex/decoder.hpp"

namespace quavex::cli {
namespace {

namespace fs = std::filesystem;

// The options as parsed, before any are checked against each other. An empty string or optional
// means the option was not given; for jobs that is 0, and for threads -1, because --threads 0 has
// a meaning of its own.
struct DecodeArguments {
    std::vector<std::string> inputs;
    std::string output;
    std::string outputDir;
    std::string format;
    bool raw = false;
    std::string start;
    std::string duration;
    unsigned jobs = 0;
    int threads = -1;  // not given
    bool strict = false;
    bool noRecover = false;
    bool quiet = false;
    std::optional<int> rate;
    std::optional<double> quality;
    bool noTags = false;
};

// A file's identity, to find an output that would replace an input.
std::optional<std::pair<dev_t, ino_t>> fileIdentity(const std::string& path) {
    // stat follows symbolic links, so a link to an input has the input's identity. An output that
    // does not exist yet has none, which is the usual case.
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return std::pair{st.st_dev, st.st_ino};
}

// Converts a TIME to a count of samples: at 44100 Hz, "1:30.5" is 90.5 s, or 3991050 samples. The
// option's name is passed in only for the error message.
uint64_t timeArgument(const std::string& option, const std::string& text) {
    const std::optional<uint64_t> samples = parseTime(text);
    if (!samples) throw CommandError(option + " '" + text + "': not a time (seconds such as 90.5, or m:ss.s such as 1:30.5)");
    return *samples;
}

// The format outputs take when their names do not give one.
AudioFormat chosenFormat(const DecodeArguments& a) {
    if (a.raw) return AudioFormat::raw;
    // The dereference relies on the IsMember check on --format, which admits only names that
    // formatByName knows.
    if (!a.format.empty()) return *formatByName(a.format);
    return AudioFormat::wav;
}

// Picks the format of a named output: --raw wins over any extension, then the extension decides,
// and --format serves only where the extension says nothing. So out.bin with --format flac is
// FLAC, while out.wav with --format flac is refused rather than guessed at.
AudioFormat formatOfOutputFile(const DecodeArguments& a, const std::string& path) {
    if (a.raw) return AudioFormat::raw;
    const std::optional<AudioFormat> named = formatOfPath(path);
    if (!named) {
        if (!a.format.empty()) return *formatByName(a.format);
        // A device or FIFO rarely has an extension: WAV, as on standard output.
        if (placeOutput(path).inPlace) return AudioFormat::wav;
        throw CommandError(path + ": unknown output format: name it .wav, .flac, .aiff, .ogg, .opus, .mp3, .raw or .pcm, "
                                  "or give --format or --raw");
    }
    if (!a.format.empty() && *formatByName(a.format) != *named) {
        throw CommandError(path + ": the name says " + formatName(*named) + " but --format says " + a.format);
    }
    return *named;
}

std::string outputBeside(const std::string& input, const fs::path& dir, AudioFormat format) {
    fs::path name = fs::path(input).filename();
    // Replaces only the last extension: music/a.b.qvx written as FLAC into "out" becomes
    // out/a.b.flac.
    name.replace_extension(formatExtension(format));
    return (dir / name).string();
}

// Turns the arguments into one job per input, or throws before anything is decoded. The checks run
// from the cheapest, on the arguments alone, to those that load the module or look at the file
// system; creating the output directory comes last, so a refused request does not leave one
// behind.
std::vector<DecodeJob> planJobs(const DecodeArguments& a) {
    if (a.raw && !a.format.empty() && a.format != "raw") throw CommandError("--raw and --format " + a.format + " contradict each other");
    std::vector<DecodeJob> jobs;
    for (const std::string& input : a.inputs) {
        // This holds with -d as well, since a directory still leaves the output without a name.
        if (input == "-" && a.output.empty()) {
            throw CommandError("decode: standard input has no name to write beside: give -o FILE (or -o - for standard "
                               "output)");
        }
        if (input == "-" && ::isatty(STDIN_FILENO) == 1) {
            throw CommandError("standard input is a terminal: pipe a stream into it, or name the file");
        }
    }
    if (a.inputs.size() > 1 && !a.output.empty()) {
        throw CommandError("decode: several inputs cannot share one -o output: give -d DIR, or neither to write each "
                           "beside its input");
    }
    if (!a.output.empty()) {
        const bool toStdout = a.output == "-";
        if (toStdout && ::isatty(STDOUT_FILENO) == 1) {
            throw CommandError("standard output is a terminal: redirect it to a file or a program, or give -o FILE");
        }
        // With an error code the test does not throw; a path that does not exist simply is not a
        // directory.
        std::error_code ec;
        if (!toStdout && fs::is_directory(a.output, ec)) {
            throw CommandError(a.output + ": is a directory (give -d DIR to write into a directory)");
        }
        const DecodeOutput out{a.output, toStdout ? chosenFormat(a) : formatOfOutputFile(a, a.output)};
        // There is exactly one input here: the option is required, and several inputs with -o were
        // refused above.
        jobs.push_back({a.inputs.front(), out});
    } else {
        // No input is "-" in this branch, so each has a file name to derive the output from. An
        // input without a directory part has an empty parent path, and its output lands in the
        // current directory.
        const AudioFormat format = chosenFormat(a);
        for (const std::string& input : a.inputs) {
            const fs::path dir = a.outputDir.empty() ? fs::path(input).parent_path() : fs::path(a.outputDir);
            jobs.push_back({input, {outputBeside(input, dir, format), format}});
        }
    }

    // Every output's rate, quality and format are checked before anything is
    // decoded, and the formats module is loaded where it is sure to be
    // needed. Every libsndfile writes 16-bit WAV (and the tool writes it
    // itself to a pipe): only the other formats are asked for.
    for (const DecodeJob& job : jobs) {
        const AudioFormat format = job.output.format;
        const int rate = outputRate(format, a.rate);
        checkQuality(format, a.quality);
        const std::string name = job.output.toStandardOutput() ? "standard output" : job.output.path;
        if (format != AudioFormat::raw && format != AudioFormat::wav) {
            formatsModule(name).checkSndfileCanWrite(format, rate, name);
        } else if (rate != kSampleRate) {
            formatsModule(name);  // the resampler
        }
    }

    // All the inputs are collected before any output is compared, so that an output matching the
    // input of a later job is caught too. "-" is skipped because stat would look for a file of
    // that name.
    std::set<std::pair<dev_t, ino_t>> inputs;
    for (const DecodeJob& job : jobs) {
        if (job.input == "-") continue;
        if (const auto id = fileIdentity(job.input)) inputs.insert(*id);
    }
    std::map<std::string, std::string> claimed;  // output path -> input
    for (const DecodeJob& job : jobs) {
        if (job.output.toStandardOutput()) continue;
        // Compares device and inode rather than names, which also finds hard links and other
        // spellings of a path. An input called x.wav decoded to WAV beside itself ends here.
        if (const auto id = fileIdentity(job.output.path); id && inputs.contains(*id)) {
            throw CommandError(job.output.path + ": is an input file; choose another output name");
        }
        // A descriptor's link (/dev/fd/N, a pipe) has no canonical path: its own name serves.
        std::error_code ec;
        // The weak form accepts a path whose last parts do not exist yet, as with most new
        // outputs.
        std::string key = fs::weakly_canonical(job.output.path, ec).string();
        if (ec) key = job.output.path;
        // emplace keeps the earlier entry, so it->second is the input that claimed the path first.
        // With -d out, a/x.qvx and b/x.qvx both ask for out/x.wav; the same input given twice is
        // refused here as well.
        const auto [it, fresh] = claimed.emplace(key, job.input);
        if (!fresh) {
            throw CommandError(it->second + " and " + job.input + " would both be written to " + job.output.path);
        }
    }
    // Made only once the request holds together.
    if (!a.outputDir.empty()) {
        std::error_code ec;
        fs::create_directories(a.outputDir, ec);
        if (ec) throw CommandError(a.outputDir + ": cannot create the directory: " + ec.message());
    }
    return jobs;
}

void runDecode(const DecodeArguments& a) {
    BatchSettings settings;
    if (!a.start.empty()) settings.options.window.start = timeArgument("--start", a.start);
    if (!a.duration.empty()) {
        settings.options.window.length = timeArgument("--duration", a.duration);
        // Zero is an explicit request for nothing and is refused; without --duration the length is
        // not touched at all.
        if (*settings.options.window.length == 0) throw CommandError("--duration '" + a.duration + "': must be at least one sample (1/44100 s)");
    }
    settings.options.strict = a.strict;
    settings.options.recover = !a.noRecover;
    // Filled by position: rate, quality, then whether tags are written, which is the opposite of
    // the flag.
    settings.options.encoding = {a.rate, a.quality, !a.noTags};
    settings.quiet = a.quiet;
    const std::vector<DecodeJob> jobs = planJobs(a);
    // The cores are shared between the files decoded at once and the threads
    // decoding each: one file gets them all, a batch one per file unless
    // there are fewer files than cores.
    const unsigned cores = availableProcessors();
    settings.threads = a.jobs > 0 ? a.jobs : cores;
    // With 8 cores, 2 files run at once with 4 threads each, and 20 files run 8 at once with 1
    // each. The lower bound keeps the division below from being by zero.
    const auto atOnce = static_cast<unsigned>(std::max<size_t>(1, std::min<size_t>(settings.threads, jobs.size())));
    // The inner maximum matters when -j exceeds the cores: 8 / 16 is 0 and becomes 1. A given
    // --threads, 0 included, is passed on unchanged.
    settings.options.threads = a.threads >= 0 ? a.threads : static_cast<int>(std::max(1u, cores / atOnce));

    catchInterruptions();
    // Quiet removes the status line and the warnings, but errors are still printed.
    Console console(!a.quiet);
    const size_t failed = runDecodeJobs(jobs, settings, console);
    if (failed == 0) return;
    // The only job's error is already on the console, so nothing is added to it. A batch gets a
    // closing count, such as "2 of 5 files could not be decoded", because its errors may be
    // scattered among other messages.
    if (jobs.size() == 1) throw ReportedFailure();
    throw CommandError(std::to_string(failed) + " of " + std::to_string(jobs.size()) + " files could not be decoded");
}

}  // namespace

void addDecodeCommand(CLI::App& app) {
    // Shared, because the options keep references to these fields and the callback reads them
    // after this function has returned.
    auto args = std::make_shared<DecodeArguments>();
    CLI::App* cmd = app.add_subcommand(
        "decode", "Decode QVX streams to WAV, FLAC, AIFF, Ogg Vorbis, Ogg Opus, MP3 or raw PCM, with their tags");
    cmd->footer(
        "Without -o or -d, each IN.qvx becomes IN.wav beside it. WAV outputs beyond 4 GiB are written as RF64.\n"
        "Output is 16-bit stereo at 44100 Hz, exactly the decoder's PCM, unless --rate resamples it (Opus: 48000 Hz).\n"
        "The texts of the input's ID3v2 and ID3v1 tags (ID3v2 first) are written into every output but raw PCM.\n"
        "--quality: FLAC compression level 0..8 (default 5), Vorbis quality 0..10 (default 3), Opus bitrate in\n"
        "kbit/s 6..512 (default 96), MP3 constant bitrate in kbit/s 32..320 (default 128).\n"
        "IN.qvx - reads standard input (a pipe or FIFO is read whole into memory first).\n"
        "TIME is seconds (90, 90.25) or minutes and seconds (1:30, 1:30.25, 1:02:03.5); both cuts are exact to the "
        "sample.\n"
        "Damaged frames are replaced by silence and reported; outputs appear only when complete.\n");
    cmd->add_option("inputs", args->inputs, "QVX files to decode (- for standard input)")->required()->type_name("IN.qvx");
    auto* output = cmd->add_option("-o,--output", args->output,
                                   "Output file, its format by its extension (.wav, .flac, .aiff, .ogg, .opus, .mp3, "
                                   ".raw); - for standard output")
                       ->type_name("FILE");
    auto* dir = cmd->add_option("-d,--output-dir", args->outputDir,
                                "Write each input as NAME.wav (or the --format) into this directory (created if "
                                "needed)")
                    ->type_name("DIR");
    // planJobs depends on this: it looks at the output first and would otherwise ignore the
    // directory for naming, yet still create it.
    output->excludes(dir);
    cmd->add_option("-f,--format", args->format, "Format for -d, standard output and default names (default wav)")
        ->check(CLI::IsMember({"wav", "flac", "aiff", "ogg", "opus", "mp3", "raw"}))
        ->type_name("FORMAT");
    cmd->add_flag("--raw", args->raw, "Raw PCM: 16-bit little-endian, left then right, no header");
    cmd->add_option("--rate", args->rate, "Resample the output to this rate in Hz (default: 44100, Opus 48000)")
        ->check(CLI::Range(1000, 768000))
        ->type_name("HZ");
    // No range is checked here because the scale depends on the format: 96 is a bitrate for Opus
    // but out of range for FLAC. planJobs checks it once each output's format is known.
    cmd->add_option("--quality", args->quality,
                    "Quality of a lossy output, or FLAC's compression level (the scales are below)")
        ->type_name("Q");
    cmd->add_flag("--no-tags", args->noTags, "Write no tags into the outputs");
    cmd->add_option("--start", args->start, "Start at this TIME of the stream")->type_name("TIME");
    cmd->add_option("--duration", args->duration, "Decode this long (TIME) at most")->type_name("TIME");
    // Zero is refused, so a 0 in jobs can only mean that the option was not given.
    cmd->add_option("-j,--jobs", args->jobs, "Files decoded at once (default: the number of cores)")
        ->check(CLI::PositiveNumber)
        ->type_name("N");
    cmd->add_option("--threads", args->threads,
                    "Threads decoding each file, the same output on any number; 0 for every core, and more "
                    "than the cores are not used (default: the cores, shared between the files decoded at once)")
        ->check(CLI::Validator(
            [](const std::string& text) {
                // An empty string accepts the value. Negative numbers are refused, which keeps -1
                // free to mean "not given", while 0 passes, unlike with --jobs.
                int n = -1;
                return CLI::detail::lexical_cast(text, n) && n >= 0 ? std::string()
                                                                      : "'" + text + "' is not a count of threads (0 or more)";
            },
            "N"))
        ->type_name("N");
    cmd->add_flag("--strict", args->strict, "Fail on any damaged frame instead of replacing it by silence");
    cmd->add_flag("--no-recover", args->noRecover,
                  "After a damaged frame, go on where its length points, as a player does, instead of searching for "
                  "the next intact frames (a damaged length may then lose the rest of the stream)");
    cmd->add_flag("-q,--quiet", args->quiet, "No warnings and no progress display");
    // Runs during parsing, once the subcommand has been chosen; what runDecode throws passes out
    // through the parse call.
    cmd->callback([args] { runDecode(*args); });
}

}  // namespace quavex::cli

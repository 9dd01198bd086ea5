// quavex encode IN OUT.qvx: encodes a WAV, FLAC or AIFF file, or a
// generated signal (--generate NAME), into a QVX stream. The output appears
// only when it is complete: it is written under a temporary name and renamed.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "encoder/encoder.h"
#include "encoder/encoder_error.h"
#include "encoder/signal_generator.h"
#include "cli/commands.h"
#include "cli/formats_module_loader.h"
#include "cli/output_file.h"

namespace quavex::cli {
namespace {

using encoder::EncoderError;

// What the parser fills in before runEncode reads it. Numbers and texts the encoder takes as they
// are go straight into options and signal, while choices given as words wait here as strings until
// runEncode looks up their enum values.
struct EncodeArguments {
    std::vector<std::string> files;
    std::string generate;
    encoder::SignalRequest signal;
    encoder::EncoderOptions options;
    std::string midSide = "auto";
    std::string scaleFactors = "auto";
    // Empty when the option is not given, which differs from "none": runEncode then leaves the
    // encoder's own profile settings alone.
    std::string profile;
    // Optional because 0 is a legal forced value, here and for forcedScfi, so no plain number
    // could stand for "not forced".
    std::optional<int> forcedClass;
    std::optional<int> forcedScfi;
    // Counts how often --id3v2 was given and so how many tags go in front: given twice it holds 2.
    int id3v2 = 0;
    bool id3v1 = false;
    std::string id3v2Encoding;  // empty: UTF-8 for 2.4, UTF-16 before
};

// Writes bytes to a temporary file beside path and renames it to path.
void writeAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
    OutputFile file(path);
    if (!writeAll(file.descriptor(), bytes.data(), bytes.size())) {
        throw CommandError(path + ": cannot write: " + systemError());
    }
    // Reached only once all the bytes are written: a failed write throws above, so an incomplete
    // stream is not committed.
    file.commit();
}

// Compares the files themselves, not the spelling of their paths, so "a.wav" and "./a.wav" match,
// as do links to one file. An error, such as an output that does not exist yet, counts as "not the
// same" instead of being thrown.
bool sameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

// Finishes the options, checks them, obtains the samples, encodes them in memory and writes the
// result last. It changes its argument, since the looked-up values are stored in a.options.
// EncoderError is caught at each step to put the option or path concerned in front of its message.
void runEncode(EncodeArguments& a) {
    const bool generated = !a.generate.empty();
    const size_t wanted = generated ? 1 : 2;
    if (a.files.size() != wanted) {
        throw CommandError(generated ? "encode: with --generate give only the output file"
                                     : "encode: give an input file and an output file");
    }
    // The output comes last in both layouts, {OUT} and {IN, OUT}. The count check above must stay
    // first, because back() on an empty list is undefined.
    const std::string& out = a.files.back();
    encoder::EncoderOptions& o = a.options;

    // The words here must stay in step with the IsMember lists in addEncodeCommand: at() throws
    // std::out_of_range, not a CommandError, for a word the parser accepts and the table lacks.
    static const std::map<std::string, encoder::MidSide> midSide = {
        {"off", encoder::MidSide::off}, {"auto", encoder::MidSide::automatic}, {"all", encoder::MidSide::all}};
    static const std::map<std::string, encoder::ScaleFactorCoding> scaleFactors = {
        {"auto", encoder::ScaleFactorCoding::automatic},
        {"raw", encoder::ScaleFactorCoding::raw},
        {"delta", encoder::ScaleFactorCoding::delta}};
    o.midSide = midSide.at(a.midSide);
    o.scaleFactors = scaleFactors.at(a.scaleFactors);
    if (a.profile == "none") {
        o.profilePresent = false;
    } else if (!a.profile.empty()) {
        // The parser has let through only "0" to "7" besides "none", so stoi gets a single digit:
        // "3" becomes 3.
        o.profile = std::stoi(a.profile);
    }
    o.forcedClass = a.forcedClass;
    o.forcedScfi = a.forcedScfi;
    o.tags.id3v2Tags = a.id3v2;
    o.tags.id3v1 = a.id3v1;
    static const std::map<std::string, encoder::Id3Encoding> encodings = {{"latin1", encoder::Id3Encoding::latin1},
                                                                           {"utf16", encoder::Id3Encoding::utf16},
                                                                           {"utf16be", encoder::Id3Encoding::utf16be},
                                                                           {"utf8", encoder::Id3Encoding::utf8}};
    // An encoding that was asked for is taken whatever the tag version; only the default depends
    // on it. With --id3v2-version 3 and no encoding the result is utf16, with version 4 it is
    // utf8.
    o.tags.id3v2Encoding = !a.id3v2Encoding.empty() ? encodings.at(a.id3v2Encoding)
                           : o.tags.id3v2Version < 4 ? encoder::Id3Encoding::utf16  // the only Unicode they know
                                                     : encoder::Id3Encoding::utf8;
    // Applies only when neither tag was asked for: --title X alone gives one ID3v2 tag and an
    // ID3v1 tag, but --title X --id3v1 keeps id3v2Tags at 0 and writes ID3v1 only.
    if (!o.tags.text.empty() && a.id3v2 == 0 && !a.id3v1) {
        o.tags.id3v2Tags = 1;  // texts without a tag format: both tags
        o.tags.id3v1 = true;
    }

    // Runs after all the options are settled, the tag defaults included, and before any input is
    // read or generated, so a refused setting costs no decoding.
    try {
        encoder::validate(o);
    } catch (const EncoderError& e) {
        throw CommandError(out + ": " + e.what());
    }

    encoder::Pcm input;
    if (generated) {
        a.signal.name = a.generate;
        try {
            input = encoder::generateSignal(a.signal);
        } catch (const EncoderError& e) {
            throw CommandError("--generate " + a.generate + ": " + e.what());
        }
    } else {
        const std::string& in = a.files.front();
        // The finished stream replaces whatever stands at the output path, so without this check
        // the source recording would be lost to its own encoding.
        if (sameFile(in, out)) throw CommandError(out + ": is the input file; choose another output name");
        try {
            // Only this branch asks for the formats module; a generated signal is encoded without
            // it.
            input = formatsModule(in).readAudioFile(in);
        } catch (const EncoderError& e) {
            throw CommandError(in + ": " + e.what());
        }
    }

    encoder::EncodedStream stream;
    try {
        stream = encoder::encode(input, o);
    } catch (const EncoderError& e) {
        throw CommandError(out + ": " + e.what());
    }
    // The output is first touched here, with the whole stream already in memory, so a failure in
    // any step before leaves an existing file at that path as it was.
    writeAtomically(out, stream.file);
}

}  // namespace

// The options keep references to the fields of args and are filled in during parsing, after this
// function has returned. The shared pointer held by the callback keeps those fields alive until
// then.
void addEncodeCommand(CLI::App& app) {
    auto args = std::make_shared<EncodeArguments>();
    CLI::App* cmd = app.add_subcommand("encode", "Encode a WAV, FLAC or AIFF file (44100 Hz stereo 16-bit) or a "
                                                 "generated signal into a QVX stream");
    cmd->add_option("files", args->files, "IN OUT.qvx, or only OUT.qvx with --generate")->required();

    auto* source = cmd->add_option_group("Generated input");
    source->add_option("--generate", args->generate,
                       "A signal instead of a file: sine[:HZ], stereo[:HZ_L[:HZ_R]], sweep[:FROM[:TO]], noise, pink, "
                       "silence, transients[:PER_S], chords[:BPM]");
    // The help's example worked out: 20 s is 882000 samples, plus 481 makes 882481, which needs
    // 767 frames of 1152, or 883584 samples. The most added is 481 + 1151 = 1632.
    source->add_option("--seconds", args->signal.seconds, "Length of the generated signal. The stream holds whole frames of 1152 samples, as many as "
                       "cover the signal and the filterbank's delay of 481: a player shows up to 1632 samples (37 ms) "
                       "more (20 s gives 767 frames, 0:20.035)")->capture_default_str();
    source->add_option("--seed", args->signal.seed, "Seed of the generated noise")->capture_default_str();
    source->add_option("--amplitude", args->signal.amplitude, "Peak level of the generated signal, 0..1")
        ->capture_default_str();

    // A reference into the shared arguments, not a copy: an option bound to a local copy would
    // write to a dead object when parsing starts.
    encoder::EncoderOptions& o = args->options;
    // capture_default_str reads the variable at this moment, so the default shown in the help is
    // the one EncoderOptions starts with. The checks from here on look at one option at a time;
    // the set as a whole goes to encoder::validate in runEncode.
    cmd->add_option("--quality", o.quality, "1 to 10, 10 the highest")->check(CLI::Range(1, 10))->capture_default_str();
    cmd->add_option("--version", o.version, "Stream version")->check(CLI::IsMember({4, 5, 6, 7}))->capture_default_str();
    cmd->add_option("--mid-side", args->midSide, "Mid/side stereo per band: off, auto or all")
        ->check(CLI::IsMember({"off", "auto", "all"}))
        ->capture_default_str();
    cmd->add_flag("--intensity", o.intensityStereo, "Intensity stereo in the upper bands");
    cmd->add_option("--header-band", o.headerBand, "Highest coded band given in the header, 1..31 (0: not given)")
        ->check(CLI::Range(0, 31));
    cmd->add_option("--profile", args->profile, "Version 7 header profile 0..7, or none (default: from the quality)")
        ->check(CLI::IsMember({"0", "1", "2", "3", "4", "5", "6", "7", "none"}));
    cmd->add_option("--header-bitrate", o.headerBitrate,
                    "Versions 4-6: the header's bitrate in kbit/s, 0..511 (above 128: raw resolutions)")
        ->check(CLI::Range(0, 511));
    cmd->add_option("--frames-per-block", o.framesPerBlock, "Versions 4-6: frames per jump information, 1..63")
        ->check(CLI::Range(1, 63));
    cmd->add_option("--scale-factors", args->scaleFactors, "Scale-factor coding: auto, raw or delta")
        ->check(CLI::IsMember({"auto", "raw", "delta"}))
        ->capture_default_str();
    cmd->add_option("--class", args->forcedClass, "Force this quantizer class (0..17) in every coded band")
        ->check(CLI::Range(0, 17));
    cmd->add_option("--scfi", args->forcedScfi, "Force this scale-factor sharing (0..3) in every band")
        ->check(CLI::Range(0, 3));

    auto* tags = cmd->add_option_group("Tags");
    tags->add_option("--title", o.tags.text.title, "Title, in every tag written (ID3v1 keeps 30 bytes)");
    tags->add_option("--artist", o.tags.text.artist, "Artist, in every tag written (ID3v1 keeps 30 bytes)");
    tags->add_option("--album", o.tags.text.album, "Album, in every tag written (ID3v1 keeps 30 bytes)");
    tags->add_option("--year", o.tags.text.year, "Year, in every tag written (ID3v1 keeps 4 bytes)");
    tags->add_option("--comment", o.tags.text.comment, "Comment, in every tag written (ID3v1 keeps 30 bytes)");
    tags->add_option("--genre", o.tags.text.genre, "Genre, in every tag written (ID3v1 only one of its genre names)");
    tags->add_option("--track", o.tags.text.track, "Track number (3 or 3/12), in every tag written (ID3v1 up to 255)");
    // Bound to an int, the flag adds up its repetitions, where the bool behind --id3v1 only
    // records that it was given.
    tags->add_flag("--id3v2", args->id3v2, "Write an ID3v2 tag in front (repeat for several)");
    tags->add_option("--id3v2-version", o.tags.id3v2Version, "ID3v2 version: 2, 3 or 4")
        ->check(CLI::IsMember({2, 3, 4}))
        ->capture_default_str();
    tags->add_option("--id3v2-encoding", args->id3v2Encoding,
                     "ID3v2 text encoding: latin1, utf16 (with byte order mark), utf16be or utf8 (the last two 2.4 only; "
                     "default utf8, utf16 for 2.2 and 2.3)")
        ->check(CLI::IsMember({"latin1", "utf16", "utf16be", "utf8"}));
    tags->add_flag("--id3v2-damaged", o.tags.damagedId3v2,
                   "Damage each ID3v2 tag: its last text frame claims more bytes than the tag holds");
    tags->add_flag("--id3v1", args->id3v1, "Write an ID3v1 tag at the end");
    tags->add_option("--id3v2-padding", o.tags.id3v2Padding, "Zero bytes at the end of each ID3v2 tag");

    // Captures the pointer by value, which is what gives the arguments their lifetime; capturing
    // by reference would leave it dangling.
    cmd->callback([args] { runEncode(*args); });
}

}  // namespace quavex::cli

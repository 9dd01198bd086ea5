// The formats module (quavex-formats.so): every part of the tool that needs
// libsndfile, TagLib or libsoxr, which the tool loads the first time a
// command needs one of them, so that a decoding to raw PCM or to WAV on a
// pipe starts without mapping those libraries and their codecs. The tool and
// the module are built together and share the C++ runtime: the table's
// functions take and return the tool's own types and throw its exceptions
// (CommandError, and EncoderError from readAudioFile).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "cli/audio_format.h"
#include "cli/encoding_settings.h"
#include "cli/pcm_writer.h"
#include "encoder/pcm.h"
#include "quavex/tags.hpp"

namespace quavex::cli {

// The build and the table's layout. A tool uses only a module whose stamp is
// its own; the number goes up whenever the table changes.
#define QUAVEX_FORMATS_INTERFACE "1"
inline constexpr char kFormatsStamp[] = "quavex " QUAVEX_VERSION ", formats interface " QUAVEX_FORMATS_INTERFACE;

struct FormatsModule {
    // kFormatsStamp of the module's build: the first member in every layout,
    // so that a tool can read it in a module of any other build.
    const char* stamp;

    // libsndfile: see sndfile_encoding.h, sndfile_writer.h, encoder/audio_input.h.
    void (*checkSndfileCanWrite)(AudioFormat format, int rate, const std::string& name);
    std::unique_ptr<PcmWriter> (*makeSndfileWriter)(int fd, AudioFormat format, uint64_t mostPairs,
                                                    const std::string& name, const EncodingSettings& settings);
    encoder::Pcm (*readAudioFile)(const std::string& path);

    // libsoxr: see resampler.h.
    std::unique_ptr<PcmWriter> (*makeResamplingWriter)(std::unique_ptr<PcmWriter> target, int rate,
                                                       const std::string& name);

    // TagLib: see quavex/tags.hpp and output_tags.h.
    StreamTags (*readStreamTags)(std::span<const uint8_t> id3v2, std::span<const uint8_t> id3v1);
    StreamTags (*readFileTags)(const std::string& path, int64_t id3v2Bytes, bool id3v1);
    std::string (*tagOutputFile)(const std::string& path, AudioFormat format, const StreamTags& tags,
                                 const std::string& name);
    std::vector<uint8_t> (*id3v2TagBytes)(const StreamTags& tags);
    std::vector<uint8_t> (*wavTagChunks)(const StreamTags& tags);
};

// The module's one exported function, by this name, gives its table:
//   extern "C" const FormatsModule* quavex_formats_module(void);
inline constexpr char kFormatsEntry[] = "quavex_formats_module";
using FormatsEntry = const FormatsModule*();

}  // namespace quavex::cli

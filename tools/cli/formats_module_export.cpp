// The formats module's table and its one export.
#include "cli/formats_module.h"
#include "cli/output_tags.h"
#include "cli/resampler.h"
#include "cli/sndfile_encoding.h"
#include "cli/sndfile_writer.h"
#include "encoder/audio_input.h"

namespace {

using namespace quavex;
using namespace quavex::cli;

// The loader compares the stamp with its own before it hands the table out. Designated
// initializers must follow the order in which FormatsModule declares its members.
constexpr FormatsModule kModule{
    .stamp = kFormatsStamp,
    .checkSndfileCanWrite = &checkSndfileCanWrite,
    .makeSndfileWriter = &makeSndfileWriter,
    .readAudioFile = &encoder::readAudioFile,
    .makeResamplingWriter = &makeResamplingWriter,
    .readStreamTags = &readStreamTags,
    .readFileTags = &readFileTags,
    .tagOutputFile = &tagOutputFile,
    .id3v2TagBytes = &id3v2TagBytes,
    .wavTagChunks = &wavTagChunks,
};

}  // namespace

// C linkage keeps the name unmangled, so that dlsym can find it. The table has static storage, so
// the pointer holds while the module stays loaded.
extern "C" __attribute__((visibility("default"))) const FormatsModule* quavex_formats_module() { return &kModule; }

// The builds of the frame stages one stream runs, chosen once when the stream
// is opened and kept in its state (DecoderState::kernels): the frame loop
// calls through them and never asks the processor again. To add an
// instruction set, give a stage a build in its own file, declare it in the
// stage's header beside the others, and add a set to kernelChoices.
#pragma once

#include <span>

#include "signal/frame_signal.h"
#include "stream/bit_cursor.h"
#include "stream/stream_header.h"
#include "syntax/frame_fields.h"

namespace quavex {

// Each stage takes the parts of the state it reads and writes, nothing more:
// a frame's fields parsed anywhere can be requantized and synthesized
// anywhere.
using ParseKernel = void (*)(BitCursor& in, const StreamHeader& header, CarriedReferences& references,
                             FrameFields& frame);
using RequantizeKernel = void (*)(const StreamHeader& header, const FrameFields& frame, SubbandSamples& out);
using SynthesizeKernel = void (*)(const SubbandSamples& bands, SynthesisHistory& history, FramePcm& pcm);

struct FrameKernels {
    const char* name;  // the instruction sets it uses, for messages
    ParseKernel parseVersion7;
    ParseKernel parsePre7;
    RequantizeKernel requantize;
    RequantizeKernel reconstructIntensity;
    SynthesizeKernel synthesize;
};

// Every set of kernels this processor runs, the baseline first and the
// fastest last: together they cover every build of every stage the
// processor can run, so that tests check each on one machine. Built once.
std::span<const FrameKernels> kernelChoices();

inline const FrameKernels& baselineKernels() { return kernelChoices().front(); }
inline const FrameKernels& fastestKernels() { return kernelChoices().back(); }

}  // namespace quavex

// The builds of the frame stages one stream runs, chosen once when the stream
// is opened and kept in its state (DecoderState::kernels): the frame loop
// calls through them and never asks the processor again. To add an
// instruction set, give a stage a build in its own file, declare it in the
// stage's header beside the others, and add a set to kernelChoices.
#pragma once

#include <span>

#include "stream/decoder_state.h"

namespace quavex {

struct FrameKernels {
    const char* name;  // the instruction sets it uses, for messages
    void (*parseVersion7)(DecoderState&);
    void (*parsePre7)(DecoderState&);
    void (*requantize)(DecoderState&);
    void (*reconstructIntensity)(DecoderState&);
    void (*synthesize)(DecoderState&);
};

// Every set of kernels this processor runs, the baseline first and the
// fastest last: together they cover every build of every stage the
// processor can run, so that tests check each on one machine. Built once.
std::span<const FrameKernels> kernelChoices();

inline const FrameKernels& baselineKernels() { return kernelChoices().front(); }
inline const FrameKernels& fastestKernels() { return kernelChoices().back(); }

}  // namespace quavex

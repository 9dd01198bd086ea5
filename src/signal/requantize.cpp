// The baseline build of the requantization: the vector operations of
// requantize_kernels.inc become SSE2 code (or plain code without it).
#include "signal/requantize.h"

#include <bit>
#include <cstring>

#include "signal/dequantize.h"
#include "signal/lanes.h"

namespace quavex::baseline {
namespace {

// Four slots at a time, written out as vector operations: every conversion
// and rounding is the one the scalar arithmetic makes, and none is left to a
// compiler's vectorizer (some drop a rounding to single precision that is
// followed by a widening back to double). Each build of the text defines
// the conversions of its vectors.
using D4 = lanes::Lanes<4>::D;
using F4 = lanes::Lanes<4>::F;
using I4 = lanes::Lanes<4>::I;
using U4 = lanes::Lanes<4>::U;

// (Vectors travel by reference: returned by value they would change the
// calling convention between the builds.)
[[gnu::always_inline]] inline void toSingle(const D4& v, F4& out) { out = __builtin_convertvector(v, F4); }
[[gnu::always_inline]] inline void toDouble(const F4& v, D4& out) { out = __builtin_convertvector(v, D4); }
[[gnu::always_inline]] inline void toDouble(const I4& v, D4& out) { out = __builtin_convertvector(v, D4); }
#include "signal/requantize_kernels.inc"

}  // namespace

void requantizeFrame(const StreamHeader& header, const FrameFields& frame, SubbandSamples& out) { requantizeBands(header, frame, out); }
void reconstructIntensity(const StreamHeader& header, const FrameFields& frame, SubbandSamples& out) {
    reconstructIntensityBands(header, frame, out);
}

}  // namespace quavex::baseline

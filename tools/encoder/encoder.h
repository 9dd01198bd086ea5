// The encoder: 16-bit stereo in, a QVX file out.
//
// Per frame of 1152 samples the analysis filterbank gives 36 samples in each
// of 32 bands; the planner chooses per band the stereo coding, scale factors
// and class for the quality; the frame writer of the version writes it; the
// stream writer puts frames behind their jump information and the tags around.
#pragma once

#include "encoder/encoded_stream.h"
#include "encoder/encoder_options.h"
#include "encoder/pcm.h"

namespace quavex::encoder {

// Frames needed so that the decoded output covers every input sample: the
// decoder delivers 1152 per frame less the filterbank's 481 at the start.
uint32_t framesFor(size_t inputPairs);

// Throws EncoderError for invalid options or a stream the format cannot hold.
EncodedStream encode(const Pcm& input, const EncoderOptions& options);

}  // namespace quavex::encoder

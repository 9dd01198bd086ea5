// Streams made by the encoder for the element's tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "encoder/encoded_stream.h"
#include "encoder/encoder_options.h"

namespace quavex::test::gst {

// `seconds` of a generated signal encoded with `options`.
encoder::EncodedStream encodeSignal(const std::string& signal, double seconds, const encoder::EncoderOptions& options = {});

}  // namespace quavex::test::gst

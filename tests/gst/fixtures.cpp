/*
 * Builds a signal request from a name and a length, then feeds the generated signal to the encoder
 * with the caller's options.
 */
#include "gst/fixtures.h"

#include "encoder/encoder.h"
#include "encoder/signal_generator.h"

namespace quavex::test::gst {

encoder::EncodedStream encodeSignal(const std::string& signal, double seconds, const encoder::EncoderOptions& options) {
    encoder::SignalRequest request;
    request.name = signal;
    request.seconds = seconds;
    return encoder::encode(encoder::generateSignal(request), options);
}

}  // namespace quavex::test::gst

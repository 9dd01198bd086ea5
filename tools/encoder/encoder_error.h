#pragma once

#include <stdexcept>

namespace quavex::encoder {

// Why an encoding cannot be done: bad options, unreadable input, a stream
// the format cannot hold. The message is one sentence without the file name.
class EncoderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace quavex::encoder

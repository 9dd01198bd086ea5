// The tag texts of an opened stream: its ID3v2 range and its ID3v1 tag,
// read from the same source the decoder reads.
#pragma once

#include "opened_stream.h"
#include "quavex/tags.hpp"

namespace quavex::python {

// Reads the two ranges only (at most kMostTagBytes in front); a source that
// cannot give them gives a problem, not an exception. Called with the GIL
// held (a file object is read through its methods).
StreamTags readTagTexts(OpenedStream& stream);

}  // namespace quavex::python

// The texts of a stream's tags for quavex.info(), read as `quavex info`
// reads them (quavex/tags.hpp): only the ID3v2 range in front of the stream
// and the ID3v1 tag behind it.
#pragma once

#include <pybind11/pybind11.h>

#include "opened_stream.h"
#include "quavex/tags.hpp"

namespace quavex::python {

// Reads the tags of an opened stream from its source. Called without the
// GIL (a file object's methods are called with it, taken here). A source
// that fails gives a problem, not an exception: the audio is what matters.
StreamTags readTags(OpenedStream& stream);

}  // namespace quavex::python

// What quavex.info() tells about a stream: the fields and figures of
// `quavex info --json`, made from the header summary the decoder keeps.
#pragma once

#include <pybind11/pybind11.h>

#include "quavex/decoder.hpp"
#include "quavex/tags.hpp"

namespace quavex::python {

namespace py = pybind11;

// The dict for a stream's header summary; `file` is the path as given, or None;
// `samples` the stereo samples a full decoding delivers; `tags` the texts of
// its tags (the "tags" dict, and "tagProblems").
py::dict streamFacts(const StreamInfo& info, const py::object& file, uint64_t samples, const StreamTags& tags);

}  // namespace quavex::python

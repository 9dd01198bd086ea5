// What quavex.info() tells about a stream: the fields and figures of
// `quavex info --json`, made from the header summary the decoder keeps.
#pragma once

#include <pybind11/pybind11.h>

#include "quavex/decoder.hpp"

namespace quavex::python {

namespace py = pybind11;

// The dict for an open decoder; `file` is the path as given, or None.
py::dict streamFacts(const Decoder& decoder, const py::object& file);

}  // namespace quavex::python

// quavex.encode: a NumPy array of stereo samples through the test encoder
// into a QVX file.
#pragma once

#include <pybind11/pybind11.h>

namespace quavex::python {

namespace py = pybind11;

// `samples` of shape (n, 2): int16, or floating point in [-1, 1) (scaled by
// 32768, rounded to the nearest integer and clipped). Raises ValueError for
// bad options or shapes, OSError when the file cannot be written; the file
// appears only when it is complete.
void encodeArray(const py::object& samples, const py::object& path, int quality, int version);

}  // namespace quavex::python

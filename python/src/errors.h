// The module's exceptions: quavex.Error and one class per way a stream can
// fail to open or to be read, each carrying its reason.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "quavex/decoder.hpp"

namespace quavex::python {

namespace py = pybind11;

// Creates the exception classes in the module.
void addExceptions(py::module_& module);

// Raises the exception for a failed open of `what` (a path, or a description
// of the source): CannotOpenError (an OSError with errno for paths),
// NotAQvxStreamError or UnsupportedHeaderError.
[[noreturn]] void raiseOpenError(OpenError error, const std::string& what, int errnoValue);

// Raises ReadError for a source whose reads failed, with the exception the
// source raised as its cause.
[[noreturn]] void raiseReadError(const py::object& cause);

}  // namespace quavex::python

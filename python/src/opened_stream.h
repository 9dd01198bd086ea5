// A Decoder opened on what a Python caller gave as the source: a path (str
// or os.PathLike), a bytes-like object, or a binary file object.
#pragma once

#include <pybind11/pybind11.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "quavex/decoder.hpp"

namespace quavex::python {

namespace py = pybind11;

// The first exception a file object's read, seek or tell raised; the source
// fails every call after it, so that a broken file is not read on.
struct SourceFailure {
    py::object exception;  // None until a call fails
    bool failed() const { return exception && !exception.is_none(); }
};

// Bytes held for the decoder: a read-only buffer of the caller's object is
// borrowed (its memory stays put while the export is held), anything
// writable is copied, since the decoder needs the bytes unchanged while it
// reads them.
class HeldBytes {
public:
    HeldBytes() = default;
    ~HeldBytes();
    HeldBytes(const HeldBytes&) = delete;
    HeldBytes& operator=(const HeldBytes&) = delete;

    // Raises BufferError or ValueError when the object has no contiguous buffer.
    void hold(const py::handle& object);
    std::span<const uint8_t> bytes() const;

private:
    Py_buffer view_{};
    bool borrowed_ = false;
    std::vector<uint8_t> copy_;
};

struct OpenedStream {
    HeldBytes bytes;                         // declared before the decoder, which reads them
    std::shared_ptr<SourceFailure> failure;  // a file object's failed call, when there is one
    Decoder decoder;
    py::object path = py::none();            // the path as given (str), None for other sources

    // Destroys the decoder first (it may own a source holding a file object),
    // with the GIL held, as the members need.
    ~OpenedStream() { decoder.close(); }

    // Raises ReadError when the source failed since the last check.
    void raiseIfSourceFailed() const;
};

// Opens the source; raises quavex.Error subclasses or TypeError. Called with
// the GIL held. A file object that cannot seek is read whole first.
std::unique_ptr<OpenedStream> openSource(const py::object& source);

}  // namespace quavex::python

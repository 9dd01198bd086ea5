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

// Why a source stopped giving bytes: the first exception a file object's
// read, seek or tell raised, or the errno of a failed read of a file. The
// source fails every call after it, so that a broken file is not read on.
struct SourceFailure {
    py::object exception;  // None until a file object's call fails
    int errnoValue = 0;    // set without the GIL, by a file's source
    bool failed() const { return errnoValue != 0 || (exception && !exception.is_none()); }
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
    void keep(std::vector<uint8_t> bytes);
    std::span<const uint8_t> bytes() const;

private:
    Py_buffer view_{};
    bool borrowed_ = false;
    std::vector<uint8_t> copy_;
};

// The decoder and what it reads from. A path is opened once, and every
// reopening reads that same file through its descriptor, even when the name
// has been given to another file since.
struct OpenedStream {
    enum class Kind { bytes, file, fileObject };

    Kind kind = Kind::bytes;
    HeldBytes bytes;                         // declared before the decoder, which reads them
    int descriptor = -1;                     // the file opened, for Kind::file
    py::object fileObject;                   // for Kind::fileObject
    std::shared_ptr<SourceFailure> failure = std::make_shared<SourceFailure>();
    Decoder decoder;
    py::object path = py::none();            // the path as given (str), None for other sources

    OpenedStream() = default;
    OpenedStream(const OpenedStream&) = delete;
    OpenedStream& operator=(const OpenedStream&) = delete;
    // Destroys the decoder first (it may own a source holding a file object),
    // with the GIL held, as the members need.
    ~OpenedStream();

    // Opens the decoder on the source, or again, as new: nothing of what was
    // decoded before is left in it. Called without the GIL; a failing source
    // also leaves its reason in `failure`.
    OpenError open() { return openOn(decoder); }

    // The stereo samples a full decoding delivers (the first frame's 671,
    // silence for damaged frames, an end before the header's frame count):
    // the decoder's exact count, which leaves it where it is. Called without
    // the GIL.
    uint64_t countSamples() { return decoder.sampleCount(); }

private:
    template <typename AnyDecoder>
    OpenError openOn(AnyDecoder& target);
public:

    // Raises ReadError when the source failed since it was opened.
    void raiseIfSourceFailed() const;
};

// Raises ReadError for a failed source: the file object's exception, or an
// OSError for the file's errno, as the cause.
void raiseIfFailed(const SourceFailure& failure, const py::object& path);

// Opens the source; raises quavex.Error subclasses or TypeError. Called with
// the GIL held. A file object that cannot seek is read whole first.
// threads: those the decoder decodes on (1: the calling thread alone).
std::unique_ptr<OpenedStream> openSource(const py::object& source, unsigned threads = 1);

}  // namespace quavex::python

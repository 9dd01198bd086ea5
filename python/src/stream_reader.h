// quavex._quavex.StreamReader: the file-like reader under quavex.QvxFile.
// It holds one opened stream and reads any number of stereo pairs into the
// caller's array at the sample-exact position, with the GIL released for the
// whole read; the NumPy shapes and soundfile's rules live in Python.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "opened_stream.h"
#include "quavex/tags.hpp"

namespace quavex::python {

namespace py = pybind11;

// An end reason by its Python name ("damaged_run"); ValueError for another.
EndReason endReasonNamed(const std::string& name);

class StreamReader {
public:
    // threads: None (the calling thread alone) or a count as DecoderOptions
    // takes it (0: every processor the process may use).
    StreamReader(const py::object& source, const py::object& threads, bool recover);

    // Fills the rows of `out` (C-contiguous, shape (n, 2), int16, int32,
    // float32 or float64) from the position on. Returns (pairs read, the
    // positions of the damaged frames delivered, the end reason's name).
    py::tuple readInto(const py::array& out);
    // The exact seek; at or past the end, the end. Returns the position.
    uint64_t seek(uint64_t sample);
    uint64_t tell();
    // What a decoding from the start delivers in all (parsed once).
    uint64_t sampleCount();
    // Why the output ended, by name: "not_ended" while it delivers.
    const char* endReason();
    // The fields of `quavex info --json` (the samples counted).
    py::dict facts();
    // The tag texts that are set, by their names ("title", ...), and the
    // tags that could not be read.
    py::dict tags() const;
    py::list tagProblems() const;
    // The plug-in's information text about the stream.
    std::string infoText();
    uint32_t codecFrames();
    int streamVersion();
    unsigned threads();
    bool closed() const { return !stream_; }
    void close();

    const py::object& name() const { return name_; }

private:
    Decoder& open();
    // Runs f on the decoder with the lock held and the GIL released: a
    // thread waiting for the lock must not hold the GIL, which the reading
    // thread takes to check for signals and to call a file object.
    template <typename F>
    auto locked(F&& f) {
        py::gil_scoped_release release;
        const std::lock_guard lock(mutex_);
        return f(open());
    }
    void raiseIfFailed(const std::shared_ptr<SourceFailure>& failure) const;
    // With the lock held: at the measured end, a read of nothing more sets
    // the end reason.
    void settleEnd();

    std::unique_ptr<OpenedStream> stream_;
    py::object name_;
    std::optional<uint64_t> count_;
    StreamTags tags_;  // read at the open
    std::vector<int16_t> piece_;  // pairs read before their conversion
    std::mutex mutex_;
};

// The threads a Python caller asked for, as DecoderOptions::threads takes
// them: None is 1; raises TypeError or ValueError (negative counts).
int threadsArgument(const py::object& threads);

}  // namespace quavex::python

// The extension module quavex._quavex: reading QVX streams into NumPy
// arrays, the stream's facts, a frame-by-frame decoder, and the test
// encoder. The package quavex re-exports it.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <vector>

#include "encode_array.h"
#include "errors.h"
#include "opened_stream.h"
#include "stream_facts.h"
#include "stream_reader.h"
#include "stream_tags.h"
#include "quavex/report.hpp"

namespace quavex::python {
namespace {

// True for float32, false for int16.
bool wantsFloat32(const py::object& dtype) {
    const py::module_ np = py::module_::import("numpy");
    const py::object wanted = np.attr("dtype")(dtype);
    if (wanted.equal(np.attr("dtype")("int16"))) return false;
    if (wanted.equal(np.attr("dtype")("float32"))) return true;
    throw py::value_error("dtype must be int16 or float32, not " + py::str(wanted).cast<std::string>());
}

// The samples as T: int16 as they are, float32 over 32768 (exact: every
// 16-bit value over 2^15 is a float).
template <typename T>
void convert(std::span<const int16_t> pcm, T* out) {
    if constexpr (std::is_same_v<T, int16_t>) {
        std::copy(pcm.begin(), pcm.end(), out);
    } else {
        for (size_t i = 0; i < pcm.size(); ++i) out[i] = static_cast<float>(pcm[i]) * (1.0f / 32768.0f);
    }
}

// An (n, 2) array that owns the samples without copying them.
template <typename T>
py::array arrayOf(std::vector<T>&& samples) {
    const auto rows = static_cast<py::ssize_t>(samples.size() / 2);
    if (rows == 0) return py::array_t<T>(std::vector<py::ssize_t>{0, 2});
    auto* owned = new std::vector<T>(std::move(samples));
    const py::capsule owner(owned, [](void* p) { delete static_cast<std::vector<T>*>(p); });
    return py::array_t<T>(std::vector<py::ssize_t>{rows, 2}, owned->data(), owner);
}

// quavex.Decoder. Its methods release the GIL while they decode, and take a
// lock of their own, so that two threads sharing one decoder take turns
// instead of corrupting it.
class FrameDecoder {
public:
    FrameDecoder(const py::object& source, const py::object& dtype, const py::object& threads)
        : asFloat_(wantsFloat32(dtype)) {
        stream_ = openSource(source, DecoderOptions{.threads = threadsArgument(threads)});
        path_ = stream_->path;
        {
            py::gil_scoped_release release;
            tags_ = readTags(*stream_);
        }
    }

    py::array next() {
        std::vector<int16_t> pcm;
        std::shared_ptr<SourceFailure> failure;
        {
            py::gil_scoped_release release;
            const std::lock_guard lock(mutex_);
            const auto frame = open().next();
            pcm.assign(frame.begin(), frame.end());
            failure = stream_->failure;
        }
        raiseIfFailed(failure);
        if (pcm.empty()) throw py::stop_iteration();
        if (!asFloat_) return arrayOf(std::move(pcm));
        std::vector<float> samples(pcm.size());
        convert(std::span<const int16_t>(pcm), samples.data());
        return arrayOf(std::move(samples));
    }

    double seek(double seconds) {
        if (!(seconds >= 0.0) || std::isinf(seconds)) throw py::value_error("seconds must be a time from 0 on");
        // Past 2^53 samples (6500 years) every stream has ended.
        const double sample = std::min(std::nearbyint(seconds * kSampleRate), 9007199254740992.0);
        std::shared_ptr<SourceFailure> failure;
        {
            py::gil_scoped_release release;
            const std::lock_guard lock(mutex_);
            open().seekToSample(static_cast<uint64_t>(sample));
            failure = stream_->failure;
        }
        raiseIfFailed(failure);
        return tell();
    }

    double tell() {
        py::gil_scoped_release release;
        const std::lock_guard lock(mutex_);
        return static_cast<double>(open().samplePosition()) / kSampleRate;
    }

    bool lastFrameValid() {
        py::gil_scoped_release release;
        const std::lock_guard lock(mutex_);
        return open().lastFrameValid();
    }

    // Made when first asked for: counting the samples parses the whole stream.
    py::dict info() {
        if (!info_) {
            uint64_t samples = 0;
            StreamInfo header{};
            std::shared_ptr<SourceFailure> failure;
            {
                py::gil_scoped_release release;
                const std::lock_guard lock(mutex_);
                open();
                samples = stream_->countSamples();
                header = stream_->decoder.info();
                failure = stream_->failure;
            }
            raiseIfFailed(failure);
            info_ = streamFacts(header, path_, samples, tags_);
        }
        py::dict copy = info_.attr("copy")();
        copy["tags"] = copy["tags"].attr("copy")();
        copy["tagProblems"] = py::list(copy["tagProblems"]);
        return copy;
    }
    bool closed() const { return !stream_; }

    void close() {
        std::unique_ptr<OpenedStream> closing;
        {
            py::gil_scoped_release release;
            const std::lock_guard lock(mutex_);
            closing = std::move(stream_);
        }
        // Destroyed with the GIL: the source may hold a Python file object.
    }

private:
    void raiseIfFailed(const std::shared_ptr<SourceFailure>& failure) const {
        if (failure) python::raiseIfFailed(*failure, path_);
    }

    Decoder& open() {
        if (!stream_) throw py::value_error("the decoder is closed");
        return stream_->decoder;
    }

    bool asFloat_;
    std::unique_ptr<OpenedStream> stream_;
    py::object path_;
    py::object info_;  // the facts, once asked for
    StreamTags tags_;
    std::mutex mutex_;
};

constexpr const char* kModuleDoc = R"(The extension under the quavex package: the stream reader that
quavex.QvxFile reads through, the frame-by-frame Decoder, the test encoder
and the error classes. Use it through the package.
)";

constexpr const char* kDecoderDoc = R"(Decoder(source, dtype="int16", threads=None)

Decodes a QVX stream frame by frame. Iterating gives one array of shape
(n, 2) per frame: 1152 samples, 671 for the stream's first frame, and
after a seek the rest of the frame reached. dtype and threads are as for
read(); the source, the exceptions and the GIL too.

    with quavex.Decoder("song.qvx") as decoder:
        decoder.seek(90.0)
        for frame in decoder:
            ...

seek() and tell() count seconds of the decoded output; a seek lands on the
sample nearest to the time, and what follows is exactly what a decoding
from the start holds there: it goes forward from where the decoder is, or
from the start for a time behind it, parsing the frames well before the
time and decoding the one just before it (an hour in: about a quarter of a
second). info counts the stream's samples when first asked for. A Decoder may be shared between threads (its
calls take turns); separate Decoders decode at the same time.
)";

}  // namespace
}  // namespace quavex::python

PYBIND11_MODULE(_quavex, m) {
    namespace py = pybind11;
    using namespace quavex::python;
    // The docstrings open with their own signature, in Python's terms
    // rather than pybind11's "object" types.
    py::options options;
    options.disable_function_signatures();
    m.doc() = kModuleDoc;
    m.attr("__version__") = QUAVEX_VERSION;
    m.attr("SAMPLE_RATE") = quavex::kSampleRate;
    addExceptions(m);

    py::class_<StreamReader>(m, "StreamReader", "StreamReader(source, threads=None, recover=True)\n\nThe reader under quavex.QvxFile.")
        .def(py::init<const py::object&, const py::object&, bool>(), py::arg("source"), py::arg("threads") = py::none(),
             py::arg("recover") = true)
        .def("readinto", &StreamReader::readInto, py::arg("out"),
             "readinto(out)\n\nFills out's rows from the position: (pairs, damaged frames' positions, end reason).")
        .def("seek", &StreamReader::seek, py::arg("sample"), "seek(sample)\n\nThe exact seek; returns the position.")
        .def("tell", &StreamReader::tell, "tell()\n\nThe position.")
        .def("sample_count", &StreamReader::sampleCount, "sample_count()\n\nThe pairs of a full decoding.")
        .def("end_reason", &StreamReader::endReason, "end_reason()\n\nWhy the output ended, by name.")
        .def("facts", &StreamReader::facts, "facts()\n\nThe fields of `quavex info --json`.")
        .def("tags", &StreamReader::tags, "tags()\n\nThe tag texts that are set, by name.")
        .def("tag_problems", &StreamReader::tagProblems, "tag_problems()\n\nThe tags that could not be read, in sentences.")
        .def("info_text", &StreamReader::infoText, "info_text()\n\nThe plug-in's information text.")
        .def("codec_frames", &StreamReader::codecFrames, "codec_frames()\n\nThe header's frame count.")
        .def("stream_version", &StreamReader::streamVersion, "stream_version()\n\nThe header's version, 4 to 7.")
        .def("threads", &StreamReader::threads, "threads()\n\nThe threads the stream is decoded on.")
        .def_property_readonly("name", &StreamReader::name, "The path or descriptor given, None for other sources.")
        .def_property_readonly("closed", &StreamReader::closed, "Whether close() was called.")
        .def("close", &StreamReader::close, "close()\n\nLets go of the source. Safe to call again.");
    // The tool's words for what a decoding lost, from the library.
    m.def("damage_text", [](const std::vector<uint64_t>& positions) { return quavex::damageText(positions); },
          py::arg("positions"),
          "damage_text(positions)\n\nThe damaged frames at these output positions, as the tool's warning words them.");
    m.def(
        "early_end_text",
        [](const std::string& reason, uint64_t end, uint32_t frames) {
            return quavex::earlyEndText(endReasonNamed(reason), end, frames);
        },
        py::arg("reason"), py::arg("end"), py::arg("frames"),
        "early_end_text(reason, end, frames)\n\nAn end before the header's last frame, as the tool's warning words it; '' when nothing was lost.");
    m.def("encode", &encodeArray, R"(encode(array, path, quality=5, version=7)

Encodes stereo samples into a QVX file with the project's test encoder.

array has the shape (n, 2), left then right, at 44100 Hz: int16 samples,
or floating-point ones from -1 to 1 (times 32768, rounded and clipped).
quality runs from 1 to 10, version is 4, 5, 6 or 7. The file appears only
when it is complete (an older file of that name is replaced then). Raises
ValueError for bad options or shapes, TypeError for other dtypes, OSError
when the file cannot be written. The GIL is released while encoding.
)",
          py::arg("array"), py::arg("path"), py::arg("quality") = 5, py::arg("version") = 7);

    py::class_<FrameDecoder>(m, "Decoder", kDecoderDoc)
        .def(py::init<const py::object&, const py::object&, const py::object&>(), py::arg("source"),
             py::arg("dtype") = "int16", py::arg("threads") = py::none())
        .def("__iter__", [](py::object self) { return self; })
        .def("__next__", &FrameDecoder::next, "__next__()\n\nThe next frame's samples; StopIteration at the end.")
        .def("seek", &FrameDecoder::seek, py::arg("seconds"),
             "seek(seconds)\n\nMoves to a time in seconds (to the nearest sample); at or past the end, to the end.\n"
             "Returns the position reached, as tell() does.")
        .def("tell", &FrameDecoder::tell, "tell()\n\nThe position of the next sample to come, in seconds.")
        .def_property_readonly("info", &FrameDecoder::info, "The stream's facts, as quavex.info() gives them.")
        .def_property_readonly("last_frame_valid", &FrameDecoder::lastFrameValid,
                               "False when the frame the last samples came from was damaged (given as silence).")
        .def_property_readonly("closed", &FrameDecoder::closed, "Whether close() was called.")
        .def("close", &FrameDecoder::close, "close()\n\nCloses the stream (and lets go of the source). Safe to call again.")
        .def("__enter__", [](py::object self) { return self; })
        .def("__exit__", [](FrameDecoder& self, const py::args&) { self.close(); return false; });
}

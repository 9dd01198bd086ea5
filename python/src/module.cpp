// The extension module quavex._quavex: reading QVX streams into NumPy
// arrays, the stream's facts, a frame-by-frame decoder, and the test
// encoder. The package quavex re-exports it.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <vector>

#include "encode_array.h"
#include "errors.h"
#include "opened_stream.h"
#include "stream_facts.h"

namespace quavex::python {
namespace {

// Decoding runs without the GIL; every so many frames it takes it to see
// whether Ctrl-C was pressed (about 6 s of audio, a few milliseconds of work).
constexpr size_t kFramesBetweenSignalChecks = 256;
// The output of a stream is estimated from its header, which may claim far
// more frames than its bytes hold: memory is set aside for at most this many
// pairs per byte of the source, then grows as needed.
constexpr uint64_t kReservedPairsPerByte = 64;

// None gives no value, which the caller reads as "from the start" or "to the end". An int too
// large for 64 bits becomes UINT64_MAX instead of an error.
std::optional<uint64_t> samplePosition(const py::object& value, const char* name) {
    if (value.is_none()) return std::nullopt;
    // bool is a subclass of int in Python and would pass the index check, so it is refused first.
    // PyIndex_Check lets NumPy integers through but not floats.
    if (py::isinstance<py::bool_>(value) || !PyIndex_Check(value.ptr())) {
        throw py::type_error(std::string(name) + " must be a sample position (an int) or None");
    }
    // PyNumber_Index returns a new reference, or null with a Python error set; stealing it hands
    // that reference to position without counting it twice.
    const py::int_ position = py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
    if (position.ptr() == nullptr) throw py::error_already_set();
    // Compared as Python ints, so the size does not matter. It has to come before the mask below,
    // which would turn -1 into a huge position instead of an error.
    if (position < py::int_(0)) throw py::value_error(std::string(name) + " must not be negative");
    // Positions past any stream's end are the end.
    const unsigned long long n = PyLong_AsUnsignedLongLongMask(position.ptr());
    // The mask keeps the low 64 bits, so comparing back shows whether anything was lost: 2**64 + 5
    // is masked to 5, differs from the original, and becomes UINT64_MAX.
    return py::int_(n).equal(position) ? n : UINT64_MAX;
}

// True for float32, false for int16.
bool wantsFloat32(const py::object& dtype) {
    const py::module_ np = py::module_::import("numpy");
    // np.dtype brings the accepted spellings ("int16", np.int16, a dtype object) to one form, so
    // two comparisons are enough; what NumPy cannot interpret raises its own error here.
    const py::object wanted = np.attr("dtype")(dtype);
    if (wanted.equal(np.attr("dtype")("int16"))) return false;
    if (wanted.equal(np.attr("dtype")("float32"))) return true;
    throw py::value_error("dtype must be int16 or float32, not " + py::str(wanted).cast<std::string>());
}

// The threads asked for: None is the calling thread alone.
unsigned checkThreads(const py::object& threads) {
    if (threads.is_none()) return 1;
    if (py::isinstance<py::bool_>(threads) || !PyIndex_Check(threads.ptr())) {
        throw py::type_error("threads must be a positive int or None");
    }
    // Zero and negative numbers are refused before the cast to unsigned, where -1 would turn into
    // a huge count. The result lies between 1 and 1024: a request for 5000 gives 1024.
    if (py::int_(threads) < py::int_(1)) throw py::value_error("threads must be at least 1");
    // More threads than processors only take turns.
    return static_cast<unsigned>(std::min<long long>(threads.cast<long long>(), 1024));
}

// The samples as T: int16 as they are, float32 over 32768 (exact: every
// 16-bit value over 2^15 is a float).
template <typename T>
void convert(std::span<const int16_t> pcm, T* out) {
    // The caller provides room for pcm.size() values at out; nothing is checked here.
    if constexpr (std::is_same_v<T, int16_t>) {
        std::copy(pcm.begin(), pcm.end(), out);
    } else {
        // The scale is a power of two, so multiplying is as exact as dividing: -32768 gives -1.0,
        // 16384 gives 0.5 and 32767 gives about 0.99997, so 1.0 itself is not reached.
        for (size_t i = 0; i < pcm.size(); ++i) out[i] = static_cast<float>(pcm[i]) * (1.0f / 32768.0f);
    }
}

// An (n, 2) array that owns the samples without copying them.
template <typename T>
py::array arrayOf(std::vector<T>&& samples) {
    // Taken before the vector is moved from below.
    const auto rows = static_cast<py::ssize_t>(samples.size() / 2);
    if (rows == 0) return py::array_t<T>(std::vector<py::ssize_t>{0, 2});
    // The vector moves to the heap because the array outlives this call; moving it keeps the same
    // buffer, so no sample is copied.
    auto* owned = new std::vector<T>(std::move(samples));
    const py::capsule owner(owned, [](void* p) { delete static_cast<std::vector<T>*>(p); });
    // Passing owner as the base makes pybind11 wrap the buffer instead of copying it. The capsule
    // deletes the vector when the last array or view that refers to it is gone.
    return py::array_t<T>(std::vector<py::ssize_t>{rows, 2}, owned->data(), owner);
}

// With the GIL released: whether a signal handler (Ctrl-C) has an exception
// for the caller; the exception stays set for it.
bool signalPending() {
    // Python's signal handlers run inside PyErr_CheckSignals, so the GIL is needed. It is given
    // back on return, while the exception stays with this thread's Python state.
    py::gil_scoped_acquire gil;
    return PyErr_CheckSignals() != 0;
}

// An estimate in stereo pairs, used for the first allocation alone; OutputArray corrects it in
// either direction. With 1152 samples a frame, 100 frames give 115200 pairs; a start of 100000
// leaves 15200, and a stop of 101000 cuts that to 1000.
uint64_t expectedPairs(const Decoder& decoder, uint64_t from, std::optional<uint64_t> to) {
    const StreamInfo& info = decoder.info();
    // Widened to 64 bits before the product, which could overflow 32 bits.
    uint64_t pairs = uint64_t{static_cast<uint32_t>(info.frameCount)} * kSamplesPerFrame;
    // Small sources count as 16384 bytes, so the limit is at least 1048576 pairs; a source of
    // 1000000 bytes may have 64000000 set aside.
    pairs = std::min(pairs, std::max<uint64_t>(static_cast<uint64_t>(info.fileBytes), 1u << 14) * kReservedPairsPerByte);
    // from may lie past the end, up to UINT64_MAX, and a plain unsigned subtraction would wrap to
    // a huge size.
    pairs = pairs > from ? pairs - from : 0;
    // The subtraction relies on to not being before from, which readStream checks.
    return to ? std::min(pairs, *to - from) : pairs;
}

// The output array, allocated by NumPy (which asks for huge pages for large
// arrays: far fewer page faults than memory of our own) and filled without
// the GIL; it is taken only to grow the array past the header's estimate.
template <typename T>
class OutputArray {
public:
    // Needs the GIL, as it allocates a NumPy array. The data pointer is fetched once here so that
    // append can write without touching a Python object.
    explicit OutputArray(uint64_t pairs) : array_(std::vector<py::ssize_t>{static_cast<py::ssize_t>(pairs), 2}) {
        data_ = array_.mutable_data();
        capacity_ = pairs * 2;
    }

    // Without the GIL.
    void append(std::span<const int16_t> pcm) {
        // Sizes are in single values, not pairs. The check comes before the write, and grow
        // replaces data_, so the target address must be worked out after it.
        if (size_ + pcm.size() > capacity_) grow(size_ + pcm.size());
        convert(pcm, data_ + size_);
        size_ += pcm.size();
    }

    // With the GIL: the array cut to the samples written.
    py::array finish() {
        // An exact estimate hands the array over without a copy. Otherwise the samples go to an
        // array of the right size, so that the caller does not keep the spare memory. Either way
        // the object is done with after this call.
        if (size_ == capacity_) return std::move(array_);
        py::array_t<T> cut(std::vector<py::ssize_t>{static_cast<py::ssize_t>(size_ / 2), 2});
        std::copy_n(data_, size_, cut.mutable_data());
        return cut;
    }

private:
    // At least doubles the room, so that repeated growing copies each sample few times on average.
    // From 2304 values with 2400 needed: the larger of 2400 and 4608, halved, is 2304 pairs; one
    // frame more makes 3456 pairs, or 6912 values.
    void grow(size_t needed) {
        py::gil_scoped_acquire gil;
        const size_t pairs = std::max(needed, capacity_ * 2) / 2 + kSamplesPerFrame;
        py::array_t<T> larger(std::vector<py::ssize_t>{static_cast<py::ssize_t>(pairs), 2});
        std::copy_n(data_, size_, larger.mutable_data());
        // The old array is let go here, so the copy must come before and data_ must be fetched
        // anew after; the old pointer would refer to freed memory.
        array_ = std::move(larger);
        data_ = array_.mutable_data();
        capacity_ = pairs * 2;
    }

    py::array_t<T> array_;
    T* data_;
    // Capacity and size count values of T, two to a stereo pair, and size_ does not exceed
    // capacity_.
    size_t capacity_;
    size_t size_ = 0;
};

// Decodes piece by piece into one array. The array is made before the GIL is released and finished
// after it is back, and being declared outside the block it is also destroyed with the GIL when an
// exception passes through.
template <typename T>
py::array decodeRange(OpenedStream& stream, uint64_t from, std::optional<uint64_t> to) {
    OutputArray<T> out(expectedPairs(stream.decoder, from, to));
    bool interrupted = false;
    {
        py::gil_scoped_release release;
        Decoder& decoder = stream.decoder;
        decoder.seekToSample(from);
        std::vector<int16_t> piece(size_t{kFramesBetweenSignalChecks} * kFrameValues);
        for (size_t frames = kFramesBetweenSignalChecks; !to || decoder.samplePosition() < *to; frames += kFramesBetweenSignalChecks) {
            size_t wanted = piece.size() / 2;
            // The last piece is cut so that the decoder stops exactly at to; the loop condition
            // has made sure that the difference is above zero.
            if (to) wanted = static_cast<size_t>(std::min<uint64_t>(wanted, *to - decoder.samplePosition()));
            const size_t got = decoder.read(std::span<int16_t>(piece).first(wanted * 2));
            out.append(std::span<const int16_t>(piece).first(got * 2));
            // A short read is the end of the stream or a source that failed; what did arrive has
            // been appended already, and the check after the loop tells the two apart.
            if (got < wanted) break;
            // frames moves in steps of the interval, so the signals are looked at once after each
            // full piece.
            if (frames % kFramesBetweenSignalChecks == 0 && signalPending()) {
                interrupted = true;
                break;
            }
        }
    }
    // Picks up the exception the signal handler left, which needs the GIL and so waits until the
    // block has ended. The samples decoded so far are dropped.
    if (interrupted) throw py::error_already_set();
    // To the decoder a failed read looks like the end of the data; without this check a cut-off
    // array would be returned as if it were whole.
    stream.raiseIfSourceFailed();
    return out.finish();
}

py::tuple readStream(const py::object& source, const py::object& start, const py::object& stop, const py::object& dtype,
               const py::object& threads) {
    // The arguments are checked before the source is opened, so that a wrong one raises without a
    // file being opened or a pipe being read empty.
    const uint64_t from = samplePosition(start, "start").value_or(0);
    const std::optional<uint64_t> to = samplePosition(stop, "stop");
    // Equal positions are allowed and give an empty array. decodeRange and expectedPairs rely on
    // this order when they subtract.
    if (to && *to < from) throw py::value_error("stop must not be before start");
    const bool asFloat = wantsFloat32(dtype);
    const std::unique_ptr<OpenedStream> stream = openSource(source, checkThreads(threads));
    py::array samples = asFloat ? decodeRange<float>(*stream, from, to) : decodeRange<int16_t>(*stream, from, to);
    return py::make_tuple(std::move(samples), kSampleRate);
}

// The stream's facts, its samples counted by parsing it through.
py::dict measuredFacts(OpenedStream& stream) {
    uint64_t samples;
    {
        py::gil_scoped_release release;
        samples = stream.countSamples();
    }
    // Checked before the facts are built, as a failed read would have left the count too low.
    stream.raiseIfSourceFailed();
    return streamFacts(stream.decoder.info(), stream.path, samples);
}

py::dict streamInfo(const py::object& source) {
    const std::unique_ptr<OpenedStream> stream = openSource(source);
    return measuredFacts(*stream);
}

// quavex.Decoder. Its methods release the GIL while they decode, and take a
// lock of their own, so that two threads sharing one decoder take turns
// instead of corrupting it.
class FrameDecoder {
public:
    // The dtype is checked in the initializer, before the source is opened. The path is kept apart
    // from the stream because errors are reported after the lock is gone, when another thread may
    // have closed it.
    FrameDecoder(const py::object& source, const py::object& dtype, const py::object& threads)
        : asFloat_(wantsFloat32(dtype)) {
        stream_ = openSource(source, checkThreads(threads));
        path_ = stream_->path;
    }

    py::array next() {
        std::vector<int16_t> pcm;
        std::shared_ptr<SourceFailure> failure;
        {
            // The GIL goes before the lock is taken, here and in the other methods. A thread
            // waiting for the lock with the GIL held would block for good if the lock's owner
            // needed the GIL to read from a file object. On leaving, the lock is freed first, then
            // the GIL retaken.
            py::gil_scoped_release release;
            const std::lock_guard lock(mutex_);
            const auto frame = open().next();
            // Copied under the lock, since another thread's call may move the decoder on as soon
            // as it is free.
            pcm.assign(frame.begin(), frame.end());
            // Sharing ownership keeps the failure alive even if another thread closes the stream
            // before it is reported.
            failure = stream_->failure;
        }
        // Comes before the test for an empty frame: a failed read may give no samples either, and
        // would otherwise end the iteration as if the stream were complete.
        raiseIfFailed(failure);
        if (pcm.empty()) throw py::stop_iteration();
        if (!asFloat_) return arrayOf(std::move(pcm));
        std::vector<float> samples(pcm.size());
        convert(std::span<const int16_t>(pcm), samples.data());
        return arrayOf(std::move(samples));
    }

    // The time becomes the nearest sample: 1.5 s is sample 66150, and 0.00001 s (0.441 samples) is
    // sample 0. The limit applies before the conversion to an integer, which is undefined for a
    // double out of range.
    double seek(double seconds) {
        // Written as a negated comparison so that NaN, which compares false with everything, is
        // refused too.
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
        // Called once the block above has freed the lock: tell takes it again, and a std::mutex
        // locked twice by one thread would deadlock.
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
        // Facts made once are given even after close, since the closed check is passed only when
        // they have to be counted.
        if (!info_) {
            uint64_t samples = 0;
            StreamInfo header{};
            std::shared_ptr<SourceFailure> failure;
            {
                py::gil_scoped_release release;
                const std::lock_guard lock(mutex_);
                // Called for its closed check alone; the next lines use stream_ directly, which is
                // null after close.
                open();
                samples = stream_->countSamples();
                // Copied by value, so that the dict can be built with the GIL and without the
                // lock.
                header = stream_->decoder.info();
                failure = stream_->failure;
            }
            // Raised before info_ is set, so that a count cut short by a failure is not kept.
            raiseIfFailed(failure);
            info_ = streamFacts(header, path_, samples);
        }
        // A copy, so that a caller who changes the dict does not change the facts kept here.
        return info_.attr("copy")();
    }
    bool closed() const { return !stream_; }

    void close() {
        // Declared outside the block so that it outlives both the lock and the time without the
        // GIL.
        std::unique_ptr<OpenedStream> closing;
        {
            py::gil_scoped_release release;
            const std::lock_guard lock(mutex_);
            // Taking the lock waits for a decoding call in progress; later calls find stream_ null
            // and raise ValueError. A second close moves a null pointer and does nothing.
            closing = std::move(stream_);
        }
        // Destroyed with the GIL: the source may hold a Python file object.
    }

private:
    void raiseIfFailed(const std::shared_ptr<SourceFailure>& failure) const {
        // Qualified because this method hides the namespace's function of the same name. Needs the
        // GIL, as it builds Python exceptions.
        if (failure) python::raiseIfFailed(*failure, path_);
    }

    // Call with mutex_ held, and use the reference only as long as it is. The exception is a C++
    // one that pybind11 translates later, so throwing it without the GIL works.
    Decoder& open() {
        if (!stream_) throw py::value_error("the decoder is closed");
        return stream_->decoder;
    }

    bool asFloat_;
    // Null once closed.
    std::unique_ptr<OpenedStream> stream_;
    py::object path_;
    py::object info_;  // the facts, once asked for
    // Guards stream_ and the decoder's position; taken only with the GIL released.
    std::mutex mutex_;
};

constexpr const char* kModuleDoc = R"(Reads QVX audio streams into NumPy arrays.

QVX streams are 16-bit stereo at 44100 Hz. quavex.read() gives a stream's
samples as an array of shape (samples, 2), left then right, exactly the
decoder's PCM; quavex.info() what the stream header says; quavex.Decoder
goes through a stream frame by frame, with exact seeks; quavex.encode()
makes streams with the project's test encoder.

A source is a path (str or os.PathLike), a bytes-like object (bytes,
bytearray, memoryview, mmap, a NumPy uint8 array) or a binary file object
(opened with 'rb', io.BytesIO, ...). A file object is read from its
beginning whatever its position; one that cannot seek (a pipe), like a
path naming a pipe, is read whole first.
)";

constexpr const char* kReadDoc = R"(read(source, start=None, stop=None, dtype="int16", threads=None)

Decodes a QVX stream into a NumPy array.

Returns (samples, 44100): samples has the shape (n, 2), left then right.
With dtype="int16" the values are exactly the decoder's 16-bit PCM; with
dtype="float32" they are the same values divided by 32768.

start and stop are sample positions (stereo pairs from the start of the
decoded output, 44100 per second): the array holds samples start to
stop - 1, the very samples a full decoding holds there. stop past the end
stops at the end; start past the end gives an empty array.

Damaged frames come out as silence, as a player gives them.

threads is the number of threads the stream is decoded on (None or 1: the
calling thread alone); the samples are the same for any number. A file
object is read by the calling thread alone, whatever the number.

The GIL is released while decoding, so other Python threads run meanwhile
(a file object's methods are called with the GIL held).

Raises CannotOpenError, NotAQvxStreamError, UnsupportedHeaderError (all
quavex.Error), ReadError when reading the source fails on the way (with
the file's OSError or the file object's exception as the cause), TypeError
or ValueError for wrong arguments.
)";

constexpr const char* kInfoDoc = R"(info(source)

What a QVX stream's header says, as a dict with the fields of
`quavex info --json`: file (the path, None for other sources),
streamVersion, profile, profileNumber, bitrateKbps, bitrateMode,
sampleRate, channels, frames, durationMs (the header's frames x 1152),
samples (what a full decoding delivers: the length of read()'s array),
stereoMode, midSideStereo, intensityStereo, id3v2, id3v2Bytes, id3v1,
id3v1Bytes, streamBytes, summary. The samples are counted by parsing the
stream, several times faster than decoding it. Raises as read() does.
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
    // Holds for the functions defined while options lives, so it must stand before them.
    options.disable_function_signatures();
    m.doc() = kModuleDoc;
    m.attr("__version__") = QUAVEX_VERSION;
    m.attr("SAMPLE_RATE") = quavex::kSampleRate;
    addExceptions(m);

    // The arguments arrive as plain Python objects and readStream checks them itself, which keeps
    // pybind11 from converting, say, True to a thread count.
    m.def("read", &readStream, kReadDoc, py::arg("source"), py::arg("start") = py::none(), py::arg("stop") = py::none(),
          py::arg("dtype") = "int16", py::arg("threads") = py::none());
    m.def("info", &streamInfo, kInfoDoc, py::arg("source"));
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

    // __iter__ and __enter__ give the object itself, so a second loop goes on from where the first
    // one stopped. __exit__ closes the decoder and returns false, which lets an exception from the
    // with block pass on.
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

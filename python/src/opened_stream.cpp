#include "opened_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "errors.h"
#include "quavex/byte_source.hpp"

namespace quavex::python {
namespace {

// A file read through its own descriptor (a duplicate of the one opened),
// at positions of its own. A failed read is kept with its errno, so that
// it is reported instead of taken for the end of the stream.
class DescriptorSource final : public ByteSource {
public:
    DescriptorSource(int descriptor, std::shared_ptr<SourceFailure> failure)
        : descriptor_(descriptor), failure_(std::move(failure)) {}
    ~DescriptorSource() override { ::close(descriptor_); }

    size_t read(void* buffer, size_t size) override {
        size_t done = 0;
        while (done < size && failure_->errnoValue == 0) {
            const ssize_t n = ::pread(descriptor_, static_cast<char*>(buffer) + done, size - done,
                                      static_cast<off_t>(position_));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) failure_->errnoValue = errno;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
            position_ += static_cast<uint64_t>(n);
        }
        return done;
    }

    bool seek(uint64_t offset) override {
        position_ = offset;
        return failure_->errnoValue == 0;
    }

    uint64_t size() override {
        struct stat file {};
        if (::fstat(descriptor_, &file) != 0) {
            failure_->errnoValue = errno;
            return 0;
        }
        return static_cast<uint64_t>(file.st_size);
    }

private:
    int descriptor_;
    uint64_t position_ = 0;
    std::shared_ptr<SourceFailure> failure_;
};

// All of a descriptor's bytes, for files that cannot be read at positions
// (a pipe or a terminal named by its path); false with errno set on failure.
bool readAll(int descriptor, std::vector<uint8_t>& out) {
    uint8_t chunk[1 << 16];
    for (;;) {
        const ssize_t n = ::read(descriptor, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        out.insert(out.end(), chunk, chunk + n);
    }
}

// A binary file object read through its own methods. The decoder calls it
// without the GIL (decoding runs with it released); each call takes the GIL
// for as long as it talks to the object.
class FileObjectSource final : public ByteSource {
public:
    FileObjectSource(py::object file, std::shared_ptr<SourceFailure> failure)
        : file_(std::move(file)), failure_(std::move(failure)), readinto_(py::hasattr(file_, "readinto")) {}

    ~FileObjectSource() override {
        py::gil_scoped_acquire gil;
        file_ = py::object();
    }

    size_t read(void* buffer, size_t size) override {
        py::gil_scoped_acquire gil;
        size_t done = 0;
        if (failure_->failed()) return 0;
        try {
            // The source keeps its own position: the caller may have moved
            // the file between two frames, or read from it.
            file_.attr("seek")(position_);
            // Raw files may return less than asked before their end: ask
            // again until the end (0 bytes) or the size is reached.
            while (done < size) {
                const size_t got = readOnce(static_cast<char*>(buffer) + done, size - done);
                if (got == 0) break;
                done += got;
            }
        } catch (py::error_already_set& e) {
            keep(e);
        } catch (py::cast_error&) {
            keepTypeError("the file object's readinto() did not return a count");
        }
        position_ += done;
        return done;
    }

    bool seek(uint64_t offset) override {
        position_ = offset;
        return !failure_->failed();
    }

    uint64_t size() override {
        py::gil_scoped_acquire gil;
        if (failure_->failed()) return 0;
        try {
            // The length by seeking to the end (every read seeks first).
            const auto end = file_.attr("seek")(0, 2).cast<int64_t>();
            return end > 0 ? static_cast<uint64_t>(end) : 0;
        } catch (py::error_already_set& e) {
            keep(e);
            return 0;
        } catch (py::cast_error&) {
            keepTypeError("the file object's seek() did not return the new position");
            return 0;
        }
    }

private:
    size_t readOnce(char* into, size_t size) {
        if (readinto_) {
            // The file writes straight into the decoder's buffer. The view is
            // released afterwards, so that a file keeping it cannot reach the
            // memory later.
            py::memoryview view = py::memoryview::from_memory(into, static_cast<py::ssize_t>(size), false);
            py::object got = file_.attr("readinto")(view);
            view.attr("release")();
            if (got.is_none()) throw noDataNow();
            const auto n = got.cast<py::ssize_t>();
            if (n < 0 || static_cast<size_t>(n) > size) throw typeError("the file object's readinto() returned a wrong count");
            return static_cast<size_t>(n);
        }
        py::object got = file_.attr("read")(size);
        if (got.is_none()) throw noDataNow();
        if (!PyBytes_Check(got.ptr())) {
            if (PyUnicode_Check(got.ptr())) throw typeError("the file object is in text mode: open it with 'rb'");
            throw typeError("the file object's read() did not return bytes");
        }
        const auto bytes = got.cast<py::bytes>();
        const std::string_view data = bytes;
        const size_t n = std::min(data.size(), size);
        std::memcpy(into, data.data(), n);
        return n;
    }

    static py::error_already_set typeError(const char* text) {
        PyErr_SetString(PyExc_TypeError, text);
        return py::error_already_set();
    }
    static py::error_already_set noDataNow() {
        PyErr_SetString(PyExc_BlockingIOError, "the file object had no data ready (non-blocking files cannot be read)");
        return py::error_already_set();
    }

    // Keeps the exception (the first one) and clears it: the decoder only
    // sees a short read or a failed seek, and the caller gets the exception
    // as the cause of a ReadError. Interrupts (Ctrl-C) end the decoding the
    // same way.
    void keepTypeError(const char* text) {
        py::error_already_set e = typeError(text);
        keep(e);
    }

    void keep(py::error_already_set& e) {
        e.restore();
        PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
        PyErr_Fetch(&type, &value, &traceback);
        PyErr_NormalizeException(&type, &value, &traceback);
        if (traceback != nullptr) PyException_SetTraceback(value, traceback);
        if (!failure_->failed()) failure_->exception = py::reinterpret_steal<py::object>(value);
        else Py_XDECREF(value);
        Py_XDECREF(type);
        Py_XDECREF(traceback);
    }

    py::object file_;
    std::shared_ptr<SourceFailure> failure_;
    bool readinto_;
    uint64_t position_ = 0;
};

}  // namespace

HeldBytes::~HeldBytes() {
    if (borrowed_) PyBuffer_Release(&view_);
}

void HeldBytes::hold(const py::handle& object) {
    Py_buffer view{};
    if (PyObject_GetBuffer(object.ptr(), &view, PyBUF_SIMPLE) != 0) throw py::error_already_set();
    if (view.readonly) {
        view_ = view;
        borrowed_ = true;
        return;
    }
    const auto* data = static_cast<const uint8_t*>(view.buf);
    copy_.assign(data, data + view.len);
    PyBuffer_Release(&view);
}

void HeldBytes::keep(std::vector<uint8_t> bytes) { copy_ = std::move(bytes); }

std::span<const uint8_t> HeldBytes::bytes() const {
    if (borrowed_) return {static_cast<const uint8_t*>(view_.buf), static_cast<size_t>(view_.len)};
    return copy_;
}

OpenedStream::~OpenedStream() {
    decoder.close();
    if (descriptor >= 0) ::close(descriptor);
}

template <typename AnyDecoder>
OpenError OpenedStream::openOn(AnyDecoder& target) {
    OpenError error = OpenError::none;
    switch (kind) {
        case Kind::bytes:
            error = target.open(bytes.bytes());
            break;
        case Kind::file: {
            const int copy = ::dup(descriptor);
            if (copy < 0) {
                failure->errnoValue = errno;
                return OpenError::cannotOpenFile;
            }
            error = target.open(std::make_unique<DescriptorSource>(copy, failure));
            break;
        }
        case Kind::fileObject: {
            std::unique_ptr<ByteSource> source;
            {
                // Read from position 0: the stream is the whole file,
                // wherever the file was left.
                py::gil_scoped_acquire gil;
                source = std::make_unique<FileObjectSource>(fileObject, failure);
            }
            error = target.open(std::move(source));
            break;
        }
    }
    return error;
}

void raiseIfFailed(const SourceFailure& failure, const py::object& path) {
    if (failure.exception && !failure.exception.is_none()) raiseReadError(failure.exception);
    if (failure.errnoValue != 0) {
        const py::object error = py::reinterpret_borrow<py::object>(PyExc_OSError)(
            failure.errnoValue, std::strerror(failure.errnoValue), path);
        raiseReadError(error);
    }
}

void OpenedStream::raiseIfSourceFailed() const { raiseIfFailed(*failure, path); }

namespace {

// The first open, without the GIL; raises what it failed for.
void openFirst(OpenedStream& opened, const std::string& what) {
    OpenError error;
    {
        py::gil_scoped_release release;
        error = opened.open();
    }
    opened.raiseIfSourceFailed();
    if (error != OpenError::none) raiseOpenError(error, what, 0);
}

// A path: opened here, so that the reason of a failure is known and every
// reopening reads the same file.
void openPath(OpenedStream& opened, const std::string& path) {
    const std::string name = opened.path.cast<std::string>();
    opened.descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (opened.descriptor < 0) raiseOpenError(OpenError::cannotOpenFile, name, errno);
    struct stat file {};
    if (::fstat(opened.descriptor, &file) != 0) raiseOpenError(OpenError::cannotOpenFile, name, errno);
    if (S_ISDIR(file.st_mode)) raiseOpenError(OpenError::cannotOpenFile, name, EISDIR);
    if (S_ISREG(file.st_mode)) {
        opened.kind = OpenedStream::Kind::file;
    } else {
        // A pipe or a device read whole first, as it cannot be read at positions.
        std::vector<uint8_t> all;
        bool ok;
        {
            py::gil_scoped_release release;
            ok = readAll(opened.descriptor, all);
        }
        if (!ok) {
            opened.failure->errnoValue = errno;
            opened.raiseIfSourceFailed();
        }
        opened.bytes.keep(std::move(all));
        opened.kind = OpenedStream::Kind::bytes;
    }
    openFirst(opened, name);
}

}  // namespace

std::unique_ptr<OpenedStream> openSource(const py::object& source, unsigned threads) {
    auto opened = std::make_unique<OpenedStream>();
    if (threads > 1) opened->decoder = Decoder(DecoderOptions{.threads = static_cast<int>(threads)});
    const py::module_ os = py::module_::import("os");

    if (py::isinstance<py::str>(source) || py::hasattr(source, "__fspath__")) {
        opened->path = os.attr("fspath")(source);
        if (!py::isinstance<py::str>(opened->path)) opened->path = os.attr("fsdecode")(opened->path);
        openPath(*opened, os.attr("fsencode")(opened->path).cast<std::string>());
        return opened;
    }

    if (PyObject_CheckBuffer(source.ptr())) {
        opened->bytes.hold(source);
        openFirst(*opened, "the bytes given");
        return opened;
    }

    if (py::hasattr(source, "read")) {
        const py::module_ io = py::module_::import("io");
        if (py::isinstance(source, io.attr("TextIOBase"))) {
            throw py::type_error("the file object is in text mode: open it with 'rb'");
        }
        const bool seekable = py::hasattr(source, "seekable") && py::hasattr(source, "seek") &&
                              py::hasattr(source, "tell") && source.attr("seekable")().cast<bool>();
        if (seekable) {
            opened->kind = OpenedStream::Kind::fileObject;
            opened->fileObject = source;
        } else {
            // A pipe or socket: its bytes are gathered first, since decoding
            // and seeking reposition the source.
            py::object all = source.attr("read")();
            if (!py::isinstance<py::bytes>(all) && !PyByteArray_Check(all.ptr())) {
                throw py::type_error("the file object's read() did not return bytes");
            }
            opened->bytes.hold(all);
        }
        openFirst(*opened, "the file object");
        return opened;
    }

    throw py::type_error("source must be a path, a bytes-like object or a binary file object, not " +
                         py::type::of(source).attr("__name__").cast<std::string>());
}

}  // namespace quavex::python

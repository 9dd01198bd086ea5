#include "opened_stream.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "errors.h"
#include "quavex/byte_source.hpp"

namespace quavex::python {
namespace {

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
        return done;
    }

    bool seek(uint64_t offset) override {
        py::gil_scoped_acquire gil;
        if (failure_->failed()) return false;
        try {
            file_.attr("seek")(offset);
            return true;
        } catch (py::error_already_set& e) {
            keep(e);
            return false;
        }
    }

    uint64_t size() override {
        py::gil_scoped_acquire gil;
        if (failure_->failed()) return 0;
        try {
            // The length by seeking to the end, and back where the decoder
            // expects the position to be.
            const py::object here = file_.attr("tell")();
            const auto end = file_.attr("seek")(0, 2).cast<int64_t>();
            file_.attr("seek")(here);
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

std::span<const uint8_t> HeldBytes::bytes() const {
    if (borrowed_) return {static_cast<const uint8_t*>(view_.buf), static_cast<size_t>(view_.len)};
    return copy_;
}

void OpenedStream::raiseIfSourceFailed() const {
    if (failure && failure->failed()) raiseReadError(failure->exception);
}

std::unique_ptr<OpenedStream> openSource(const py::object& source) {
    auto opened = std::make_unique<OpenedStream>();
    const py::module_ os = py::module_::import("os");

    if (py::isinstance<py::str>(source) || py::hasattr(source, "__fspath__")) {
        opened->path = os.attr("fspath")(source);
        if (!py::isinstance<py::str>(opened->path)) opened->path = os.attr("fsdecode")(opened->path);
        const std::string path = os.attr("fsencode")(opened->path).cast<std::string>();
        OpenError error;
        {
            py::gil_scoped_release release;
            error = opened->decoder.open(path);
        }
        if (error == OpenError::none) return opened;
        int errnoValue = 0;
        if (error == OpenError::cannotOpenFile) {
            // The reason the file could not be opened, asked again for the message.
            if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
                std::fclose(file);
            } else {
                errnoValue = errno;
            }
        }
        raiseOpenError(error, opened->path.cast<std::string>(), errnoValue);
    }

    if (PyObject_CheckBuffer(source.ptr())) {
        opened->bytes.hold(source);
        const OpenError error = opened->decoder.open(opened->bytes.bytes());
        if (error != OpenError::none) raiseOpenError(error, "the bytes given", 0);
        return opened;
    }

    if (py::hasattr(source, "read")) {
        const py::module_ io = py::module_::import("io");
        if (py::isinstance(source, io.attr("TextIOBase"))) {
            throw py::type_error("the file object is in text mode: open it with 'rb'");
        }
        const bool seekable = py::hasattr(source, "seekable") && py::hasattr(source, "seek") &&
                              py::hasattr(source, "tell") && source.attr("seekable")().cast<bool>();
        if (!seekable) {
            // A pipe or socket: its bytes are gathered first, since decoding
            // and seeking reposition the source.
            py::object all = source.attr("read")();
            if (!py::isinstance<py::bytes>(all) && !PyByteArray_Check(all.ptr())) {
                throw py::type_error("the file object's read() did not return bytes");
            }
            opened->bytes.hold(all);
            const OpenError error = opened->decoder.open(opened->bytes.bytes());
            if (error != OpenError::none) raiseOpenError(error, "the file object", 0);
            return opened;
        }
        // The stream is the whole file, whatever the position it was left at.
        source.attr("seek")(0);
        opened->failure = std::make_shared<SourceFailure>();
        auto file = std::make_unique<FileObjectSource>(source, opened->failure);
        OpenError error;
        {
            py::gil_scoped_release release;
            error = opened->decoder.open(std::move(file));
        }
        opened->raiseIfSourceFailed();
        if (error != OpenError::none) raiseOpenError(error, "the file object", 0);
        return opened;
    }

    throw py::type_error("source must be a path, a bytes-like object or a binary file object, not " +
                         py::type::of(source).attr("__name__").cast<std::string>());
}

}  // namespace quavex::python

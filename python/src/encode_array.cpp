/*
 * Converts an array of stereo samples to 16-bit PCM, encodes it in memory and puts the finished
 * stream at the path with one rename. encodeArray resolves the path and converts the samples while
 * it holds the GIL, then encodes and writes without it. Failures in that stretch are kept as a
 * message or an errno and become Python exceptions only once the GIL is back.
 */
#include "encode_array.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <string>

#include <pybind11/numpy.h>

#include "encoder/encoder.h"
#include "encoder/encoder_error.h"

namespace quavex::python {
namespace {

encoder::Pcm pcmFrom(const py::object& samples) {
    const py::module_ np = py::module_::import("numpy");
    const py::array array = np.attr("asarray")(samples);
    if (array.ndim() != 2 || array.shape(1) != 2) {
        throw py::value_error("samples must have the shape (n, 2): one row per stereo sample, left then right");
    }
    encoder::Pcm pcm;
    const auto pairs = static_cast<size_t>(array.shape(0));
    pcm.samples.resize(pairs * 2);
    const char kind = array.dtype().kind();
    if (kind == 'i' && array.dtype().itemsize() == 2) {
        // c_style gives a contiguous row-by-row copy where the array is sliced or transposed, so
        // the linear copy keeps left and right alternating.
        const auto values = py::array_t<int16_t, py::array::c_style>::ensure(array);
        std::copy_n(values.data(), pcm.samples.size(), pcm.samples.begin());
    } else if (kind == 'f') {
        const auto values = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(array);
        const double* v = values.data();
        for (size_t i = 0; i < pcm.samples.size(); ++i) {
            if (!std::isfinite(v[i])) throw py::value_error("samples must be finite numbers");
            // Halves round to even in the default rounding mode. 0.5 becomes 16384, while 1.0
            // becomes 32768, one past the int16 range, and is clipped to 32767.
            const double scaled = std::nearbyint(v[i] * 32768.0);
            pcm.samples[i] = static_cast<int16_t>(std::clamp(scaled, -32768.0, 32767.0));
        }
    } else {
        throw py::type_error("samples must be int16, or floating point from -1 to 1, not " +
                             py::str(array.dtype()).cast<std::string>());
    }
    return pcm;
}

[[noreturn]] void raiseOsError(const std::string& path) {
    PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
    throw py::error_already_set();
}

// Writes the file under a temporary name beside it and renames it, so that a
// failure leaves nothing (and an older file of that name stays as it was).
// Returns 0, or the errno of the failure.
int writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return errno;
    // mkstemp makes the file private; a new file gets the usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    size_t done = 0;
    int error = ::fchmod(fd, 0666 & ~mask) == 0 ? 0 : errno;
    // write may take only part of the bytes, or be interrupted before it takes any; either way the
    // loop goes on from done.
    while (error == 0 && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno != EINTR) error = errno;
        if (n > 0) done += static_cast<size_t>(n);
    }
    // close can report a write error that came late, so its result counts before the rename puts
    // the file in place. An earlier error is kept.
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && std::rename(temp.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) ::unlink(temp.c_str());
    return error;
}

}  // namespace

void encodeArray(const py::object& samples, const py::object& path, int quality, int version) {
    const py::module_ os = py::module_::import("os");
    const py::object given = os.attr("fspath")(path);
    const std::string file = os.attr("fsencode")(given).cast<std::string>();
    // The file is replaced by a rename, which would put a regular file in
    // the place of a device or a pipe.
    struct stat existing {};
    // stat follows links, so a link to a device is refused too. A directory passes here and is
    // left for the rename to refuse.
    if (::stat(file.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode) && !S_ISDIR(existing.st_mode)) {
        PyErr_SetObject(PyExc_OSError, py::make_tuple(EEXIST, "exists and is not a regular file", given).ptr());
        throw py::error_already_set();
    }

    encoder::EncoderOptions options;
    options.quality = quality;
    options.version = version;
    const encoder::Pcm pcm = pcmFrom(samples);
    int error = 0;
    std::string refused;
    {
        py::gil_scoped_release release;
        try {
            const encoder::EncodedStream stream = encoder::encode(pcm, options);
            error = writeFile(file, stream.file);
        } catch (const encoder::EncoderError& e) {
            refused = e.what();
        }
    }
    if (!refused.empty()) throw py::value_error(refused);
    if (error != 0) {
        // Taking the GIL back may have changed errno, which raiseOsError reads.
        errno = error;
        raiseOsError(file);
    }
}

}  // namespace quavex::python

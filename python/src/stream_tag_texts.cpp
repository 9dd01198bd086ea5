/*
 * Fetches the bytes in front of the audio and the 128 at the end, as the opened decoder's info
 * describes them, and has readStreamTags() parse both. Each kind of source has its own way to the
 * bytes: a copy from memory, pread on the descriptor, or the file object's methods. A range that
 * cannot be had in full ends in a StreamTags holding only a problem text. A file object's position
 * is not put back afterwards.
 */
#include "stream_tag_texts.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace quavex::python {
namespace {

constexpr size_t kId3v1Bytes = 128;

// All `size` bytes at `offset` of a descriptor; false when fewer are there.
bool readAt(int descriptor, uint64_t offset, std::vector<uint8_t>& out, size_t size) {
    out.resize(size);
    size_t done = 0;
    while (done < size) {
        // pread leaves the descriptor's own offset alone. It may give less than asked: after 100
        // of 128 bytes the next call asks for 28 at offset + 100. Zero means the end of the file.
        const ssize_t n = ::pread(descriptor, out.data() + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool readFromFileObject(const py::object& file, int64_t offset, int whence, std::vector<uint8_t>& out, size_t size) {
    file.attr("seek")(offset, whence);
    const py::object got = file.attr("read")(size);
    if (!PyBytes_Check(got.ptr())) return false;
    // The view points into the bytes object, so got must live until the copy is made.
    const std::string_view bytes = got.cast<std::string_view>();
    out.assign(bytes.begin(), bytes.end());
    return out.size() == size;
}

StreamTags problem(const std::string& text) {
    StreamTags tags;
    tags.problems.push_back("the tags could not be read: " + text);
    return tags;
}

}  // namespace

StreamTags readTagTexts(OpenedStream& stream) {
    const StreamInfo& info = stream.decoder.info();
    // A negative size counts as 0, and a larger one than kMostTagBytes is cut to it, which bounds
    // the memory taken.
    const size_t front = static_cast<size_t>(std::clamp<int64_t>(info.tagBytes, 0, kMostTagBytes));
    std::vector<uint8_t> id3v2, id3v1;
    switch (stream.kind) {
        case OpenedStream::Kind::bytes: {
            const std::span<const uint8_t> bytes = stream.bytes.bytes();
            // Both ranges must fit without overlapping: 1000 bytes in front and an ID3v1 tag need
            // 1128. The pointer arithmetic below depends on it.
            if (bytes.size() < front + (info.id3v1 ? kId3v1Bytes : 0)) return problem("the data is shorter than its stream says");
            id3v2.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(front));
            if (info.id3v1) id3v1.assign(bytes.end() - kId3v1Bytes, bytes.end());
            break;
        }
        case OpenedStream::Kind::file: {
            // Unsigned from here on, so the test against kId3v1Bytes has to come before the
            // subtraction, which would wrap around for a file of 100 bytes.
            const auto size = static_cast<uint64_t>(std::max<int64_t>(info.fileBytes, 0));
            if (!readAt(stream.descriptor, 0, id3v2, front) ||
                (info.id3v1 && (size < kId3v1Bytes || !readAt(stream.descriptor, size - kId3v1Bytes, id3v1, kId3v1Bytes)))) {
                return problem(errno != 0 ? std::strerror(errno) : "the file is shorter than its stream says");
            }
            break;
        }
        case OpenedStream::Kind::fileObject:
            try {
                if (!readFromFileObject(stream.fileObject, 0, 0, id3v2, front) ||
                    (info.id3v1 && !readFromFileObject(stream.fileObject, -static_cast<int64_t>(kId3v1Bytes), 2, id3v1, kId3v1Bytes))) {
                    return problem("the file object gave fewer bytes than its stream says");
                }
            } catch (py::error_already_set& e) {
                // Interrupts go on; any other failure of the file object is
                // the tags' problem, and the decoding meets it again.
                if (!e.matches(PyExc_Exception)) throw;
                return problem(py::str(e.value()).cast<std::string>());
            }
            break;
    }
    StreamTags tags = readStreamTags(id3v2, id3v1);
    if (info.tagBytes > kMostTagBytes) {
        tags.problems.push_back("the ID3v2 tags take " + std::to_string(info.tagBytes) +
                                " bytes: only the tags in the first 64 MiB were read");
    }
    return tags;
}

}  // namespace quavex::python

/*
 * Reads the tag ranges the decoder's info names from the stream's own source and has
 * readStreamTags() parse them. It can be called without the GIL, which is taken only for a file
 * object. A failed read of a file or file object gives a StreamTags with one problem text and no
 * tags, while bytes in memory are cut to what is there.
 */
#include "stream_tags.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace quavex::python {
namespace {

constexpr int64_t kId3v1Bytes = 128;

// Reads `size` bytes at `offset` of a descriptor; false when it cannot.
bool readAt(int fd, int64_t offset, std::vector<uint8_t>& out, size_t size) {
    out.resize(size);
    size_t done = 0;
    while (done < size) {
        // The position is passed with each call, so the offset of the descriptor shared with the
        // decoder does not move.
        const ssize_t n = ::pread(fd, out.data() + done, size - done, static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The same through a file object's seek and read (or readinto); with the GIL.
bool readAt(const py::object& file, int64_t offset, std::vector<uint8_t>& out, size_t size) {
    try {
        file.attr("seek")(offset);
        py::bytes data;
        if (py::hasattr(file, "read")) {
            data = file.attr("read")(size);
        } else {
            // readinto fills a buffer of the full size, so only the count it returns tells what is
            // real: with 100 of 128 bytes, data is cut to 100 and the size test below gives false.
            py::bytearray buffer(std::string(size, '\0'));
            const auto got = file.attr("readinto")(buffer).cast<size_t>();
            data = py::bytes(std::string(buffer).substr(0, std::min(got, size)));
        }
        const std::string bytes = data;
        if (bytes.size() != size) return false;
        out.assign(bytes.begin(), bytes.end());
        return true;
    } catch (const py::error_already_set&) {
        return false;
    } catch (const py::cast_error&) {
        return false;
    }
}

}  // namespace

StreamTags readTags(OpenedStream& stream) {
    const StreamInfo& info = stream.decoder.info();
    const auto front = static_cast<size_t>(std::clamp<int64_t>(info.tagBytes, 0, kMostTagBytes));
    // An ID3v1 tag in a source of under 128 bytes is passed over without a problem text. This
    // keeps the offset fileBytes - 128 from going negative in the reads below.
    const bool id3v1 = info.id3v1 && info.fileBytes >= kId3v1Bytes;
    std::vector<uint8_t> v2, v1;
    bool read = true;
    switch (stream.kind) {
        case OpenedStream::Kind::bytes: {
            const std::span<const uint8_t> bytes = stream.bytes.bytes();
            const auto size = static_cast<int64_t>(bytes.size());
            // Data shorter than the front range is taken as far as it goes: 600 bytes for a range
            // of 1000 give 600, and read stays true.
            const std::span<const uint8_t> head = bytes.first(std::min(front, bytes.size()));
            v2.assign(head.begin(), head.end());
            if (id3v1 && size >= kId3v1Bytes) v1.assign(bytes.end() - kId3v1Bytes, bytes.end());
            break;
        }
        case OpenedStream::Kind::file:
            read = readAt(stream.descriptor, 0, v2, front) &&
                   (!id3v1 || readAt(stream.descriptor, info.fileBytes - kId3v1Bytes, v1, kId3v1Bytes));
            break;
        case OpenedStream::Kind::fileObject: {
            // Held for the whole case, since the Python objects and exceptions inside readAt() are
            // also released under it.
            py::gil_scoped_acquire gil;
            read = readAt(stream.fileObject, 0, v2, front) &&
                   (!id3v1 || readAt(stream.fileObject, info.fileBytes - kId3v1Bytes, v1, kId3v1Bytes));
            break;
        }
    }
    if (!read) {
        StreamTags tags;
        tags.problems.push_back("the tags could not be read: the source gave fewer bytes than its stream says");
        return tags;
    }
    StreamTags tags = readStreamTags(v2, v1);
    // Tags found in the part that was read are kept; the problem is added beside them.
    if (info.tagBytes > kMostTagBytes) {
        tags.problems.push_back("the ID3v2 tags take " + std::to_string(info.tagBytes) +
                                " bytes: only the tags in the first 64 MiB were read");
    }
    return tags;
}

}  // namespace quavex::python

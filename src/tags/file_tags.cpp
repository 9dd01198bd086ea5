// A file's tags: its ID3v2 range and its last 128 bytes, nothing else.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "quavex/tags.hpp"

namespace quavex {
namespace {

// unique_ptr calls this only for a non-null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

StreamTags readFileTags(const std::string& path, int64_t id3v2Bytes, bool id3v1) {
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        StreamTags tags;
        tags.problems.push_back(std::string("the tags could not be read: ") + std::strerror(errno));
        return tags;
    }
    // A negative size becomes 0, and the read of 0 bytes below then counts as complete.
    std::vector<uint8_t> front(static_cast<size_t>(std::clamp<int64_t>(id3v2Bytes, 0, kMostTagBytes)));
    std::vector<uint8_t> back;
    bool readable = std::fread(front.data(), 1, front.size(), file.get()) == front.size();
    if (readable && id3v1) {
        back.resize(128);
        // Seeking fails when the file has fewer than 128 bytes. Without id3v1, back stays empty,
        // which readStreamTags takes as no tag.
        readable = fseeko(file.get(), -128, SEEK_END) == 0 && std::fread(back.data(), 1, back.size(), file.get()) == back.size();
    }
    if (!readable) {
        StreamTags tags;
        tags.problems.push_back("the tags could not be read: the file is shorter than its stream says");
        return tags;
    }
    StreamTags tags = readStreamTags(front, back);
    // Compares the size asked for, not the clamped one, so the cut is reported even when the tags
    // within the limit were read well.
    if (id3v2Bytes > kMostTagBytes) {
        tags.problems.push_back("the ID3v2 tags take " + std::to_string(id3v2Bytes) +
                                " bytes: only the tags in the first 64 MiB were read");
    }
    return tags;
}

}  // namespace quavex

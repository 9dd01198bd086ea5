#include "stream/file_source.h"

#include <cstdint>
#include <new>

namespace quavex {

std::unique_ptr<FileSource> FileSource::open(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return nullptr;
    // Every read of a stream is a large one straight into the ring: without
    // the library's own buffer it goes to the system in one call, into memory
    // aligned as the ring is, instead of in pieces through a small buffer.
    std::setvbuf(file, nullptr, _IONBF, 0);
    std::unique_ptr<FileSource> source(new (std::nothrow) FileSource(file));
    if (!source) std::fclose(file);
    return source;
}

FileSource::~FileSource() { std::fclose(file_); }

size_t FileSource::read(void* buffer, size_t size) { return std::fread(buffer, 1, size, file_); }

bool FileSource::seek(uint64_t offset) {
    if (offset > static_cast<uint64_t>(INT64_MAX)) return false;
#ifdef _WIN32
    return _fseeki64(file_, static_cast<int64_t>(offset), SEEK_SET) == 0;
#else
    return fseeko(file_, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

uint64_t FileSource::size() {
    // Measured from the end, then back to the start: the opener reads from
    // there.
#ifdef _WIN32
    _fseeki64(file_, 0, SEEK_END);
    const int64_t length = _ftelli64(file_);
#else
    fseeko(file_, 0, SEEK_END);
    const int64_t length = ftello(file_);
#endif
    seek(0);
    return length < 0 ? 0 : static_cast<uint64_t>(length);
}

}  // namespace quavex

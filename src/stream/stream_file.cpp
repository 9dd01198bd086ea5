#include "stream/stream_file.h"

#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little,
              "stream words are read straight into memory as little-endian");

namespace quavex {

std::FILE* openForReading(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    // Every read of a stream is a large one straight into the ring: without
    // the library's own buffer it goes to the system in one call, into memory
    // aligned as the ring is, instead of in pieces through a small buffer.
    if (file != nullptr) std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

bool seekFile(std::FILE* file, int64_t offset) {
#ifdef _WIN32
    return _fseeki64(file, offset, SEEK_SET) == 0;
#else
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

int64_t fileLength(std::FILE* file) {
#ifdef _WIN32
    _fseeki64(file, 0, SEEK_END);
    const int64_t length = _ftelli64(file);
#else
    fseeko(file, 0, SEEK_END);
    const int64_t length = ftello(file);
#endif
    seekFile(file, 0);
    return length < 0 ? 0 : length;
}

int64_t readWords(std::FILE* file, uint32_t* words, int64_t maxWords) {
    auto* bytes = reinterpret_cast<unsigned char*>(words);
    const size_t wanted = static_cast<size_t>(maxWords) * 4;
    size_t got = 0;
    while (got < wanted) {
        const size_t n = std::fread(bytes + got, 1, wanted - got, file);
        if (n == 0) break;
        got += n;
    }
    if (got % 4 != 0) std::memset(bytes + got, 0, 4 - got % 4);
    return static_cast<int64_t>(got);
}

}  // namespace quavex

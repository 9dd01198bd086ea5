// A byte source over a file: the reads go straight to the system.
#pragma once

#include <cstdio>
#include <memory>

#include "quavex/byte_source.hpp"

namespace quavex {

class FileSource final : public ByteSource {
public:
    // Opens path for reading; null (errno set by the system) when it cannot.
    // Allocates with the nothrow form: the plug-in must not throw.
    static std::unique_ptr<FileSource> open(const char* path);
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    size_t read(void* buffer, size_t size) override;
    bool seek(uint64_t offset) override;
    uint64_t size() override;

private:
    explicit FileSource(std::FILE* file) : file_(file) {}
    std::FILE* file_;
};

}  // namespace quavex

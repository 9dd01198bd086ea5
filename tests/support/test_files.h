// Temporary files and the location of the conformance streams.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quavex::test {

// A file in a fresh temporary directory, removed with the object.
class TempFile {
public:
    explicit TempFile(std::span<const uint8_t> contents, const std::string& name = "stream.qvx");
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string dir_;
    std::string path_;
};

std::vector<uint8_t> readFile(const std::string& path);
std::string conformancePath(const std::string& name);  // e.g. "s01_v7_ms.qvx"

// The names, without the extension, of the conformance files with this
// extension (".qvx", ".calls"), sorted.
std::vector<std::string> conformanceNames(const std::string& extension);

}  // namespace quavex::test

/*
 * Gives tests their files: TempFile writes bytes into a new directory of its own and removes that
 * directory when destroyed, and the other functions read whole files and find the conformance data
 * below QUAVEX_TEST_DATA. A file that cannot be opened throws, so a test does not go on with empty
 * data.
 */
#include "support/test_files.h"

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <iterator>
#include <random>
#include <stdexcept>

namespace quavex::test {

TempFile::TempFile(std::span<const uint8_t> contents, const std::string& name) {
    std::random_device rd;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0;; ++attempt) {
        auto dir = base / ("quavex-test-" + std::to_string(rd()));
        // create_directory returns false if the name already exists, so another random name is
        // tried rather than sharing a directory. The loop gives up after 102 tries.
        if (std::filesystem::create_directory(dir)) {
            dir_ = dir.string();
            break;
        }
        if (attempt > 100) throw std::runtime_error("cannot make a temporary directory");
    }
    path_ = (std::filesystem::path(dir_) / name).string();
    std::ofstream out(path_, std::ios::binary);
    out.write(reinterpret_cast<const char*>(contents.data()), static_cast<std::streamsize>(contents.size()));
    if (!out) throw std::runtime_error("cannot write " + path_);
}

TempFile::~TempFile() {
    // The overload with an error code reports a failed removal without throwing, which a
    // destructor must not do.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string conformancePath(const std::string& name) { return std::string(QUAVEX_TEST_DATA) + "/conformance/" + name; }

std::vector<std::string> conformanceNames(const std::string& extension) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(conformancePath(""))) {
        const auto path = entry.path();
        if (path.extension() == extension) names.push_back(path.stem().string());
    }
    // Directory iteration has no fixed order, so sorting keeps the order of tests the same on
    // every machine.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace quavex::test

// Running the quavex tool as a user runs it, in a temporary directory of its
// own: exit status, standard output (through a pipe) and standard error.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "encoder/pcm.h"

namespace quavex::test {

class ToolTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    struct Result {
        int status;          // the exit status, 128 + N when killed by signal N
        std::string output;  // standard output
        std::string errors;  // standard error
    };

    // Runs `quavex ARGUMENTS` through the shell (paths from path() need no quoting).
    Result run(const std::string& arguments) const;
    // Runs a shell command line, its last command's standard error captured.
    Result runShell(const std::string& command) const;

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    void writeBytes(const std::string& name, const std::vector<uint8_t>& bytes) const;

    // Writes 16-bit PCM in a libsndfile format.
    void writeAudio(const std::string& name, int format, int rate, int channels, const encoder::Pcm& pcm) const;

    // Reads an audio file back through libsndfile as interleaved 16-bit stereo.
    struct Audio {
        bool opened = false;
        int format = 0;  // libsndfile's format word
        int rate = 0;
        int channels = 0;  // 0 when the file could not be opened
        std::vector<int16_t> samples;
    };
    Audio readAudio(const std::string& name) const;

    // Only the given files (names in the directory, subdirectories as "dir/")
    // are there: no leftovers of a failed write.
    void expectOnly(std::initializer_list<std::string> names) const;

    // A non-zero exit and exactly one line on standard error naming `what`.
    static void expectOneLineNaming(const Result& r, const std::string& what);

    std::filesystem::path dir_;
};

// Single-quoted for the shell.
std::string shellQuoted(const std::string& text);

}  // namespace quavex::test

/*
 * Runs command lines through the shell for tests and checks what they leave behind. Each test gets
 * a directory of its own, where the helpers write inputs, read audio back and compare the listing.
 * Every run ends in runShell, which returns exit status, standard output and standard error
 * separately.
 */
#include "tools/tool_run.h"

#include <sndfile.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

namespace quavex::test {

namespace fs = std::filesystem;

// Inside single quotes the shell takes everything literally except the quote itself, so each one
// closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

void ToolTest::SetUp() {
    dir_ = fs::temp_directory_path() / ("quavex-tool-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
}

void ToolTest::TearDown() {
    std::error_code ignored;
    // A test may have taken away permissions on the directory, which would stop its removal.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir_, ignored);
}

ToolTest::Result ToolTest::run(const std::string& arguments) const {
    return runShell(std::string(QUAVEX_TOOL) + " " + arguments);
}

ToolTest::Result ToolTest::runShell(const std::string& line) const {
    // Kept beside the test's directory, not in it, so that expectOnly doesn't find it.
    const std::string errors = (dir_.parent_path() / (dir_.filename().string() + ".stderr")).string();
    const std::string command = line + " 2>" + shellQuoted(errors);
    Result r{};
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return {-1, "", ""};
    }
    char buffer[1 << 16];
    // Drained before pclose, since a child blocked on a full pipe would never exit. Standard error
    // goes to a file and needs no second reader.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) r.output.append(buffer, n);
    const int status = ::pclose(pipe);
    // Follows the shell's convention for signals: exit code 3 gives 3, death by signal 11 gives
    // 139.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    std::ifstream in(errors);
    std::stringstream text;
    text << in.rdbuf();
    r.errors = text.str();
    fs::remove(errors);
    return r;
}

void ToolTest::writeBytes(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(path(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << name;
}

void ToolTest::writeAudio(const std::string& name, int format, int rate, int channels, const encoder::Pcm& pcm) const {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path(name).c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    // The samples are taken as interleaved in the given channel count: 2000 values make 1000
    // frames in stereo, 2000 in mono.
    const sf_count_t frames = static_cast<sf_count_t>(pcm.samples.size()) / channels;
    EXPECT_EQ(sf_writef_short(file, pcm.samples.data(), frames), frames);
    sf_close(file);
}

ToolTest::Audio ToolTest::readAudio(const std::string& name) const {
    Audio audio;
    SF_INFO info{};
    SNDFILE* file = sf_open(path(name).c_str(), SFM_READ, &info);
    if (file == nullptr) return audio;
    audio.opened = info.channels == 2 && info.samplerate == 44100;
    audio.format = info.format;
    audio.rate = info.samplerate;
    audio.channels = info.channels;
    // Read to the end: a file written to a pipe may not know its length.
    short buffer[2 * 4096];
    for (sf_count_t got; (got = sf_readf_short(file, buffer, 4096)) > 0;) {
        audio.samples.insert(audio.samples.end(), buffer, buffer + got * 2);
    }
    sf_close(file);
    return audio;
}

void ToolTest::expectOnly(std::initializer_list<std::string> names) const {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
        // Directories carry a trailing slash, as in "links/", and their contents are listed too.
        found.push_back(entry.path().lexically_relative(dir_).string() + (entry.is_directory() ? "/" : ""));
    }
    std::vector<std::string> wanted(names);
    std::sort(found.begin(), found.end());
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(found, wanted);
}

void ToolTest::expectOneLineNaming(const Result& r, const std::string& what) {
    EXPECT_NE(r.status, 0);
    // Must stop here when empty: size() - 1 would wrap to npos, which is also what find returns,
    // and the next check would pass.
    ASSERT_FALSE(r.errors.empty());
    // The first newline is the last character, so there is exactly one, finished line.
    EXPECT_EQ(r.errors.find('\n'), r.errors.size() - 1) << r.errors;
    EXPECT_NE(r.errors.find(what), std::string::npos) << r.errors;
}

}  // namespace quavex::test

// Outputs that are not regular files: a FIFO, a device, a descriptor path and
// a symbolic link. Each is written where it is (or, for a link, through it),
// never replaced by a file renamed over it. Devices and FIFOs are made in the
// test's own directory; the machine's own devices are never touched.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "encoder/encoder.h"
#include "support/test_files.h"
#include "tools/round_trip.h"
#include "tools/tool_run.h"

namespace quavex::test {
namespace {

namespace fs = std::filesystem;

using SpecialOutputs = ToolTest;

std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

mode_t fileType(const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

// Reads everything written into a FIFO while `action` runs. The test holds a
// write end of its own until the action is over, so that the reader ends
// whether or not the tool ever opened the FIFO (or replaced it).
std::vector<uint8_t> readFifoDuring(const std::string& fifo, const std::function<void()>& action) {
    std::vector<uint8_t> received;
    std::thread reader([&] {
        const int fd = ::open(fifo.c_str(), O_RDONLY);
        if (fd < 0) return;
        char buffer[1 << 16];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) received.insert(received.end(), buffer, buffer + n);
        ::close(fd);
    });
    const int held = ::open(fifo.c_str(), O_WRONLY);  // meets the reader
    EXPECT_GE(held, 0) << std::strerror(errno);
    action();
    if (held >= 0) ::close(held);
    reader.join();
    return received;
}

class WithStream : public SpecialOutputs {
protected:
    void SetUp() override {
        SpecialOutputs::SetUp();
        writeBytes("in.qvx", encoder::encode(signal("pink", 1.5, 1), {}).file);
        in_ = path("in.qvx");
    }
    std::string in_;
};

TEST_F(WithStream, AFifoReceivesTheBytesOfARegularFileAndStaysAFifo) {
    const struct {
        std::string options;
        std::string reference;  // the same output written as a regular file
        std::string fifo;
    } cases[] = {
        {"--raw", "ref.raw", "pipe.raw"},
        {"", "ref.wav", "pipe.wav"},  // a streamed header, byte for byte the one a file gets
        {"--strict", "ref.wav", "pipe-strict.wav"},
        {"", "ref.wav", "pipe"},      // no extension: WAV, as on standard output
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options + " " + c.fifo);
        ASSERT_EQ(run("decode " + c.options + " " + in_ + " -o " + path(c.reference)).status, 0);
        ASSERT_EQ(::mkfifo(path(c.fifo).c_str(), 0600), 0) << std::strerror(errno);
        Result r{};
        const std::vector<uint8_t> received =
            readFifoDuring(path(c.fifo), [&] { r = run("decode " + c.options + " " + in_ + " -o " + path(c.fifo)); });
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(r.errors, "");
        EXPECT_TRUE(received == readFile(path(c.reference))) << received.size() << " bytes";
        EXPECT_EQ(fileType(path(c.fifo)), S_IFIFO);
    }
    // AIFF cannot be written without seeking back; nothing reaches the reader.
    Result r{};
    EXPECT_TRUE(readFifoDuring(path("pipe"), [&] { r = run("decode --format aiff " + in_ + " -o " + path("pipe")); }).empty());
    expectOneLineNaming(r, path("pipe") + ": AIFF needs a file it can seek in");
    expectOnly({"in.qvx", "ref.raw", "ref.wav", "pipe.raw", "pipe.wav", "pipe-strict.wav", "pipe"});
}

TEST_F(WithStream, ACharacterDeviceIsWrittenInPlaceAndStaysADevice) {
    const std::string null = path("null");
    if (::mknod(null.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) GTEST_SKIP() << "mknod: " << std::strerror(errno);
    if (const int fd = ::open(null.c_str(), O_WRONLY); fd < 0) {
        GTEST_SKIP() << "the device cannot be opened here (a nodev file system?): " << std::strerror(errno);
    } else {
        ::close(fd);
    }
    for (const char* options : {"--raw", "", "--format flac"}) {
        SCOPED_TRACE(options);
        const Result r = run("decode " + std::string(options) + " " + in_ + " -o " + null);
        EXPECT_EQ(r.status, 0) << r.errors;
        struct stat st{};
        ASSERT_EQ(::lstat(null.c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
        EXPECT_EQ(st.st_rdev, ::makedev(1, 3));
    }
    expectOnly({"in.qvx", "null"});
}

TEST_F(WithStream, DescriptorPathsAreWrittenThroughTheDescriptor) {
    const std::vector<uint8_t> raw = readFile((run("decode --raw " + in_ + " -o " + path("ref.raw")), path("ref.raw")));
    ASSERT_FALSE(raw.empty());
    // A link of our own to the descriptor, as /dev/stdout is on most systems.
    fs::create_symlink("/proc/self/fd/1", path("stdout-link"));
    for (const std::string& output : {std::string("/dev/fd/1"), path("stdout-link")}) {
        SCOPED_TRACE(output);
        const Result r = run("decode --raw " + in_ + " -o " + output);
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_TRUE(bytesOf(r.output) == raw) << r.output.size() << " bytes";
        EXPECT_EQ(fileType(path("stdout-link")), S_IFLNK);
    }
    // A descriptor open on a regular file is written through, seeking included.
    const Result r = run("decode --format wav " + in_ + " -o /dev/fd/3 3>" + path("through-3.wav"));
    EXPECT_EQ(r.status, 0) << r.errors;
    ASSERT_EQ(run("decode " + in_ + " -o " + path("ref.wav")).status, 0);
    EXPECT_EQ(readFile(path("through-3.wav")), readFile(path("ref.wav")));
    expectOnly({"in.qvx", "ref.raw", "ref.wav", "stdout-link", "through-3.wav"});
}

TEST_F(WithStream, ASymbolicLinkStaysAndTheFileItNamesIsReplaced) {
    ASSERT_EQ(run("decode " + in_ + " -o " + path("ref.wav")).status, 0);
    writeBytes("old.wav", bytesOf("an older file"));
    fs::create_directory(path("links"));
    fs::create_symlink("../old.wav", path("links/to-old.wav"));
    fs::create_symlink("to-old.wav", path("links/chain.wav"));  // a link to a link
    fs::create_symlink("../new.wav", path("links/dangling.wav"));
    for (const char* link : {"links/to-old.wav", "links/chain.wav", "links/dangling.wav"}) {
        SCOPED_TRACE(link);
        const Result r = run("decode " + in_ + " -o " + path(link));
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(fileType(path(link)), S_IFLNK);
        EXPECT_EQ(readFile(path(link)), readFile(path("ref.wav")));
    }
    EXPECT_EQ(fileType(path("old.wav")), S_IFREG);
    EXPECT_EQ(fileType(path("new.wav")), S_IFREG);
    // The temporary files were made beside the files replaced, and are gone.
    expectOnly({"in.qvx", "ref.wav", "old.wav", "new.wav", "links/", "links/to-old.wav", "links/chain.wav",
                "links/dangling.wav"});
    fs::create_symlink("loop-b.wav", path("loop-a.wav"));
    fs::create_symlink("loop-a.wav", path("loop-b.wav"));
    expectOneLineNaming(run("decode " + in_ + " -o " + path("loop-a.wav")), path("loop-a.wav") + ": too many levels of symbolic links");
}

}  // namespace
}  // namespace quavex::test

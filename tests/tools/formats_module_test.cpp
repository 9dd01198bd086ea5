// The tool loads libsndfile, TagLib and libsoxr only through its formats
// module, only when a command needs one of them, and only its own build's
// module, from where the build or the install puts it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "encoder/encoder.h"
#include "support/test_files.h"
#include "tools/round_trip.h"
#include "tools/tool_run.h"

namespace quavex::test {
namespace {

namespace fs = std::filesystem;

// What a command that needs none of them must not load, as the dynamic
// loader names them.
constexpr const char* kFormatLibraries[] = {"libsndfile.so", "libtag.so", "libsoxr.so", "libgomp.so",
                                            "quavex-formats.so"};

using FormatLibraries = ToolTest;

TEST_F(FormatLibraries, AreNotLoadedByCommandsThatNeedNoneOfThem) {
    writeBytes("in.qvx", encoder::encode(signal("pink", 1.0, 1), {}).file);  // no tags
    const std::string in = path("in.qvx");
    const std::string commands[] = {
        "decode --threads 8 --raw " + in + " -o " + path("out.raw"),
        "decode " + in + " -o -",  // WAV to a pipe, written by the tool itself
        "info " + in,
        "encode --generate sine --seconds 1 " + path("made.qvx"),
    };
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        // The loader's report of every library it loads, on standard error.
        const Result r = runShell("LD_DEBUG=libs " + std::string(QUAVEX_TOOL) + " " + command);
        EXPECT_EQ(r.status, 0) << r.errors;
        ASSERT_NE(r.errors.find("calling init:"), std::string::npos) << "the loader reported nothing:\n" << r.errors;
        for (const char* library : kFormatLibraries) {
            EXPECT_EQ(r.errors.find(library), std::string::npos) << library << " loaded:\n" << r.errors;
        }
    }
}

// A copy of the tool in bin/ of the test's folder, the module placed (or
// not) as each case says.
class ModuleLookup : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        writeBytes("in.qvx", encoder::encode(signal("pink", 1.0, 1), {}).file);
        fs::create_directories(dir_ / "bin");
        tool_ = dir_ / "bin" / "quavex";
        fs::copy_file(QUAVEX_TOOL, tool_);
        fs::permissions(tool_, fs::perms::owner_all);
    }

    void place(const fs::path& from, const fs::path& folder) const {
        fs::create_directories(folder);
        fs::copy_file(from, folder / kModuleName);
    }

    // Whatever the tool left of an output named out.*.
    std::vector<std::string> outputsLeft() const {
        std::vector<std::string> left;
        for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
            if (entry.path().filename().string().starts_with("out.")) left.push_back(entry.path().string());
        }
        return left;
    }

    const std::string kModuleName = fs::path(QUAVEX_FORMATS).filename().string();
    fs::path tool_;
};

TEST_F(ModuleLookup, OnlyTheBuildsOwnModuleWhereTheBuildOrTheInstallPutsItIsLoaded) {
    const fs::path beside = dir_ / "bin";
    const fs::path installed = (beside / QUAVEX_FORMATS_INSTALL_DIR).lexically_normal();
    // The current folder and the library path hold a good module, which is
    // never the one taken.
    const fs::path elsewhere = dir_ / "elsewhere";
    place(QUAVEX_FORMATS, elsewhere);
    const std::string decode = "cd " + shellQuoted(elsewhere.string()) + " && LD_LIBRARY_PATH=" +
                               shellQuoted(elsewhere.string()) + " " + shellQuoted(tool_.string()) + " decode ";
    ASSERT_EQ(run("decode --raw " + path("in.qvx") + " -o " + path("reference.raw")).status, 0);

    const struct {
        const char* name;
        fs::path module;  // copied into `folder`, when given
        fs::path folder;
        std::vector<std::string> named;  // in the one line of the failure; none: the module works
    } cases[] = {
        {"nowhere", {}, {}, {(beside / kModuleName).string(), (installed / kModuleName).string()}},
        {"another build", QUAVEX_FOREIGN_FORMATS, beside,
         {(beside / kModuleName).string(), "another build (quavex 0.0.0, formats interface"}},
        {"not a module", path("in.qvx"), beside, {(beside / kModuleName).string()}},
        {"installed", QUAVEX_FORMATS, installed, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(beside / kModuleName);
        fs::remove_all(dir_ / "lib");
        if (!c.module.empty()) place(c.module, c.folder);
        // FLAC is checked before anything is decoded; WAV to a file is made
        // by libsndfile once the first audio is there.
        for (const char* output : {"out.flac", "out.wav"}) {
            SCOPED_TRACE(output);
            const Result r = runShell(decode + path("in.qvx") + " -o " + path(output));
            if (c.named.empty()) {
                EXPECT_EQ(r.status, 0) << r.errors;
                EXPECT_TRUE(readAudio(output).opened);
                fs::remove(path(output));
                continue;
            }
            expectOneLineNaming(r, "cannot load the formats module");
            EXPECT_EQ(r.status, 1);
            for (const std::string& text : c.named) EXPECT_NE(r.errors.find(text), std::string::npos) << r.errors;
            EXPECT_EQ(outputsLeft(), std::vector<std::string>{});
        }
        // Raw PCM needs no module.
        const Result raw = runShell(decode + "--raw " + path("in.qvx") + " -o " + path("out.raw"));
        EXPECT_EQ(raw.status, 0) << raw.errors;
        EXPECT_EQ(readFile(path("out.raw")), readFile(path("reference.raw")));
        fs::remove(path("out.raw"));
    }
}

}  // namespace
}  // namespace quavex::test

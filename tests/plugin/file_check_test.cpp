// inCheckFile through its export: the fields each flag selects, written to
// the byte, and nothing else of the record.
#include <gtest/gtest.h>

#include <filesystem>

#include "plugin_fixtures.h"
#include "support/test_files.h"

namespace quavex::test {
namespace {

// Checks what inCheckFile writes, for good and for undecodable files, by comparing whole records
// byte by byte. The helper check fills a record, sets path and flags and makes the call;
// expectedRecord builds the wanted record from the same inputs and an ExpectedReport, and
// expectSameBytes looks for the first difference. Both records start from the same fill, so a
// missing write shows up as well as a stray one. Files that fail the check must leave the record
// as it was prepared, and are then also given to decOpen.
constexpr uint32_t kAllFlags = 0x1CD;

// Holds only what varies between the streams tested; the file type, type name and tag text are
// fixed in expectedRecord.
struct ExpectedReport {
    std::string infoText;
    std::string shortInfo;
    int32_t durationMs;
};

// The record a correct check leaves: the host's fill, with the requested
// fields written.
std::unique_ptr<FileCheckRecord> expectedRecord(const FileCheckRecord& request, const ExpectedReport& report) {
    auto r = filledRecord<FileCheckRecord>();
    // The pointer's own bytes are compared too, so the same pointer is copied; an equal text at
    // another address would count as a difference.
    r->path = request.path;
    r->flags = request.flags;
    // Each flag is tested by itself so that combinations add up. The six bits 0x1, 0x4, 0x8, 0x40,
    // 0x80 and 0x100 together make kAllFlags; other bits select nothing.
    if (request.flags & 0x1) r->fileType = 3;
    if (request.flags & 0x4) putText(r->typeName, "QVX File");
    // This flag selects two fields: the text and a word that must become zero.
    if (request.flags & 0x8) {
        putText(r->infoText, report.infoText);
        r->zeroWord = 0;
    }
    if (request.flags & 0x40) putText(r->tagText, "TFLT=QVX");
    if (request.flags & 0x80) r->durationMs = report.durationMs;
    if (request.flags & 0x100) putText(r->shortInfo, report.shortInfo);
    return r;
}

int32_t check(const std::string& path, uint32_t flags, std::unique_ptr<FileCheckRecord>& record) {
    // A new record for each call keeps writes of an earlier check out of the comparison. It goes
    // out through the parameter because the return value carries the status.
    record = filledRecord<FileCheckRecord>();
    record->path = path.c_str();
    record->flags = flags;
    return inCheckFile(record.get());
}

void expectSameBytes(const FileCheckRecord& got, const FileCheckRecord& want) {
    const auto g = bytesOf(got);
    const auto w = bytesOf(want);
    for (std::size_t i = 0; i < g.size(); ++i) {
        if (g[i] != w[i]) {
            // The braces turn the bytes into int, as a uint8_t would be printed as a character.
            ADD_FAILURE() << "first differing byte at offset " << i << ": got " << int{g[i]} << ", want "
                          << int{w[i]};
            return;
        }
    }
}

// The duration is 1000 * 1152 / 44100 s = 26122.4 ms, cut to 26122. The bitrate is 1234567 * 8
// bits over that time, 378.1 kb/s, and the short text rounds it to ~378. The escape \x01 ends
// before the Q, which is no hex digit.
const ExpectedReport kVersion7Example{
    "\x01QVX Info\nStream version: 7\nProfile: standard\nBitrate: 378.1 kb/s, VBR\nSamplerate: 44100 Hz\n"
    "Frames: 1000\nMid/side stereo: yes\nIntensity stereo: no\n",
    "~378 kb/s, 44 KHz, MS Stereo", 26122};

// The header says 1000 frames, but the file holds three silent ones and then zeros up to 1234567
// bytes. The expected figures therefore follow from the header's count and the file's length, not
// from the frames present.
std::vector<uint8_t> version7Example() {
    V7StreamShape shape;
    shape.frameCount = 1000;
    shape.midSideStereo = true;
    shape.profile = 2;
    shape.streamBytes = 1234567;
    return version7Stream(shape);
}

TEST(FileCheck, Version7ExampleToTheByte) {
    const TempFile file(version7Example());
    std::unique_ptr<FileCheckRecord> record;
    ASSERT_EQ(check(file.path(), kAllFlags, record), QUAVEX_STATUS_OK);
    expectSameBytes(*record, *expectedRecord(*record, kVersion7Example));
    EXPECT_EQ(record->infoText[0], '\x01');
}

TEST(FileCheck, FixedBitrateExampleOfEveryOlderVersion) {
    for (uint32_t version : {4u, 5u, 6u}) {
        SCOPED_TRACE("version " + std::to_string(version));
        // Versions 4 and 5 store the count one too high, 1001 here, which pre7Stream takes care
        // of, so the report says 1000 for all three versions. The bitrate is a header field in
        // these streams, and the short text carries no tilde.
        const TempFile file(pre7Stream(version, 128, 1000));
        const ExpectedReport report{"\x01QVX Info\nStream version: " + std::to_string(version) +
                                        "\nProfile: n/a\nBitrate: 128.0 kb/s, CBR\nSamplerate: 44100 Hz\n"
                                        "Frames: 1000\nMid/side stereo: no\nIntensity stereo: no\n",
                                    "128 kb/s, 44 KHz, Stereo", 26122};
        std::unique_ptr<FileCheckRecord> record;
        ASSERT_EQ(check(file.path(), kAllFlags, record), QUAVEX_STATUS_OK);
        expectSameBytes(*record, *expectedRecord(*record, report));
    }
}

TEST(FileCheck, EachFlagWritesOnlyItsFields) {
    const TempFile file(version7Example());
    // Single flags, none, and bits without a meaning (ignored).
    const uint32_t flagSets[] = {0x1, 0x4, 0x8, 0x40, 0x80, 0x100, 0x0, 0xFFFFFE32u, 0x41};
    // 0xFFFFFE32 is the complement of kAllFlags, so like 0x0 it must succeed and write nothing;
    // 0x41 tries two flags together.
    for (uint32_t flags : flagSets) {
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << flags);
        std::unique_ptr<FileCheckRecord> record;
        ASSERT_EQ(check(file.path(), flags, record), QUAVEX_STATUS_OK);
        expectSameBytes(*record, *expectedRecord(*record, kVersion7Example));
    }
}

TEST(FileCheck, ADamagedFirstFrameStillPasses) {
    // The first frame's length says 5 bits, the frame takes more: a frame
    // of silence, but the stream is decodable.
    BitWriter w = version7Header({});
    w.write(5, 20);
    w.append(silentVersion7Frame(31));
    const TempFile file(w.bytes());
    std::unique_ptr<FileCheckRecord> record;
    EXPECT_EQ(check(file.path(), 0x80, record), QUAVEX_STATUS_OK);
    // One frame lasts 1152 / 44100 s = 26.12 ms, so the damaged frame still counts in full.
    EXPECT_EQ(record->durationMs, 26);
}

TEST(FileCheck, LongStreamDurationSaturates) {
    V7StreamShape shape;
    shape.frameCount = 100000000;  // 30 days
    const TempFile file(version7Stream(shape));
    std::unique_ptr<FileCheckRecord> record;
    // 0x88 asks for the info text and the duration in one call: the number stops at the int32_t
    // limit while the text still gives the full frame count.
    ASSERT_EQ(check(file.path(), 0x88, record), QUAVEX_STATUS_OK);
    EXPECT_EQ(record->durationMs, 2147483647);
    // The line breaks on both sides make the whole number match, not just a part of a longer one.
    EXPECT_NE(std::string(record->infoText).find("\nFrames: 100000000\n"), std::string::npos);
}

// Files that are not decodable streams: status 9 and the record untouched,
// whatever the flags. decOpen fails the same way and leaves its record alone,
// except on a well-formed stream without frames, which it opens: playback
// then ends at the first decRead.
struct Undecodable {
    const char* name;
    std::vector<uint8_t> bytes;
    bool opensWithoutFrames = false;
};

std::vector<Undecodable> undecodableFiles() {
    Pre7Header claimsVersion7;
    // The older header layout with 7 in its version field, a combination that belongs to no
    // accepted stream.
    claimsVersion7.version = 7;
    Version7Header noFrames;
    noFrames.frameCount = 0;
    Pre7Header v5NoFrames;
    v5NoFrames.version = 5;
    v5NoFrames.frameCountField = 1;  // stored one above the count
    // The tag claims 100000 bytes but the file is cut to 60, so skipping the tag would lead past
    // the end.
    std::vector<uint8_t> truncatedTag = id3v2Tag(100000);
    truncatedTag.resize(60);
    const std::vector<uint8_t> qvx8 = {'Q', 'V', 'X', 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    return {
        {"empty file", {}},
        {"zeros, no header", std::vector<uint8_t>(4096, 0)},
        {"magic with version 8", qvx8},
        {"older header naming version 7", pre7Header(claimsVersion7).bytes()},
        {"version 7 without frames", version7Header(noFrames).bytes(), true},
        {"version 5 without frames", pre7Header(v5NoFrames).bytes(), true},
        {"only an ID3v2 tag", id3v2Tag(100)},
        {"ID3v2 tag reaching past the end", truncatedTag},
    };
}

TEST(FileCheck, UndecodableFilesFailAndLeaveTheRecordsAlone) {
    struct Case {
        std::string name;
        std::string path;
        bool opensWithoutFrames;
    };
    // Keeps the files in existence until the loop over the cases is done, since a case holds only
    // the path.
    std::vector<std::unique_ptr<TempFile>> files;
    // Supplies two paths of its own: a name beside it that does not exist, and the directory it
    // lies in.
    const TempFile empty(std::vector<uint8_t>{});
    std::vector<Case> cases = {
        {"missing file", empty.path() + ".missing", false},
        {"a directory", std::filesystem::path(empty.path()).parent_path().string(), false},
    };
    for (auto& u : undecodableFiles()) {
        files.push_back(std::make_unique<TempFile>(u.bytes));
        cases.push_back({u.name, files.back()->path(), u.opensWithoutFrames});
    }

    for (const auto& [name, path, opensWithoutFrames] : cases) {
        SCOPED_TRACE(name);
        std::unique_ptr<FileCheckRecord> record;
        EXPECT_EQ(check(path, kAllFlags, record), QUAVEX_STATUS_CANNOT_OPEN);
        // Only the two inputs differ from the fill, so even with every flag set a failed check may
        // write nothing.
        auto untouched = filledRecord<FileCheckRecord>();
        untouched->path = path.c_str();
        untouched->flags = kAllFlags;
        expectSameBytes(*record, *untouched);

        auto open = filledRecord<OpenRecord>();
        open->path = path.c_str();
        // Taken after the path is set, so the comparison shows only what decOpen changed.
        const auto before = bytesOf(*open);
        if (!opensWithoutFrames) {
            EXPECT_EQ(decOpen(open.get()), QUAVEX_STATUS_CANNOT_OPEN);
            EXPECT_EQ(bytesOf(*open), before) << "decOpen wrote durationMs or handle";
            continue;
        }
        // A header with zero frames is enough for decOpen, though inCheckFile refused the same
        // file above.
        ASSERT_EQ(decOpen(open.get()), QUAVEX_STATUS_OK);
        EXPECT_EQ(open->durationMs, 0);
        // Room for one full frame, 1152 pairs * 4 bytes, though none is expected.
        std::vector<uint8_t> buffer(4608);
        ReadRecord read{open->handle, buffer.data(), 0, -1, 0, 0, 0};
        EXPECT_EQ(decRead(&read), QUAVEX_STATUS_END_OF_STREAM);
        EXPECT_EQ(read.sampleCount, 0);
        // The open succeeded, so its handle has to be closed even though no frame was delivered.
        CloseRecord close{open->handle};
        EXPECT_EQ(decClose(&close), QUAVEX_STATUS_OK);
    }
}

}  // namespace
}  // namespace quavex::test

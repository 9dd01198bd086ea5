/*
 * Plays a script of plug-in calls line by line and compares what came back with the expectations.
 * For each export it calls, the runner fills a record with a known byte, puts in the inputs,
 * calls, then turns the outputs into result lines; where there are inputs, the snapshot must come
 * after them and before the call. One Runner carries the state the lines share: the current
 * handle, the PCM so far, and the line and read numbers. Those numbers let compareResult trace a
 * differing line or byte back to the call that produced it.
 */
#include "conformance_runner.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "crc32.h"
#include "host_records.h"
#include "quavex/plugin.h"
#include "record_bytes.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace quavex::host {
namespace {

// Fill bytes: records as the README says for the check record (0xAA) and,
// for the same untouched detection, every other record; the PCM buffer 0x55.
constexpr uint8_t kRecordFill = 0xAA;
// read() looks for this value in each byte past the delivered ones to choose between tail=ok and
// tail=written.
constexpr uint8_t kBufferFill = 0x55;
// The plug-in may write 4608 bytes; the rest shows writes past a frame.
constexpr std::size_t kReadBufferBytes = 4608 + 4096;
// Bounds readall at 1,048,576 reads, so a plug-in that never returns status 100 ends the script
// with an error instead of hanging the host.
constexpr int kReadAllLimit = 1 << 20;

// Pads to eight lower-case digits, so 0x1F becomes "0000001f".
std::string hex8(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08" PRIx32, value);
    return text;
}

// Base 0 takes decimal, 0x and leading-zero octal forms: "0x10" is 16 and "010" is 8. errno is
// cleared first because strtoll sets it on overflow but does not reset it on success. The end
// check refuses trailing characters, as in "12a". On failure value may still have been changed.
bool parseInteger(const std::string& text, long long& value) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 0);
    return errno == 0 && end != nullptr && *end == '\0';
}

#ifdef _WIN32
// On Windows comConfig shows a message box and waits for the user: a helper
// thread finds the box among the calling thread's windows, notes its text and
// closes it. Under Wine without a display there is no box and nothing to do.
struct AboutBoxCloser {
    // EnumThreadWindows needs the id of the thread that calls comConfig, since the box belongs to
    // that thread and not to the helper.
    DWORD ownerThread;
    // Set by config() once comConfig has returned; the helper polls it and stops.
    volatile LONG done;
    // Stays empty when no box text was caught. The helper writes it, so config() reads it only
    // after the helper has ended.
    char text[512];
};

// Called for each window of the thread: TRUE goes on to the next one, FALSE ends the enumeration
// once the box is dealt with.
BOOL CALLBACK closeAboutBox(HWND window, LPARAM context) {
    auto* closer = reinterpret_cast<AboutBoxCloser*>(context);
    char className[64] = {};
    GetClassNameA(window, className, sizeof className);
    // "#32770" is the Windows class for dialogs, which message boxes share.
    if (std::strcmp(className, "#32770") != 0 || !IsWindowVisible(window)) return TRUE;
    // The box is complete once it shows; its text is the static control 0xFFFF.
    if (GetDlgItemTextA(window, 0xFFFF, closer->text, sizeof closer->text) == 0) return TRUE;
    // Posting queues the OK press for the thread that owns the box and returns at once, so the
    // helper does not wait on it.
    PostMessageA(window, WM_COMMAND, IDOK, 0);
    return FALSE;
}

DWORD WINAPI aboutBoxCloserThread(LPVOID context) {
    auto* closer = static_cast<AboutBoxCloser*>(context);
    // Exchanging 0 for 0 changes nothing and serves as an atomic read. Polling goes on after a box
    // is closed, so a later one would be closed too and its text would replace the first.
    while (InterlockedCompareExchange(&closer->done, 0, 0) == 0) {
        EnumThreadWindows(closer->ownerThread, closeAboutBox, reinterpret_cast<LPARAM>(closer));
        Sleep(20);
    }
    return 0;
}
#endif

// Serves one script: run() moves the result out, so a second run needs a new Runner.
class Runner {
public:
    Runner(const PluginModule& module, const std::string& streamPath, const RunOptions& options)
        : module_(module), path_(streamPath), options_(options) {}

    ScriptResult run(const std::vector<std::string>& calls) {
        for (std::size_t i = 0; i < calls.size() && result_.error.empty(); ++i) {
            line_ = static_cast<int>(i) + 1;
            std::string call = calls[i];
            while (!call.empty() && (call.back() == '\r' || call.back() == ' ')) call.pop_back();
            // A blank line makes no call but still counts, so line_ keeps matching the line in the
            // file.
            if (call.empty()) continue;
            dispatch(call);
        }
        return std::move(result_);
    }

private:
    void emit(std::string text) { result_.lines.push_back({std::move(text), line_}); }

    // Only notes the error; the loop in run() sees it and stops, and the result lines emitted
    // before it are kept.
    void fail(const std::string& why) {
        result_.error = "calls line " + std::to_string(line_) + ": " + why;
    }

    // Splits at the first colon: "seek:1500" gives name "seek" and argument "1500". A known name
    // with an unfit argument, such as "read:-1", falls through to the unknown-call error.
    void dispatch(const std::string& call) {
        const auto colon = call.find(':');
        const std::string name = call.substr(0, colon);
        const std::string argument = colon == std::string::npos ? "" : call.substr(colon + 1);
        long long n = 0;
        if (name == "info" && argument.empty()) {
            info();
        } else if (name == "config" && argument.empty()) {
            config();
        } else if (name == "check" && parseInteger(argument, n)) {
            // The cast keeps the low 32 bits, so "check:-1" passes all flag bits set.
            check(static_cast<uint32_t>(n));
        } else if (name == "open" && argument.empty()) {
            open();
        } else if (name == "read" && parseInteger(argument, n) && n >= 0) {
            // Statuses are ignored here, so the script gets exactly n reads even past an error or
            // the end; "read:0" makes none.
            for (long long k = 0; k < n; ++k) read();
        } else if (name == "readall" && argument.empty()) {
            readAll();
        } else if (name == "seek" && parseInteger(argument, n)) {
            seek(static_cast<int32_t>(n));
        } else if (name == "close" && argument.empty()) {
            close("close", handle_);
            // Later reads and seeks pass null until another open succeeds.
            handle_ = nullptr;
        } else if (name == "close0" && argument.empty()) {
            // Passes a null handle but leaves handle_ alone, so a stream that is open can still be
            // used afterwards.
            close("close0", nullptr);
        } else {
            fail("unknown call '" + call + "'");
        }
    }

    // One call gives three result lines, one per export, all carrying the same calls line. These
    // records have no inputs, so the plug-in gets nothing but fill bytes.
    void info() {
        {
            namespace f = host::plugin_info;
            RecordBytes r(f::size, kRecordFill);
            const int32_t status = module_.call(Entry::comPluginInfo, r.data());
            emit("comPluginInfo " + std::to_string(status) + " description " + r.textResult(f::description) +
                 " word256 " + r.int32Result(f::zeroWord) + r.strays({f::description, f::zeroWord}));
        }
        {
            namespace f = host::extension_list;
            RecordBytes r(f::size, kRecordFill);
            const int32_t status = module_.call(Entry::inPluginInfo, r.data());
            emit("inPluginInfo " + std::to_string(status) + " extensions " + r.textResult(f::extensions) +
                 " byte4096 " + r.byteResult(f::zeroByte) + r.strays({f::extensions, f::zeroByte}));
        }
        {
            namespace f = host::error_string;
            RecordBytes r(f::size, kRecordFill);
            const int32_t status = module_.call(Entry::comErrorString, r.data());
            emit("comErrorString " + std::to_string(status) + " byte4 " + r.byteResult(f::errorText) +
                 r.strays({f::errorText}));
        }
    }

    void config() {
        namespace f = host::config;
        RecordBytes r(f::size, kRecordFill);
        r.putPointer(f::ownerWindow, nullptr);
        r.snapshot();
#ifdef _WIN32
        // The helper works on this local object, so it must have ended before the function
        // returns. It starts before the call because comConfig blocks while the box is up.
        AboutBoxCloser closer{GetCurrentThreadId(), 0, {}};
        HANDLE thread = CreateThread(nullptr, 0, aboutBoxCloserThread, &closer, 0, nullptr);
#endif
        const int32_t status = module_.call(Entry::comConfig, r.data());
#ifdef _WIN32
        InterlockedExchange(&closer.done, 1);
        // If the thread could not be created there is nothing to wait for, and the text stays
        // empty.
        if (thread != nullptr) {
            WaitForSingleObject(thread, INFINITE);
            CloseHandle(thread);
        }
        const std::string about = closer.text;
        if (!about.empty()) {
            // Goes to stderr so that the result lines do not depend on the box text.
            std::fprintf(stderr, "About box: %s\n", quoteText(reinterpret_cast<const uint8_t*>(about.data()), about.size()).c_str());
        }
#else
        const std::string about;
#endif
        std::string note;
        // rfind with position 0 tests for a prefix only. The line end is part of the prefix, so a
        // version such as 1.2 would not match a first line of 1.20.
        if (options_.requireAboutBox) {
            if (about.empty()) {
                note = " about=missing";
            } else if (about.rfind(QUAVEX_PLUGIN_VERSION "\n", 0) != 0 && about.rfind(QUAVEX_PLUGIN_VERSION "\r\n", 0) != 0) {
                note = " about=unexpected";
            }
        }
        emit("config " + std::to_string(status) + r.strays({}) + note);
    }

    void check(uint32_t flags) {
        namespace f = file_check;
        RecordBytes r(f::size, kRecordFill);
        r.putPointer(f::path, path_.c_str());
        r.putInt32(f::flags, static_cast<int32_t>(flags));
        r.snapshot();
        const int32_t status = module_.call(Entry::inCheckFile, r.data());
        // The list names the output fields; path and flags are left out because the plug-in may
        // not write them.
        emit("check " + std::to_string(status) +
             r.strays({f::fileType, f::typeName, f::infoText, f::tagText, f::shortInfo, f::zeroWord, f::durationMs}));
        emit("  fileType " + r.int32Result(f::fileType));
        emit("  typeName " + r.textResult(f::typeName));
        emit("  infoText " + r.textResult(f::infoText));
        emit("  tagText " + r.textResult(f::tagText));
        emit("  shortInfo " + r.textResult(f::shortInfo));
        emit("  word8976 " + r.int32Result(f::zeroWord));
        emit("  durationMs " + r.int32Result(f::durationMs));
    }

    void open() {
        namespace f = host::open;
        RecordBytes r(f::size, kRecordFill);
        r.putPointer(f::path, path_.c_str());
        r.snapshot();
        const int32_t status = module_.call(Entry::decOpen, r.data());
        std::string line = "open " + std::to_string(status) + " " + r.int32Result(f::durationMs);
        // Status 0 must come with a written handle and any other status with an untouched one; a
        // breach is noted in the line. handle_ changes only when a successful open wrote a handle.
        if (status == 0) {
            if (r.untouched(f::handle)) {
                line += " handle=untouched";
            } else {
                handle_ = r.pointer(f::handle);
            }
        } else if (!r.untouched(f::handle)) {
            line += " handle=written";
        }
        emit(line + r.strays({f::durationMs, f::handle}));
    }

    // One decRead; returns its status.
    int32_t read() {
        namespace f = host::read;
        // A fresh buffer for each read, so the tail check sees the writes of this call alone.
        std::vector<uint8_t> buffer(kReadBufferBytes, kBufferFill);
        RecordBytes r(f::size, kRecordFill);
        r.putPointer(f::handle, handle_);
        r.putPointer(f::buffer, buffer.data());
        r.snapshot();
        const int32_t status = module_.call(Entry::decRead, r.data());
        ++reads_;

        // Stays 0 when the count is untouched, negative or too large; the whole buffer is then
        // checked as tail and no PCM is taken.
        std::size_t bytes = 0;
        std::string countNote;
        if (!r.untouched(f::sampleCount)) {
            const int32_t count = r.int32(f::sampleCount);
            // A stereo pair is 4 bytes, so 1152 pairs make 4608 bytes and the buffer's 8704 bytes
            // allow at most 2176. The sign is tested first because a negative count would turn
            // huge in the cast.
            if (count >= 0 && static_cast<std::size_t>(count) * 4 <= buffer.size()) {
                bytes = static_cast<std::size_t>(count) * 4;
            } else {
                countNote = " count=impossible";
            }
        }
        bool tailOk = true;
        for (std::size_t i = bytes; i < buffer.size(); ++i) tailOk = tailOk && buffer[i] == kBufferFill;
        // Must come before the insert, while pcm.size() is still the offset at which this read's
        // bytes will start.
        result_.deliveries.push_back({result_.pcm.size(), bytes, line_, reads_});
        result_.pcm.insert(result_.pcm.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(bytes));

        // The CRC covers only the delivered bytes; with none it is 00000000.
        emit("read " + std::to_string(status) + " " + r.int32Result(f::sampleCount) + " " +
             r.int32Result(f::sampleRate) + " " + r.int32Result(f::bitsPerSample) + " " +
             r.int32Result(f::channels) + " " + hex8(crc32(buffer.data(), bytes)) +
             (tailOk ? " tail=ok" : " tail=written") + countNote +
             r.strays({f::sampleCount, f::sampleRate, f::bitsPerSample, f::channels}));
        return status;
    }

    // After status 100 it reads once more, so the results also show how the plug-in answers a read
    // past the end.
    void readAll() {
        for (int k = 0; k < kReadAllLimit; ++k) {
            if (read() == 100) {
                read();
                return;
            }
        }
        fail("readall: no status 100 after " + std::to_string(kReadAllLimit) + " reads");
    }

    void seek(int32_t positionMs) {
        namespace f = host::seek;
        RecordBytes r(f::size, kRecordFill);
        r.putPointer(f::handle, handle_);
        r.putInt32(f::positionMs, positionMs);
        r.snapshot();
        const int32_t status = module_.call(Entry::decSeek, r.data());
        emit("seek " + std::to_string(positionMs) + " " + std::to_string(status) + r.strays({}));
    }

    // Takes the handle as a parameter so that close and close0 can share it; clearing handle_ is
    // left to dispatch().
    void close(const char* name, void* handle) {
        namespace f = host::close;
        RecordBytes r(f::size, kRecordFill);
        r.putPointer(f::handle, handle);
        r.snapshot();
        const int32_t status = module_.call(Entry::decClose, r.data());
        emit(std::string(name) + " " + std::to_string(status) + r.strays({}));
    }

    // Held by reference, so the module must outlive the Runner.
    const PluginModule& module_;
    std::string path_;
    RunOptions options_;
    ScriptResult result_;
    void* handle_ = nullptr;
    int line_ = 0;
    // Counts over the whole script, not per open, to match PcmDelivery::readNumber.
    int reads_ = 0;
};

}  // namespace

ScriptResult runScript(const PluginModule& module, const std::vector<std::string>& calls,
                       const std::string& streamPath, const RunOptions& options) {
    return Runner(module, streamPath, options).run(calls);
}

// Script error, lines and PCM are judged separately, so one report can hold all three; an empty
// report means a match.
std::string compareResult(const ScriptResult& result, const std::string& scriptName,
                          const std::vector<std::string>& expected, const std::vector<uint8_t>& expectedPcm) {
    std::ostringstream report;
    if (!result.error.empty()) report << scriptName << ".calls: " << result.error << "\n";

    // Going to the longer length makes a missing or surplus line count as a difference.
    const std::size_t lines = std::max(result.lines.size(), expected.size());
    for (std::size_t i = 0; i < lines; ++i) {
        const std::string* want = i < expected.size() ? &expected[i] : nullptr;
        const ResultLine* got = i < result.lines.size() ? &result.lines[i] : nullptr;
        if (want && got && *want == got->text) continue;
        report << scriptName << ".expect line " << i + 1 << " differs";
        if (got) report << " (from " << scriptName << ".calls line " << got->callLine << ")";
        report << "\n  expected: " << (want ? *want : "<no more lines>")
               << "\n  got:      " << (got ? got->text : "<no more lines>") << "\n";
        break;
    }

    // The index ends at the first differing byte, or at the shorter length when one side is a
    // prefix of the other.
    if (result.pcm != expectedPcm) {
        std::size_t at = 0;
        while (at < result.pcm.size() && at < expectedPcm.size() && result.pcm[at] == expectedPcm[at]) ++at;
        report << scriptName << ".pcm differs at byte " << at << " (delivered " << result.pcm.size()
               << " bytes, expected " << expectedPcm.size() << ")";
        for (const PcmDelivery& d : result.deliveries) {
            // Reads that delivered nothing span an empty range and cannot match. With offset 4608
            // and a difference at byte 4618, the pair is 10 / 4 = 2, counted from 0. If the
            // delivered PCM ended early, no read holds the byte and none is named.
            if (at >= d.offset && at < d.offset + d.bytes) {
                report << ": read " << d.readNumber << " (" << scriptName << ".calls line " << d.callLine
                       << "), stereo pair " << (at - d.offset) / 4;
                break;
            }
        }
        if (at < result.pcm.size() && at < expectedPcm.size()) {
            report << ", expected byte " << int{expectedPcm[at]} << ", got " << int{result.pcm[at]};
        }
        report << "\n";
    }
    return report.str();
}

}  // namespace quavex::host

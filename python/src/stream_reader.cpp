/*
 * Gives Python one opened stream as a seekable run of stereo pairs. Once the reader is built,
 * calls that use the decoder release the GIL, take the mutex and go through open(), which refuses
 * a closed stream. A read checks the array, decodes into it, then raises what went wrong when the
 * GIL is back, from a failure record copied under the lock. The tags and the name are set by the
 * constructor alone, so they need no lock and outlive close().
 */
#include "stream_reader.h"

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstring>

#include "quavex/report.hpp"
#include "errors.h"
#include "stream_facts.h"
#include "stream_tags.h"

namespace quavex::python {
namespace {

// Pairs decoded at a time, and converted from a piece of this size when the
// array is not int16. Between pieces of kPairsBetweenSignalChecks the read
// takes the GIL to see whether Ctrl-C was pressed (about 6 s of audio).
constexpr size_t kPiecePairs = size_t{16} * kSamplesPerFrame;
constexpr size_t kPairsBetweenSignalChecks = size_t{256} * kSamplesPerFrame;

enum class Sample { int16, int32, float32, float64 };

// Matches by kind and width, so any signed C integer type of 4 bytes counts as int32. Unsigned,
// bool and complex arrays raise ValueError.
Sample sampleKind(const py::array& out) {
    const py::dtype type = out.dtype();
    const char kind = type.kind();
    const auto size = type.itemsize();
    if (kind == 'i' && size == 2) return Sample::int16;
    if (kind == 'i' && size == 4) return Sample::int32;
    if (kind == 'f' && size == 4) return Sample::float32;
    if (kind == 'f' && size == 8) return Sample::float64;
    throw py::value_error("the array's dtype must be int16, int32, float32 or float64");
}

// soundfile's conversions of 16-bit PCM: floats over 32768, int32 shifted
// up by 16 bits. Every value is exact.
void convert(std::span<const int16_t> pcm, Sample kind, void* into) {
    switch (kind) {
        case Sample::int16:
            std::memcpy(into, pcm.data(), pcm.size_bytes());
            break;
        case Sample::int32: {
            auto* out = static_cast<int32_t*>(into);
            // The full range fits: -32768 becomes -2147483648 and 32767 becomes 2147418112.
            for (size_t i = 0; i < pcm.size(); ++i) out[i] = int32_t{pcm[i]} * 65536;
            break;
        }
        case Sample::float32: {
            auto* out = static_cast<float*>(into);
            // 1/32768 is a power of two, so only the exponent changes: -32768 gives -1.0, 16384
            // gives 0.5.
            for (size_t i = 0; i < pcm.size(); ++i) out[i] = static_cast<float>(pcm[i]) * (1.0f / 32768.0f);
            break;
        }
        case Sample::float64: {
            auto* out = static_cast<double*>(into);
            for (size_t i = 0; i < pcm.size(); ++i) out[i] = static_cast<double>(pcm[i]) * (1.0 / 32768.0);
            break;
        }
    }
}

size_t bytesPerValue(Sample kind) {
    switch (kind) {
        case Sample::int16: return 2;
        case Sample::int32:
        case Sample::float32: return 4;
        case Sample::float64: return 8;
    }
    return 8;
}

// endReasonNamed() searches its own list through these names, so a new reason has to be added in
// both places.
const char* reasonName(EndReason reason) {
    switch (reason) {
        case EndReason::notEnded: return "not_ended";
        case EndReason::allFrames: return "all_frames";
        case EndReason::damagedRun: return "damaged_run";
        case EndReason::pastEndOfData: return "past_end_of_data";
        case EndReason::readFailed: return "read_failed";
        case EndReason::nothingIntactAfterDamage: return "nothing_intact_after_damage";
    }
    return "not_ended";
}

// With the GIL released: whether a signal handler (Ctrl-C) has an exception
// for the caller; the exception stays set for it.
bool signalPending() {
    py::gil_scoped_acquire gil;
    return PyErr_CheckSignals() != 0;
}

}  // namespace

EndReason endReasonNamed(const std::string& name) {
    for (EndReason reason : {EndReason::notEnded, EndReason::allFrames, EndReason::damagedRun, EndReason::pastEndOfData,
                             EndReason::readFailed, EndReason::nothingIntactAfterDamage}) {
        if (name == reasonName(reason)) return reason;
    }
    throw py::value_error("not an end reason: " + name);
}

int threadsArgument(const py::object& threads) {
    if (threads.is_none()) return 1;
    // bool is a subclass of int in Python, so True would otherwise pass as one thread.
    // PyIndex_Check keeps floats out.
    if (py::isinstance<py::bool_>(threads) || !PyIndex_Check(threads.ptr())) {
        throw py::type_error("threads must be an int (0: every processor) or None");
    }
    const py::int_ count = py::reinterpret_steal<py::int_>(PyNumber_Index(threads.ptr()));
    if (count.ptr() == nullptr) throw py::error_already_set();
    // Compared as Python integers before the cast: a count such as 2**40 does not fit an int, and
    // the cast would throw instead of the count being capped.
    if (count < py::int_(0)) throw py::value_error("threads must not be negative (0: every processor)");
    // Counts past what can help are capped by the decoder.
    if (count > py::int_(INT_MAX)) return INT_MAX;
    return count.cast<int>();
}

StreamReader::StreamReader(const py::object& source, const py::object& threads, bool recover)
    : piece_(kPiecePairs * 2) {
    stream_ = openSource(source, DecoderOptions{.recover = recover, .threads = threadsArgument(threads)});
    name_ = stream_->path;
    // readTags() takes the GIL itself for a file object. No other thread can have this reader yet,
    // so the mutex is not needed.
    py::gil_scoped_release release;
    tags_ = readTags(*stream_);
}

py::dict StreamReader::tags() const {
    py::dict texts;
    for (const auto& [name, text] : tagFields(tags_)) texts[name] = *text;
    return texts;
}

py::list StreamReader::tagProblems() const {
    py::list problems;
    for (const std::string& problem : tags_.problems) problems.append(problem);
    return problems;
}

Decoder& StreamReader::open() {
    // Callers hold the mutex; without it, close() could destroy the decoder behind the returned
    // reference.
    if (!stream_) throw py::value_error("I/O operation on closed file");
    return stream_->decoder;
}

void StreamReader::raiseIfFailed(const std::shared_ptr<SourceFailure>& failure) const {
    if (failure) python::raiseIfFailed(*failure, name_);
}

void StreamReader::settleEnd() {
    Decoder& decoder = stream_->decoder;
    // Without a count the end cannot be recognised here, and only a read that comes up short sets
    // the reason. Callers go through open() first, since stream_ must not be null.
    if (decoder.endReason() != EndReason::notEnded || !count_ || decoder.samplePosition() < *count_) return;
    // In a stream of 1000 pairs, a read of exactly 1000 is not short and can leave the reason at
    // notEnded; asking for one more pair makes the decoder settle why it stops.
    int16_t none[2];
    decoder.read(std::span<int16_t>(none, 2));
}

py::tuple StreamReader::readInto(const py::array& out) {
    // The loop below relies on these checks: it writes rows back to back through a raw pointer,
    // with no strides and no bound but pairs.
    if (out.ndim() != 2 || out.shape(1) != 2) throw py::value_error("the array must have the shape (n, 2)");
    if (!(out.flags() & py::array::c_style)) throw py::value_error("the array must be C-contiguous");
    if (!out.writeable()) throw py::value_error("the array must be writable");
    const Sample kind = sampleKind(out);
    const auto pairs = static_cast<size_t>(out.shape(0));
    auto* into = static_cast<char*>(const_cast<void*>(out.data()));
    const size_t pairBytes = 2 * bytesPerValue(kind);

    std::vector<uint64_t> damaged;
    size_t done = 0;
    bool interrupted = false;
    // Declared outside the block so that, if another thread closes the stream meanwhile, the last
    // reference and the Python exception in it are dropped with the GIL held.
    std::shared_ptr<SourceFailure> failure;
    EndReason reason;
    {
        // The order matters: the GIL goes before the wait for the mutex, and on leaving the block
        // the mutex is released before the GIL is awaited.
        py::gil_scoped_release release;
        const std::lock_guard lock(mutex_);
        Decoder& decoder = open();
        size_t sinceCheck = 0;
        while (done < pairs) {
            const size_t wanted = std::min(pairs - done, kind == Sample::int16 ? kPairsBetweenSignalChecks : kPiecePairs);
            size_t got;
            if (kind == Sample::int16) {
                got = decoder.read(std::span<int16_t>(reinterpret_cast<int16_t*>(into + done * pairBytes), wanted * 2), &damaged);
            } else {
                got = decoder.read(std::span<int16_t>(piece_).first(wanted * 2), &damaged);
                convert(std::span<const int16_t>(piece_).first(got * 2), kind, into + done * pairBytes);
            }
            done += got;
            if (got < wanted) break;
            sinceCheck += got;
            if (sinceCheck >= kPairsBetweenSignalChecks && done < pairs) {
                sinceCheck = 0;
                if (signalPending()) {
                    interrupted = true;
                    break;
                }
            }
        }
        settleEnd();
        reason = decoder.endReason();
        failure = stream_->failure;
    }
    // Takes up the exception signalPending() left set, before other Python calls run. The pairs
    // already decoded are not reported, though the decoder's position has moved past them.
    if (interrupted) throw py::error_already_set();
    raiseIfFailed(failure);
    if (reason == EndReason::readFailed) {
        // A file read on several threads fails without its errno.
        const py::object cause = py::reinterpret_borrow<py::object>(PyExc_OSError)(
            EIO, "the file could not be read further", name_);
        raiseReadError(cause);
    }
    py::list positions;
    for (const uint64_t at : damaged) positions.append(at);
    return py::make_tuple(done, positions, reasonName(reason));
}

uint64_t StreamReader::seek(uint64_t sample) {
    std::shared_ptr<SourceFailure> failure;
    uint64_t reached;
    {
        py::gil_scoped_release release;
        const std::lock_guard lock(mutex_);
        reached = open().seekToSample(sample);
        failure = stream_->failure;
    }
    raiseIfFailed(failure);
    return reached;
}

uint64_t StreamReader::tell() {
    return locked([](Decoder& decoder) { return decoder.samplePosition(); });
}

uint64_t StreamReader::sampleCount() {
    std::shared_ptr<SourceFailure> failure;
    const uint64_t count = locked([&](Decoder& decoder) {
        // Counted on the first call and kept; from then on settleEnd() can recognise the end too.
        // The failure is fetched on later calls as well, so a broken source still raises.
        if (!count_) count_ = decoder.sampleCount();
        failure = stream_->failure;
        return *count_;
    });
    raiseIfFailed(failure);
    return count;
}

const char* StreamReader::endReason() {
    return locked([&](Decoder& decoder) {
        settleEnd();
        return reasonName(decoder.endReason());
    });
}

py::dict StreamReader::facts() {
    // Called before the lock below is taken, as sampleCount() locks the same non-recursive mutex.
    // info is a copy and stays valid after the unlock; a close() between the two gives ValueError.
    const uint64_t samples = sampleCount();
    const StreamInfo info = locked([](Decoder& decoder) { return decoder.info(); });
    return streamFacts(info, name_, samples, tags_);
}

std::string StreamReader::infoText() {
    const StreamInfo info = locked([](Decoder& decoder) { return decoder.info(); });
    return quavex::infoText(info);
}

uint32_t StreamReader::codecFrames() {
    return locked([](Decoder& decoder) { return decoder.frameCount(); });
}

int StreamReader::streamVersion() {
    return locked([](Decoder& decoder) { return decoder.info().streamVersion; });
}

unsigned StreamReader::threads() {
    return locked([](Decoder& decoder) { return decoder.threads(); });
}

void StreamReader::close() {
    std::unique_ptr<OpenedStream> closing;
    {
        py::gil_scoped_release release;
        const std::lock_guard lock(mutex_);
        // The lock waits for a running read to finish. stream_ is then null, which open() and
        // closed() test; a second close moves a null pointer and does nothing.
        closing = std::move(stream_);
    }
    // Destroyed with the GIL: the source may hold a Python file object.
}

}  // namespace quavex::python

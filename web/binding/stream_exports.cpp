// The functions the JavaScript package calls: one opened stream per handle,
// over bytes the package copied into the module's memory (the handle owns
// and frees them). Sample positions cross as doubles, exact to 2^53.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "quavex/decoder.hpp"
#include "quavex/report.hpp"
#include "stream_info_json.h"

namespace {

struct Stream {
    quavex::Decoder decoder;
    uint8_t* bytes;
    size_t size;
    int openError = 0;
    std::string text;                  // the last text handed out (open failure, info)
    std::vector<uint64_t> damaged;     // the last read's damaged frames, as the library gives them
    std::vector<double> damagedAt;     // the same for JavaScript

    // One thread: the module is built without threads.
    Stream(uint8_t* b, size_t n, bool recover)
        : decoder(quavex::DecoderOptions{.recover = recover, .threads = 1}), bytes(b), size(n) {}
    ~Stream() { std::free(bytes); }
};

}  // namespace

extern "C" {

// Takes the bytes (from malloc) whatever the outcome; see qvx_open_error.
Stream* qvx_open(uint8_t* bytes, size_t size, int recover) {
    auto* s = new Stream(bytes, size, recover != 0);
    s->openError = static_cast<int>(s->decoder.open(std::span<const uint8_t>(bytes, size)));
    return s;
}

// 0 when open, else the OpenError (1 cannot open, 2 not a QVX stream,
// 3 unsupported header, 4 read failed).
int qvx_open_error(const Stream* s) { return s->openError; }

const char* qvx_open_failure(Stream* s) {
    s->text = s->decoder.openFailure();
    return s->text.c_str();
}

void qvx_close(Stream* s) { delete s; }

const char* qvx_info_json(Stream* s) {
    s->text = quavex::web::streamInfoJson(s->decoder.info(), s->decoder.sampleCount(), {s->bytes, s->size});
    return s->text.c_str();
}

// Reads up to `pairs` stereo pairs into out (room for them); fewer only at
// the end. The damaged frames it delivered: qvx_damaged_*.
double qvx_read(Stream* s, int16_t* out, double pairs) {
    s->damaged.clear();
    const size_t got = s->decoder.read({out, static_cast<size_t>(pairs) * 2}, &s->damaged);
    s->damagedAt.assign(s->damaged.begin(), s->damaged.end());
    return static_cast<double>(got);
}

// The library's words for what the decoding lost, as the tool's warnings
// give them: the damaged frames at these output positions, and an end
// before the header's last frame where the stream's output ended.
const char* qvx_damage_text(Stream* s, const double* positions, int count) {
    s->text = quavex::damageText(std::vector<uint64_t>(positions, positions + count));
    return s->text.c_str();
}

const char* qvx_early_end_text(Stream* s) {
    s->text = quavex::earlyEndText(s->decoder.endReason(), s->decoder.samplePosition(), s->decoder.frameCount());
    return s->text.c_str();
}

int qvx_damaged_count(const Stream* s) { return static_cast<int>(s->damagedAt.size()); }
const double* qvx_damaged_positions(const Stream* s) { return s->damagedAt.data(); }

double qvx_seek(Stream* s, double sample) { return static_cast<double>(s->decoder.seekToSample(static_cast<uint64_t>(sample))); }
double qvx_position(const Stream* s) { return static_cast<double>(s->decoder.samplePosition()); }
double qvx_sample_count(Stream* s) { return static_cast<double>(s->decoder.sampleCount()); }
int qvx_end_reason(const Stream* s) { return static_cast<int>(s->decoder.endReason()); }
double qvx_frame_count(const Stream* s) { return s->decoder.frameCount(); }
double qvx_frame_position(const Stream* s) { return s->decoder.framePosition(); }

}  // extern "C"

// The functions the JavaScript package calls: one opened stream per handle,
// over bytes the package copied into the module's memory (the handle owns
// and frees them). Sample positions cross as doubles, exact to 2^53.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "quavex/decoder.hpp"
#include "stream_info_json.h"

namespace {

struct Stream {
    quavex::Decoder decoder;
    uint8_t* bytes;
    size_t size;
    int openError = 0;
    std::string text;                 // the last text handed out (open failure, info)
    std::vector<double> damagedAt;    // output positions of damaged frames the last read delivered
    std::vector<int16_t> carry;       // the rest of a frame a read did not take
    size_t carried = 0;
    uint64_t position = 0;

    Stream(uint8_t* b, size_t n, bool recover) : decoder(quavex::DecoderOptions{.recover = recover}), bytes(b), size(n) {}
    ~Stream() { std::free(bytes); }
};

// Pairs a full decoding delivers, counted by the parser alone.
uint64_t countSamples(const Stream& s) {
    quavex::Decoder counter(s.decoder.options());
    if (counter.open(std::span<const uint8_t>(s.bytes, s.size)) != quavex::OpenError::none) return 0;
    uint64_t samples = 0;
    for (uint32_t pairs = counter.skip(); pairs > 0; pairs = counter.skip()) samples += pairs;
    return samples;
}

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
    s->text = quavex::web::streamInfoJson(s->decoder.info(), countSamples(*s), {s->bytes, s->size});
    return s->text.c_str();
}

// Reads up to `pairs` stereo pairs into out; fewer only at the end.
double qvx_read(Stream* s, int16_t* out, double pairs) {
    const auto wanted = static_cast<size_t>(pairs);
    s->damagedAt.clear();
    size_t got = 0;
    while (got < wanted) {
        if (s->carried == s->carry.size()) {
            const auto frame = s->decoder.next();
            if (frame.empty()) break;
            if (!s->decoder.lastFrameValid()) s->damagedAt.push_back(static_cast<double>(s->position + got));
            s->carry.assign(frame.begin(), frame.end());
            s->carried = 0;
        }
        const size_t take = std::min((s->carry.size() - s->carried) / 2, wanted - got);
        std::copy_n(s->carry.begin() + static_cast<std::ptrdiff_t>(s->carried), take * 2, out + got * 2);
        s->carried += take * 2;
        got += take;
    }
    s->position += got;
    return static_cast<double>(got);
}

// Until the library's exact seek: only where the stream already is.
double qvx_seek(Stream* s, double sample) { return sample == static_cast<double>(s->position) ? sample : -1; }

int qvx_damaged_count(const Stream* s) { return static_cast<int>(s->damagedAt.size()); }
const double* qvx_damaged_positions(const Stream* s) { return s->damagedAt.data(); }

double qvx_position(const Stream* s) { return static_cast<double>(s->position); }
double qvx_sample_count(Stream* s) { return static_cast<double>(countSamples(*s)); }
int qvx_end_reason(const Stream* s) { return static_cast<int>(s->decoder.endReason()); }
double qvx_frame_count(const Stream* s) { return s->decoder.frameCount(); }
double qvx_frame_position(const Stream* s) { return s->decoder.framePosition(); }

}  // extern "C"

// What damage costs, with and without recovery: makes damaged copies of long
// encoder streams (1 to 20 changed bytes, runs of zeros, cuts), decodes each
// both ways, compares them frame by frame with the clean decoding and prints
// a table.
//
//   damage_table [COPIES_PER_KIND] [SECONDS]
//
// For each kind of damage: how many of the frames whose bytes are untouched
// decode exactly as in the clean decoding (frame n against frame n: a frame
// decoded right but at the wrong time does not count), and the output length
// against the clean decoding's (mean and smallest).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "encoder/damage.h"
#include "encoder/encoder.h"
#include "encoder/signal_generator.h"
#include "quavex/decoder.hpp"

namespace {

using namespace quavex;
namespace damage = encoder::damage;

// One entry per non-empty result of next(), copied out so that it outlives the decoder. A file
// that does not open gives an empty list, which main counts as output of length 0 with no
// identical frames.
std::vector<std::vector<int16_t>> decodeFrames(const std::vector<uint8_t>& file, bool recover) {
    Decoder decoder(DecoderOptions{.recover = recover});
    std::vector<std::vector<int16_t>> frames;
    if (decoder.open(std::span<const uint8_t>(file)) != OpenError::none) return frames;
    for (auto pcm = decoder.next(); !pcm.empty(); pcm = decoder.next()) frames.emplace_back(pcm.begin(), pcm.end());
    return frames;
}

// Sums over the copies of one kind of damage to one stream. The arrays are indexed by the recovery
// setting, 0 for off and 1 for on; untouched is shared by both as the denominator of their
// percentages. The minimum starts far above the ratios expected, so the first copy replaces it.
struct Tally {
    uint64_t copies = 0;
    uint64_t untouched = 0;
    uint64_t identical[2] = {0, 0};   // without, with recovery
    double lengthSum[2] = {0, 0};     // output / clean output
    double lengthMin[2] = {1e9, 1e9};
};

// A damaged file together with the record of what the damage hit; main leaves the touched frames
// out of the comparison.
struct Copy {
    std::vector<uint8_t> file;
    std::vector<bool> touched;  // per frame of the clean stream
};

// The maker gets the intact stream by const reference and damages its own copy of the file. The
// seed decides where the damage falls, so a row of the table can be reproduced.
struct Kind {
    std::string name;
    std::function<Copy(const encoder::EncodedStream&, uint64_t seed)> make;
};

// Marks the frames that overlap the bytes first to last, both included; a single byte is passed as
// (at, at). Marks already in `touched` are kept, so calls can be chained to add up several places
// of damage.
std::vector<bool> touchedBy(const encoder::EncodedStream& s, uint64_t first, uint64_t last, std::vector<bool> touched) {
    for (uint32_t n : damage::framesTouching(s, first, last)) touched[n] = true;
    return touched;
}

// Advances the state and returns a number from 0 to below - 1; below must not be 0. The low bits
// of such a generator repeat after short periods, so the lowest 16 are dropped before the
// remainder is taken.
uint64_t pick(uint64_t& state, uint64_t below) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return (state >> 16) % below;
}

std::vector<Kind> kinds() {
    std::vector<Kind> list;
    // The lambdas capture the loop value by copy, because they are called after the loop has
    // ended.
    for (int bytes : {1, 5, 20}) {
        list.push_back({std::to_string(bytes) + " changed byte" + (bytes == 1 ? "" : "s"),
                        [bytes](const encoder::EncodedStream& s, uint64_t seed) {
                            Copy c{s.file, std::vector<bool>(s.frames.size(), false)};
                            // The damaged positions come back from changeRandomBytes, and the
                            // marks build up over them one by one.
                            for (uint64_t at : damage::changeRandomBytes(c.file, s, bytes, seed)) c.touched = touchedBy(s, at, at, c.touched);
                            return c;
                        }});
    }
    // Runs under 1024 bytes are labelled in bytes, the others in KiB: "512 B", "4 KiB" and "32 KiB
    // of zeros".
    for (uint64_t run : {512u, 4096u, 32768u}) {
        list.push_back({(run < 1024 ? std::to_string(run) + " B" : std::to_string(run / 1024) + " KiB") + " of zeros",
                        [run](const encoder::EncodedStream& s, uint64_t seed) {
                            Copy c{s.file, std::vector<bool>(s.frames.size(), false)};
                            uint64_t state = seed;
                            // Keeps the whole run inside the stream. The stream must be longer
                            // than the run, as the subtraction is unsigned and the remainder needs
                            // a divisor above 0.
                            const uint64_t at = pick(state, s.streamBytes - run);
                            damage::zeroBytes(c.file, s, at, run);
                            c.touched = touchedBy(s, at, at + run - 1, c.touched);
                            return c;
                        }});
    }
    list.push_back({"cut in a frame", [](const encoder::EncodedStream& s, uint64_t seed) {
                        Copy c{s.file, std::vector<bool>(s.frames.size(), false)};
                        uint64_t state = seed;
                        // Frame 0 is not chosen, so at least one frame lies before the cut: with
                        // 100 frames pick gives 0 to 98 and the cut falls in frame 1 to 99. The
                        // stream needs two frames or more.
                        const auto frame = static_cast<uint32_t>(1 + pick(state, s.frames.size() - 1));
                        damage::truncateInFrame(c.file, s, frame);
                        // The frames from the cut on are gone.
                        std::fill(c.touched.begin() + frame, c.touched.end(), true);
                        return c;
                    }});
    return list;
}

}  // namespace

// Per source: encode, decode the intact stream as the reference, then make perKind copies of each
// kind and decode every copy twice. With the default of 15 copies, the 7 kinds and 2 sources give
// 210 damaged copies and 420 decodings of them.
int main(int argc, char** argv) {
    const int perKind = argc > 1 ? std::atoi(argv[1]) : 15;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 60.0;
    struct Source {
        const char* name;
        encoder::EncoderOptions options;
        const char* signal;
    };
    encoder::EncoderOptions v5;
    v5.version = 5;
    v5.framesPerBlock = 4;
    const Source sources[] = {{"version 7, chords", {}, "chords"}, {"version 5, 4 frames a block, pink noise", v5, "pink"}};

    std::printf("%-14s %6s %10s  %-22s  %-22s\n", "damage", "copies", "untouched", "identical frames", "output length");
    std::printf("%-14s %6s %10s  %10s %11s  %10s %11s\n", "", "", "frames", "no recover", "recover", "no recover", "recover");
    uint64_t total = 0;
    for (const Source& source : sources) {
        const encoder::Pcm input = encoder::generateSignal({.name = source.signal, .seconds = seconds, .seed = 7, .amplitude = 0.5});
        const encoder::EncodedStream stream = encoder::encode(input, source.options);
        // The reference is decoded without recovery, and both ways of decoding the copies are
        // measured against it.
        const auto clean = decodeFrames(stream.file, false);
        std::printf("%s: %zu frames, %.1f kbit/s\n", source.name, clean.size(), stream.kbitPerSecond());
        // Counts on over all kinds of a source, so no two of its copies share a seed: at 15 copies
        // the first kind uses 1 to 15, the second 16 to 30. Both sources start again at 1.
        uint64_t seed = 1;
        for (const Kind& kind : kinds()) {
            Tally t;
            for (int i = 0; i < perKind; ++i) {
                const Copy copy = kind.make(stream, seed++);
                ++t.copies;
                // Both passes decode the same copy, so the two columns differ by the recovery
                // setting alone.
                for (int recover = 0; recover < 2; ++recover) {
                    const auto frames = decodeFrames(copy.file, recover == 1);
                    size_t cleanValues = 0, values = 0;
                    for (const auto& f : clean) cleanValues += f.size();
                    for (const auto& f : frames) values += f.size();
                    // Compares numbers of sample values and not of frames: 90 values against 100
                    // clean ones give 0.9.
                    const double ratio = static_cast<double>(values) / static_cast<double>(cleanValues);
                    t.lengthSum[recover] += ratio;
                    t.lengthMin[recover] = std::min(t.lengthMin[recover], ratio);
                    for (size_t n = 0; n < clean.size(); ++n) {
                        if (copy.touched[n]) continue;
                        // Counted in the first pass only; counting in both would double the
                        // denominator and halve the percentages.
                        if (recover == 0) ++t.untouched;
                        // A frame missing at the end of the output counts as not identical. The
                        // comparison covers the frame's length as well as its samples.
                        if (n < frames.size() && frames[n] == clean[n]) ++t.identical[recover];
                    }
                }
            }
            total += t.copies;
            // With no untouched frames there was nothing to lose, which is shown as 100 %.
            // Otherwise 297 identical frames out of 300 untouched give 99 %.
            const auto percent = [&](int r) { return t.untouched == 0 ? 100.0 : 100.0 * t.identical[r] / t.untouched; };
            std::printf("%-14s %6llu %10llu  %9.2f%% %10.2f%%  %4.3f/%4.3f %4.3f/%4.3f\n", kind.name.c_str(),
                        static_cast<unsigned long long>(t.copies), static_cast<unsigned long long>(t.untouched), percent(0),
                        percent(1), t.lengthSum[0] / t.copies, t.lengthMin[0], t.lengthSum[1] / t.copies, t.lengthMin[1]);
        }
    }
    std::printf("%llu damaged copies; output length: mean/smallest, against the clean decoding\n",
                static_cast<unsigned long long>(total));
    return 0;
}

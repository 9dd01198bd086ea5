/*
 * Synthesizes a named test signal as interleaved 16-bit stereo. generateSignal splits the request
 * into a name and numbers, checks them, and hands render a function that gives the left and right
 * value of each sample pair. The noise signals draw from one seeded generator held by that call,
 * so their output depends on the order in which render asks for values. Chords are the exception
 * in being computed whole beforehand, because their level is set from the peak of the complete
 * piece.
 */
#include "encoder/signal_generator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <vector>

#include "encoder/encoder_error.h"

namespace quavex::encoder {
namespace {

// splitmix64: the same numbers from a seed everywhere, unlike the standard
// library's distributions.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        // The state only ever steps by this constant; the mixing below works on a copy, so it
        // never feeds back into the sequence.
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [-1, 1).
    double symmetric() { return static_cast<double>(next() >> 11) * 0x1.0p-52 - 1.0; }

private:
    uint64_t state_;
};

// Parameters keep their order in the text, and omitted trailing ones are absent rather than zero,
// which lets each signal supply its own defaults.
struct ParsedSignal {
    std::string name;
    std::vector<double> parameters;
};

// Splits at colons: "stereo:440:660" gives the name "stereo" and the parameters 440 and 660. A
// trailing colon, as in "sine:", leaves an empty field and throws instead of selecting the
// default.
ParsedSignal parseSignal(const std::string& text) {
    ParsedSignal signal;
    size_t start = 0;
    size_t colon = text.find(':');
    // Without a colon the position is npos, so the name is the whole text and the loop is skipped.
    signal.name = text.substr(0, colon);
    while (colon != std::string::npos) {
        start = colon + 1;
        colon = text.find(':', start);
        const std::string field = text.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        char* end = nullptr;
        const double value = std::strtod(field.c_str(), &end);
        // An empty field needs its own test, because strtod then stops at the terminator just as
        // after a full number. The finite test rejects "inf" and "nan", which strtod accepts.
        if (field.empty() || *end != '\0' || !std::isfinite(value)) {
            throw EncoderError("signal '" + text + "': '" + field + "' is not a number");
        }
        signal.parameters.push_back(value);
    }
    return signal;
}

double parameter(const ParsedSignal& signal, size_t i, double fallback) {
    return i < signal.parameters.size() ? signal.parameters[i] : fallback;
}

void requireParameters(const ParsedSignal& signal, size_t most, const std::string& text) {
    if (signal.parameters.size() > most) throw EncoderError("signal '" + text + "': too many parameters");
}

// Both ends are excluded: a tone at exactly half the sample rate would be sampled at its zero
// crossings.
double frequency(const ParsedSignal& signal, size_t i, double fallback, const std::string& text) {
    const double f = parameter(signal, i, fallback);
    if (f <= 0.0 || f >= kInputRate / 2.0) {
        throw EncoderError("signal '" + text + "': frequency must be between 0 and 22050 Hz");
    }
    return f;
}

// Fills both channels from a generator of (left, right) values in -1..1.
Pcm render(size_t pairs, double amplitude, const std::function<std::pair<double, double>(size_t)>& value) {
    Pcm pcm;
    pcm.samples.resize(2 * pairs);
    // Full scale is 32767 on both sides, so a value of 1 at amplitude 0.5 becomes 16383.5 and
    // rounds to 16384.
    const double scale = amplitude * 32767.0;
    // The function is called once per pair with n rising from 0; the noise generators and filters
    // keep state between calls and rely on this.
    for (size_t n = 0; n < pairs; ++n) {
        const auto [l, r] = value(n);
        pcm.samples[2 * n] = static_cast<int16_t>(std::lround(std::clamp(l * scale, -32768.0, 32767.0)));
        pcm.samples[2 * n + 1] = static_cast<int16_t>(std::lround(std::clamp(r * scale, -32768.0, 32767.0)));
    }
    return pcm;
}

// Pink noise by a sum of first-order filters over white noise, scaled to a
// peak of about 1 (rare excursions are clipped).
class PinkFilter {
public:
    double next(double white) {
        b_[0] = 0.99886 * b_[0] + white * 0.0555179;
        b_[1] = 0.99332 * b_[1] + white * 0.0750759;
        b_[2] = 0.96900 * b_[2] + white * 0.1538520;
        b_[3] = 0.86650 * b_[3] + white * 0.3104856;
        b_[4] = 0.55000 * b_[4] + white * 0.5329522;
        b_[5] = -0.7616 * b_[5] - white * 0.0168980;
        const double pink = b_[0] + b_[1] + b_[2] + b_[3] + b_[4] + b_[5] + b_[6] + white * 0.5362;
        // Updated after the sum, so this term contributes the previous call's white value, one
        // sample late.
        b_[6] = white * 0.115926;
        return std::clamp(pink * 0.25, -1.0, 1.0);
    }

private:
    // The filter history starts at zero and belongs to one channel; sharing an instance would mix
    // the two channels' noise.
    double b_[7] = {};
};

// A few bars of music: the progression C - G - Am - F, one bar of four beats
// each and repeated, as a plucked arpeggio in eighth notes wandering across the
// stereo field, a soft pad of each chord and a bass on the first and third
// beats, with a fade at the end. Scaled to a peak of 1.
std::vector<std::pair<double, double>> renderChords(size_t pairs, double beatsPerMinute) {
    constexpr double twoPi = 2.0 * std::numbers::pi;
    constexpr int chords[4][3] = {{60, 64, 67}, {55, 59, 62}, {57, 60, 64}, {53, 57, 60}};  // MIDI notes
    // Note 69 is 440 Hz and twelve notes double the frequency, so note 81 is 880 Hz.
    const auto hz = [](double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); };
    const double beat = 60.0 / beatsPerMinute;
    const double bar = 4 * beat;
    const double length = static_cast<double>(pairs) / kInputRate;
    std::vector<std::pair<double, double>> out(pairs, {0.0, 0.0});

    // Adds a note of decaying harmonics from time `at`, panned 0 (left) to 1 (right).
    const auto addNote = [&](double at, double note, double level, double attack, double decay, double pan,
                             std::initializer_list<double> harmonics, double hold = 0.0) {
        const double f = hz(note);
        // Cosine and sine keep the summed power of both sides at level squared for every pan; the
        // centre gives each side about 0.71 of the level.
        const double left = std::cos(pan * std::numbers::pi / 2) * level;
        const double right = std::sin(pan * std::numbers::pi / 2) * level;
        const auto first = static_cast<size_t>(at * kInputRate);
        // After six decay times the fundamental is down to exp(-6), about 0.25 percent, so the cut
        // is hardly audible. The limit to pairs keeps notes near the end inside the buffer, and a
        // note starting past it adds nothing.
        const auto last = std::min(pairs, static_cast<size_t>((at + hold + 6.0 * decay) * kInputRate));
        for (size_t n = first; n < last; ++n) {
            const double t = static_cast<double>(n) / kInputRate - at;
            // Rises from zero, so that a note does not begin with a click.
            const double rise = 1.0 - std::exp(-t / attack);
            const double fall = t < hold ? 1.0 : std::exp(-(t - hold) / decay);
            double v = 0.0;
            int k = 1;
            for (double h : harmonics) {
                // Harmonics at or above half the sample rate are left out, as they would alias.
                // Raising the fall to the power k makes harmonic k die away k times as fast, so a
                // note grows duller as it rings.
                if (f * k < kInputRate / 2.0) v += h * std::sin(twoPi * f * k * t) * std::pow(fall, k);
                ++k;
            }
            out[n].first += left * rise * v;
            out[n].second += right * rise * v;
        }
    };

    // Positions in tones, where 3 is the root an octave above the arpeggio's lowest note.
    static constexpr int pattern[8] = {0, 1, 2, 3, 2, 1, 2, 1};
    // Counts on across bars, so the panning keeps drifting instead of restarting with each chord.
    int eighth = 0;
    for (double start = 0.0; start < length; start += bar) {
        // start is a running sum and may fall slightly short of a whole number of bars; truncating
        // could then repeat the previous chord.
        const int* chord = chords[static_cast<size_t>(std::lround(start / bar)) % 4];
        const int tones[4] = {chord[0] + 12, chord[1] + 12, chord[2] + 12, chord[0] + 24};
        for (int i = 0; i < 8; ++i, ++eighth) {
            const double pan = 0.5 + 0.3 * std::sin(eighth * 0.9);
            addNote(start + i * beat / 2, tones[pattern[i]], 0.22, 0.004, 0.45, pan, {1.0, 0.35, 0.12});
        }
        for (int i = 0; i < 3; ++i) {
            // Held for the bar, then released while the next chord rises.
            addNote(start, chord[i], 0.07, 0.25, 0.3, 0.2 + 0.3 * i, {1.0, 0.2}, bar - 0.3);
        }
        for (int i = 0; i < 2; ++i) addNote(start + i * 2 * beat, chord[0] - 12, 0.3, 0.01, 0.9, 0.5, {1.0, 0.25});
    }

    // A tiny starting value keeps the division below defined when all samples are zero.
    double peak = 1e-9;
    // A short piece fades over its last quarter: 4 seconds fade for 1 second, 10 seconds for the
    // full 1.5.
    const double fade = std::min(1.5, length / 4);
    for (size_t n = 0; n < pairs; ++n) {
        const double toEnd = length - static_cast<double>(n) / kInputRate;
        if (toEnd < fade) {
            const double g = 0.5 - 0.5 * std::cos(std::numbers::pi * toEnd / fade);
            out[n].first *= g;
            out[n].second *= g;
        }
        // Measured after the fade is applied, so the peak of 1 holds for what is actually
        // returned.
        peak = std::max({peak, std::abs(out[n].first), std::abs(out[n].second)});
    }
    for (auto& [l, r] : out) {
        l /= peak;
        r /= peak;
    }
    return out;
}

}  // namespace

Pcm generateSignal(const SignalRequest& request) {
    // The negated comparison also rejects NaN, which would pass a plain test for a negative
    // duration.
    if (!(request.seconds >= 0.0) || request.seconds > 24.0 * 3600.0) {
        throw EncoderError("the duration must be between 0 and 24 hours");
    }
    if (!(request.amplitude >= 0.0 && request.amplitude <= 1.0)) throw EncoderError("the amplitude must be between 0 and 1");
    // Parameters are parsed before the name is looked up, so an unknown signal with a malformed
    // number reports the number.
    const ParsedSignal signal = parseSignal(request.name);
    const std::string& text = request.name;
    const auto pairs = static_cast<size_t>(std::llround(request.seconds * kInputRate));
    const double a = request.amplitude;
    constexpr double twoPi = 2.0 * std::numbers::pi;
    const auto tone = [](double hz, size_t n) { return std::sin(twoPi * hz * static_cast<double>(n) / kInputRate); };
    Random random(request.seed);

    if (signal.name == "sine") {
        requireParameters(signal, 1, text);
        const double f = frequency(signal, 0, 440.0, text);
        return render(pairs, a, [&](size_t n) { return std::pair{tone(f, n), tone(f, n)}; });
    }
    if (signal.name == "stereo") {
        requireParameters(signal, 2, text);
        const double fl = frequency(signal, 0, 440.0, text);
        const double fr = frequency(signal, 1, 660.0, text);
        return render(pairs, a, [&](size_t n) { return std::pair{tone(fl, n), tone(fr, n)}; });
    }
    if (signal.name == "sweep") {
        requireParameters(signal, 2, text);
        const double from = frequency(signal, 0, 20.0, text);
        const double to = frequency(signal, 1, 20000.0, text);
        // Avoids dividing by zero for an empty signal.
        const double length = std::max(request.seconds, 1e-9);
        // Negative when the sweep runs downwards. From 20 to 20000 Hz in 10 seconds it is about
        // 0.69 per second, which puts the halfway point at 632 Hz.
        const double rate = std::log(to / from) / length;
        // The phase of an exponential sweep is the integral of its frequency.
        return render(pairs, a, [&](size_t n) {
            const double t = static_cast<double>(n) / kInputRate;
            // With equal end frequencies the general formula becomes 0 / 0, so a plain tone is
            // used.
            const double phase = std::abs(rate) < 1e-12 ? twoPi * from * t : twoPi * from * (std::exp(rate * t) - 1.0) / rate;
            const double v = std::sin(phase);
            return std::pair{v, v};
        });
    }
    if (signal.name == "noise") {
        requireParameters(signal, 0, text);
        return render(pairs, a, [&](size_t) {
            // Left is drawn first, then right, so the channels take alternate numbers of one
            // sequence.
            const double l = random.symmetric();
            return std::pair{l, random.symmetric()};
        });
    }
    if (signal.name == "pink") {
        requireParameters(signal, 0, text);
        PinkFilter left, right;
        return render(pairs, a, [&](size_t) {
            const double l = left.next(random.symmetric());
            return std::pair{l, right.next(random.symmetric())};
        });
    }
    if (signal.name == "silence") {
        requireParameters(signal, 0, text);
        return render(pairs, a, [](size_t) { return std::pair{0.0, 0.0}; });
    }
    if (signal.name == "transients") {
        requireParameters(signal, 1, text);
        const double perSecond = parameter(signal, 0, 4.0);
        if (!(perSecond > 0.0 && perSecond <= 1000.0)) throw EncoderError("signal '" + text + "': bursts per second must be between 0 and 1000");
        // The period may be fractional; working from n each time keeps the bursts from drifting.
        const double period = kInputRate / perSecond;
        return render(pairs, a, [&](size_t n) {
            const double position = std::fmod(static_cast<double>(n), period);
            const auto burst = static_cast<size_t>(static_cast<double>(n) / period);
            const double envelope = std::exp(-position / 200.0);  // about 4.5 ms
            // One draw serves both channels, so a burst is the same noise at two levels, with the
            // louder side swapping every burst.
            const double v = random.symmetric() * envelope;
            return burst % 2 == 0 ? std::pair{v, 0.3 * v} : std::pair{0.3 * v, v};
        });
    }
    if (signal.name == "chords") {
        requireParameters(signal, 1, text);
        const double bpm = parameter(signal, 0, 100.0);
        if (!(bpm >= 30.0 && bpm <= 300.0)) throw EncoderError("signal '" + text + "': the tempo must be 30 to 300 beats a minute");
        // Must outlive the render call below, whose function reads it by reference.
        const std::vector<std::pair<double, double>> music = renderChords(pairs, bpm);
        return render(pairs, a, [&](size_t n) { return music[n]; });
    }
    throw EncoderError("unknown signal '" + signal.name +
                       "' (known: sine, stereo, sweep, noise, pink, silence, transients, chords)");
}

}  // namespace quavex::encoder

// Test signals by name, reproducible from a seed on every platform.
//
//   sine[:HZ]              the same tone in both channels (440 Hz)
//   stereo[:HZ_L[:HZ_R]]   a different tone per channel (440 and 660 Hz)
//   sweep[:FROM[:TO]]      an exponential sweep over the duration (20 to 20000 Hz)
//   noise                  white noise, independent per channel
//   pink                   pink noise (-3 dB per octave), independent per channel
//   silence                digital zero
//   transients[:PER_S]     decaying noise bursts, alternating channels (4 per second)
//   chords[:BPM]           a chord progression with arpeggio, pad and bass (100 beats a minute)
#pragma once

#include <cstdint>
#include <string>

#include "encoder/pcm.h"

namespace quavex::encoder {

struct SignalRequest {
    std::string name;         // name[:parameter[:parameter]]
    double seconds = 10.0;
    uint64_t seed = 1;
    double amplitude = 0.5;    // peak level as a fraction of full scale, 0..1
};

// Throws EncoderError for an unknown name or a bad parameter.
Pcm generateSignal(const SignalRequest& request);

}  // namespace quavex::encoder

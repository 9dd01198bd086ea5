// What a QVX stream header says about the stream.
#pragma once

#include <cstdint>

namespace quavex {

// Every stream is stereo at 44100 Hz, in frames of 1152 stereo pairs.
inline constexpr int kSampleRate = 44100;
inline constexpr int kSamplesPerFrame = 1152;
inline constexpr int kFrameValues = 2 * kSamplesPerFrame;  // the 16-bit values of a frame's stereo pairs

struct StreamInfo {
    int32_t streamVersion;  // 4, 5, 6 or 7
    int32_t bitrate;        // fixed bitrate in kbit/s, 0 when the stream has none
    uint32_t frameCount;    // frames of 1152 samples, as the header announces them
    bool midSideStereo;     // bands may be coded as mid/side
    bool intensityStereo;   // the upper bands are intensity stereo
    int32_t profile;        // encoder profile 0..7, -1 when the header gives none
    bool id3v1;             // a 128-byte ID3v1 tag ends the file
    int64_t fileBytes;      // the whole file (or source): tags and stream
    int64_t streamBytes;    // the stream without its tags (0 when the tags fill the file)
    int64_t tagBytes;       // ID3v2 tags in front of the stream
};

}  // namespace quavex

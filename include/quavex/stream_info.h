// What a QVX stream header says about the stream.
#pragma once

#include <cstdint>

namespace quavex {

// Every stream is stereo at 44100 Hz, in frames of 1152 stereo pairs.
inline constexpr int kSampleRate = 44100;
inline constexpr int kSamplesPerFrame = 1152;
inline constexpr int kFrameValues = 2 * kSamplesPerFrame;  // the 16-bit values of a frame's stereo pairs

struct StreamInfo {
    int32_t streamVersion;    // 4, 5, 6 or 7
    int32_t bitrate;          // fixed bitrate in kbit/s, 0 when the stream has none
    int32_t frameCount;       // frames of 1152 samples (read as unsigned)
    int32_t midSideStereo;    // 1 when bands may be coded as mid/side
    int32_t intensityStereo;  // 1 when the upper bands are intensity stereo
    int32_t streamBytes;      // the stream without its tags, cut to 32 bits as the plug-in's texts use it
    int32_t tagBytes;         // ID3v2 tags in front of the stream, cut to 32 bits likewise
    int32_t profile;          // encoder profile 0..7, -1 when the header gives none
    bool id3v1;               // a 128-byte ID3v1 tag ends the file
    int64_t fileBytes;        // the whole file (or source): tags and stream
    int64_t streamBytesTotal; // the stream without its tags, in 64 bits (0 when the tags fill the file)
    int64_t tagBytesTotal;    // ID3v2 tags in front of the stream, in 64 bits
};

}  // namespace quavex

// One decoding session: everything a stream needs lives in this record, which
// is allocated and freed whole and holds no pointers into itself.
#pragma once

#include <cstdint>

#include "quavex/stream_info.h"

namespace quavex {

class ByteSource;

inline constexpr int kBands = 32;
inline constexpr int kSlots = 36;
inline constexpr int kChannels = 2;
inline constexpr int kFramePairs = 1152;
inline constexpr int kFrameBytes = kFramePairs * 4;
inline constexpr int kRingWords = 65536;
inline constexpr int kHalfWords = kRingWords / 2;
inline constexpr int kFifoLength = 1024;
inline constexpr int kJumpIndexEntries = 1024;

struct FrameKernels;

struct DecoderState {
    int32_t isOpen;
    ByteSource* source;    // owned: closeStream deletes it
    int32_t sourceFailed;  // a read or reposition failed: the stream ends
    int64_t tagBytes;      // source offset of the stream's first byte
    StreamInfo info;
    // The builds of the frame stages this stream runs (control/frame_kernels.h),
    // chosen by the opener for the processor.
    const FrameKernels* kernels;

    // Bitstream ring: two halves, refilled alternately from the file.
    // Aligned to a cache line: the system copies file data into it far
    // faster than to an address inside a line.
    alignas(64) uint32_t wordBuffer[kRingWords];
    uint32_t currentWord;
    uint16_t wordIndex;
    int32_t bitPos;
    uint32_t bitsRead;  // only differences are used; wraps in long streams
    // Stream word index one past the last word put into the ring (counted as
    // if every fill had been complete), and the stream word that ring index 0
    // received at the last whole fill: together they map ring positions to
    // stream positions.
    int64_t wordsLoaded;
    int64_t ringOrigin;
    // Where each half's words came from, when they are exactly the file's
    // words from this stream word on (zeros where the file has none), else -1:
    // a seek may then read the file through the ring and put the words back.
    int64_t ringHalfSource[2];
    int64_t fileBytes;    // the source's length
    int64_t streamBits;   // length of the stream's data in bits
    int64_t nextJumpBit;  // stream bit position of the next jump information

    int32_t intensityStereo;
    int32_t maxBand;
    int32_t intensityStartBand;
    int32_t headerBitrate;
    int32_t frameValid;
    int32_t badFrameRun;
    int32_t endReason;  // an EndReason: why decodeNext last returned 0

    // The frame's working arrays, kept together: a seek clears them all, so
    // while it hops it reads the file through their memory.
    float synthBuffer[kChannels][kFifoLength];
    // The frame's subband samples band by band: bandSamples[ch][b][j] is
    // slot j of band b, as requantization makes them and the synthesis,
    // running over slots, takes them.
    float bandSamples[kChannels][kBands][kSlots];
    int16_t pcmBuffer[kFramePairs][kChannels];
    uint16_t quantSamples[kBands][kChannels][kSlots];  // codes and raw fields: at most 16 bits

    int32_t scfIndex[kChannels][3][kBands];
    int32_t resolution[kChannels][kBands];
    int32_t scfDeltaCoded[kChannels][kBands];
    int32_t scfi[kChannels][kBands];
    int32_t scfReference[kChannels][kBands];
    int32_t midSideStereo;
    int32_t msBand[kBands];
    int32_t lastActiveBand;

    int32_t streamVersion;
    int32_t headerMaxBand;
    int32_t framesPerBlock;
    int32_t frameBits;
    int32_t frameStartBit;  // ring position just after the last jump information
    int32_t frameCount;       // compared as unsigned while decoding
    uint32_t framesDecoded;   // the playback position in frames

    // Frames sharing one jump information (framesPerBlock above 1).
    int32_t blockStartBitsRead;  // bitsRead just after the block's jump information
    int32_t blockDamaged;        // a frame of the current block failed: skip the rest

    // Where the jump information of the stream lies, as far as hops and
    // decoding have found it (stream/jump_index.h): a seek starts from the
    // nearest known one instead of the stream's start.
    int64_t jumpIndex[kJumpIndexEntries];
    uint32_t jumpIndexSpacing;  // jump informations from one entry to the next, a power of two
    int32_t jumpIndexComplete;  // a walk has gone through the whole stream
    int32_t onJumpChain;        // the reader stands where the jump informations from the start lead
};

// One stream's whole state, ring included, stays within 300 KiB.
static_assert(sizeof(DecoderState) <= 300 * 1024, "a DecoderState must stay within 300 KiB");

}  // namespace quavex

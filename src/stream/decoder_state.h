// One decoding session: everything a stream needs lives in this record, which
// is allocated and freed whole and holds no pointers into itself. Its parts
// say who owns what; each has one reset (`s.frame = {}`).
#pragma once

#include <cstdint>

#include "base/frame_shape.h"
#include "quavex/end_reason.hpp"
#include "quavex/stream_info.h"
#include "signal/frame_signal.h"
#include "stream/ring_reader.h"
#include "stream/stream_header.h"
#include "syntax/frame_fields.h"

namespace quavex {

class ByteSource;
struct FrameKernels;
class ResyncWorkspace;

inline constexpr int kJumpIndexEntries = 1024;

// The byte source and where the stream lies in it. Written by the opener;
// the ring's fills and the seek read through it (stream/source_reads.h).
struct SourceInput {
    ByteSource* source;  // owned: closeStream deletes it
    bool failed;         // a read or reposition failed: the stream ends
    int64_t tagBytes;    // the ID3v2 tags in front: the source offset of the stream's first byte
    int64_t sourceBytes;  // the source's length
    int64_t streamBits;   // the stream's data in bits (tags left out)
};

// The stream's words, two halves refilled alternately from the source
// (stream/word_ring.h). Aligned to a cache line: the system copies file data
// into it far faster than to an address inside a line.
struct WordRing {
    alignas(64) uint32_t words[kRingWords];
    // The stream word one past the last put into the ring (counted as if
    // every fill had been complete), and the stream word that ring index 0
    // received at the last whole fill: together they map ring positions to
    // stream positions.
    int64_t wordsLoaded;
    int64_t originWord;
    // Where each half's words came from, when they are exactly the source's
    // words from this stream word on (zeros where the source has none), else
    // -1: a seek may then read the source through the ring and put the words
    // back.
    int64_t halfSourceWord[2];
};

// Where the frame reader stands in the chain of jump information
// (stream/frame_reader.h); the seek sets it where it lands.
struct FramingState {
    int64_t nextJumpStreamBit;    // stream bit position of the next jump information
    int32_t frameBits;            // the last jump information: the bits it counts up to the next one
    int32_t frameStartRingBit;    // ring position just after the last jump information
    uint32_t blockStartBitsRead;  // the reader's bitsRead there
    bool blockDamaged;            // a frame of the current block failed: the rest are passed over
    int32_t ringHalf;             // the ring half the reader stood in when the frame began
    uint32_t framesDecoded;       // frames decoded or passed so far: the playback position
};

// The frame after the one last decoded, parsed in one pass with it (the
// frame driver's two-frame parse), and the state that pass left: it stands
// for a parse of that frame only while the state is still that one.
struct FrameAhead {
    bool held;
    // The state after the frame before, as the pass left it.
    RingReader reader;
    uint32_t framesDecoded;
    int64_t nextJumpStreamBit;
    int64_t wordsLoaded;
    int64_t originWord;
    int64_t halfSourceWord[2];
    CarriedReferences references;
    // The parse: where it began (after the jump information), the bits it
    // took, the references it left and what the frame codes.
    uint16_t startWordIndex;
    int32_t startBitPos;
    uint32_t bitsTaken;
    CarriedReferences referencesAfter;
    FrameFields fields;
};

// How the last frames fared (control/frame_driver.h).
struct Validity {
    bool frameValid;      // the frame last decoded was intact
    int32_t badFrameRun;  // invalid frames in a row
    EndReason endReason;  // why decodeNext last returned 0
};

// The signal stages' memory: the synthesis history, carried from frame to
// frame, and the frame's subband samples and PCM.
struct SignalState {
    SynthesisHistory history;
    SubbandSamples bandSamples;
    FramePcm pcm;
};

// The seek's read buffer, in the signal stages' memory: a seek discards all
// they hold, so while it hops it reads the source there (control/seek.cpp).
struct HopBuffer {
    uint32_t words[5 * 1024];  // whole pages
};
static_assert(sizeof(HopBuffer) <= sizeof(SignalState));

// Where the jump information of the stream lies, as far as hops and decoding
// have found it (stream/jump_index.h): a seek starts from the nearest known
// one instead of the stream's start.
struct JumpIndex {
    int64_t positions[kJumpIndexEntries];
    uint32_t spacing;  // jump informations from one entry to the next, a power of two
    bool complete;     // a walk has gone through the whole stream
    bool onChain;      // the reader stands where the jump informations from the start lead
};

// Recovery mode (control/recovery.h): after a damaged frame the stream is
// searched for intact frames instead of trusting the damaged chain. Off when
// there is no workspace, as for every stream the plug-in opens.
struct RecoveryState {
    ResyncWorkspace* workspace;  // owned by whoever switched recovery on
    uint32_t lostFramesLeft;     // frames of silence still due for bits that were lost
    bool ended;                  // a search found nothing: the stream ends here
    bool endedAtDataEnd;         // and it had reached the end of the stream's data
};

struct DecoderState {
    bool isOpen;
    StreamInfo info;  // the header's summary, for callers
    // The builds of the frame stages this stream runs (control/frame_kernels.h),
    // chosen by the opener for the processor.
    const FrameKernels* kernels;

    SourceInput input;
    WordRing ring;
    RingReader reader;
    StreamHeader header;
    FramingState framing;
    Validity validity;

    FrameFields frame;             // written by the parse, read by requantization
    CarriedReferences references;  // carried by the parse from frame to frame
    union {
        SignalState signal;  // written by requantization and synthesis
        HopBuffer hop;       // only while a seek hops
    };

    JumpIndex jumps;
    RecoveryState recovery;
    // The frame driver's frame parsed ahead. Last: placed before the
    // signal's memory, its 6.7 KiB moved that memory and the whole decode
    // ran a third slower.
    FrameAhead ahead;
};

// One stream's whole state, ring included, stays within 300 KiB.
static_assert(sizeof(DecoderState) <= 300 * 1024, "a DecoderState must stay within 300 KiB");

}  // namespace quavex

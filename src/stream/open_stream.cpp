#include "stream/open_stream.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <new>

#include "stream/bit_reader.h"
#include "stream/file_source.h"
#include "stream/jump_index.h"
#include "stream/source_reads.h"

namespace quavex {
namespace {

constexpr uint32_t magicWord = 'Q' | ('V' << 8) | ('X' << 16);

// Skips any number of ID3v2 tags by their syncsafe sizes; leaves the stream's
// first 65536 words in the ring (zeros where the source has none). Returns
// the source position after the last read.
//
// Only a tag's 10-byte header is read to find the next one, and the ring is
// filled once, where the stream starts: a file made of many small tags costs
// a small read per tag rather than a ring fill.
int64_t skipId3v2Tags(DecoderState& s) {
    s.input.tagBytes = 0;
    for (;;) {
        unsigned char header[10] = {};
        const int64_t got = readSource(s, s.input.tagBytes, header, sizeof header);
        if (got < 3 || std::memcmp(header, "ID3", 3) != 0) break;
        const int64_t size = (int64_t{header[6]} << 21) + (int64_t{header[7]} << 14) + (int64_t{header[8]} << 7) + header[9];
        s.input.tagBytes += 10 + size;
        seekSource(s, s.input.tagBytes);
    }
    seekSource(s, s.input.tagBytes);
    const int64_t got = readWords(s, 0, s.ring.words, kRingWords);
    const int64_t filledWords = (got + 3) / 4;
    std::memset(s.ring.words + filledWords, 0, (kRingWords - filledWords) * sizeof(uint32_t));
    s.ring.wordsLoaded = kRingWords;
    s.ring.originWord = 0;
    // Zeros where the source has no words: both halves are the source's words.
    s.ring.halfSourceWord[0] = 0;
    s.ring.halfSourceWord[1] = kHalfWords;
    return s.input.tagBytes + got;
}

bool hasId3v1Tag(DecoderState& s, int64_t length, int64_t resumeAt) {
    if (length < 128) return false;
    char tag[128];
    const bool found = seekSource(s, length - 128) && readSource(s, length - 128, tag, sizeof tag) == sizeof tag &&
                       std::memcmp(tag, "TAG", 3) == 0;
    seekSource(s, resumeAt);
    return found;
}

void setReaderToWord(DecoderState& s, uint16_t word) {
    s.reader.wordIndex = word;
    s.reader.currentWord = s.ring.words[word];
    s.reader.bitPos = 0;
}

int32_t readField(DecoderState& s, int bits) { return static_cast<int32_t>(readBits(s, bits)); }

void readVersion7Header(DecoderState& s, int32_t& profile) {
    setReaderToWord(s, 1);
    s.header.bitrate = 0;
    s.header.framesPerBlock = 1;
    s.header.frameCount = readField(s, 32);
    s.header.intensityStereo = readField(s, 1);
    s.header.midSideStereo = readField(s, 1);
    s.header.maxBandField = readField(s, 6);
    const int32_t profilePresent = readField(s, 1);
    const int32_t profileBits = readField(s, 3);
    profile = profilePresent ? profileBits : -1;
    // Spare bits, the peak level and reserved words: not used for decoding.
    readBits(s, 4);
    readBits(s, 16);
    readBits(s, 8);
    readBits(s, 32);
    readBits(s, 32);
    readBits(s, 32);
}

void readPre7Header(DecoderState& s) {
    setReaderToWord(s, 0);
    s.header.bitrate = readField(s, 9);
    s.header.intensityStereo = readField(s, 1);
    s.header.midSideStereo = readField(s, 1);
    s.header.version = readField(s, 10);
    s.header.maxBandField = readField(s, 5);
    s.header.framesPerBlock = readField(s, 6);
    s.header.frameCount = readField(s, s.header.version < 5 ? 16 : 32);
}

}  // namespace

void resetDecoderState(DecoderState& s) {
    s.reader = {};
    s.header = {};
    s.framing = {};
    s.validity = {};
    s.frame = {};
    s.references = {};
    s.ahead.held = false;
    s.signal = {};
}

FirstFramePosition firstFramePosition(int32_t streamVersion) {
    if (streamVersion <= 4) return {4, 16};
    if (streamVersion <= 6) return {8, 0};
    return {24, 8};
}

void setBandLimits(StreamHeader& h) {
    // Without a band field the bitrate decides, by the first row it does not
    // exceed: how many bands frames code, and where intensity stereo starts.
    struct Row {
        int32_t upToKbps;
        int32_t maxBand;
        int32_t intensityStartBand;
    };
    constexpr Row rows[] = {{64, 20, 4}, {112, 26, 8}, {160, 26, 12}, {384, 29, 16}, {INT32_MAX, 31, 16}};
    const int32_t b = h.bitrate;
    const Row& row = *std::find_if(std::begin(rows), std::end(rows), [b](const Row& r) { return b <= r.upToKbps; });
    // A bitrate of 0 says the stream has none (every version 7 stream): then
    // all 32 bands are coded, except with intensity stereo, where 0 takes the
    // first row like any low rate.
    const bool allBands = b == 0 && !h.intensityStereo;
    h.maxBand = h.maxBandField != 0 ? h.maxBandField : allBands ? 31 : row.maxBand;
    h.intensityStartBand = h.intensityStereo ? std::min(row.intensityStartBand, h.maxBand) : h.maxBand + 1;
}

namespace {

// Reads the tags and the stream header and leaves the reader on the first
// frame. The order of the tests decides which reason a stream fails with.
OpenError readStreamStart(DecoderState& s) {
    const uint64_t size = s.input.source->size();
    const int64_t length = size > uint64_t{INT64_MAX} ? INT64_MAX : static_cast<int64_t>(size);
    s.input.sourceBytes = length;
    const int64_t afterRing = skipId3v2Tags(s);
    const bool id3v1 = hasId3v1Tag(s, length, afterRing);
    if (s.input.failed) return OpenError::readFailed;

    int32_t profile = -1;
    const uint32_t first = s.ring.words[0];
    if ((first & 0xFFFFFF) == magicWord) s.header.version = static_cast<int32_t>(first >> 24);
    bool accepted;
    if (s.header.version == 7) {
        readVersion7Header(s, profile);
        accepted = s.header.maxBandField <= 31;
    } else {
        readPre7Header(s);
        accepted = s.header.version != 7 && s.header.framesPerBlock != 0;
    }
    // The count is unsigned: 2^31 becomes 2^31 - 1, not a signed overflow.
    if (accepted && s.header.version < 6 && s.header.frameCount != 0) {
        s.header.frameCount = static_cast<int32_t>(static_cast<uint32_t>(s.header.frameCount) - 1u);
    }
    const bool knownVersion = s.header.version >= 4 && s.header.version <= 7;
    if (!accepted || !knownVersion) return knownVersion ? OpenError::unsupportedHeader : OpenError::notAQvxStream;
    setBandLimits(s.header);

    const int64_t streamBytes = length - (id3v1 ? 128 : 0) - s.input.tagBytes;
    s.input.streamBits = streamBytes > 0 ? streamBytes * 8 : 0;
    const FirstFramePosition start = firstFramePosition(s.header.version);
    s.framing.nextJumpStreamBit = int64_t{start.wordByte} * 8 + start.bit;
    resetJumpIndex(s, s.framing.nextJumpStreamBit);

    s.info.streamVersion = s.header.version;
    s.info.bitrate = s.header.bitrate;
    s.info.frameCount = static_cast<uint32_t>(s.header.frameCount);
    s.info.midSideStereo = s.header.midSideStereo;
    s.info.intensityStereo = s.header.intensityStereo;
    s.info.profile = profile;
    s.info.id3v1 = id3v1;
    s.info.fileBytes = length;
    s.info.streamBytes = s.input.streamBits / 8;
    s.info.tagBytes = s.input.tagBytes;
    s.isOpen = true;
    return OpenError::none;
}

}  // namespace

OpenError openStream(DecoderState& s, std::unique_ptr<ByteSource> source, const FrameKernels& kernels) {
    s.isOpen = false;
    s.kernels = &kernels;
    s.input = {};
    s.recovery = {};  // recovery is switched on by the caller, after opening
    resetDecoderState(s);
    if (!source) return OpenError::cannotOpenFile;
    s.input.source = source.release();
    const OpenError result = readStreamStart(s);
    if (result != OpenError::none) closeStream(s);
    return result;
}

OpenError openStream(DecoderState& s, const char* path, const FrameKernels& kernels) {
    std::unique_ptr<ByteSource> source;
    if (path != nullptr) source = FileSource::open(path);
    return openStream(s, std::move(source), kernels);
}

void closeStream(DecoderState& s) {
    delete s.input.source;
    s.input.source = nullptr;
    s.isOpen = false;
}

void StreamRelease::operator()(DecoderState* s) const {
    closeStream(*s);
    delete s;
}

OpenedStream openNewStream(const char* path, const FrameKernels& kernels, OpenError& why) {
    // One allocation for the state; the opener initialises what it needs.
    OpenedStream stream(new (std::nothrow) DecoderState);
    if (!stream) {
        why = OpenError::cannotOpenFile;
        return nullptr;
    }
    stream->input.source = nullptr;
    why = openStream(*stream, path, kernels);
    if (why != OpenError::none) stream.reset();
    return stream;
}

}  // namespace quavex

#include "stream/open_stream.h"

#include <cstring>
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
    s.tagBytes = 0;
    for (;;) {
        unsigned char header[10] = {};
        const int64_t got = readSource(s, s.tagBytes, header, sizeof header);
        if (got < 3 || std::memcmp(header, "ID3", 3) != 0) break;
        const int64_t size = (int64_t{header[6]} << 21) + (int64_t{header[7]} << 14) + (int64_t{header[8]} << 7) + header[9];
        s.tagBytes += 10 + size;
        seekSource(s, s.tagBytes);
    }
    seekSource(s, s.tagBytes);
    const int64_t got = readWords(s, 0, s.wordBuffer, kRingWords);
    const int64_t filledWords = (got + 3) / 4;
    std::memset(s.wordBuffer + filledWords, 0, (kRingWords - filledWords) * sizeof(uint32_t));
    s.wordsLoaded = kRingWords;
    s.ringOrigin = 0;
    // Zeros where the file has no words: both halves are the file's words.
    s.ringHalfSource[0] = 0;
    s.ringHalfSource[1] = kHalfWords;
    return s.tagBytes + got;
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
    s.wordIndex = word;
    s.currentWord = s.wordBuffer[word];
    s.bitPos = 0;
}

int32_t readField(DecoderState& s, int bits) { return static_cast<int32_t>(readBits(s, bits)); }

void readVersion7Header(DecoderState& s, int32_t& profile) {
    setReaderToWord(s, 1);
    s.headerBitrate = 0;
    s.framesPerBlock = 1;
    s.frameCount = readField(s, 32);
    s.intensityStereo = readField(s, 1);
    s.midSideStereo = readField(s, 1);
    s.headerMaxBand = readField(s, 6);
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
    s.headerBitrate = readField(s, 9);
    s.intensityStereo = readField(s, 1);
    s.midSideStereo = readField(s, 1);
    s.streamVersion = readField(s, 10);
    s.headerMaxBand = readField(s, 5);
    s.framesPerBlock = readField(s, 6);
    s.frameCount = readField(s, s.streamVersion < 5 ? 16 : 32);
}

}  // namespace

void resetDecoderState(DecoderState& s) {
    s.bitPos = 0;
    s.currentWord = 0;
    s.wordIndex = 0;
    s.bitsRead = 0;
    s.framesDecoded = 0;
    s.badFrameRun = 0;
    s.intensityStereo = 0;
    s.midSideStereo = 0;
    s.streamVersion = 0;
    s.blockDamaged = 0;
    std::memset(s.bandSamples, 0, sizeof s.bandSamples);
    std::memset(s.scfIndex, 0, sizeof s.scfIndex);
    std::memset(s.resolution, 0, sizeof s.resolution);
    std::memset(s.scfDeltaCoded, 0, sizeof s.scfDeltaCoded);
    std::memset(s.scfi, 0, sizeof s.scfi);
    std::memset(s.scfReference, 0, sizeof s.scfReference);
    std::memset(s.quantSamples, 0, sizeof s.quantSamples);
    std::memset(s.msBand, 0, sizeof s.msBand);
}

FirstFramePosition firstFramePosition(int32_t streamVersion) {
    if (streamVersion <= 4) return {4, 16};
    if (streamVersion <= 6) return {8, 0};
    return {24, 8};
}

void setBandLimits(DecoderState& s) {
    const int32_t a = s.headerMaxBand;
    const int32_t b = s.headerBitrate;
    if (s.intensityStereo == 0) {
        if (a != 0) {
            s.maxBand = a;
        } else {
            s.maxBand = b == 0 ? 31 : b <= 64 ? 20 : b <= 160 ? 26 : b <= 384 ? 29 : 31;
        }
        s.intensityStartBand = s.maxBand + 1;
        return;
    }
    // Intensity stereo: the start band follows the bitrate (16 above 384 too).
    s.intensityStartBand = b <= 64 ? 4 : b <= 112 ? 8 : b <= 160 ? 12 : 16;
    if (a != 0) {
        s.maxBand = a;
    } else {
        s.maxBand = b <= 64 ? 20 : b <= 160 ? 26 : b <= 384 ? 29 : 31;
    }
    if (s.intensityStartBand > s.maxBand) s.intensityStartBand = s.maxBand;
}

namespace {

// Reads the tags and the stream header and leaves the reader on the first
// frame. The order of the tests decides which reason a stream fails with.
OpenError readStreamStart(DecoderState& s) {
    const uint64_t size = s.source->size();
    const int64_t length = size > uint64_t{INT64_MAX} ? INT64_MAX : static_cast<int64_t>(size);
    s.fileBytes = length;
    const int64_t afterRing = skipId3v2Tags(s);
    const bool id3v1 = hasId3v1Tag(s, length, afterRing);
    if (s.sourceFailed != 0) return OpenError::readFailed;

    int32_t profile = -1;
    const uint32_t first = s.wordBuffer[0];
    if ((first & 0xFFFFFF) == magicWord) s.streamVersion = static_cast<int32_t>(first >> 24);
    bool accepted;
    if (s.streamVersion == 7) {
        readVersion7Header(s, profile);
        accepted = s.headerMaxBand <= 31;
    } else {
        readPre7Header(s);
        accepted = s.streamVersion != 7 && s.framesPerBlock != 0;
    }
    // The count is unsigned: 2^31 becomes 2^31 - 1, not a signed overflow.
    if (accepted && s.streamVersion < 6 && s.frameCount != 0) {
        s.frameCount = static_cast<int32_t>(static_cast<uint32_t>(s.frameCount) - 1u);
    }
    const bool knownVersion = s.streamVersion >= 4 && s.streamVersion <= 7;
    if (!accepted || !knownVersion) return knownVersion ? OpenError::unsupportedHeader : OpenError::notAQvxStream;
    setBandLimits(s);

    const int64_t streamBytes = length - (id3v1 ? 128 : 0) - s.tagBytes;
    s.streamBits = streamBytes > 0 ? streamBytes * 8 : 0;
    const FirstFramePosition start = firstFramePosition(s.streamVersion);
    s.nextJumpBit = int64_t{start.wordByte} * 8 + start.bit;
    resetJumpIndex(s, s.nextJumpBit);

    s.info.streamVersion = s.streamVersion;
    s.info.bitrate = s.headerBitrate;
    s.info.frameCount = s.frameCount;
    s.info.midSideStereo = s.midSideStereo;
    s.info.intensityStereo = s.intensityStereo;
    s.info.streamBytes = static_cast<int32_t>(streamBytes);
    s.info.tagBytes = static_cast<int32_t>(s.tagBytes);
    s.info.profile = profile;
    s.info.id3v1 = id3v1;
    s.info.fileBytes = length;
    s.info.streamBytesTotal = s.streamBits / 8;
    s.info.tagBytesTotal = s.tagBytes;
    s.isOpen = 1;
    return OpenError::none;
}

}  // namespace

OpenError openStream(DecoderState& s, std::unique_ptr<ByteSource> source, const FrameKernels& kernels) {
    s.isOpen = 0;
    s.source = nullptr;
    s.kernels = &kernels;
    s.sourceFailed = 0;
    resetDecoderState(s);
    std::memset(s.synthBuffer, 0, sizeof s.synthBuffer);
    std::memset(s.pcmBuffer, 0, sizeof s.pcmBuffer);
    if (!source) return OpenError::cannotOpenFile;
    s.source = source.release();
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
    delete s.source;
    s.source = nullptr;
    s.isOpen = 0;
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
    stream->source = nullptr;
    why = openStream(*stream, path, kernels);
    if (why != OpenError::none) stream.reset();
    return stream;
}

}  // namespace quavex

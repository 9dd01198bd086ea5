/*
 * Parses one frame field by field in plain steps, with code tables built from the lists written
 * out below. Both parsers go through the same stages: resolution classes, scale-factor selection,
 * scale-factor indices, samples. Each stage decides which bits the next one finds, so a wrong
 * class or a skipped field shifts everything after it. All reads go through Reader, which calls
 * the planter first if there is one and then moves s.reader. The results go to s.frame, while
 * s.references carries the scale-factor references into the next frame.
 */
#include "support/literal_frame_parser.h"

#include <cstdlib>
#include <cstring>

namespace quavex::test {
namespace {

// ---------------------------------------------------------------------------
// The reader, one field at a time.

constexpr uint32_t kBitMask[33] = {
    0x0u,        0x1u,        0x3u,        0x7u,        0xFu,        0x1Fu,       0x3Fu,       0x7Fu,
    0xFFu,       0x1FFu,      0x3FFu,      0x7FFu,      0xFFFu,      0x1FFFu,     0x3FFFu,     0x7FFFu,
    0xFFFFu,     0x1FFFFu,    0x3FFFFu,    0x7FFFFu,    0xFFFFFu,    0x1FFFFFu,   0x3FFFFFu,   0x7FFFFFu,
    0xFFFFFFu,   0x1FFFFFFu,  0x3FFFFFFu,  0x7FFFFFFu,  0xFFFFFFFu,  0x1FFFFFFFu, 0x3FFFFFFFu, 0x7FFFFFFFu,
    0xFFFFFFFFu,
};

// The sum is computed as int, so 65535 becomes 65536 and then 0: the ring wraps.
uint16_t nextWordIndex(uint16_t index) { return static_cast<uint16_t>((index + 1) % 65536); }

// Keeps currentWord equal to the ring word at wordIndex, which all the readers here rely on.
// bitPos is left to the caller.
void moveToNextWord(DecoderState& s) {
    s.reader.wordIndex = nextWordIndex(s.reader.wordIndex);
    s.reader.currentWord = s.ring.words[s.reader.wordIndex];
}

// ---------------------------------------------------------------------------
// Code tables: the definition lists as written (value:code, first bit left),
// turned into tables by the bubble sort the lookup expects.

struct Definition {
    const char* name;
    const char* list;
};

// makeTables picks these by position, so their order is fixed: three tables for resolutions and
// scale factors, then two selectors for each sample class from 1 to 7.
constexpr Definition kVersion7Definitions[17] = {
    {"resolutionDeltaCodes",
    "0:01011100 1:0101111 2:01010 3:0100 4:00 5:1 6:011 7:010110 8:010111011 9:010111010"},
    {"scfiCodes",
    "0:010 1:1 2:011 3:00"},
    {"scfDeltaCodes",
    "0:100000 1:00100 2:10001 3:11110 4:1101 5:000 6:011 7:1001 8:101 9:010 10:1110 11:0011 12:11111 13:00101 14:100001 15:1100"},
    {"sampleCodes class 1 selector 0",
    "0:110110 1:01001 2:100000 3:00101 4:1010 5:00111 6:110100 7:00000 8:100011 9:01010 10:0110 11:00100 12:1011 13:111 14:1100 15:00011 16:0111 17:01011 18:100010 19:00001 20:110101 21:00110 22:1001 23:00010 24:100001 25:01000 26:110111"},
    {"sampleCodes class 1 selector 1",
    "0:01100111 1:0111110 2:011100001 3:0110111 4:0011 5:0110100 6:01100101 7:0111100 8:011100011 9:011000 10:0000 11:0111101 12:0100 13:1 14:0101 15:0111111 16:0001 17:0111011 18:011100010 19:0111001 20:01100100 21:0110101 22:0010 23:0110110 24:011100000 25:0111010 26:01100110"},
    {"sampleCodes class 2 selector 0",
    "0:1011001 1:101111 2:01111 3:00000 4:1011011 5:00100 6:0110 7:1101 8:0100 9:00101 10:10100 11:1100 12:100 13:1111 14:01110 15:00011 16:0011 17:1110 18:0101 19:00001 20:1011010 21:00010 22:10101 23:101110 24:1011000"},
    {"sampleCodes class 2 selector 1",
    "0:1110011001 1:1110001 2:110011 3:11100111 4:1110011010 5:1101000 6:11110 7:000 8:11101 9:1101001 10:110010 11:001 12:10 13:011 14:110001 15:1101011 16:11011 17:010 18:11111 19:1110000 20:1110011000 21:1101010 22:110000 23:1110010 24:1110011011"},
    {"sampleCodes class 3 selector 0",
    "0:1100 1:100 2:00 3:01 4:111 5:101 6:1101"},
    {"sampleCodes class 3 selector 1",
    "0:00100 1:0011 2:10 3:11 4:01 5:000 6:00101"},
    {"sampleCodes class 4 selector 0",
    "0:0101 1:000 2:100 3:110 4:111 5:101 6:011 7:001 8:0100"},
    {"sampleCodes class 4 selector 1",
    "0:01001 1:1100 2:011 3:00 4:10 5:111 6:1101 7:0101 8:01000"},
    {"sampleCodes class 5 selector 0",
    "0:111001 1:10111 2:1000 3:1010 4:1101 5:000 6:010 7:011 8:001 9:1111 10:1100 11:1001 12:11101 13:10110 14:111000"},
    {"sampleCodes class 5 selector 1",
    "0:11100101 1:111000 2:00111 3:0010 4:000 5:011 6:101 7:110 8:100 9:010 10:1111 11:11101 12:00110 13:1110011 14:11100100"},
    {"sampleCodes class 6 selector 0",
    "0:1000001 1:000110 2:101100 3:101101 4:111011 5:01101 6:10001 7:10011 8:10111 9:10101 10:11010 11:11110 12:0000 13:0010 14:0101 15:0111 16:0011 17:0100 18:11111 19:11100 20:11001 21:11011 22:11000 23:10100 24:10010 25:01100 26:00010 27:111010 28:100001 29:000111 30:1000000"},
    {"sampleCodes class 6 selector 1",
    "0:1100101001000 1:1100101001010 2:1100101000 3:110010101 4:11001011 5:1100110 6:110001 7:01001 8:01111 9:11111 10:0010 11:0110 12:1000 13:1011 14:1101 15:000 16:1110 17:1010 18:1001 19:0101 20:0011 21:11110 22:01110 23:01000 24:110000 25:1100111 26:11001001 27:11001000 28:11001010011 29:1100101001001 30:1100101001011"},
    {"sampleCodes class 7 selector 0",
    "0:01100111 1:10011001 2:10110101 3:11101001 4:1000000 5:1000001 6:1001101 7:1010001 8:1011011 9:1110001 10:1110000 11:011000 12:011101 13:100011 14:100101 15:101001 16:101100 17:101110 18:110011 19:110001 20:110110 21:110111 22:111001 23:111100 24:00000 25:00010 26:01010 27:00101 28:01001 29:00110 30:01101 31:00111 32:01011 33:01111 34:01000 35:00100 36:00011 37:00001 38:111111 39:111110 40:111101 41:110101 42:111011 43:110100 44:110000 45:101111 46:101011 47:101010 48:100111 49:100100 50:100001 51:011100 52:1110101 53:1100101 54:1100100 55:1010000 56:1000101 57:1000100 58:0110010 59:11101000 60:10110100 61:10011000 62:01100110"},
    {"sampleCodes class 7 selector 1",
    "0:11011110100100 1:11011110101101 2:11011110100110 3:11011110101110 4:110111101010 5:1011110000 6:1011110001 7:010100000 8:010100010 9:110111100 10:01111010 11:11011111 12:0111100 13:1001001 14:1101110 15:001110 16:011000 17:011001 18:100010 19:100101 20:110110 21:00011 22:01001 23:01011 24:10000 25:10011 26:10101 27:11000 28:11010 29:11101 30:11111 31:0010 32:0000 33:11110 34:11100 35:11001 36:10110 37:10100 38:01110 39:01101 40:01000 41:00110 42:00010 43:101110 44:100011 45:011111 46:010101 47:001111 48:1011111 49:1001000 50:0101001 51:10111101 52:01111011 53:101111001 54:010100001 55:1101111011 56:0101000111 57:0101000110 58:110111101000 59:11011110101111 60:11011110100111 61:11011110101100 62:11011110100101"},
};

// Also picked by position: resolution tables for the three band regions, selection, deltas, then
// sample classes 1 to 7 at 5 to 11.
constexpr Definition kPre7Definitions[12] = {
    {"pre7ResolutionCodes 0",
    "0:010 1:1 2:00 3:01111 4:011101 5:01101 6:01100 7:0111001 8:01110001 9:011100001 10:0111000001 11:01110000001 12:011100000001 13:0111000000001 14:01110000000001 15:01110000000000"},
    {"pre7ResolutionCodes 1",
    "0:01 1:1 2:001 3:0001 4:00001 5:000001 6:0000001 7:0000000"},
    {"pre7ResolutionCodes 2",
    "0:1 1:01 2:001 3:000"},
    {"pre7ScfiCodes",
    "0:001011 1:00111 2:00110 3:01 4:00100 5:000 6:001010 7:1"},
    {"pre7ScfDeltaCodes",
    "0:010100 1:01011 2:0100 3:11000 4:1011 5:100 6:00 7:111 8:011 9:1101 10:1010 11:11001 12:010101"},
    {"pre7SampleCodes 1",
    "0:01 1:1 2:00"},
    {"pre7SampleCodes 2",
    "0:100 1:00 2:11 3:01 4:101"},
    {"pre7SampleCodes 3",
    "0:10001 1:101 2:01 3:11 4:00 5:1001 6:10000"},
    {"pre7SampleCodes 4",
    "0:0101 1:1110 2:011 3:101 4:00 5:110 6:100 7:1111 8:0100"},
    {"pre7SampleCodes 5",
    "0:111001 1:10111 2:11101 3:0011 4:1101 5:1111 6:010 7:100 8:011 9:000 10:1100 11:1010 12:0010 13:10110 14:111000"},
    {"pre7SampleCodes 6",
    "0:0001000 1:1011000 2:101000 3:000101 4:101101 5:111000 6:01001 7:10111 8:11000 9:11011 10:11101 11:11111 12:0011 13:0010 14:0111 15:1001 16:1000 17:0101 18:0110 19:0000 20:11110 21:11010 22:11001 23:10101 24:00011 25:111001 26:101001 27:010001 28:010000 29:1011001 30:0001001"},
    {"pre7SampleCodes 7",
    "0:00010001 1:10010111 2:11010100 3:0001001 4:1010000 5:0001010 6:0001011 7:0111111 8:1011001 9:1100001 10:1101011 11:1111110 12:010010 13:100100 14:100110 15:101010 16:101011 17:101101 18:110011 19:110010 20:111000 21:111001 22:111100 23:111101 24:00110 25:00000 26:01000 27:00111 28:01110 29:01010 30:10001 31:01011 32:10000 33:00101 34:01101 35:00100 36:01100 37:00001 38:00011 39:111110 40:111011 41:110111 42:110110 43:110001 44:110100 45:101111 46:101110 47:101001 48:100111 49:011110 50:010011 51:1110101 52:1110100 53:1100000 54:1011000 55:1001010 56:0111110 57:11111110 58:1010001 59:11111111 60:11010101 61:10010110 62:00010000"},
};

// Works in three passes: read the text into codes and lengths, check the set, then left-align and
// sort it for the search in Reader::symbol. Any slip in a list aborts the program, since a wrong
// table would make every later comparison worthless.
LiteralCodeTable buildTable(const Definition& d, int peekWidth) {
    LiteralCodeTable t{};
    t.name = d.name;
    t.peekWidth = peekWidth;
    // Each item is "value:bits"; values must run 0, 1, 2, ... in order.
    const char* p = d.list;
    while (*p != '\0') {
        while (*p == ' ') ++p;
        if (*p == '\0') break;
        const int value = std::atoi(p);
        while (*p != ':') ++p;
        ++p;
        // Leading zeros vanish in the number, so the length is counted beside it: "0101" gives
        // code 5 and length 4.
        uint32_t code = 0;
        int length = 0;
        while (*p == '0' || *p == '1') {
            code = code * 2 + static_cast<uint32_t>(*p - '0');
            ++length;
            ++p;
        }
        // Stops on a value out of sequence, a 64th item, an empty code, or a code longer than the
        // peek, which the search could not tell apart from its neighbours. The length of at least
        // 1 also keeps the shifts by 32 - length below 32.
        if (value != t.count || t.count == 63 || length == 0 || length > peekWidth) std::abort();
        t.entries[t.count].code = code;
        t.entries[t.count].length = length;
        ++t.count;
    }
    // A typing slip in a list would show as a code set that is not complete.
    uint64_t kraft = 0;
    // A code of length L covers 2^(32 - L) of the 32-bit patterns, and a complete set covers all
    // 2^32. scfiCodes has lengths 3, 1, 3 and 2: 1/8 + 1/2 + 1/8 + 1/4 = 1. The sum needs 64 bits
    // because 2^32 does not fit in 32.
    for (int i = 0; i < t.count; ++i) kraft += uint64_t{1} << (32 - t.entries[i].length);
    if (kraft != uint64_t{1} << 32) std::abort();
    // buildCodeTable: number the entries, left-align the codes, then bubble
    // sort by descending code until a pass makes no swap.
    for (int i = 0; i < t.count; ++i) {
        t.entries[i].value = i;
        // Moves the first bit of the code to bit 31, so codes of different lengths compare as
        // numbers: "010" becomes 0x40000000.
        t.entries[i].code = t.entries[i].code << (32 - t.entries[i].length);
    }
    if (t.count > 1) {
        bool swapped = true;
        while (swapped) {
            swapped = false;
            for (int j = 0; j + 1 < t.count; ++j) {
                // The comparison is strict so that equal codes stay put and the passes come to an
                // end. scfiCodes ends up as 1, 011, 010, 00, which are the values 1, 2, 0, 3.
                if (t.entries[j + 1].code > t.entries[j].code) {
                    const LiteralCodeEntry keep = t.entries[j];
                    t.entries[j] = t.entries[j + 1];
                    t.entries[j + 1] = keep;
                    swapped = true;
                }
            }
        }
    }
    return t;
}

struct Tables {
    LiteralCodeTable resolutionDelta, scfi, scfDelta;
    // Class 0 has no samples, so its row stays empty and is there to let the class serve as the
    // index.
    LiteralCodeTable sample[8][2];  // [class 1..7][selector]
    LiteralCodeTable pre7Resolution[3], pre7Scfi, pre7ScfDelta;
    LiteralCodeTable pre7Sample[8];  // [class 1..7]
};

Tables makeTables() {
    Tables t{};
    t.resolutionDelta = buildTable(kVersion7Definitions[0], 14);
    t.scfi = buildTable(kVersion7Definitions[1], 8);
    t.scfDelta = buildTable(kVersion7Definitions[2], 8);
    for (int c = 1; c <= 7; ++c) {
        // The peek must cover the longest code: class 7 selector 1 has codes of 14 bits, while
        // classes 3 to 5 need no more than 8.
        const int width = c >= 3 && c <= 5 ? 8 : 14;
        // Class 1 selector 0 is definition 3, and class 7 selector 1 is 3 + 12 + 1 = 16, the last
        // one.
        for (int sel = 0; sel < 2; ++sel) t.sample[c][sel] = buildTable(kVersion7Definitions[3 + 2 * (c - 1) + sel], width);
    }
    for (int r = 0; r < 3; ++r) t.pre7Resolution[r] = buildTable(kPre7Definitions[r], 14);
    t.pre7Scfi = buildTable(kPre7Definitions[3], 6);
    t.pre7ScfDelta = buildTable(kPre7Definitions[4], 8);
    // Definitions 5 to 11 hold classes 1 to 7, hence 4 + c.
    for (int c = 1; c <= 7; ++c) t.pre7Sample[c] = buildTable(kPre7Definitions[4 + c], 8);
    return t;
}

const Tables& tables() {
    // Built on the first call and shared by all parses after that; nothing changes the tables
    // later.
    static const Tables t = makeTables();
    return t;
}

// ---------------------------------------------------------------------------
// What a parse reads: raw fields and symbols, through the planter if any.

struct Reader {
    // Held by reference, so each read moves the caller's state and the stages can mix reads with
    // direct access to s.
    DecoderState& s;
    LiteralBitPlanter* planter;

    uint32_t field(int n) {
        // The planter runs before the bits are looked at, so the read sees whatever it changed in
        // the state.
        if (planter != nullptr) planter->beforeField(s, n);
        return literalReadBits(s, n);
    }

    // decodeSymbol: peek the table's width, take the first entry whose code
    // is not above the peeked bits, consume exactly its length.
    int32_t symbol(const LiteralCodeTable& t) {
        if (planter != nullptr) planter->beforeSymbol(s, t);
        // Lines the peeked bits up with the left-aligned codes. With scfiCodes and a peek of
        // 01101100, this is 0x6C000000: the code 1 (0x80000000) is above it, 011 (0x60000000) is
        // not, so the value is 2 and three bits are consumed. The search needs no bound because
        // each list contains a code of zeros only, which sorts last and is never above the peek.
        const uint32_t a = literalPeekBits(s, t.peekWidth) << (32 - t.peekWidth);
        int i = 0;
        while (t.entries[i].code > a) ++i;
        const LiteralCodeEntry& e = t.entries[i];
        s.reader.bitPos += e.length;
        // No code is longer than 14 bits, so one step to the next word is enough. Landing on 32
        // exactly moves on too, which keeps bitPos within 0 to 31.
        if (s.reader.bitPos >= 32) {
            s.reader.bitPos -= 32;
            moveToNextWord(s);
        }
        s.reader.bitsRead += static_cast<uint32_t>(e.length);
        return e.value;
    }
};

// The start band is fixed for the frame, so once a band is an intensity band all higher ones are
// as well.
bool isIntensityBand(const DecoderState& s, int b) { return s.header.intensityStereo == 1 && b >= s.header.intensityStartBand; }

// Left carries scale factors when its class is not 0; right when its class is
// not 0, or in an intensity band when the left one is not.
bool carriesScaleFactors(const DecoderState& s, int ch, int b) {
    if (s.frame.quantClass[ch][b] != 0) return true;
    // An intensity band with left class 5 has right class 0: the right channel gets scale factors
    // of its own but no samples. Both classes of the band must be set before this is asked.
    return ch == 1 && isIntensityBand(s, b) && s.frame.quantClass[0][b] != 0;
}

// ---------------------------------------------------------------------------
// Version 7.

int32_t version7Index(Reader& r, int32_t x) {
    // Symbols 0 to 14 are steps of -7 to +7 from x, so x = 20 and symbol 10 give 23. Symbol 15
    // announces a raw 6-bit index, which ignores x. A stepped index is not clamped.
    const int32_t sym = r.symbol(tables().scfDelta);
    if (sym == 15) return static_cast<int32_t>(r.field(6));
    return x + sym - 7;
}

// Stores the values as coded, without scaling. Classes 1 to 7 start with one selector bit for all
// 36 samples; classes 8 to 17 have none.
void version7Samples(Reader& r, DecoderState& s, int b, int ch) {
    const int32_t c = s.frame.quantClass[ch][b];
    uint16_t* q = s.frame.quantSamples[ch][b];
    if (c == 1) {
        const int sel = static_cast<int>(r.field(1));
        for (int k = 0; k < 36; k += 3) {
            // One symbol packs three samples as base-3 digits, lowest first: 14 = 2 + 1 * 3 + 1 *
            // 9 gives 2, 1, 1. Twelve symbols fill the 36 samples.
            const int32_t u = r.symbol(tables().sample[1][sel]);
            q[k] = static_cast<uint16_t>(u % 3);
            q[k + 1] = static_cast<uint16_t>((u / 3) % 3);
            q[k + 2] = static_cast<uint16_t>(u / 9);
        }
    } else if (c == 2) {
        const int sel = static_cast<int>(r.field(1));
        for (int k = 0; k < 36; k += 2) {
            // Two base-5 digits, lowest first: 13 gives 3, then 2. Eighteen symbols fill the band.
            const int32_t u = r.symbol(tables().sample[2][sel]);
            q[k] = static_cast<uint16_t>(u % 5);
            q[k + 1] = static_cast<uint16_t>(u / 5);
        }
    } else if (c >= 3 && c <= 7) {
        const int sel = static_cast<int>(r.field(1));
        for (int k = 0; k < 36; ++k) q[k] = static_cast<uint16_t>(r.symbol(tables().sample[c][sel]));
    } else if (c >= 8 && c <= 17) {
        // Raw fields of 7 bits for class 8 up to 16 bits for class 17, which just fills a
        // uint16_t.
        for (int k = 0; k < 36; ++k) q[k] = static_cast<uint16_t>(r.field(c - 1));
    }
    // Class 0 carries nothing. A class outside 0..17 (only reachable through
    // the resolution deltas) has no sample fields either: nothing is read.
}

}  // namespace

// Takes 0 to 32 bits with bitPos in 0 to 31. The end position e tells the three cases apart:
// inside the word, exactly at its end, or into the next word.
uint32_t literalReadBits(DecoderState& s, int n) {
    const int e = s.reader.bitPos + n;
    s.reader.bitsRead += static_cast<uint32_t>(n);
    if (e < 32) {
        // e is 0 only when nothing is read at the start of a word. That case is answered apart
        // because a shift by 32 is undefined.
        const uint32_t result = e == 0 ? 0 : (s.reader.currentWord >> (32 - e)) & kBitMask[n];
        s.reader.bitPos = e;
        return result;
    }
    if (e == 32) {
        const uint32_t result = s.reader.currentWord & kBitMask[n];
        // The next word is loaded at once, so bitPos never rests at 32.
        moveToNextWord(s);
        s.reader.bitPos = 0;
        return result;
    }
    // The left shift drops the bits already read, and the right shift leaves room for those still
    // to come. This has to happen before moveToNextWord replaces currentWord. At bit 28 with n =
    // 8, 0xDEADBEEF gives 0xF0.
    uint32_t high = s.reader.currentWord << s.reader.bitPos;
    if (n != 32) high >>= (32 - n);
    moveToNextWord(s);
    s.reader.bitPos = e - 32;
    // Here e is 33 to 63, so the shift is 1 to 31. These e - 32 bits fall into the zeros left in
    // high, so adding them cannot carry.
    const uint32_t low = s.reader.currentWord >> (64 - e);
    return high + low;
}

uint32_t literalPeekBits(const DecoderState& s, int n) {
    const int e = s.reader.bitPos + n;
    if (e < 32) return e == 0 ? 0 : (s.reader.currentWord >> (32 - e)) & kBitMask[n];
    if (e == 32) return s.reader.currentWord & kBitMask[n];
    uint32_t high = s.reader.currentWord << s.reader.bitPos;
    if (n != 32) high >>= (32 - n);
    // Looks into the ring instead of moving the reader, and wraps from the last word to the first
    // just as a read would.
    const uint32_t next = s.ring.words[nextWordIndex(s.reader.wordIndex)];
    return high + (next >> (64 - e));
}

void literalParseFrameVersion7(DecoderState& s, LiteralBitPlanter* planter) {
    Reader r{s, planter};
    const Tables& t = tables();

    // Resolutions and mid/side flags.
    s.frame.lastActiveBand = 0;
    // Band 0 has no lower band to step from, so both classes come as raw 4-bit values.
    s.frame.quantClass[0][0] = static_cast<int32_t>(r.field(4));
    s.frame.quantClass[1][0] = static_cast<int32_t>(r.field(4));
    // The flag is in the stream only when at least one channel has a class other than 0. Otherwise
    // no bit is read and msBand keeps what it held.
    if (s.header.midSideStereo != 0 && (s.frame.quantClass[0][0] != 0 || s.frame.quantClass[1][0] != 0)) {
        s.frame.msBand[0] = static_cast<int32_t>(r.field(1));
    }
    for (int b = 1; b <= s.header.maxBand; ++b) {
        int32_t sym = r.symbol(t.resolutionDelta);
        // Symbols 0 to 8 step from the same channel's class one band below, by -5 to +3: class 4
        // and symbol 7 give 6. Symbol 9 announces a raw 4-bit class.
        s.frame.quantClass[0][b] = sym == 9 ? static_cast<int32_t>(r.field(4)) : s.frame.quantClass[0][b - 1] + sym - 5;
        if (isIntensityBand(s, b)) {
            // No bits stand for the right channel here, but the class must still be cleared, or
            // one from an earlier frame would make the later stages read samples.
            s.frame.quantClass[1][b] = 0;
        } else {
            sym = r.symbol(t.resolutionDelta);
            s.frame.quantClass[1][b] = sym == 9 ? static_cast<int32_t>(r.field(4)) : s.frame.quantClass[1][b - 1] + sym - 5;
            if (s.header.midSideStereo != 0 && (s.frame.quantClass[0][b] != 0 || s.frame.quantClass[1][b] != 0)) {
                s.frame.msBand[b] = static_cast<int32_t>(r.field(1));
            }
        }
        // Bounds all later stages. It stays 0 when every band is empty; band 0 is then still
        // visited but reads nothing.
        if (s.frame.quantClass[0][b] != 0 || s.frame.quantClass[1][b] != 0) s.frame.lastActiveBand = b;
    }

    // Scale-factor selection.
    for (int b = 0; b <= s.frame.lastActiveBand; ++b) {
        for (int ch = 0; ch < 2; ++ch) {
            // The selections of all bands come before the first index, so this loop cannot be
            // merged with the next one.
            if (carriesScaleFactors(s, ch, b)) s.frame.scfi[ch][b] = r.symbol(t.scfi);
        }
    }

    // Scale-factor indices.
    for (int b = 0; b <= s.frame.lastActiveBand; ++b) {
        for (int ch = 0; ch < 2; ++ch) {
            if (!carriesScaleFactors(s, ch, b)) continue;
            // The third index of this band and channel from the last time it carried scale
            // factors, possibly several frames ago.
            const int32_t ref = s.references.scfReference[ch][b];
            int32_t i0 = 0, i1 = 0, i2 = 0;
            // The selection says which of the three indices share a value; each coded one steps
            // from the index before it. With reference 30, selection 1 and symbols 9 and 5, the
            // indices are 32, 30, 30.
            switch (s.frame.scfi[ch][b]) {
                case 0:
                    i0 = version7Index(r, ref);
                    i1 = version7Index(r, i0);
                    i2 = version7Index(r, i1);
                    break;
                case 1:
                    i0 = version7Index(r, ref);
                    i1 = version7Index(r, i0);
                    i2 = i1;
                    break;
                case 2:
                    i0 = version7Index(r, ref);
                    i1 = i0;
                    i2 = version7Index(r, i1);
                    break;
                default:
                    i0 = i1 = i2 = version7Index(r, ref);
                    break;
            }
            s.frame.scfIndex[ch][b][0] = i0;
            s.frame.scfIndex[ch][b][1] = i1;
            s.frame.scfIndex[ch][b][2] = i2;
            // The last index, not the first, is what the next frame steps from. Bands that carry
            // nothing skip this and keep their old reference.
            s.references.scfReference[ch][b] = i2;
        }
    }

    // Samples.
    for (int b = 0; b <= s.frame.lastActiveBand; ++b) {
        // All 36 left samples come before the right ones. A channel of class 0 reads nothing and
        // its quantSamples are not cleared.
        version7Samples(r, s, b, 0);
        version7Samples(r, s, b, 1);
    }
}

void literalParseFramePre7(DecoderState& s, LiteralBitPlanter* planter) {
    Reader r{s, planter};
    const Tables& t = tables();

    // Resolution codes: raw above 128 kbit/s, else prefix-coded, the width
    // and table by band region; the largest code of a region is class 17.
    auto region = [](int b) { return b <= 10 ? 0 : b <= 22 ? 1 : 2; };
    auto resolutionClass = [&](int b, uint32_t code) -> int32_t {
        constexpr uint32_t largest[3] = {15, 7, 3};
        // Code 7 means class 17 in band 15, where codes have 3 bits, but plain class 7 in band 5,
        // where 15 is the largest.
        return code == largest[region(b)] ? 17 : static_cast<int32_t>(code);
    };
    auto readResolution = [&](int b) -> int32_t {
        constexpr int widths[3] = {4, 3, 2};
        // A bitrate of exactly 128 still uses the prefix codes. Either way the code has the same
        // range, 0 to 15, 0 to 7 or 0 to 3 by region.
        const uint32_t code = s.header.bitrate > 128 ? r.field(widths[region(b)])
                                                    : static_cast<uint32_t>(r.symbol(t.pre7Resolution[region(b)]));
        return resolutionClass(b, code);
    };

    s.frame.lastActiveBand = 0;
    for (int b = 0; b <= s.header.maxBand; ++b) {
        s.frame.quantClass[0][b] = readResolution(b);
        if (isIntensityBand(s, b)) {
            s.frame.quantClass[1][b] = 0;
        } else {
            // The flag sits between the left and the right resolution, and unlike in version 7 it
            // is read even when both classes turn out to be 0.
            if (s.header.midSideStereo != 0) s.frame.msBand[b] = static_cast<int32_t>(r.field(1));
            s.frame.quantClass[1][b] = readResolution(b);
        }
        if (s.frame.quantClass[0][b] != 0 || s.frame.quantClass[1][b] != 0) s.frame.lastActiveBand = b;
    }

    for (int b = 0; b <= s.frame.lastActiveBand; ++b) {
        for (int ch = 0; ch < 2; ++ch) {
            if (!carriesScaleFactors(s, ch, b)) continue;
            // One symbol holds two things: the upper bits are the selection, the lowest bit tells
            // stepped from raw indices. Symbol 5 means selection 2 with steps.
            const int32_t v = r.symbol(t.pre7Scfi);
            s.frame.scfi[ch][b] = v >> 1;
            s.frame.scfDeltaCoded[ch][b] = v & 1;
        }
    }

    for (int b = 0; b <= s.frame.lastActiveBand; ++b) {
        for (int ch = 0; ch < 2; ++ch) {
            if (!carriesScaleFactors(s, ch, b)) continue;
            const int32_t ref = s.references.scfReference[ch][b];
            int32_t s0 = 0, s1 = 0, s2 = 0;
            if (s.frame.scfDeltaCoded[ch][b] == 1) {
                // Steps run from -6 to +6 and there is no escape symbol. Each call consumes bits,
                // so the calls below must stay in stream order. With reference 30, selection 2 and
                // symbols 8 and 5, the indices are 32, 32, 31.
                auto d = [&] { return r.symbol(t.pre7ScfDelta) - 6; };
                switch (s.frame.scfi[ch][b]) {
                    case 0:
                        s0 = ref + d();
                        s1 = s0 + d();
                        s2 = s1 + d();
                        break;
                    case 1:
                        s0 = ref + d();
                        s1 = s0 + d();
                        s2 = s1;
                        break;
                    case 2:
                        s0 = ref + d();
                        s1 = s0;
                        s2 = s1 + d();
                        break;
                    default:
                        s0 = s1 = s2 = ref + d();
                        break;
                }
            } else {
                // Raw indices take 6 bits each and ignore the reference, but the sharing between
                // the three is the same as for steps.
                auto raw = [&] { return static_cast<int32_t>(r.field(6)); };
                switch (s.frame.scfi[ch][b]) {
                    case 0:
                        s0 = raw();
                        s1 = raw();
                        s2 = raw();
                        break;
                    case 1:
                        s0 = raw();
                        s1 = raw();
                        s2 = s1;
                        break;
                    case 2:
                        s0 = raw();
                        s1 = s0;
                        s2 = raw();
                        break;
                    default:
                        // One field is read and copied to all three, not three fields.
                        s0 = s1 = s2 = raw();
                        break;
                }
            }
            s.frame.scfIndex[ch][b][0] = s0;
            s.frame.scfIndex[ch][b][1] = s1;
            s.frame.scfIndex[ch][b][2] = s2;
            // Stored after raw indices too, so a later frame can step from them.
            s.references.scfReference[ch][b] = s2;
        }
    }

    for (int b = 0; b <= s.frame.lastActiveBand; ++b) {
        const int32_t left = s.frame.quantClass[0][b];
        const int32_t right = s.frame.quantClass[1][b];
        // Prefix-coded samples alternate between the channels, left first, where version 7
        // finishes one channel before the other.
        for (int k = 0; k < 36; ++k) {
            if (left >= 1 && left <= 7) s.frame.quantSamples[0][b][k] = static_cast<uint16_t>(r.symbol(t.pre7Sample[left]));
            if (right >= 1 && right <= 7) s.frame.quantSamples[1][b][k] = static_cast<uint16_t>(r.symbol(t.pre7Sample[right]));
        }
        // Raw samples form a second pass after all the prefix-coded ones of the band. With left
        // class 9 and right class 3, the 36 right symbols come first and then the 36 left fields
        // of 8 bits. If both channels are raw, their fields alternate.
        if (left > 7 || right > 7) {
            for (int k = 0; k < 36; ++k) {
                if (left > 7) s.frame.quantSamples[0][b][k] = static_cast<uint16_t>(r.field(left - 1));
                if (right > 7) s.frame.quantSamples[1][b][k] = static_cast<uint16_t>(r.field(right - 1));
            }
        }
    }
}

}  // namespace quavex::test

// Tables of version 4, 5 and 6 frames: the resolution widths and classes per
// band and the twelve prefix codes, as defined (value order), with the tables
// built from them. The definitions are shared with the encoder.
#pragma once

#include "syntax/code_table.h"

namespace quavex {

// Resolution codes of bands 0-10, 11-22 and 23-31.
inline constexpr CodeWord pre7ResolutionWords0[16] = {
    {0b010, 3}, {0b1, 1}, {0b00, 2}, {0b01111, 5}, {0b011101, 6}, {0b01101, 5}, {0b01100, 5},
    {0b0111001, 7}, {0b01110001, 8}, {0b011100001, 9}, {0b0111000001, 10}, {0b01110000001, 11},
    {0b011100000001, 12}, {0b0111000000001, 13}, {0b01110000000001, 14}, {0b01110000000000, 14},
};

inline constexpr CodeWord pre7ResolutionWords1[8] = {
    {0b01, 2}, {0b1, 1}, {0b001, 3}, {0b0001, 4}, {0b00001, 5}, {0b000001, 6}, {0b0000001, 7},
    {0b0000000, 7},
};

inline constexpr CodeWord pre7ResolutionWords2[4] = {
    {0b1, 1}, {0b01, 2}, {0b001, 3}, {0b000, 3},
};

// Value v: SCFI v >> 1, and v & 1 set when the indices are delta-coded.
inline constexpr CodeWord pre7ScfiWords[8] = {
    {0b001011, 6}, {0b00111, 5}, {0b00110, 5}, {0b01, 2}, {0b00100, 5}, {0b000, 3}, {0b001010, 6},
    {0b1, 1},
};

// Value v is the index difference v - 6.
inline constexpr CodeWord pre7ScfDeltaWords[13] = {
    {0b010100, 6}, {0b01011, 5}, {0b0100, 4}, {0b11000, 5}, {0b1011, 4}, {0b100, 3}, {0b00, 2},
    {0b111, 3}, {0b011, 3}, {0b1101, 4}, {0b1010, 4}, {0b11001, 5}, {0b010101, 6},
};

// Sample codes of classes 1..7; the value is the stored sample code.
inline constexpr CodeWord pre7SampleWords1[3] = {
    {0b01, 2}, {0b1, 1}, {0b00, 2},
};

inline constexpr CodeWord pre7SampleWords2[5] = {
    {0b100, 3}, {0b00, 2}, {0b11, 2}, {0b01, 2}, {0b101, 3},
};

inline constexpr CodeWord pre7SampleWords3[7] = {
    {0b10001, 5}, {0b101, 3}, {0b01, 2}, {0b11, 2}, {0b00, 2}, {0b1001, 4}, {0b10000, 5},
};

inline constexpr CodeWord pre7SampleWords4[9] = {
    {0b0101, 4}, {0b1110, 4}, {0b011, 3}, {0b101, 3}, {0b00, 2}, {0b110, 3}, {0b100, 3},
    {0b1111, 4}, {0b0100, 4},
};

inline constexpr CodeWord pre7SampleWords5[15] = {
    {0b111001, 6}, {0b10111, 5}, {0b11101, 5}, {0b0011, 4}, {0b1101, 4}, {0b1111, 4}, {0b010, 3},
    {0b100, 3}, {0b011, 3}, {0b000, 3}, {0b1100, 4}, {0b1010, 4}, {0b0010, 4}, {0b10110, 5},
    {0b111000, 6},
};

inline constexpr CodeWord pre7SampleWords6[31] = {
    {0b0001000, 7}, {0b1011000, 7}, {0b101000, 6}, {0b000101, 6}, {0b101101, 6}, {0b111000, 6},
    {0b01001, 5}, {0b10111, 5}, {0b11000, 5}, {0b11011, 5}, {0b11101, 5}, {0b11111, 5}, {0b0011, 4},
    {0b0010, 4}, {0b0111, 4}, {0b1001, 4}, {0b1000, 4}, {0b0101, 4}, {0b0110, 4}, {0b0000, 4},
    {0b11110, 5}, {0b11010, 5}, {0b11001, 5}, {0b10101, 5}, {0b00011, 5}, {0b111001, 6},
    {0b101001, 6}, {0b010001, 6}, {0b010000, 6}, {0b1011001, 7}, {0b0001001, 7},
};

inline constexpr CodeWord pre7SampleWords7[63] = {
    {0b00010001, 8}, {0b10010111, 8}, {0b11010100, 8}, {0b0001001, 7}, {0b1010000, 7},
    {0b0001010, 7}, {0b0001011, 7}, {0b0111111, 7}, {0b1011001, 7}, {0b1100001, 7}, {0b1101011, 7},
    {0b1111110, 7}, {0b010010, 6}, {0b100100, 6}, {0b100110, 6}, {0b101010, 6}, {0b101011, 6},
    {0b101101, 6}, {0b110011, 6}, {0b110010, 6}, {0b111000, 6}, {0b111001, 6}, {0b111100, 6},
    {0b111101, 6}, {0b00110, 5}, {0b00000, 5}, {0b01000, 5}, {0b00111, 5}, {0b01110, 5},
    {0b01010, 5}, {0b10001, 5}, {0b01011, 5}, {0b10000, 5}, {0b00101, 5}, {0b01101, 5},
    {0b00100, 5}, {0b01100, 5}, {0b00001, 5}, {0b00011, 5}, {0b111110, 6}, {0b111011, 6},
    {0b110111, 6}, {0b110110, 6}, {0b110001, 6}, {0b110100, 6}, {0b101111, 6}, {0b101110, 6},
    {0b101001, 6}, {0b100111, 6}, {0b011110, 6}, {0b010011, 6}, {0b1110101, 7}, {0b1110100, 7},
    {0b1100000, 7}, {0b1011000, 7}, {0b1001010, 7}, {0b0111110, 7}, {0b11111110, 8}, {0b1010001, 7},
    {0b11111111, 8}, {0b11010101, 8}, {0b10010110, 8}, {0b00010000, 8},
};

inline constexpr std::span<const CodeWord> pre7ResolutionWords[3] = {
    pre7ResolutionWords0, pre7ResolutionWords1, pre7ResolutionWords2};
inline constexpr std::span<const CodeWord> pre7SampleWords[8] = {
    {},
    pre7SampleWords1, pre7SampleWords2, pre7SampleWords3, pre7SampleWords4,
    pre7SampleWords5, pre7SampleWords6, pre7SampleWords7,
};

inline constexpr int pre7ResolutionPeek = 14;
inline constexpr int pre7ScfiPeek = 6;
inline constexpr int pre7ScfDeltaPeek = 8;
inline constexpr int pre7SamplePeek = 8;

// Which of the three band regions (and resolution code tables) a band is in.
constexpr int pre7Region(int band) { return band <= 10 ? 0 : band <= 22 ? 1 : 2; }

struct Pre7ResolutionTables {
    int32_t bits[32];
    int32_t classOf[32][16];
};

inline constexpr Pre7ResolutionTables pre7Resolution = [] {
    constexpr int widths[3] = {4, 3, 2};
    Pre7ResolutionTables t{};
    for (int b = 0; b < 32; ++b) {
        const int bits = widths[pre7Region(b)];
        const int largest = (1 << bits) - 1;
        t.bits[b] = bits;
        for (int code = 0; code < 16; ++code) {
            // Every code maps to the class of the same number, but the
            // largest code of a band selects the 16-bit raw class 17.
            t.classOf[b][code] = code < largest ? code : code == largest ? 17 : 0;
        }
    }
    return t;
}();
inline constexpr const int32_t (&pre7ResolutionBits)[32] = pre7Resolution.bits;
inline constexpr const int32_t (&pre7ResolutionClass)[32][16] = pre7Resolution.classOf;

// The tables built from the codes, as constant data.
inline constexpr CodeTable pre7ResolutionCodes[3] = {
    makeCodeTable(pre7ResolutionWords0), makeCodeTable(pre7ResolutionWords1), makeCodeTable(pre7ResolutionWords2)};
inline constexpr CodeTable pre7ScfiCodes = makeCodeTable(pre7ScfiWords);
inline constexpr CodeTable pre7ScfDeltaCodes = makeCodeTable(pre7ScfDeltaWords);
inline constexpr RunLookup pre7ScfiRuns = makeRunLookup(pre7ScfiWords);
inline constexpr CodeTable pre7SampleCodes[8] = {
    {},
    makeCodeTable(pre7SampleWords1), makeCodeTable(pre7SampleWords2), makeCodeTable(pre7SampleWords3),
    makeCodeTable(pre7SampleWords4), makeCodeTable(pre7SampleWords5), makeCodeTable(pre7SampleWords6),
    makeCodeTable(pre7SampleWords7),
};
inline constexpr RunLookup pre7SampleRuns[8] = {
    {},
    makeRunLookup(pre7SampleWords1), makeRunLookup(pre7SampleWords2), makeRunLookup(pre7SampleWords3),
    makeRunLookup(pre7SampleWords4), makeRunLookup(pre7SampleWords5), makeRunLookup(pre7SampleWords6),
    makeRunLookup(pre7SampleWords7),
};

}  // namespace quavex

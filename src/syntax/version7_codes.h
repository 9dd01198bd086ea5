// The seventeen prefix codes of version 7 frames, as defined (symbol order),
// and the tables built from them. The definitions are shared with the encoder.
#pragma once

#include "syntax/code_table.h"
#include "syntax/delta_lookup.h"

namespace quavex::v7 {

// Symbols 0..8 step the class by -5..+3; symbol 9 escapes to 4 raw bits.
inline constexpr CodeWord resolutionDeltaWords[10] = {
    {0b01011100, 8}, {0b0101111, 7}, {0b01010, 5}, {0b0100, 4}, {0b00, 2}, {0b1, 1}, {0b011, 3},
    {0b010110, 6}, {0b010111011, 9}, {0b010111010, 9},
};

// Symbols are the SCFI values 0..3.
inline constexpr CodeWord scfiWords[4] = {
    {0b010, 3}, {0b1, 1}, {0b011, 3}, {0b00, 2},
};

// Symbols 0..14 step the index by -7..+7; symbol 15 escapes to 6 raw bits.
inline constexpr CodeWord scfDeltaWords[16] = {
    {0b100000, 6}, {0b00100, 5}, {0b10001, 5}, {0b11110, 5}, {0b1101, 4}, {0b000, 3}, {0b011, 3},
    {0b1001, 4}, {0b101, 3}, {0b010, 3}, {0b1110, 4}, {0b0011, 4}, {0b11111, 5}, {0b00101, 5},
    {0b100001, 6}, {0b1100, 4},
};

// Sample codes per class (1..7) and selector: class 1 packs three samples
// per symbol (base 3), class 2 two (base 5), the others one.
inline constexpr CodeWord sampleWords1_0[27] = {
    {0b110110, 6}, {0b01001, 5}, {0b100000, 6}, {0b00101, 5}, {0b1010, 4}, {0b00111, 5},
    {0b110100, 6}, {0b00000, 5}, {0b100011, 6}, {0b01010, 5}, {0b0110, 4}, {0b00100, 5},
    {0b1011, 4}, {0b111, 3}, {0b1100, 4}, {0b00011, 5}, {0b0111, 4}, {0b01011, 5}, {0b100010, 6},
    {0b00001, 5}, {0b110101, 6}, {0b00110, 5}, {0b1001, 4}, {0b00010, 5}, {0b100001, 6},
    {0b01000, 5}, {0b110111, 6},
};

// Symbol 13 is 111 in base 3, three samples at the middle (zero) level, and costs 1 bit here
// against 3 bits with selector 0. The price is paid by the rare triples: codes reach 9 bits, so an
// 8-bit peek would not hold them.
inline constexpr CodeWord sampleWords1_1[27] = {
    {0b01100111, 8}, {0b0111110, 7}, {0b011100001, 9}, {0b0110111, 7}, {0b0011, 4}, {0b0110100, 7},
    {0b01100101, 8}, {0b0111100, 7}, {0b011100011, 9}, {0b011000, 6}, {0b0000, 4}, {0b0111101, 7},
    {0b0100, 4}, {0b1, 1}, {0b0101, 4}, {0b0111111, 7}, {0b0001, 4}, {0b0111011, 7},
    {0b011100010, 9}, {0b0111001, 7}, {0b01100100, 8}, {0b0110101, 7}, {0b0010, 4}, {0b0110110, 7},
    {0b011100000, 9}, {0b0111010, 7}, {0b01100110, 8},
};

// Symbol 12 is 2 * 5 + 2, both samples at the zero level of five, and has the shortest code, 3
// bits. No code is longer than 7 bits.
inline constexpr CodeWord sampleWords2_0[25] = {
    {0b1011001, 7}, {0b101111, 6}, {0b01111, 5}, {0b00000, 5}, {0b1011011, 7}, {0b00100, 5},
    {0b0110, 4}, {0b1101, 4}, {0b0100, 4}, {0b00101, 5}, {0b10100, 5}, {0b1100, 4}, {0b100, 3},
    {0b1111, 4}, {0b01110, 5}, {0b00011, 5}, {0b0011, 4}, {0b1110, 4}, {0b0101, 4}, {0b00001, 5},
    {0b1011010, 7}, {0b00010, 5}, {0b10101, 5}, {0b101110, 6}, {0b1011000, 7},
};

// The pair of zeros, symbol 12, takes 2 bits. Symbols 0, 4, 20 and 24, where both samples are at
// an outermost level, take 10 bits, the longest of class 2.
inline constexpr CodeWord sampleWords2_1[25] = {
    {0b1110011001, 10}, {0b1110001, 7}, {0b110011, 6}, {0b11100111, 8}, {0b1110011010, 10},
    {0b1101000, 7}, {0b11110, 5}, {0b000, 3}, {0b11101, 5}, {0b1101001, 7}, {0b110010, 6},
    {0b001, 3}, {0b10, 2}, {0b011, 3}, {0b110001, 6}, {0b1101011, 7}, {0b11011, 5}, {0b010, 3},
    {0b11111, 5}, {0b1110000, 7}, {0b1110011000, 10}, {0b1101010, 7}, {0b110000, 6}, {0b1110010, 7},
    {0b1110011011, 10},
};

// From class 3 on a symbol is one sample's level, so the array has as many entries as the class
// has levels, and the middle one, here symbol 3, is zero.
inline constexpr CodeWord sampleWords3_0[7] = {
    {0b1100, 4}, {0b100, 3}, {0b00, 2}, {0b01, 2}, {0b111, 3}, {0b101, 3}, {0b1101, 4},
};

// Compared with selector 0, symbol 4 drops from 3 bits to 2 while the outermost symbols 0 and 6
// grow from 4 bits to 5.
inline constexpr CodeWord sampleWords3_1[7] = {
    {0b00100, 5}, {0b0011, 4}, {0b10, 2}, {0b11, 2}, {0b01, 2}, {0b000, 3}, {0b00101, 5},
};

// Nearly flat: the outermost symbols 0 and 8 take 4 bits, the seven between them 3.
inline constexpr CodeWord sampleWords4_0[9] = {
    {0b0101, 4}, {0b000, 3}, {0b100, 3}, {0b110, 3}, {0b111, 3}, {0b101, 3}, {0b011, 3}, {0b001, 3},
    {0b0100, 4},
};

// The lengths are not symmetric about the zero level, symbol 4: symbol 3 has 2 bits but symbol 5
// has 3. One half can't be derived from the other.
inline constexpr CodeWord sampleWords4_1[9] = {
    {0b01001, 5}, {0b1100, 4}, {0b011, 3}, {0b00, 2}, {0b10, 2}, {0b111, 3}, {0b1101, 4},
    {0b0101, 4}, {0b01000, 5},
};

// Lengths run from 3 bits around the zero level, symbol 7, to 6 bits at both ends.
inline constexpr CodeWord sampleWords5_0[15] = {
    {0b111001, 6}, {0b10111, 5}, {0b1000, 4}, {0b1010, 4}, {0b1101, 4}, {0b000, 3}, {0b010, 3},
    {0b011, 3}, {0b001, 3}, {0b1111, 4}, {0b1100, 4}, {0b1001, 4}, {0b11101, 5}, {0b10110, 5},
    {0b111000, 6},
};

// Symbols 0 and 14 take 8 bits, which is all that samplePeek gives class 5; a longer code here
// would need a wider peek.
inline constexpr CodeWord sampleWords5_1[15] = {
    {0b11100101, 8}, {0b111000, 6}, {0b00111, 5}, {0b0010, 4}, {0b000, 3}, {0b011, 3}, {0b101, 3},
    {0b110, 3}, {0b100, 3}, {0b010, 3}, {0b1111, 4}, {0b11101, 5}, {0b00110, 5}, {0b1110011, 7},
    {0b11100100, 8},
};

// Symbols 12 to 17, around the zero level at 15, take 4 bits; the two outermost take 7.
inline constexpr CodeWord sampleWords6_0[31] = {
    {0b1000001, 7}, {0b000110, 6}, {0b101100, 6}, {0b101101, 6}, {0b111011, 6}, {0b01101, 5},
    {0b10001, 5}, {0b10011, 5}, {0b10111, 5}, {0b10101, 5}, {0b11010, 5}, {0b11110, 5}, {0b0000, 4},
    {0b0010, 4}, {0b0101, 4}, {0b0111, 4}, {0b0011, 4}, {0b0100, 4}, {0b11111, 5}, {0b11100, 5},
    {0b11001, 5}, {0b11011, 5}, {0b11000, 5}, {0b10100, 5}, {0b10010, 5}, {0b01100, 5},
    {0b00010, 5}, {0b111010, 6}, {0b100001, 6}, {0b000111, 6}, {0b1000000, 7},
};

// Symbol 15, the zero level, takes 3 bits, but symbols 0, 1, 29 and 30 take 13. These long codes
// are why a run lookup can't cover this table.
inline constexpr CodeWord sampleWords6_1[31] = {
    {0b1100101001000, 13}, {0b1100101001010, 13}, {0b1100101000, 10}, {0b110010101, 9},
    {0b11001011, 8}, {0b1100110, 7}, {0b110001, 6}, {0b01001, 5}, {0b01111, 5}, {0b11111, 5},
    {0b0010, 4}, {0b0110, 4}, {0b1000, 4}, {0b1011, 4}, {0b1101, 4}, {0b000, 3}, {0b1110, 4},
    {0b1010, 4}, {0b1001, 4}, {0b0101, 4}, {0b0011, 4}, {0b11110, 5}, {0b01110, 5}, {0b01000, 5},
    {0b110000, 6}, {0b1100111, 7}, {0b11001001, 8}, {0b11001000, 8}, {0b11001010011, 11},
    {0b1100101001001, 13}, {0b1100101001011, 13},
};

// The longest codes have 8 bits, so this table, unlike selector 1 of the same class, is fully
// covered by its run lookup.
inline constexpr CodeWord sampleWords7_0[63] = {
    {0b01100111, 8}, {0b10011001, 8}, {0b10110101, 8}, {0b11101001, 8}, {0b1000000, 7},
    {0b1000001, 7}, {0b1001101, 7}, {0b1010001, 7}, {0b1011011, 7}, {0b1110001, 7}, {0b1110000, 7},
    {0b011000, 6}, {0b011101, 6}, {0b100011, 6}, {0b100101, 6}, {0b101001, 6}, {0b101100, 6},
    {0b101110, 6}, {0b110011, 6}, {0b110001, 6}, {0b110110, 6}, {0b110111, 6}, {0b111001, 6},
    {0b111100, 6}, {0b00000, 5}, {0b00010, 5}, {0b01010, 5}, {0b00101, 5}, {0b01001, 5},
    {0b00110, 5}, {0b01101, 5}, {0b00111, 5}, {0b01011, 5}, {0b01111, 5}, {0b01000, 5},
    {0b00100, 5}, {0b00011, 5}, {0b00001, 5}, {0b111111, 6}, {0b111110, 6}, {0b111101, 6},
    {0b110101, 6}, {0b111011, 6}, {0b110100, 6}, {0b110000, 6}, {0b101111, 6}, {0b101011, 6},
    {0b101010, 6}, {0b100111, 6}, {0b100100, 6}, {0b100001, 6}, {0b011100, 6}, {0b1110101, 7},
    {0b1100101, 7}, {0b1100100, 7}, {0b1010000, 7}, {0b1000101, 7}, {0b1000100, 7}, {0b0110010, 7},
    {0b11101000, 8}, {0b10110100, 8}, {0b10011000, 8}, {0b01100110, 8},
};

// Symbols 0 to 3 and 59 to 62 take 14 bits, exactly the peek width of class 7. The zero level,
// symbol 31, shares the shortest length, 4 bits, with symbol 32.
inline constexpr CodeWord sampleWords7_1[63] = {
    {0b11011110100100, 14}, {0b11011110101101, 14}, {0b11011110100110, 14}, {0b11011110101110, 14},
    {0b110111101010, 12}, {0b1011110000, 10}, {0b1011110001, 10}, {0b010100000, 9},
    {0b010100010, 9}, {0b110111100, 9}, {0b01111010, 8}, {0b11011111, 8}, {0b0111100, 7},
    {0b1001001, 7}, {0b1101110, 7}, {0b001110, 6}, {0b011000, 6}, {0b011001, 6}, {0b100010, 6},
    {0b100101, 6}, {0b110110, 6}, {0b00011, 5}, {0b01001, 5}, {0b01011, 5}, {0b10000, 5},
    {0b10011, 5}, {0b10101, 5}, {0b11000, 5}, {0b11010, 5}, {0b11101, 5}, {0b11111, 5}, {0b0010, 4},
    {0b0000, 4}, {0b11110, 5}, {0b11100, 5}, {0b11001, 5}, {0b10110, 5}, {0b10100, 5}, {0b01110, 5},
    {0b01101, 5}, {0b01000, 5}, {0b00110, 5}, {0b00010, 5}, {0b101110, 6}, {0b100011, 6},
    {0b011111, 6}, {0b010101, 6}, {0b001111, 6}, {0b1011111, 7}, {0b1001000, 7}, {0b0101001, 7},
    {0b10111101, 8}, {0b01111011, 8}, {0b101111001, 9}, {0b010100001, 9}, {0b1101111011, 10},
    {0b0101000111, 10}, {0b0101000110, 10}, {0b110111101000, 12}, {0b11011110101111, 14},
    {0b11011110100111, 14}, {0b11011110101100, 14}, {0b11011110100101, 14},
};

// Indexed by class, then selector. Class 0 has no samples and so no codes; its empty row keeps the
// class number usable as the index.
inline constexpr std::span<const CodeWord> sampleWords[8][2] = {
    {{}, {}},
    {sampleWords1_0, sampleWords1_1},
    {sampleWords2_0, sampleWords2_1},
    {sampleWords3_0, sampleWords3_1},
    {sampleWords4_0, sampleWords4_1},
    {sampleWords5_0, sampleWords5_1},
    {sampleWords6_0, sampleWords6_1},
    {sampleWords7_0, sampleWords7_1},
};

// Peek widths of the lookups: at least the longest code of each table.
inline constexpr int resolutionDeltaPeek = 14;
// The longest SCFI code has 3 bits.
inline constexpr int scfiPeek = 8;
// The longest code has 6 bits; the 6 raw bits after an escape are not counted in this width.
inline constexpr int scfDeltaPeek = 8;
// Indexed by class. Classes 1 and 2 need more than 8 bits because of selector 1, whose codes reach
// 9 and 10 bits; classes 5 and 7 have no bits to spare.
inline constexpr int samplePeek[8] = {0, 14, 14, 8, 8, 8, 14, 14};

// The symbol after the last step: symbol s below it means s - 5, so symbol 8 is +3 and 9 is no
// step at all.
inline constexpr int resolutionEscape = 9;
// Likewise one past the steps: symbol 14 is 14 - 7 = +7.
inline constexpr int scfEscape = 15;

// The tables built from the codes, as constant data.
inline constexpr CodeTable resolutionDeltaCodes = makeCodeTable(resolutionDeltaWords);
// A symbol is its position in the word list, so reordering that list would change the decoded
// values.
inline constexpr CodeTable scfiCodes = makeCodeTable(scfiWords);
// A band's two class deltas from one lookup where both fit (no escape).
inline constexpr int resolutionPairBits = 10;
// The last arguments are the raw bits after an escape and the offset taken from a symbol. Two
// unchanged classes (symbol 5 twice) use 2 of the 10 bits, and +3 followed by 0 uses 9 + 1 = 10. A
// step of -5 followed by +1 needs 8 + 3 = 11 and does not fit.
inline constexpr DeltaPairLookupOf<resolutionPairBits> resolutionDeltaPairLookup =
    makeDeltaPairLookup<resolutionPairBits>(resolutionDeltaWords, resolutionEscape, 4, 5);
// Holds the step codes alone; the raw bits of an escape are no part of these words.
inline constexpr CodeTable scfDeltaCodes = makeCodeTable(scfDeltaWords);
// A scale-factor index, escape and raw bits included, takes at most 10 bits:
// one lookup gives it.
inline constexpr int scfIndexBits = 10;
// The worst case is the escape, 4 code bits and 6 raw bits, which fills the 10 exactly; plain
// steps take at most 6.
inline constexpr DeltaLookupOf<scfIndexBits> scfIndexLookup = makeDeltaLookup<scfIndexBits>(scfDeltaWords, scfEscape, 6, 7);
// Stops the build if a change to the codes or raw width breaks the one-lookup rule.
static_assert(fitsDeltaLookup(scfIndexLookup));
// Two indices of a band from one lookup where both fit.
inline constexpr DeltaPairLookupOf<scfIndexBits> scfIndexPairLookup =
    makeDeltaPairLookup<scfIndexBits>(scfDeltaWords, scfEscape, 6, 7);
// SCFI codes are at most 3 bits long: two of them always fit in 6.
inline constexpr RunLookupOf<6> scfiRuns = makeRunLookup<6>(scfiWords);

// Lists the tables once for both arrays below, so that their class and selector order can't drift
// apart. The empty first entry leaves class 0 with value-initialized tables.
#define QUAVEX_SAMPLE_TABLES(make)                                                                                     \
    {                                                                                                                  \
        {}, {make(sampleWords1_0), make(sampleWords1_1)}, {make(sampleWords2_0), make(sampleWords2_1)},                \
            {make(sampleWords3_0), make(sampleWords3_1)}, {make(sampleWords4_0), make(sampleWords4_1)},                \
            {make(sampleWords5_0), make(sampleWords5_1)}, {make(sampleWords6_0), make(sampleWords6_1)},                \
            {make(sampleWords7_0), make(sampleWords7_1)},                                                              \
    }
// Indexed like sampleWords, by class and then selector.
inline constexpr CodeTable sampleCodes[8][2] = QUAVEX_SAMPLE_TABLES(makeCodeTable);
// Same indices as sampleCodes, but a run lookup sees fewer bits than the longest codes have, so
// check sampleRunsCoverEveryCode before relying on it alone.
inline constexpr RunLookup sampleRuns[8][2] = QUAVEX_SAMPLE_TABLES(makeRunLookup);
#undef QUAVEX_SAMPLE_TABLES

// The sample codes whose every code fits in a run lookup (all but the
// longest codes of classes 6 and 7, selector 1).
inline constexpr bool sampleRunsCoverEveryCode[8][2] = {
    {false, false},
    {coversEveryCode(sampleRuns[1][0]), coversEveryCode(sampleRuns[1][1])},
    {coversEveryCode(sampleRuns[2][0]), coversEveryCode(sampleRuns[2][1])},
    {coversEveryCode(sampleRuns[3][0]), coversEveryCode(sampleRuns[3][1])},
    {coversEveryCode(sampleRuns[4][0]), coversEveryCode(sampleRuns[4][1])},
    {coversEveryCode(sampleRuns[5][0]), coversEveryCode(sampleRuns[5][1])},
    {coversEveryCode(sampleRuns[6][0]), coversEveryCode(sampleRuns[6][1])},
    {coversEveryCode(sampleRuns[7][0]), coversEveryCode(sampleRuns[7][1])},
};
// Pins the coverage that the code lengths lead to: 13 and 14 bits are too long for a run lookup,
// the 8 bits of class 7, selector 0, are not. Changing the lookup's width across either bound
// fails here.
static_assert(!sampleRunsCoverEveryCode[6][1] && !sampleRunsCoverEveryCode[7][1] && sampleRunsCoverEveryCode[7][0]);

}  // namespace quavex::v7

// A second, deliberately plain reading of the two frame syntaxes, to check
// the optimised parsers against: every raw field through a one-field
// readBits, every prefix code through a linear scan of a table sorted by
// bubble sort, every rule spelled out where it applies. Nothing here is
// shared with the decoder's own reader, tables or parsers.
#pragma once

#include <cstdint>

#include "stream/decoder_state.h"

namespace quavex::test {

struct LiteralCodeEntry {
    uint32_t code;   // left-aligned once the table is built
    int32_t length;
    int32_t value;   // position in the definition list
};

struct LiteralCodeTable {
    const char* name;
    int count = 0;
    int peekWidth = 0;
    LiteralCodeEntry entries[63];
};

// Lets a caller choose the bits a parse is about to consume. Called before
// every prefix code and raw field with the reader where the parse will read;
// it may write into the ring there (and must then refresh currentWord). Tests
// use it to grow random but well-formed frames through every code.
class LiteralBitPlanter {
public:
    virtual ~LiteralBitPlanter() = default;
    virtual void beforeSymbol(DecoderState& s, const LiteralCodeTable& table) = 0;
    virtual void beforeField(DecoderState& s, int bits) = 0;
};

// Parse one frame from the reader's position into the state's frame fields,
// as the decoder's parsers do; the reader ends after the last field read.
void literalParseFrameVersion7(DecoderState& s, LiteralBitPlanter* planter = nullptr);
void literalParseFramePre7(DecoderState& s, LiteralBitPlanter* planter = nullptr);

// The reader: n (0..32) bits, first bit most significant.
uint32_t literalReadBits(DecoderState& s, int n);
uint32_t literalPeekBits(const DecoderState& s, int n);

}  // namespace quavex::test

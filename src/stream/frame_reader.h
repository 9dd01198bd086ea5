// Reading a stream frame by frame: the jump information in front of each
// block of frames, the ring halves and their refills, and the way back onto
// the chain of jump information after a frame fails. The frame driver and
// the seek's forward parse read frames through it; what a frame holds is the
// parsers' business.
//
// One frame: frameAvailable, beginFrame, then (unless the frame is passed
// over) a parse from frameCursor and endFrame, then finishFrame.
#pragma once

#include "stream/bit_cursor.h"
#include "stream/decoder_state.h"

namespace quavex {

// Whether another frame can be read: the header's frame count is not reached,
// the source has not failed, and where jump information is due it lies
// inside the stream's data (data past the end is never decoded from stale
// ring words).
bool frameAvailable(const DecoderState& s);

// Begins the next frame: notes the ring half the reader stands in and reads
// the jump information when one is due. Returns false when the frame is to be
// passed over unparsed because an earlier frame of its block failed.
bool beginFrame(DecoderState& s);

// A cursor on the frame's first bit, for the parse.
inline BitCursor frameCursor(const DecoderState& s) { return BitCursor(s.ring.words, s.reader); }

// Takes the reader to where the parse left the cursor and judges the frame:
// true when its bits agree with its jump information and it stays inside the
// stream's data.
bool endFrame(DecoderState& s, const BitCursor& in);

// Puts the reader on stream bit p, a jump information, with the ring filled
// from the file's words there (a seek's landing, the place a recovery found).
void placeReaderAt(DecoderState& s, int64_t p);

// Counts the frame as read. After a failed frame (resynchronise) the reader
// moves to the next jump information, and frames left in the block are then
// passed over as damaged. Refills the ring half the reader has left.
void finishFrame(DecoderState& s, bool resynchronise);

}  // namespace quavex

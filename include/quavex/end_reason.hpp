// Why a stream's output ended.
#pragma once

namespace quavex {

// Why a stream's decoding ended.
enum class EndReason {
    notEnded,       // the stream delivers: no end since the open or the last seek
    allFrames,      // every frame the header announces was delivered
    damagedRun,     // the 101st damaged frame in a row ended it (that frame is not delivered)
    pastEndOfData,  // the frames' lengths led past the end of the file's data
    readFailed,     // the source could not be read or repositioned
    // Recovery mode: no intact frames were found within the search's reach
    // (4 MiB) after a damaged frame.
    nothingIntactAfterDamage,
};

}  // namespace quavex

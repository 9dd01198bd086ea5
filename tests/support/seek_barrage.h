// A seek barrage: seeks to the first frames, the last, past the end, before
// the start and random places, each followed by decoding the whole rest of
// the stream and comparing it with continuous decoding.
#pragma once

#include <cstdint>
#include <string>

namespace quavex::test {

// The smallest position in milliseconds that targets frame t.
int32_t positionOfFrame(int32_t t);

// After a seek, the first frame starts the filterbank afresh; from the second
// on, every frame must equal continuous decoding. That holds for streams that
// code each band's scale factors absolutely at least every 33 frames.
void expectSeeksResumeExactly(const std::string& path, uint32_t seed, int randomTargets = 12);

}  // namespace quavex::test

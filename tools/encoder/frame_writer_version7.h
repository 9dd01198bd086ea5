// Writes a version 7 frame (without its jump information) field by field,
// with the code tables the decoder reads it by.
#pragma once

#include <array>
#include <cstdint>

#include "encoder/bit_writer.h"
#include "encoder/encoder_options.h"
#include "encoder/frame_plan.h"
#include "encoder/scale_factor_memory.h"
#include "encoder/stream_layout.h"

namespace quavex::encoder {

void writeFrameVersion7(BitWriter& w, const FramePlan& plan, const StreamLayout& layout, ScaleFactorCoding coding,
                        int64_t frameNumber, ScaleFactorMemory& memory);

// Bits of a band's samples of one channel, with the cheaper code table.
int version7SampleBits(int cls, const std::array<int32_t, kSlotsPerFrame>& codes);

}  // namespace quavex::encoder

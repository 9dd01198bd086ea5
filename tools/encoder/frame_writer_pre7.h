// Writes a version 4-6 frame (without jump information) field by field,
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

void writeFramePre7(BitWriter& w, const FramePlan& plan, const StreamLayout& layout, ScaleFactorCoding coding,
                    int64_t frameNumber, ScaleFactorMemory& memory);

// Bits of a band's samples of one channel.
int pre7SampleBits(int cls, const std::array<int32_t, kSlotsPerFrame>& codes);

}  // namespace quavex::encoder

// The type finder for audio/x-qvx.
#pragma once

#include <gst/gst.h>

namespace quavex::gst {

inline constexpr const char* kQvxCaps = "audio/x-qvx";

gboolean registerQvxTypeFind(GstPlugin* plugin);

}  // namespace quavex::gst

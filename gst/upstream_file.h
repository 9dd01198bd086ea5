// The local file behind a pull-mode sink pad, when upstream is a file
// source (or a type finder in front of one): the decoder then reads it
// itself, on several threads, instead of one range at a time through the
// pad from one thread.
#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <string>

namespace quavex::gst {

// The path of the regular file that upstream's URI names, when it is a
// file: URI and the file has the length upstream reports; empty otherwise.
std::string upstreamFile(GstPad* sinkPad, uint64_t length);

}  // namespace quavex::gst

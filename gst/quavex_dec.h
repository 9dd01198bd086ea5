// quavexdec: QVX stream in (audio/x-qvx), 16-bit stereo PCM at 44100 Hz out.
//
// In pull mode (a file source, or a type finder in front of one) the
// decoder reads the stream at random through the upstream element's ranges
// and seeks; in push mode (a pipe) it gathers the whole stream, because the
// decoder needs the stream's length before it decodes, and cannot seek.
#pragma once

#include <gst/gst.h>

G_BEGIN_DECLS

#define QUAVEX_TYPE_DEC (quavex_dec_get_type())
G_DECLARE_FINAL_TYPE(QuavexDec, quavex_dec, QUAVEX, DEC, GstElement)

GST_ELEMENT_REGISTER_DECLARE(quavexdec);

G_END_DECLS

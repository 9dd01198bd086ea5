// quavexdec: QVX stream in (audio/x-qvx), 16-bit stereo PCM at 44100 Hz out.
//
// In pull mode (a file source, or a type finder in front of one) the
// element seeks exactly to the sample; its decoder reads upstream's local
// file itself when there is one, on several threads, and the stream through
// the upstream element's ranges otherwise. In push mode (a pipe) it gathers
// the whole stream, because the decoder needs the stream's length before it
// decodes, and cannot seek. The duration comes from the header at once and
// from a measure on a thread of the element's own when that differs.
#pragma once

#include <gst/gst.h>

G_BEGIN_DECLS

#define QUAVEX_TYPE_DEC (quavex_dec_get_type())
G_DECLARE_FINAL_TYPE(QuavexDec, quavex_dec, QUAVEX, DEC, GstElement)

GST_ELEMENT_REGISTER_DECLARE(quavexdec);

G_END_DECLS

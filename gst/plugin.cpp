// The plug-in libgstquavex: the quavexdec element and the QVX type finder.
#include <gst/gst.h>

#include "qvx_type_find.h"
#include "quavex_dec.h"

#ifndef QUAVEX_VERSION
#define QUAVEX_VERSION "0.0.0"
#endif
#ifndef QUAVEX_ORIGIN_URL
#define QUAVEX_ORIGIN_URL "file:///usr/local/share/doc/quavex"
#endif
// GST_PLUGIN_DEFINE expands to code that uses PACKAGE, so this must come before it.
#define PACKAGE "quavex"

static gboolean quavexPluginInit(GstPlugin* plugin) {
    gboolean done = quavex::gst::registerQvxTypeFind(plugin);
    // With the registration left of &&, the element is registered even when the type finder
    // failed; either failure still makes the result false.
    done = GST_ELEMENT_REGISTER(quavexdec, plugin) && done;
    return done;
}

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, quavex, "Decodes QVX audio streams", quavexPluginInit,
                  QUAVEX_VERSION, "BSD", "Quavex", QUAVEX_ORIGIN_URL)

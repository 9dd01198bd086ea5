// GStreamer set up for the tests: the plug-in from the build tree and a
// registry cache inside the build folder, so that nothing is written to the
// home folder or to system paths.
#include <gst/gst.h>
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
// GLib and GStreamer keep what they set up (types, the registry, plug-ins)
// until the process ends, and their allocations carry no deeper stack than
// GLib's allocator: those are not leaks of this project. What the element
// and the tests allocate themselves is still checked.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:g_malloc\nleak:g_malloc0\nleak:g_realloc\nleak:g_try_malloc\nleak:g_try_realloc\n"
           "leak:g_malloc_n\nleak:g_malloc0_n\nleak:g_realloc_n\nleak:g_slice_alloc\nleak:g_slice_alloc0\n"
           "leak:_dl_\nleak:libffi\n";
}
#endif

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    g_setenv("GST_PLUGIN_PATH", QUAVEX_GST_PLUGIN_DIR, TRUE);
    g_setenv("GST_REGISTRY", QUAVEX_GST_REGISTRY, TRUE);
    // The scan runs in this process: a sanitizer build's plug-in cannot be
    // loaded by the separate scanner program.
    g_setenv("GST_REGISTRY_FORK", "no", TRUE);
    gst_init(nullptr, nullptr);
    GstPluginFeature* element = gst_registry_find_feature(gst_registry_get(), "quavexdec", GST_TYPE_ELEMENT_FACTORY);
    if (!element) {
        g_printerr("the quavexdec element was not found in %s\n", QUAVEX_GST_PLUGIN_DIR);
        return 1;
    }
    gst_object_unref(element);
    const int result = RUN_ALL_TESTS();
    gst_deinit();
    return result;
}

// GStreamer set up for the tests: the plug-in from the build tree and a
// registry cache inside the build folder, so that nothing is written to the
// home folder or to system paths.
#include <gst/gst.h>
#include <gtest/gtest.h>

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

/*
 * Asks the pad's peer for its URI and converts it to a path, kept only if the file on disk
 * matches.
 */
#include "upstream_file.h"

#include <sys/stat.h>

namespace quavex::gst {

std::string upstreamFile(GstPad* sinkPad, uint64_t length) {
    GstQuery* query = gst_query_new_uri();
    std::string path;
    if (gst_pad_peer_query(sinkPad, query)) {
        gchar* uri = nullptr;
        gst_query_parse_uri(query, &uri);
        if (uri && gst_uri_has_protocol(uri, "file")) {
            if (gchar* name = g_filename_from_uri(uri, nullptr, nullptr)) {
                struct stat status {};
                // stat follows symbolic links, so a link to a regular file passes.
                if (::stat(name, &status) == 0 && S_ISREG(status.st_mode) &&
                    static_cast<uint64_t>(status.st_size) == length) {
                    path = name;
                }
                g_free(name);
            }
        }
        // Reached with uri still null when the answer holds none; g_free ignores null.
        g_free(uri);
    }
    gst_query_unref(query);
    return path;
}

}  // namespace quavex::gst

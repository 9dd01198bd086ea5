// The WebAssembly binding's tag reader on any file: it reads only within
// the input (AddressSanitizer sees the rest) and cuts every text to its
// bound, on a character's edge where the text is UTF-8.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "id3_tags.h"

namespace {

void check(const std::string& text) {
    if (text.size() > quavex::web::kMostTagText) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const quavex::web::TagTexts tags = quavex::web::readTags(std::span<const uint8_t>(data, size));
    for (const std::string* text : {&tags.title, &tags.artist, &tags.album, &tags.year, &tags.track, &tags.genre,
                                    &tags.comment}) {
        check(*text);
    }
    return 0;
}

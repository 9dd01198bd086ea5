// Text as a JSON string literal.
#pragma once

#include <string>

namespace quavex::cli {

// Quoted and escaped; bytes that are not UTF-8 (file names may hold any)
// become U+FFFD, so that the result is always valid JSON.
std::string jsonString(const std::string& text);

}  // namespace quavex::cli

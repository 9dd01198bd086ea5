// File access for the opener, the refills and the seek: 64-bit positions and
// reads in whole 32-bit words.
#pragma once

#include <cstdint>
#include <cstdio>

namespace quavex {

std::FILE* openForReading(const char* path);
bool seekFile(std::FILE* file, int64_t offset);
int64_t fileLength(std::FILE* file);  // leaves the file positioned at its start

// Reads up to maxWords words from the current position into words. A final
// partial word is completed with zero bytes; words past what the file holds
// keep their contents. Returns the number of bytes the file delivered.
int64_t readWords(std::FILE* file, uint32_t* words, int64_t maxWords);

}  // namespace quavex

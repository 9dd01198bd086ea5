# Turns data/synthesis-window.txt (512 integers over 65536) into a C++ table.
file(STRINGS "${QUAVEX_WINDOW_TXT}" lines)
set(values "")
set(count 0)
foreach(line IN LISTS lines)
  string(STRIP "${line}" line)
  if(line STREQUAL "" OR line MATCHES "^#")
    continue()
  endif()
  string(REGEX REPLACE "[ \t]+" ";" numbers "${line}")
  foreach(n IN LISTS numbers)
    if(NOT n MATCHES "^-?[0-9]+$")
      message(FATAL_ERROR "synthesis window: not an integer: '${n}'")
    endif()
    string(APPEND values "${n}, ")
    math(EXPR count "${count} + 1")
  endforeach()
  string(APPEND values "\n    ")
endforeach()
if(NOT count EQUAL 512)
  message(FATAL_ERROR "synthesis window: expected 512 values, found ${count}")
endif()
file(WRITE "${QUAVEX_WINDOW_HEADER}.tmp"
"// Generated from data/synthesis-window.txt; do not edit.
#pragma once
#include <cstdint>
namespace quavex {
// The synthesis window D[i] in units of 2^-16, i = 0..511.
inline constexpr int32_t synthesisWindowUnits[512] = {
    ${values}};
}  // namespace quavex
")
configure_file("${QUAVEX_WINDOW_HEADER}.tmp" "${QUAVEX_WINDOW_HEADER}" COPYONLY)

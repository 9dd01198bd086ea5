# man -l on the built quavex(1) page: it renders without a warning from the
# formatter, and holds the commands' options as --help gives them.
#   cmake -DMAN=man -DPAGE=quavex.1 -DTOOL=quavex -P check_man_page.cmake
set(ENV{MANWIDTH} 100)
set(ENV{MAN_KEEP_FORMATTING} "")
execute_process(COMMAND "${MAN}" --warnings -l "${PAGE}" RESULT_VARIABLE result OUTPUT_VARIABLE page ERROR_VARIABLE err)
if(NOT result EQUAL 0 OR NOT err STREQUAL "")
  message(FATAL_ERROR "man -l ${PAGE} failed (${result}):\n${err}")
endif()
execute_process(COMMAND "${TOOL}" --version OUTPUT_VARIABLE version)
string(STRIP "${version}" version)
foreach(expected "${version}" "COMMANDS" "quavex decode" "quavex info" "quavex encode" "--no-tags" "--quality"
                 "--rate" "--id3v2-version")
  string(FIND "${page}" "${expected}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the page does not show '${expected}':\n${page}")
  endif()
endforeach()

# Makes the quavex(1) page with help2man from the built tool: its --help and
# --version, and a section per command from `quavex COMMAND --help`, the
# same texts the tool prints.
#   cmake -DTOOL=... -DHELP2MAN=... -DOUTPUT=quavex.1 -DINCLUDE=commands.h2m -P ManPage.cmake
set(text "[COMMANDS]\n")
foreach(command decode info encode)
  execute_process(COMMAND "${TOOL}" ${command} --help RESULT_VARIABLE result OUTPUT_VARIABLE help ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${TOOL} ${command} --help failed (${result}): ${err}")
  endif()
  # roff: backslashes escaped, a line starting with a dot or quote made plain.
  string(REPLACE "\\" "\\e" help "${help}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
  string(APPEND text ".SS \"quavex ${command}\"\n.nf\n${help}.fi\n")
endforeach()
file(WRITE "${INCLUDE}" "${text}")
execute_process(
  COMMAND "${HELP2MAN}" --no-info --section=1 --name=decode,\ inspect\ and\ encode\ QVX\ audio\ streams
          --include=${INCLUDE} --output=${OUTPUT} "${TOOL}"
  RESULT_VARIABLE result ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "help2man failed (${result}): ${err}")
endif()

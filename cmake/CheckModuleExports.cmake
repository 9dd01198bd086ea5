# Checks the dynamic symbols of the plug-in module: exactly the nine entry
# points, by their plain names, and (for the Windows DLL) imports from system
# DLLs only, so that the module runs without any runtime DLL beside it.
#
#   cmake -DOBJDUMP=... -DMODULE=.../quavex.dec -DFORMAT=pe -P CheckModuleExports.cmake
#   cmake -DNM=... -DMODULE=.../quavex.dec -DFORMAT=elf -P CheckModuleExports.cmake
set(expected comConfig comErrorString comPluginInfo decClose decOpen decRead decSeek inCheckFile inPluginInfo)

if(FORMAT STREQUAL "pe")
  execute_process(COMMAND "${OBJDUMP}" -p "${MODULE}" OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${MODULE} failed (${rc})")
  endif()
  if(NOT dump MATCHES "file format pei-i386")
    message(FATAL_ERROR "${MODULE} is not a 32-bit Windows module")
  endif()
  # The export name table: lines "[   0] name" after "[Ordinal/Name Pointer] Table".
  string(FIND "${dump}" "[Ordinal/Name Pointer] Table" at)
  if(at LESS 0)
    message(FATAL_ERROR "${MODULE} has no export name table")
  endif()
  string(SUBSTRING "${dump}" ${at} -1 table)
  string(REGEX MATCH "Table[^\n]*\n(([ \t]*\\[[ 0-9]+\\] [^\n]*\n)*)" _ "${table}")
  # (Brackets must go before the text is a list: CMake does not split a list
  # inside unbalanced brackets.)
  string(REGEX REPLACE "[ \t]*\\[[ 0-9]+\\] ([^\n]*)\n" "\\1;" names "${CMAKE_MATCH_1}")
  # Imports: "DLL Name: X" lines.
  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
  foreach(import IN LISTS imports)
    string(REGEX REPLACE "DLL Name: " "" dll "${import}")
    string(STRIP "${dll}" dll)
    string(TOLOWER "${dll}" dll)
    if(NOT dll MATCHES "^(kernel32|user32|msvcrt)\\.dll$")
      message(FATAL_ERROR "${MODULE} imports ${dll}, which is not a system DLL")
    endif()
    message(STATUS "imports ${dll}")
  endforeach()
elseif(FORMAT STREQUAL "elf")
  # "ADDRESS TYPE NAME" for every defined dynamic symbol.
  execute_process(COMMAND "${NM}" -D --defined-only "${MODULE}" OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} -D ${MODULE} failed (${rc})")
  endif()
  string(REPLACE "\n" ";" lines "${dump}")
  set(names)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-fA-F]* *[A-Za-z] ([^ ]+)$")
      list(APPEND names "${CMAKE_MATCH_1}")
    endif()
  endforeach()
else()
  message(FATAL_ERROR "FORMAT must be pe or elf")
endif()

list(REMOVE_ITEM names "")
list(SORT names)
list(REMOVE_DUPLICATES names)
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "${MODULE} exports\n  ${names}\nexpected exactly\n  ${expected}")
endif()
message(STATUS "${MODULE} exports exactly: ${names}")

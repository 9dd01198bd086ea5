# Whether to build the Python module (python/): AUTO builds it when an
# interpreter with NumPy, Python's development files and pybind11 are found,
# ON insists on them (CI), OFF leaves it out. Sets QUAVEX_PYTHON_ENABLED, and
# in sanitizer builds QUAVEX_PYTHON_PRELOAD, the runtimes the interpreter must
# load first to take the module.
set(QUAVEX_BUILD_PYTHON AUTO CACHE STRING "Build the Python module: AUTO (when Python 3 with NumPy, its development files and pybind11 are found), ON or OFF")
set_property(CACHE QUAVEX_BUILD_PYTHON PROPERTY STRINGS AUTO ON OFF)

# The first python3 on the PATH may be a private interpreter without NumPy
# (pyenv, a bare virtual environment), while Debian's python3-numpy belongs to
# /usr/bin/python3: take the first of them that imports NumPy, unless the
# interpreter is given with -DPython3_EXECUTABLE.
function(quavex_pick_python_interpreter)
  if(Python3_EXECUTABLE)
    return()
  endif()
  find_program(path_python NAMES python3 NO_CACHE)
  foreach(candidate IN ITEMS "${path_python}" /usr/bin/python3)
    if(candidate AND EXISTS "${candidate}")
      execute_process(COMMAND "${candidate}" -c "import numpy"
        RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
      if(status EQUAL 0)
        set(Python3_EXECUTABLE "${candidate}" CACHE FILEPATH "The Python interpreter the module is built for")
        return()
      endif()
    endif()
  endforeach()
endfunction()

set(QUAVEX_PYTHON_ENABLED OFF)
set(quavex_python_missing "")
if(QUAVEX_BUILD_PYTHON STREQUAL "OFF")
  # not wanted
elseif(CMAKE_CROSSCOMPILING)
  # The module is loaded by a native interpreter.
  set(quavex_python_missing "this is a cross build")
elseif(NOT QUAVEX_BUILD_TOOLS)
  set(quavex_python_missing "quavex.encode needs the encoder, built with QUAVEX_BUILD_TOOLS")
else()
  quavex_pick_python_interpreter()
  find_package(Python3 3.8 COMPONENTS Interpreter Development.Module NumPy)
  if(NOT Python3_FOUND)
    set(quavex_python_missing
      "no Python 3 interpreter with NumPy and development files was found (Debian: python3-dev python3-numpy)")
  elseif(Python3_SIZEOF_VOID_P AND NOT Python3_SIZEOF_VOID_P EQUAL CMAKE_SIZEOF_VOID_P)
    set(quavex_python_missing "the interpreter is built for other pointers than this build (${CMAKE_SIZEOF_VOID_P} bytes)")
  else()
    # pybind11 then uses the interpreter found above.
    set(PYBIND11_FINDPYTHON ON)
    find_package(pybind11 2.6 CONFIG QUIET)
    if(NOT pybind11_FOUND)
      set(quavex_python_missing "pybind11 was not found (Debian: pybind11-dev)")
    else()
      set(QUAVEX_PYTHON_ENABLED ON)
      message(STATUS "Python module: built for ${Python3_EXECUTABLE} (${Python3_VERSION}), pybind11 ${pybind11_VERSION}")
    endif()
  endif()
endif()
if(quavex_python_missing)
  if(QUAVEX_BUILD_PYTHON STREQUAL "ON")
    message(FATAL_ERROR "QUAVEX_BUILD_PYTHON is ON, but ${quavex_python_missing}")
  endif()
  message(STATUS "Python module: not built (${quavex_python_missing})")
endif()

# An instrumented module needs the sanitizers' runtimes loaded before
# anything else in the interpreter, which is not instrumented.
set(QUAVEX_PYTHON_PRELOAD "")
if(QUAVEX_PYTHON_ENABLED)
  set(sanitizer_flags "-fsanitize=${QUAVEX_SANITIZERS} ${CMAKE_CXX_FLAGS}")
  foreach(pair IN ITEMS "address:asan" "undefined:ubsan" "thread:tsan")
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 sanitizer)
    list(GET pair 1 runtime)
    if(sanitizer_flags MATCHES "-fsanitize=[a-z,]*${sanitizer}")
      execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=lib${runtime}.so
        OUTPUT_VARIABLE library OUTPUT_STRIP_TRAILING_WHITESPACE)
      if(NOT IS_ABSOLUTE "${library}")
        message(FATAL_ERROR "Python module: the ${sanitizer} sanitizer's runtime lib${runtime}.so was not found")
      endif()
      list(APPEND QUAVEX_PYTHON_PRELOAD "${library}")
    endif()
  endforeach()
endif()

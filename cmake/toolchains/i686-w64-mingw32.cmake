# Cross-builds the 32-bit Windows module (and the test programs) with
# Debian's i686 MinGW-w64 compilers. The posix thread model is used because
# GoogleTest needs std::mutex, which the win32 model of GCC 12 lacks; the
# plug-in starts no threads either way. Everything is linked statically, so
# that nothing needs libgcc, libstdc++ or winpthread DLLs at run time (the
# module imports only KERNEL32, USER32 and msvcrt). The SSE2 arithmetic flags come from the top CMakeLists (every
# 32-bit build gets them).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(QUAVEX_MINGW_TRIPLET i686-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${QUAVEX_MINGW_TRIPLET}-gcc-posix ${QUAVEX_MINGW_TRIPLET}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${QUAVEX_MINGW_TRIPLET}-g++-posix ${QUAVEX_MINGW_TRIPLET}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${QUAVEX_MINGW_TRIPLET}-windres)
find_program(CMAKE_OBJDUMP NAMES ${QUAVEX_MINGW_TRIPLET}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${QUAVEX_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

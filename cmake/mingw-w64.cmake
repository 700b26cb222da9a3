# Cross-building for 64-bit Windows with Debian's mingw-w64 compilers (posix thread
# model), against a Qt built for that target. Give the Qt folder as
# TOLVANE_WINDOWS_QT; the Qt build itself uses this file without it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw}-windres)

# Try-compiles are configured anew from this file: they need the folder too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TOLVANE_WINDOWS_QT)
set(CMAKE_FIND_ROOT_PATH /usr/${mingw} ${TOLVANE_WINDOWS_QT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program one file: the compiler's runtime and threads linked in, so that it
# imports only Windows' own DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Cross-compiles for 64-bit Windows with MinGW-w64; the tests run under wine64.
# The libraries come from /usr/x86_64-w64-mingw32 (zlib: libz-mingw-w64-dev)
# and from build/mingw-deps (libpng, built by .ci/mingw-libs with this file),
# all of them static: a program needs no DLL beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
get_filename_component(REC2JOB_MINGW_DEPS ${CMAKE_CURRENT_LIST_DIR}/../build/mingw-deps ABSOLUTE)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${REC2JOB_MINGW_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Static libraries only (libz.a, not the import library of zlib1.dll).
set(REC2JOB_STATIC_IMAGE_LIBS ON)
# Debian keeps wine64 off PATH, in /usr/lib/wine.
find_program(REC2JOB_WINE64 NAMES wine64 PATHS /usr/lib/wine /usr/lib64/wine NO_CMAKE_FIND_ROOT_PATH)
if(REC2JOB_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${REC2JOB_WINE64})
  # The tests share one lasting server (tests/wine_server.sh).
  get_filename_component(REC2JOB_WINE_DIR ${REC2JOB_WINE64} DIRECTORY)
  find_program(REC2JOB_WINESERVER NAMES wineserver PATHS ${REC2JOB_WINE_DIR}
               NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
endif()

# Cross-building for 64-bit Windows with MinGW-w64 (Debian's
# g++-mingw-w64-x86-64-posix: the POSIX thread model, which std::thread
# needs). Programs built with it run on the build machine under Wine, which
# is also what ctest and the test discovery use to run them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(BRV_MINGW_TRIPLET x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${BRV_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BRV_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${BRV_MINGW_TRIPLET}-windres)

# Libraries and headers come from the MinGW tree and the folders named in
# CMAKE_PREFIX_PATH (the test libraries built for Windows), never from the
# build machine's own /usr.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${BRV_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A program that runs on a bare Windows: the C++ and GCC runtimes and the
# thread library are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(BRV_WINE NAMES wine64 wine)
if(BRV_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${BRV_WINE})
endif()

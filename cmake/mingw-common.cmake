# Shared part of the mingw-w64 toolchain files: Debian's -posix cross compilers (GoogleTest
# needs their std::thread), a static run-time so that the executables need no DLL beyond the
# system's, and Wine as the emulator through which ctest runs what the build makes.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${TOLMARO_MINGW_PROCESSOR})

set(CMAKE_C_COMPILER ${TOLMARO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOLMARO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TOLMARO_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${TOLMARO_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${TOLMARO_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${TOLMARO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ run-times and winpthread linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Only x86_64 programs run on this kind of machine (its kernel runs no 32-bit code); the i686
# build is built and inspected, not run. The wrapper gives every run of one build the same Wine
# prefix (in the build folder, unless WINEPREFIX names another).
if(TOLMARO_MINGW_PROCESSOR STREQUAL "x86_64")
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh --prefix
                                     ${CMAKE_BINARY_DIR}/wine-prefix)
endif()

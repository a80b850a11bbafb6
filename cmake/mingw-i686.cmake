# Cross build for 32-bit Windows, the program's own platform, with Debian's mingw-w64 (-posix).
set(TOLMARO_MINGW_PROCESSOR x86)
set(TOLMARO_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)

# Cross-compiling a 32-bit Windows console quilk with Debian's MinGW-w64
# toolchain (package g++-mingw-w64-i686-posix), linked statically:
#   cmake -S . -B build-windows-i686 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QUILK_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
# 32-bit Windows keeps the stack aligned to 4 bytes only: functions that
# spill vector registers realign it themselves.
set(CMAKE_CXX_FLAGS_INIT "-mincoming-stack-boundary=2")

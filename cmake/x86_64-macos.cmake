# Cross-compiling quilk for macOS on Intel with Zig's clang (cmake/zig.cmake):
#   cmake -S . -B build-x86_64-macos -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-macos.cmake
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QUILK_ZIG_TARGET x86_64-macos)
include(${CMAKE_CURRENT_LIST_DIR}/zig.cmake)

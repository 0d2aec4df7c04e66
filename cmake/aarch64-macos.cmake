# Cross-compiling quilk for macOS on Apple Silicon with Zig's clang (cmake/zig.cmake):
#   cmake -S . -B build-aarch64-macos -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-macos.cmake
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR arm64)
set(QUILK_ZIG_TARGET aarch64-macos)
include(${CMAKE_CURRENT_LIST_DIR}/zig.cmake)

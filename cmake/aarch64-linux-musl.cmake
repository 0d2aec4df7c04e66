# Cross-compiling quilk for static ARM64 Linux (musl) with Zig's clang (cmake/zig.cmake):
#   cmake -S . -B build-aarch64-linux-musl -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-musl.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(QUILK_ZIG_TARGET aarch64-linux-musl)
set(QUILK_ZIG_QEMU aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/zig.cmake)

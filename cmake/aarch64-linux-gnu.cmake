# Cross-compiling quilk for aarch64 Linux with Debian's toolchain (package
# g++-aarch64-linux-gnu), run under qemu-aarch64-static (cmake/linux-cross.cmake):
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(QUILK_CROSS_TRIPLET aarch64-linux-gnu)
set(QUILK_CROSS_QEMU aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

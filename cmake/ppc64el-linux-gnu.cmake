# Cross-compiling quilk for little-endian 64-bit POWER Linux (the ELFv2 ABI)
# with Debian's toolchain (package g++-powerpc64le-linux-gnu), run under
# qemu-ppc64le-static (cmake/linux-cross.cmake):
#   cmake -S . -B build-ppc64el -DCMAKE_TOOLCHAIN_FILE=cmake/ppc64el-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(QUILK_CROSS_TRIPLET powerpc64le-linux-gnu)
set(QUILK_CROSS_QEMU ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

# Cross-compiling quilk for little-endian 64-bit MIPS Linux (the n64 ABI)
# with Debian's toolchain (package g++-mips64el-linux-gnuabi64), run under
# qemu-mips64el-static (cmake/linux-cross.cmake):
#   cmake -S . -B build-mips64el -DCMAKE_TOOLCHAIN_FILE=cmake/mips64el-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR mips64)
set(QUILK_CROSS_TRIPLET mips64el-linux-gnuabi64)
set(QUILK_CROSS_QEMU mips64el)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

# Cross-compiling quilk for 32-bit ARM Linux with soft float (Debian's
# armel: ARMv5TE, where a word load must be aligned) with Debian's toolchain
# (package g++-arm-linux-gnueabi), run under qemu-arm-static
# (cmake/linux-cross.cmake):
#   cmake -S . -B build-armel -DCMAKE_TOOLCHAIN_FILE=cmake/armel-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR armv5te)
set(QUILK_CROSS_TRIPLET arm-linux-gnueabi)
set(QUILK_CROSS_QEMU arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

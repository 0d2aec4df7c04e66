# Cross-compiling quilk for 32-bit ARM Linux with hard float (Debian's
# armhf: ARMv7, Thumb-2, VFPv3-D16) with Debian's toolchain (package
# g++-arm-linux-gnueabihf), run under qemu-arm-static
# (cmake/linux-cross.cmake):
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/armhf-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR armv7)
set(QUILK_CROSS_TRIPLET arm-linux-gnueabihf)
set(QUILK_CROSS_QEMU arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

# Cross-compiling quilk for s390x Linux with Debian's toolchain (package
# g++-s390x-linux-gnu), run under qemu-s390x-static (cmake/linux-cross.cmake):
#   cmake -S . -B build-s390x -DCMAKE_TOOLCHAIN_FILE=cmake/s390x-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(QUILK_CROSS_TRIPLET s390x-linux-gnu)
set(QUILK_CROSS_QEMU s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

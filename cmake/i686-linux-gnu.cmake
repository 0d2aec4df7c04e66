# Cross-compiling quilk for i686 Linux with Debian's toolchain (package
# g++-i686-linux-gnu), run under qemu-i386-static, or as it stands with
# -DQUILK_CROSS_NATIVE=ON on an x86-64 kernel that runs 32-bit programs
# (cmake/linux-cross.cmake):
#   cmake -S . -B build-i686 -DCMAKE_TOOLCHAIN_FILE=cmake/i686-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QUILK_CROSS_TRIPLET i686-linux-gnu)
set(QUILK_CROSS_QEMU i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

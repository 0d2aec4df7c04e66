# Cross-compiling quilk for 64-bit RISC-V Linux (RV64GC) with Debian's
# toolchain (package g++-riscv64-linux-gnu), run under qemu-riscv64-static
# (cmake/linux-cross.cmake):
#   cmake -S . -B build-riscv64 -DCMAKE_TOOLCHAIN_FILE=cmake/riscv64-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(QUILK_CROSS_TRIPLET riscv64-linux-gnu)
set(QUILK_CROSS_QEMU riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

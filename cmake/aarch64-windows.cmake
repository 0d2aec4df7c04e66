# Cross-compiling quilk for Windows on ARM64 with Zig's clang (cmake/zig.cmake)
# and LLVM's windres for its resources (package llvm-14); built and linked
# here, not run:
#   cmake -S . -B build-aarch64-windows -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-windows.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ARM64)
set(QUILK_ZIG_TARGET aarch64-windows-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/zig.cmake)
find_program(QUILK_LLVM_WINDRES NAMES llvm-windres-14 llvm-windres REQUIRED)
set(CMAKE_RC_COMPILER ${QUILK_LLVM_WINDRES})
set(CMAKE_RC_FLAGS_INIT "--target=aarch64-w64-mingw32")

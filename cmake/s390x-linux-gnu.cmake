# Cross-compiling quilk for s390x Linux with Debian's s390x-linux-gnu toolchain
# (package g++-s390x-linux-gnu), linked statically so that qemu's user-mode emulator
# (package qemu-user-static) runs it, and its tests, on any Linux:
#   cmake -S . -B build-s390x -DCMAKE_TOOLCHAIN_FILE=cmake/s390x-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)
# QUILK_TARGET_LIBS: a folder holding the target's OpenSSL and zlib
# development packages, unpacked with dpkg -x, for the tests' oracles.
set(CMAKE_FIND_ROOT_PATH ${QUILK_TARGET_LIBS} /usr/s390x-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(OPENSSL_USE_STATIC_LIBS TRUE)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-s390x-static)

# Cross-compiling quilk for i686 Linux with Debian's i686-linux-gnu toolchain
# (package g++-i686-linux-gnu), linked statically so that qemu's user-mode emulator
# (package qemu-user-static) runs it, and its tests, on any Linux:
#   cmake -S . -B build-i686 -DCMAKE_TOOLCHAIN_FILE=cmake/i686-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
# QUILK_TARGET_LIBS: a folder holding the target's OpenSSL and zlib
# development packages, unpacked with dpkg -x, for the tests' oracles.
set(CMAKE_FIND_ROOT_PATH ${QUILK_TARGET_LIBS} /usr/i686-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(OPENSSL_USE_STATIC_LIBS TRUE)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-i386-static)

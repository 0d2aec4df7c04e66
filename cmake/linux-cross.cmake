# What the Linux cross toolchain files share: Debian's cross compilers for
# QUILK_CROSS_TRIPLET, a static link so that qemu's user-mode emulator
# (package qemu-user-static) runs the program and its tests on any Linux,
# and that emulator, qemu-QUILK_CROSS_QEMU-static, for CMake and CTest;
# none with QUILK_CROSS_NATIVE=ON, where this machine runs the target's
# programs itself (i686 on an x86-64 kernel).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${QUILK_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${QUILK_CROSS_TRIPLET}-g++)
# QUILK_TARGET_LIBS: a folder holding the target's OpenSSL and zlib
# development packages, unpacked with dpkg -x, for the tests' oracles.
set(CMAKE_FIND_ROOT_PATH ${QUILK_TARGET_LIBS} /usr/${QUILK_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# The oracles' static libraries: a development package's libNAME.so is a
# link into the system's own folders, which the host's packages of the same
# architecture may fill (zlib1g:i386 beside the 32-bit Wine).
set(OPENSSL_USE_STATIC_LIBS TRUE)
set(ZLIB_USE_STATIC_LIBS TRUE)
if(NOT QUILK_CROSS_NATIVE)
  set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-${QUILK_CROSS_QEMU}-static)
endif()

// The ARMv8 extensions a function is compiled for, given per function so
// that no file needs -march flags, which GCC, clang, Apple's clang and Zig's
// clang each take their own way. GCC names an extension "+crc", clang the
// bare "crc"; clang's SHA-1 intrinsics come with "sha2". A clang older than
// 16 defines the intrinsics only for a whole file built with the extension:
// the build then adds the flag to the file (CMakeLists.txt).
#pragma once

#if defined(__clang__)
#define QUILK_TARGET_ARM_SHA1 __attribute__((target("sha2")))
#define QUILK_TARGET_ARM_CRC32 __attribute__((target("crc")))
#else
#define QUILK_TARGET_ARM_SHA1 __attribute__((target("+sha2")))
#define QUILK_TARGET_ARM_CRC32 __attribute__((target("+crc")))
#endif

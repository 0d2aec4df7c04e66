// The key of the check (digest/check.h): drawn once a run from every
// secret the system gives, through a mix that no one source can weaken.
#pragma once

#include <cstddef>
#include <cstdint>

#include "digest/check.h"
#include "platform/os.h"

// Keys the check from the system's secrets (os_secrets), mixed with the
// clock and the addresses that vary from run to run; the passes do it once,
// before the first file they read again. Where the system gives no secret
// at all, says so on standard error: a key nobody can guess is then not to
// be had.
void check_key_draw();

// The material check_key_draw mixes: the system's secrets (os_secrets), then
// the clock and two addresses, eight bytes each. Gives its length.
constexpr size_t CHECK_KEY_VARYING_BYTES = 3 * 8;
constexpr size_t CHECK_KEY_MATERIAL_BYTES = OS_SECRET_BYTES + CHECK_KEY_VARYING_BYTES;
size_t check_key_material(unsigned char material[CHECK_KEY_MATERIAL_BYTES]);

// The key check_key_draw sets, from its material: ChaCha20 (RFC 8439)
// absorbs the material into a key of its own, whose stream is the check's
// key. Each byte of the key depends on every byte of material, so that a
// source that gives zeros or a value anyone knows takes nothing from the
// others.
void check_key_mix(const unsigned char *material, size_t length, unsigned char key[CHECK_KEY_BYTES]);

// The ChaCha20 block function (RFC 8439, 2.3): 64 bytes of stream for the
// 256-bit key, the block counter and the 96-bit nonce, as its words.
void chacha20_block(const uint32_t key[8], uint32_t counter, const uint32_t nonce[3], unsigned char out[64]);

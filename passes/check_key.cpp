// The check's key: the system's secrets, mixed.
#include "passes/check_key.h"

#include <bit>
#include <cstring>

#include "digest/byte_order.h"
#include "platform/os.h"
#include "output/print.h"

namespace {

// Inlined: called by index, it would keep the state in memory.
[[gnu::always_inline]] inline void quarter_round(uint32_t &a, uint32_t &b, uint32_t &c, uint32_t &d)
{
    a += b; d = std::rotl(d ^ a, 16);
    c += d; b = std::rotl(b ^ c, 12);
    a += b; d = std::rotl(d ^ a, 8);
    c += d; b = std::rotl(b ^ c, 7);
}

} // namespace

void chacha20_block(const uint32_t key[8], uint32_t counter, const uint32_t nonce[3], unsigned char out[64])
{
    // "expand 32-byte k", the key, the counter, the nonce.
    uint32_t start[16] = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};
    std::memcpy(start + 4, key, 32);
    start[12] = counter;
    std::memcpy(start + 13, nonce, 12);
    uint32_t s[16];
    std::memcpy(s, start, sizeof s);
    for (int i = 0; i < 10; i++) {
        // The columns, then the diagonals.
        quarter_round(s[0], s[4], s[8], s[12]);
        quarter_round(s[1], s[5], s[9], s[13]);
        quarter_round(s[2], s[6], s[10], s[14]);
        quarter_round(s[3], s[7], s[11], s[15]);
        quarter_round(s[0], s[5], s[10], s[15]);
        quarter_round(s[1], s[6], s[11], s[12]);
        quarter_round(s[2], s[7], s[8], s[13]);
        quarter_round(s[3], s[4], s[9], s[14]);
    }
    for (int i = 0; i < 16; i++)
        store_le32(out + 4 * i, s[i] + start[i]);
}

void check_key_mix(const unsigned char *material, size_t length, unsigned char key[CHECK_KEY_BYTES])
{
    // The material absorbed 32 bytes at a time: each piece goes into the
    // key of one ChaCha20 block, whose first 32 bytes are the next key (the
    // block adds its input to its output, so none of it can be undone).
    // The last piece is padded with a one and zeros, and the length is the
    // nonce, so that material of different lengths never meet.
    uint32_t chacha_key[8] = {};
    const uint32_t nonce[3] = {static_cast<uint32_t>(length), static_cast<uint32_t>(uint64_t(length) >> 32), 0};
    for (size_t at = 0; at <= length; at += 32) {
        unsigned char piece[32] = {};
        const size_t n = length - at < 32 ? length - at : 32;
        std::memcpy(piece, material + at, n);
        if (n < 32)
            piece[n] = 0x80;
        for (int i = 0; i < 8; i++)
            chacha_key[i] ^= load_le32(piece + 4 * i);
        unsigned char block[64];
        chacha20_block(chacha_key, 0, nonce, block);
        for (int i = 0; i < 8; i++)
            chacha_key[i] = load_le32(block + 4 * i);
        if (n < 32)
            break;
    }
    // The key's stream, from counter 1 on: block 0 of this key is unused.
    const uint32_t stream_nonce[3] = {};
    for (size_t at = 0; at < CHECK_KEY_BYTES; at += 64) {
        unsigned char block[64];
        chacha20_block(chacha_key, static_cast<uint32_t>(at / 64 + 1), stream_nonce, block);
        std::memcpy(key + at, block, CHECK_KEY_BYTES - at < 64 ? CHECK_KEY_BYTES - at : 64);
    }
}

size_t check_key_material(unsigned char material[CHECK_KEY_MATERIAL_BYTES])
{
    // The system's secrets, and after them what differs from run to run
    // without being secret (the clock, and where the stack and the code
    // lie, which address-space randomisation moves): never the clock alone.
    size_t length = os_secrets(material);
    const uint64_t varying[3] = {static_cast<uint64_t>(os_clock_ns()), reinterpret_cast<uintptr_t>(&length),
                                 reinterpret_cast<uintptr_t>(&check_key_draw)};
    std::memcpy(material + length, varying, sizeof varying);
    return length + sizeof varying;
}

void check_key_draw()
{
    unsigned char material[CHECK_KEY_MATERIAL_BYTES];
    const size_t length = check_key_material(material);
    if (length == CHECK_KEY_VARYING_BYTES)
        report("quilk", "no random source: a change between two passes may go unseen");
    unsigned char key[CHECK_KEY_BYTES];
    check_key_mix(material, length, key);
    check_set_key(key);
}

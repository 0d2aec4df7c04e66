/*
 * Computes a keyed checksum of a message in plain limb arithmetic. Each zero-padded chunk is
 * compressed with the key's nh words into two 64-bit lanes, and the lanes feed a polynomial in r
 * modulo 2^127 - 1. The message length is added last, and the result is returned as 32 hex digits.
 * Another function installs a fixed key through check_set_key.
 */
#include "tests/support/check_reference.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// A number below 2^192 as six 32-bit limbs, least significant first.
using Limbs = std::vector<uint64_t>;

// x modulo 2^127 - 1, fully reduced: fold the bits above 127 onto those
// below until none are left, then take p off once if reached.
Limbs add(const Limbs &a, const Limbs &b)
{
    Limbs s(7, 0);
    uint64_t carry = 0;
    for (size_t i = 0; i < 7; i++) {
        uint64_t t = a[i] + b[i] + carry;
        s[i] = t & 0xFFFFFFFF;
        carry = t >> 32;
    }
    return s;
}

// Since 2^127 is 1 modulo p, the high part can be added to the low: 2^127 + 5 has x[3] =
// 0x80000000, so high[0] = 1 and the result is 6.
Limbs reduce(Limbs x)
{
    x.resize(7, 0);
    for (;;) {
        // high = x >> 127: three limbs and 31 bits.
        Limbs high(7, 0);
        bool any = false;
        for (size_t i = 0; i + 3 < 7; i++) {
            uint64_t next = i + 4 < 7 ? x[i + 4] : 0;
            high[i] = (x[i + 3] >> 31 | next << 1) & 0xFFFFFFFF;
            any = any || high[i] != 0;
        }
        if (!any)
            break;
        x[3] &= 0x7FFFFFFF;
        for (size_t i = 4; i < 7; i++)
            x[i] = 0;
        x = add(x, high);
    }
    // The folding stops at p itself, which must become zero so that each residue has a single
    // form.
    if (x[3] == 0x7FFFFFFF && x[2] == 0xFFFFFFFF && x[1] == 0xFFFFFFFF && x[0] == 0xFFFFFFFF)
        x = Limbs(7, 0);
    return x;
}

Limbs from_64(uint64_t v)
{
    return {v & 0xFFFFFFFF, v >> 32, 0, 0, 0, 0, 0};
}

// Only seven limbs are kept. A reduced value times the 64-bit r stays below 2^191, so nothing is
// lost here.
Limbs multiply(const Limbs &a, const Limbs &b)
{
    Limbs p(14, 0);
    for (size_t i = 0; i < 7; i++)
        for (size_t j = 0; i + j < 13 && j < 7; j++) {
            uint64_t t = a[i] * b[j];
            size_t k = i + j;
            while (t != 0 && k < 14) {
                uint64_t s = p[k] + (t & 0xFFFFFFFF);
                p[k] = s & 0xFFFFFFFF;
                t = (t >> 32) + (s >> 32);
                k++;
            }
        }
    p.resize(7);
    return p;
}

uint32_t word_at(const std::vector<unsigned char> &bytes, size_t i)
{
    return uint32_t(bytes[4 * i]) | uint32_t(bytes[4 * i + 1]) << 8 | uint32_t(bytes[4 * i + 2]) << 16 |
           uint32_t(bytes[4 * i + 3]) << 24;
}

} // namespace

std::string check_reference(const CheckKey &key, const std::string &message)
{
    Limbs sum(7, 0);
    const Limbs r = from_64(key.r);
    for (size_t start = 0; start < message.size(); start += CHECK_CHUNK) {
        // The chunk, its last block filled with zeros.
        std::vector<unsigned char> chunk(message.begin() + long(start),
                                         message.begin() + long(std::min(message.size(), start + CHECK_CHUNK)));
        chunk.resize((chunk.size() + CHECK_BLOCK - 1) / CHECK_BLOCK * CHECK_BLOCK, 0);
        uint64_t lanes[2] = {0, 0};
        for (size_t i = 0; i < chunk.size() / 4; i += 2)
            for (int l = 0; l < 2; l++) {
                // Sums wrap at 32 bits. Lane 1 uses the key four words further on, so nh needs
                // four words beyond a full chunk's.
                uint32_t x = word_at(chunk, i) + key.nh[i + 4 * size_t(l)];
                uint32_t y = word_at(chunk, i + 1) + key.nh[i + 1 + 4 * size_t(l)];
                lanes[l] += uint64_t(x) * y;
            }
        for (uint64_t lane : lanes)
            sum = reduce(multiply(reduce(add(sum, from_64(lane))), r));
    }
    // The length separates messages that differ only in trailing zeros the padding would hide. An
    // empty message skips the loop and gives 32 zeros.
    sum = reduce(add(sum, from_64(message.size())));
    char hex[33];
    std::snprintf(hex, sizeof hex, "%08llx%08llx%08llx%08llx", static_cast<unsigned long long>(sum[3]),
                  static_cast<unsigned long long>(sum[2]), static_cast<unsigned long long>(sum[1]),
                  static_cast<unsigned long long>(sum[0]));
    return hex;
}

void use_test_check_key()
{
    unsigned char bytes[CHECK_KEY_BYTES];
    // 151 is odd, so 256 consecutive bytes are all different; the i >> 8 term shifts the next run,
    // making byte 0 0x5B and byte 256 0x62.
    for (size_t i = 0; i < sizeof bytes; i++)
        bytes[i] = static_cast<unsigned char>(i * 151 + (i >> 8) * 7 + 0x5B);
    check_set_key(bytes);
}

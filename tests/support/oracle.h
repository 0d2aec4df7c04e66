// The trusted implementations the tests compare quilk with: OpenSSL's
// libcrypto for SHA-1, MD5, MD4 and ChaCha20, zlib for CRC-32. Test-only.
#pragma once

#include <cstdint>
#include <string>

struct Digests {
    std::string sha1;   // 40 lower-case hex digits
    std::string md5;    // 32
    std::string md4;    // 32
    std::string crc32;  // 8, with leading zeros
};

Digests oracle_digests(const std::string &message);
// SHA-1 alone, for messages long enough that the other three would cost.
std::string oracle_sha1(const std::string &message);

// One 64-byte block of ChaCha20's stream (RFC 8439) for the key, the block
// counter and the nonce, as words: 128 lower-case hex digits.
std::string oracle_chacha20_block(const uint32_t key[8], uint32_t counter, const uint32_t nonce[3]);

// Streams a file of any size through the oracles.
Digests oracle_file(const std::string &path);

// The lines quilk prints for a file with these digests, as its output shows
// them: the SHA-1, MD5, MD4 and CRC-32 lines (the CRC-32 line without a line end).
std::string sha_line(const std::string &name, const Digests &d);
std::string md5_line(const std::string &name, const Digests &d);
std::string md4_line(const std::string &name, const Digests &d);
std::string crc_line(const std::string &name, const Digests &d);
std::string file_group(const std::string &name, const Digests &d);

// The line quilk prints for -s text.
std::string string_line(const std::string &text, const Digests &d);

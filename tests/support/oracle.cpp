/*
 * Computes the digests the tests expect with OpenSSL and zlib, and renders them as the output
 * lines the program should print. A message or a file goes in and a Digests of lower-case hex
 * strings comes out; the line builders only rearrange those strings, so one Digests serves several
 * lines. No state is kept between calls. The define has to stand before the OpenSSL headers,
 * because newer releases mark the low-level SHA-1, MD5 and MD4 calls as deprecated.
 */
#define OPENSSL_SUPPRESS_DEPRECATED
#include "tests/support/oracle.h"
#include "tests/support/support.h"

#include <openssl/evp.h>
#include <openssl/md4.h>
#include <openssl/md5.h>
#include <openssl/sha.h>
#include <zlib.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace {

std::string crc_hex(unsigned long crc)
{
    char text[9];
    std::snprintf(text, sizeof text, "%08lx", crc);
    return text;
}

// Right-aligned in 15 columns, never cut.
std::string field(const std::string &name)
{
    // The width is a minimum: "f.bin" gets 10 blanks in front, while a name of 15 bytes or more is
    // returned whole.
    return name.size() >= 15 ? name : std::string(15 - name.size(), ' ') + name;
}

} // namespace

Digests oracle_digests(const std::string &message)
{
    auto data = reinterpret_cast<const unsigned char *>(message.data());
    // Sized for SHA-1, the longest at 20 bytes, so the 16-byte MD5 and MD4 results can reuse it
    // once each has been turned into hex.
    unsigned char out[SHA_DIGEST_LENGTH];
    Digests d;
    SHA1(data, message.size(), out);
    d.sha1 = bytes_hex(out, SHA_DIGEST_LENGTH);
    MD5(data, message.size(), out);
    d.md5 = bytes_hex(out, MD5_DIGEST_LENGTH);
    MD4(data, message.size(), out);
    d.md4 = bytes_hex(out, MD4_DIGEST_LENGTH);
    d.crc32 = crc_hex(crc32(0, data, static_cast<uInt>(message.size())));
    return d;
}

std::string oracle_sha1(const std::string &message)
{
    unsigned char out[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char *>(message.data()), message.size(), out);
    return bytes_hex(out, SHA_DIGEST_LENGTH);
}

Digests oracle_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + path);
    SHA_CTX sha;
    MD5_CTX md5;
    MD4_CTX md4;
    SHA1_Init(&sha);
    MD5_Init(&md5);
    MD4_Init(&md4);
    unsigned long crc = crc32(0, nullptr, 0);
    std::vector<char> buffer(1 << 20);
    // The last read usually comes up short and sets the stream's fail state, but gcount still
    // tells how much arrived, so those bytes are hashed before the loop ends. An empty file takes
    // one round with n = 0, which changes no digest.
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        auto n = static_cast<size_t>(in.gcount());
        auto data = reinterpret_cast<const unsigned char *>(buffer.data());
        SHA1_Update(&sha, data, n);
        MD5_Update(&md5, data, n);
        MD4_Update(&md4, data, n);
        crc = crc32(crc, data, static_cast<uInt>(n));
    }
    unsigned char out[SHA_DIGEST_LENGTH];
    Digests d;
    SHA1_Final(out, &sha);
    d.sha1 = bytes_hex(out, SHA_DIGEST_LENGTH);
    MD5_Final(out, &md5);
    d.md5 = bytes_hex(out, MD5_DIGEST_LENGTH);
    MD4_Final(out, &md4);
    d.md4 = bytes_hex(out, MD4_DIGEST_LENGTH);
    d.crc32 = crc_hex(crc);
    return d;
}

namespace {

// Five upper-case words, each followed by a blank.
std::string sha_words(const Digests &d)
{
    std::string words;
    for (size_t i = 0; i < 40; i += 8) {
        for (size_t j = i; j < i + 8; j++)
            words += static_cast<char>(std::toupper(static_cast<unsigned char>(d.sha1[j])));
        words += ' ';
    }
    return words;
}

} // namespace

std::string sha_line(const std::string &name, const Digests &d)
{
    return "\n(SHA)  " + field(name) + ":   " + sha_words(d) + "\n";
}

// Unlike a file's line, this one has a single blank after the tag and none after the colon.
std::string string_line(const std::string &text, const Digests &d)
{
    return "\n(SHA) " + field(text) + ":" + sha_words(d) + "\n";
}

std::string md5_line(const std::string &name, const Digests &d)
{
    return "(MD5)  " + field(name) + ":   " + d.md5 + "\n";
}

std::string md4_line(const std::string &name, const Digests &d)
{
    return "(MD4)  " + field(name) + ":   " + d.md4 + "\n";
}

std::string crc_line(const std::string &name, const Digests &d)
{
    // Leading zeros are dropped: "0000abcd" prints as "abcd". A CRC of zero has no other digit to
    // start from, so it prints as a single "0".
    size_t first = d.crc32.find_first_not_of('0');
    return "(CRC)  " + field(name) + ":   " + (first == std::string::npos ? "0" : d.crc32.substr(first));
}

std::string file_group(const std::string &name, const Digests &d)
{
    return sha_line(name, d) + md5_line(name, d) + md4_line(name, d) + crc_line(name, d);
}

std::string oracle_chacha20_block(const uint32_t key[8], uint32_t counter, const uint32_t nonce[3])
{
    // OpenSSL's IV is the counter and the nonce, little-endian words.
    unsigned char key_bytes[32], iv[16];
    for (int i = 0; i < 32; i++)
        key_bytes[i] = static_cast<unsigned char>(key[i / 4] >> (8 * (i % 4)));
    // Bytes 0 to 3 come from the counter and bytes 4 to 15 from nonce[0] to nonce[2], lowest byte
    // first: a counter of 1 gives 01 00 00 00.
    for (int i = 0; i < 16; i++)
        iv[i] = static_cast<unsigned char>((i < 4 ? counter : nonce[i / 4 - 1]) >> (8 * (i % 4)));
    // The cipher XORs its stream into the input, so encrypting zeros yields the stream itself.
    unsigned char zeros[64] = {}, out[64];
    int length = 0;
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    if (context == nullptr || EVP_EncryptInit_ex(context, EVP_chacha20(), nullptr, key_bytes, iv) != 1 ||
        EVP_EncryptUpdate(context, out, &length, zeros, 64) != 1 || length != 64)
        throw std::runtime_error("OpenSSL's ChaCha20 failed");
    EVP_CIPHER_CTX_free(context);
    return bytes_hex(out, 64);
}

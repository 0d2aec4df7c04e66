// Engine throughput on 1 MiB buffers: each quilk engine beside OpenSSL's
// libcrypto (SHA-1, MD5, MD4) and zlib (CRC-32) on the same bytes.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md4.h>
#include <openssl/md5.h>
#include <openssl/sha.h>
#include <zlib.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "digest/md.h"
#include "digest/sha1.h"
#include "passes/passes.h"

namespace {

constexpr size_t SIZE = 1 << 20;

const unsigned char *buffer()
{
    static std::vector<unsigned char> bytes = [] {
        std::vector<unsigned char> b(SIZE);
        uint32_t x = 12345;
        for (auto &byte : b) {
            x = x * 1103515245 + 12345;
            byte = static_cast<unsigned char>(x >> 23);
        }
        return b;
    }();
    return bytes.data();
}

void finish(benchmark::State &state)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(SIZE));
}

void quilk_sha1(benchmark::State &state)
{
    for (auto _ : state) {
        ShaContext context;
        sha_init(&context);
        sha_update(&context, buffer(), SIZE * 8);
        sha_final(&context);
        benchmark::DoNotOptimize(context.state);
    }
    finish(state);
}

// The portable compression alone, for reference: what runs where the
// processor has no SHA extensions.
void quilk_sha1_portable_compression(benchmark::State &state)
{
    for (auto _ : state) {
        ShaContext context;
        sha_init(&context);
        for (size_t at = 0; at < SIZE; at += 64) {
            std::memcpy(context.buffer, buffer() + at, 64);
            byte_reverse(context.buffer, 64);
            sha_transform_portable(&context);
        }
        benchmark::DoNotOptimize(context.state);
    }
    finish(state);
}

void openssl_sha1(benchmark::State &state)
{
    unsigned char out[SHA_DIGEST_LENGTH];
    for (auto _ : state) {
        SHA1(buffer(), SIZE, out);
        benchmark::DoNotOptimize(out);
    }
    finish(state);
}

void quilk_md5(benchmark::State &state)
{
    for (auto _ : state) {
        MdContext context;
        MdDigest digest;
        md_init(&context);
        md5_update(&context, buffer(), SIZE);
        md5_final(&digest, &context);
        benchmark::DoNotOptimize(digest);
    }
    finish(state);
}

void openssl_md5(benchmark::State &state)
{
    unsigned char out[MD5_DIGEST_LENGTH];
    for (auto _ : state) {
        MD5(buffer(), SIZE, out);
        benchmark::DoNotOptimize(out);
    }
    finish(state);
}

void quilk_md4(benchmark::State &state)
{
    for (auto _ : state) {
        MdContext context;
        MdDigest digest;
        md_init(&context);
        md4_update(&context, buffer(), SIZE);
        md4_final(&digest, &context);
        benchmark::DoNotOptimize(digest);
    }
    finish(state);
}

void openssl_md4(benchmark::State &state)
{
    unsigned char out[MD4_DIGEST_LENGTH];
    for (auto _ : state) {
        MD4(buffer(), SIZE, out);
        benchmark::DoNotOptimize(out);
    }
    finish(state);
}

void quilk_crc32(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32_update(0xFFFFFFFF, buffer(), SIZE));
    finish(state);
}

// Slicing by eight: what runs where the processor has no PCLMULQDQ.
void quilk_crc32_slicing(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32_update_slicing(0xFFFFFFFF, buffer(), SIZE));
    finish(state);
}

void zlib_crc32(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0, buffer(), SIZE));
    finish(state);
}

} // namespace

BENCHMARK(quilk_sha1);
BENCHMARK(openssl_sha1);
BENCHMARK(quilk_sha1_portable_compression);
BENCHMARK(quilk_md5);
BENCHMARK(openssl_md5);
BENCHMARK(quilk_md4);
BENCHMARK(openssl_md4);
BENCHMARK(quilk_crc32);
BENCHMARK(zlib_crc32);
BENCHMARK(quilk_crc32_slicing);
BENCHMARK_MAIN();

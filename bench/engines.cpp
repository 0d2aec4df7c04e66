// Engine throughput: every version of each quilk engine this processor can
// run (the one chosen at start-up and the portable one) beside OpenSSL's
// libcrypto (SHA-1, MD5, MD4) and zlib (CRC-32), on the same bytes, in
// buffers of 1 MiB and of 4 KiB (one small file's read).
//
// Names: ENGINE/IMPLEMENTATION/BYTES, for example md5/quilk-portable/4096.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md4.h>
#include <openssl/md5.h>
#include <openssl/sha.h>
#include <zlib.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "digest/cpu_features.h"
#include "digest/md.h"
#include "digest/sha1.h"
#include "passes/passes.h"

namespace {

constexpr size_t SIZES[] = {size_t(1) << 20, 4096};

const unsigned char *buffer()
{
    static std::vector<unsigned char> bytes = [] {
        std::vector<unsigned char> b(SIZES[0]);
        uint32_t x = 12345;
        for (auto &byte : b) {
            x = x * 1103515245 + 12345;
            byte = static_cast<unsigned char>(x >> 23);
        }
        return b;
    }();
    return bytes.data();
}

enum Engine { ENGINE_SHA1, ENGINE_MD5, ENGINE_MD4, ENGINE_CRC32 };
enum Implementation { QUILK_CHOSEN, QUILK_PORTABLE, PEER };

void one_message(Engine engine, Implementation implementation, size_t size)
{
    const unsigned char *data = buffer();
    if (implementation == PEER) {
        unsigned char out[20];
        switch (engine) {
        case ENGINE_SHA1: ::SHA1(data, size, out); break;
        case ENGINE_MD5: ::MD5(data, size, out); break;
        case ENGINE_MD4: ::MD4(data, size, out); break;
        case ENGINE_CRC32: benchmark::DoNotOptimize(crc32(0, data, static_cast<uInt>(size))); break;
        }
        benchmark::DoNotOptimize(out);
        return;
    }
    ShaContext sha;
    MdContext md;
    MdDigest digest;
    switch (engine) {
    case ENGINE_SHA1:
        sha_init(&sha);
        sha_update(&sha, data, static_cast<uint32_t>(size * 8));
        sha_final(&sha);
        benchmark::DoNotOptimize(sha.state);
        break;
    case ENGINE_MD5:
        md_init(&md);
        md5_update(&md, data, static_cast<uint32_t>(size));
        md5_final(&digest, &md);
        benchmark::DoNotOptimize(digest);
        break;
    case ENGINE_MD4:
        md_init(&md);
        md4_update(&md, data, static_cast<uint32_t>(size));
        md4_final(&digest, &md);
        benchmark::DoNotOptimize(digest);
        break;
    case ENGINE_CRC32:
        benchmark::DoNotOptimize(crc32_update(0xFFFFFFFF, data, size));
        break;
    }
}

void run(benchmark::State &state, Engine engine, Implementation implementation, size_t size)
{
    CpuFeatures features = cpu_features_detected();
    CpuFeatures none = {};
    choose_engines(implementation == QUILK_PORTABLE ? &none : &features);
    for (auto _ : state)
        one_message(engine, implementation, size);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
    choose_engines(&features);
}

} // namespace

int main(int argc, char **argv)
{
    const char *engines[] = {"sha1", "md5", "md4", "crc32"};
    const char *implementations[] = {"quilk", "quilk-portable", "peer"};
    for (int e = ENGINE_SHA1; e <= ENGINE_CRC32; e++)
        for (size_t size : SIZES)
            for (int i = QUILK_CHOSEN; i <= PEER; i++) {
                std::string name = std::string(engines[e]) + "/" + implementations[i] + "/" + std::to_string(size);
                benchmark::RegisterBenchmark(name.c_str(), run, static_cast<Engine>(e), static_cast<Implementation>(i),
                                             size);
            }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

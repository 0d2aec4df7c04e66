// Engine throughput: every version in the table of each quilk engine that
// this processor runs, beside OpenSSL's libcrypto (SHA-1, MD5, MD4) and
// zlib (CRC-32), on the same bytes, in buffers of 1 MiB and of 4 KiB (one
// small file's read). Before the benchmarks, the program's own four passes
// run over a regular file of 1 MiB, each choosing its engine's version as
// it does in quilk, and their times and choices go into the report's
// context ("chosen/ENGINE", "measured/ENGINE/VERSION" in MB/s).
//
// Each version of an engine that has fused versions runs again with the
// check beside it, as a later pass feeds them (ENGINE+check: through the
// fused call where the version has one, the engine and then the check in
// use where not).
//
// Names: ENGINE/VERSION/BYTES, for example md5/portable/4096 or md5/peer/4096,
// and md5+check/VERSION/BYTES.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md4.h>
#include <openssl/md5.h>
#include <openssl/sha.h>
#include <zlib.h>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/cpu_features.h"
#include "digest/md.h"
#include "digest/sha1.h"
#include "digest/crc32.h"
#include "versions/race.h"
#include "versions/versions.h"
#include "passes/pass_io.h"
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

// One message through the engine as quilk runs it: start, feed, finish;
// with_check, beside the check, as a later pass feeds them: through the
// version's fused call where it has one (the races closed, no turn is
// timed).
void quilk_message(Engine engine, size_t size, bool with_check)
{
    PassState state;
    unsigned char digest[MAX_DIGEST_BYTES], check[MAX_DIGEST_BYTES];
    if (with_check) {
        pass_start(&state, feed_bit(engine) | FEED_CHECK);
        pass_feed(&state, PASS_READ_SIZE, buffer(), size);
        engine_finish(&state, ENGINE_CHECK, check);
        benchmark::DoNotOptimize(check);
    } else {
        pass_start(&state, feed_bit(engine));
        engine_feed(&state, engine, buffer(), size);
    }
    size_t bytes = engine_finish(&state, engine, digest);
    benchmark::DoNotOptimize(bytes);
    benchmark::DoNotOptimize(digest);
}

void peer_message(Engine engine, size_t size)
{
    const unsigned char *data = buffer();
    unsigned char out[20];
    switch (engine) {
    case ENGINE_SHA1: ::SHA1(data, size, out); break;
    case ENGINE_MD5: ::MD5(data, size, out); break;
    case ENGINE_MD4: ::MD4(data, size, out); break;
    case ENGINE_CRC32: benchmark::DoNotOptimize(crc32(0, data, static_cast<uInt>(size))); break;
    case ENGINE_CHECK:  // no tool has one: its versions are measured against each other
    case ENGINE_COUNT: break;
    }
    benchmark::DoNotOptimize(out);
}

// quilk's four passes over a regular file of 1 MiB, as the program runs
// them on one named on its command line; the MD5 and MD4 lines go to
// /dev/null.
void run_passes_on_a_file()
{
    char path[] = "/tmp/quilk-bench-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0 || write(fd, buffer(), SIZES[0]) != ssize_t(SIZES[0]) || close(fd) != 0) {
        std::perror(path);
        std::exit(1);
    }
    std::fflush(stdout);
    int saved = dup(1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    ShaDigest sha;
    FirstPass first;
    uint32_t crc = 0;
    if (sha_file(path, &sha, &first) != PASS_OK || md5_file(path, &first) != PASS_OK ||
        md4_file(path, &first) != PASS_OK || crc32_file(path, &crc, &first) != PASS_OK) {
        std::fprintf(stderr, "a pass over %s failed\n", path);
        std::exit(1);
    }
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(null);
    unlink(path);
}

void run_version(benchmark::State &state, const EngineVersion *version, size_t size, bool with_check)
{
    const EngineVersion *before = version_in_use(version->engine);
    use_version(version);
    for (auto _ : state)
        quilk_message(version->engine, size, with_check);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
    use_version(before);
}

void run_peer(benchmark::State &state, Engine engine, size_t size)
{
    for (auto _ : state)
        peer_message(engine, size);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

// The processor's features less those named in QUILK_BENCH_WITHOUT
// (comma-separated, as platform/cpu_features.h names them: "avx512vl,vpclmul"),
// to measure here what a processor without them would choose and run.
unsigned features_measured()
{
    unsigned features = cpu_features_detected();
    const char *without = std::getenv("QUILK_BENCH_WITHOUT");
    std::string names = without != nullptr ? without : "";
    for (size_t at = 0; at < names.size();) {
        size_t end = names.find(',', at);
        if (end == std::string::npos)
            end = names.size();
        const std::string name = names.substr(at, end - at);
        if (cpu_feature_named(name.c_str()) == 0) {
            std::fprintf(stderr, "QUILK_BENCH_WITHOUT: no feature named %s\n", name.c_str());
            std::exit(2);
        }
        features &= ~cpu_feature_named(name.c_str());
        at = end + 1;
    }
    return features;
}

} // namespace

int main(int argc, char **argv)
{
    const unsigned features = features_measured();
    engines_start(features);
    // The races of quilk's passes over a file: what each candidate
    // measured (MB/s, its best turn) and the version kept.
    run_passes_on_a_file();
    for (int e = 0; e < ENGINE_COUNT; e++) {
        const EngineRace *race = engine_race(static_cast<Engine>(e));
        for (size_t k = 0; k < race->count && race->chosen; k++)
            benchmark::AddCustomContext(std::string("measured/") + engine_record(static_cast<Engine>(e))->short_name + "/" + race->candidate[k]->name,
                                        std::to_string(RACE_PIECE / race->best[k] / 1e6));
        benchmark::AddCustomContext(std::string("chosen/") + engine_record(static_cast<Engine>(e))->short_name, version_in_use(static_cast<Engine>(e))->name);
        // The versions this processor runs, in table order.
        std::string versions;
        for (size_t i = 0; i < ENGINE_VERSION_COUNT; i++)
            if (ENGINE_VERSIONS[i].engine == e && version_runs(&ENGINE_VERSIONS[i], features))
                versions += (versions.empty() ? "" : ",") + std::string(ENGINE_VERSIONS[i].name);
        benchmark::AddCustomContext(std::string("versions/") + engine_record(static_cast<Engine>(e))->short_name, versions);
    }

    for (int e = 0; e < ENGINE_COUNT; e++)
        for (size_t size : SIZES) {
            for (size_t i = 0; i < ENGINE_VERSION_COUNT; i++) {
                const EngineVersion *v = &ENGINE_VERSIONS[i];
                if (v->engine != e || !version_runs(v, features))
                    continue;
                std::string name = std::string(engine_record(static_cast<Engine>(e))->short_name) + "/" + v->name + "/" + std::to_string(size);
                benchmark::RegisterBenchmark(name.c_str(), run_version, v, size, false);
                if (engine_record(v->engine)->feed_beside != nullptr) {
                    name = std::string(engine_record(v->engine)->short_name) + "+check/" + v->name + "/" + std::to_string(size);
                    benchmark::RegisterBenchmark(name.c_str(), run_version, v, size, true);
                }
            }
            if (e == ENGINE_CHECK)
                continue;  // no peer
            std::string name = std::string(engine_record(static_cast<Engine>(e))->short_name) + "/peer/" + std::to_string(size);
            benchmark::RegisterBenchmark(name.c_str(), run_peer, static_cast<Engine>(e), size);
        }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// What the best libraries need for quilk's job on one file, measured here:
// four reads of the file through a 256 KiB buffer, as quilk reads a regular file
// once per algorithm, plus libcrypto's SHA-1, MD5 and MD4 and zlib's
// CRC-32 over its bytes in memory. Prints the seconds of each part and
// their sum, the best of --runs runs, one number a line: reads, sha1, md5,
// md4, crc32, total.
//   library_cost FILE [RUNS]
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md4.h>
#include <openssl/md5.h>
#include <openssl/sha.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    std::vector<unsigned char> bytes;
    std::vector<unsigned char> piece(262144);
    double best[5] = {1e9, 1e9, 1e9, 1e9, 1e9};
    for (int run = 0; run < runs; run++) {
        auto start = std::chrono::steady_clock::now();
        for (int pass = 0; pass < 4; pass++) {
            std::FILE *f = std::fopen(argv[1], "rb");
            if (f == nullptr)
                return 1;
            std::setvbuf(f, nullptr, _IONBF, 0);
            size_t n;
            while ((n = std::fread(piece.data(), 1, piece.size(), f)) != 0)
                if (run == 0 && pass == 0)
                    bytes.insert(bytes.end(), piece.begin(), piece.begin() + static_cast<long>(n));
            std::fclose(f);
        }
        double reads = seconds_since(start);
        if (run == 0) {
            // The first run also copied the bytes into memory: time the reads again.
            start = std::chrono::steady_clock::now();
            for (int pass = 0; pass < 4; pass++) {
                std::FILE *f = std::fopen(argv[1], "rb");
                std::setvbuf(f, nullptr, _IONBF, 0);
                while (std::fread(piece.data(), 1, piece.size(), f) != 0) {
                }
                std::fclose(f);
            }
            reads = seconds_since(start);
        }
        unsigned char out[20];
        start = std::chrono::steady_clock::now();
        SHA1(bytes.data(), bytes.size(), out);
        double sha1 = seconds_since(start);
        start = std::chrono::steady_clock::now();
        MD5(bytes.data(), bytes.size(), out);
        double md5 = seconds_since(start);
        start = std::chrono::steady_clock::now();
        MD4(bytes.data(), bytes.size(), out);
        double md4 = seconds_since(start);
        start = std::chrono::steady_clock::now();
        volatile uLong crc = crc32(0, bytes.data(), static_cast<uInt>(std::min<size_t>(bytes.size(), 1u << 30)));
        (void)crc;
        double crc32_seconds = seconds_since(start);
        double parts[5] = {reads, sha1, md5, md4, crc32_seconds};
        for (int i = 0; i < 5; i++)
            best[i] = std::min(best[i], parts[i]);
    }
    double total = 0;
    for (double part : best) {
        std::printf("%.4f\n", part);
        total += part;
    }
    std::printf("%.4f\n", total);
    return 0;
}

// Helpers shared by the tests: digests as hex text, scratch directories and
// files, and running a program as a script would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "digest/md.h"
#include "digest/sha1.h"
#include "versions/versions.h"

// 40 lower-case hex digits, the usual written form of a SHA-1 digest.
std::string sha_hex(const uint32_t word[5]);
std::string md_hex(const MdDigest &digest);
std::string bytes_hex(const unsigned char *bytes, size_t length);

// SHA-1, MD5 and MD4 of a whole message in one call.
std::string sha_of(const std::string &message);
std::string md5_of(const std::string &message);
std::string md4_of(const std::string &message);

// A scratch file's name: quilk-test-, this process's PID namespace and id,
// then what (support/clear_leftovers reads them back).
std::string scratch_name(const std::string &what);

// A fresh directory under TMPDIR (or /tmp) that anyone may enter, removed
// at destruction.
struct ScratchDir {
    std::string path;
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    std::string file(const std::string &name) const { return path + "/" + name; }
};

void write_file(const std::string &path, const std::string &bytes);
std::string read_file(const std::string &path);

// A sparse file of the given size, zeros but for the bytes of each mark at
// its offset: a file over 4 GiB that costs no disk.
struct SparseMark {
    uint64_t at;
    std::string bytes;
};
void write_sparse_file(const std::string &path, uint64_t size, const std::vector<SparseMark> &marks);

// How a message is fed to an engine, as the sizes of its update calls (0:
// an empty call). cycled_pieces cycles through sizes until length bytes are
// given; random_pieces mixes single bytes, empty calls, sizes around a block
// and around the passes' reads, and arbitrary sizes, from the generator.
std::vector<size_t> cycled_pieces(size_t length, const std::vector<size_t> &sizes);
std::vector<size_t> random_pieces(size_t length, std::mt19937_64 &rng);

// The message through the engine's update, in pieces whose sizes cycle
// through sizes, and its final, with whatever version is in use: the digest
// as its usual hex text (CRC-32: eight digits).
std::string digest_in_pieces(Engine engine, const std::string &message, const std::vector<size_t> &sizes);

// A message of the given length whose bytes depend on the seed.
std::string pattern_bytes(size_t length, uint32_t seed);

struct RunResult {
    std::string out;
    std::string err;
    int status = -1;      // exit status, or 128 + signal number
    long peak_rss_kb = 0;  // the child's peak resident set
};

struct RunOptions {
    std::vector<std::string> env;  // NAME=VALUE entries added to the environment
    std::string stdout_path;       // standard output goes here instead of being captured
    bool close_stdout = false;     // run with descriptor 1 closed
    bool merge_stderr = false;     // standard error into the same file as standard output
    bool feed_input = false;       // input is written into a pipe that the program reads...
    int input_fd = 0;              // ...on this descriptor
    std::string input;
    unsigned timeout_s = 0;        // killed by SIGALRM after this many seconds (0: never)
    long stack_limit_kb = 0;       // the program's stack limit, as ulimit -s sets it (0: as it is)
};

// Runs argv[0] with the arguments in the directory dir, standard output and
// standard error captured.
RunResult run_program(const std::vector<std::string> &argv, const std::string &dir,
                      const RunOptions &options = {});

// The program the tests run: the built quilk, or quilk_portable (every
// engine on its portable version) when QUILK_TEST_PROGRAM=portable, or
// another build of quilk (the static musl one) when QUILK_TEST_PROGRAM is
// its path.
std::string program_under_test();

// A copy of a program that any user may run, in a scratch directory of its
// own, run there as a script would run it (behind test_wrapper()).
// By default the program under test (program_under_test).
struct TestProgram {
    ScratchDir dir;
    std::string program;
    explicit TestProgram(const std::string &build = program_under_test());
    RunResult run(const std::vector<std::string> &args, const RunOptions &options = {}) const;
};

// Files named so that a group takes some 400 bytes (ten of them fill a
// pipe's atomic write), with bytes of their own, in the program's
// directory: their names, for its command line.
std::vector<std::string> many_files(const TestProgram &p, int count);


// EIO's text as the program under test prints it: its C library's
// ("Input/output error" in glibc, "I/O error" in musl). The tests' own C
// library's, unless QUILK_TEST_PROGRAM_LIBC=musl says that the program is a
// static musl build run by a glibc build's tests.
std::string io_error_text();

// A file that opens and then fails to read at its first byte (Linux's
// /proc/self/mem: page 0 is never mapped), and the line a pass writes to
// standard error for it.
extern const std::string READ_ERROR_FILE;
std::string read_error_line();

// Whether an ELF program names a dynamic loader (PT_INTERP), and so loads
// an LD_PRELOAD library: a statically linked one does not.
bool program_is_dynamic(const std::string &path);

// The words of QUILK_TEST_WRAPPER (for example a valgrind command line; in a
// cross build the emulator when it is unset), put
// in front of every run of the program under test.
std::vector<std::string> test_wrapper();

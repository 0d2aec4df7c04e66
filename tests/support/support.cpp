/*
 * Holds what the tests share: hex rendering, one-call digests through the program's own engines,
 * scratch directories and files, and the launching of a program with its output captured.
 * TestProgram::run puts the wrapper's words and a private copy of the program in front of the
 * arguments and hands them to run_program, which forks, sets up the child's descriptors and
 * limits, executes it, and collects output, status and peak memory. Scratch directories belong to
 * their ScratchDir object and vanish with it. Settings such as the program to test and the wrapper
 * come from environment variables, read anew at each call.
 */
#include "tests/support/support.h"

#include "digest/crc32.h"
#include "passes/pass_io.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

// POSIX defines it but declares it in no header (glibc does with _GNU_SOURCE,
// macOS does not).
extern char **environ;

std::string sha_hex(const uint32_t word[5])
{
    char text[41];
    // Each round writes eight digits and a terminator, which the next round overwrites; the fifth
    // terminator lands in text[40], the last place.
    for (int i = 0; i < 5; i++)
        std::snprintf(text + 8 * i, 9, "%08x", word[i]);
    return text;
}

std::string bytes_hex(const unsigned char *bytes, size_t length)
{
    std::string text;
    char pair[3];
    for (size_t i = 0; i < length; i++) {
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

std::string md_hex(const MdDigest &digest)
{
    return bytes_hex(digest.bytes, sizeof digest.bytes);
}

namespace {

const unsigned char *bytes_of(const std::string &s)
{
    return reinterpret_cast<const unsigned char *>(s.data());
}

} // namespace

std::string sha_of(const std::string &message)
{
    ShaContext context;
    sha_init(&context);
    // sha_update takes its length in bits, where the MD5 and MD4 calls below take bytes: "abc" is
    // passed as 24 here and as 3 there. The bit count must fit 32 bits, so a message has to stay
    // below 512 MiB.
    sha_update(&context, bytes_of(message), static_cast<uint32_t>(message.size() * 8));
    sha_final(&context);
    return sha_hex(context.state);
}

std::string md5_of(const std::string &message)
{
    MdContext context;
    MdDigest digest;
    md_init(&context);
    md5_update(&context, bytes_of(message), static_cast<uint32_t>(message.size()));
    md5_final(&digest, &context);
    return md_hex(digest);
}

std::string md4_of(const std::string &message)
{
    MdContext context;
    MdDigest digest;
    md_init(&context);
    md4_update(&context, bytes_of(message), static_cast<uint32_t>(message.size()));
    md4_final(&digest, &context);
    return md_hex(digest);
}

std::string scratch_name(const std::string &what)
{
    // The PID namespace by its number, as /proc/self/ns/pid links to
    // "pid:[NUMBER]"; 0 where it cannot be read.
    char link[64] = {};
    // readlink adds no terminator; the zeroed array and the byte held back from its size provide
    // one.
    std::string ns;
    if (readlink("/proc/self/ns/pid", link, sizeof link - 1) > 0)
        for (const char *c = link; *c != '\0'; c++)
            if (*c >= '0' && *c <= '9')
                ns += *c;
    // A run's own TMPDIR (.ci/run gives one) names the files it makes
    // elsewhere too, in /dev/shm, so that it can tell its own from others'.
    const char *tmpdir = std::getenv("TMPDIR");
    std::string run = tmpdir != nullptr ? tmpdir : "";
    // Keeps the last path component: "/work/run7" gives "run7". Without a slash, rfind returns
    // npos, which plus 1 wraps to 0 and keeps the whole string. An empty result or plain "tmp"
    // adds nothing to the name.
    run = run.substr(run.rfind('/') + 1);
    return "quilk-test-" + (ns.empty() ? std::string("0") : ns) + "-" + std::to_string(getpid()) + "-" +
           (run.empty() || run == "tmp" ? "" : run + "-") + what;
}

ScratchDir::ScratchDir()
{
    // The namespace and the process's id in the name, for the next run to
    // clear what a killed one left (support/clear_leftovers); under TMPDIR,
    // which a run may give a folder of its own.
    const char *tmpdir = std::getenv("TMPDIR");
    std::string name = std::string(tmpdir != nullptr && tmpdir[0] != '\0' ? tmpdir : "/tmp") + "/" +
                       scratch_name("XXXXXX");
    // mkdtemp replaces the six X's in place and needs them at the very end, which is why
    // scratch_name puts its argument last. The directory starts out open to its owner alone; the
    // chmod lets others enter and read it.
    if (mkdtemp(name.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    chmod(name.c_str(), 0755);
    path = name;
}

ScratchDir::~ScratchDir()
{
    // The overload with an error code keeps a failed removal from throwing out of a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

void write_file(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

void write_sparse_file(const std::string &path, uint64_t size, const std::vector<SparseMark> &marks)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Setting the size first leaves a hole that reads as zeros, so a huge file takes hardly any
    // disk space; only the marks are written. After the first failure the remaining writes are
    // skipped, yet the descriptor is still closed before the throw.
    bool written = fd >= 0 && ftruncate(fd, static_cast<off_t>(size)) == 0;
    for (const SparseMark &mark : marks)
        written = written && pwrite(fd, mark.bytes.data(), mark.bytes.size(), static_cast<off_t>(mark.at)) ==
                                 static_cast<ssize_t>(mark.bytes.size());
    if (fd >= 0)
        close(fd);
    if (!written)
        throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened reads as an empty string; run_program relies on this for a standard
// error that was merged and so has no file.
std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string pattern_bytes(size_t length, uint32_t seed)
{
    std::string bytes(length, '\0');
    // The steps below are a xorshift generator, which could never leave a state of zero; the 1
    // added here gives seed 0 a usable start. The same seed repeats the same bytes, and a shorter
    // length gives a prefix of a longer one.
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < length; i++) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = static_cast<char>(x >> 24);
    }
    return bytes;
}

RunResult run_program(const std::vector<std::string> &argv, const std::string &dir, const RunOptions &options)
{
    // Output goes to files, not pipes, so the parent can feed all the input before it reads any
    // output without the two blocking each other. The directory goes when this function returns,
    // so the results are read into strings first.
    ScratchDir capture;
    std::string out_path = options.stdout_path.empty() ? capture.file("stdout") : options.stdout_path;
    std::string err_path = capture.file("stderr");

    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);

    std::vector<char *> env;
    for (char **e = environ; *e != nullptr; e++)
        env.push_back(*e);
    for (const std::string &e : options.env)
        env.push_back(const_cast<char *>(e.c_str()));
    env.push_back(nullptr);

    int input[2] = {-1, -1};
    if (options.feed_input && pipe(input) != 0)
        throw std::runtime_error("pipe failed");

    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Both files are opened before chdir, so a relative stdout_path counts from the test's own
        // directory, while a relative argv[0] counts from dir. With merge_stderr the duplicate
        // shares one file offset, so the two streams follow each other and do not overwrite.
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = options.merge_stderr ? dup(out) : open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || chdir(dir.c_str()) != 0)
            _exit(126);
        dup2(out, 1);
        dup2(err, 2);
        close(out);
        close(err);
        if (options.close_stdout)
            close(1);
        if (options.feed_input) {
            // If the child kept its copy of the write end, the program would never see the end of
            // its input.
            close(input[1]);
            if (input[0] != options.input_fd) {
                dup2(input[0], options.input_fd);
                close(input[0]);
            }
        }
        if (options.stack_limit_kb > 0) {
            struct rlimit limit = {};
            limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(options.stack_limit_kb) * 1024;
            setrlimit(RLIMIT_STACK, &limit);
        }
        // A pending alarm survives execve, so SIGALRM ends a program that runs too long.
        if (options.timeout_s > 0)
            alarm(options.timeout_s);
        // execve does not search PATH, so the first word must be a path. Status 127 means it could
        // not be started, 126 that the setup before it failed.
        execve(args[0], args.data(), env.data());
        _exit(127);
    }
    if (options.feed_input) {
        // The program may stop reading early; a closed pipe is no failure here.
        close(input[0]);
        // With the parent's read end closed, writing to a program that no longer reads fails at
        // once; ignoring SIGPIPE turns that into n <= 0 and keeps the test process alive.
        signal(SIGPIPE, SIG_IGN);
        size_t done = 0;
        while (done < options.input.size()) {
            ssize_t n = write(input[1], options.input.data() + done, options.input.size() - done);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        // This must come before the wait: a program that reads to the end of its input would
        // otherwise never exit.
        close(input[1]);
    }
    int wstatus = 0;
    struct rusage usage = {};
    // wait4 reports usage for this child alone, so the peaks of two runs can be compared.
    wait4(pid, &wstatus, 0, &usage);

    RunResult result;
    // A path given by the caller may be a device such as /dev/full, which can be read without end,
    // so out stays empty then.
    if (options.stdout_path.empty())
        result.out = read_file(out_path);
    result.err = read_file(err_path);
    // An exit code is passed on as it is; death by a signal becomes 128 plus its number, so
    // SIGKILL gives 137.
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    result.peak_rss_kb = usage.ru_maxrss;
    return result;
}

std::string program_under_test()
{
    const char *which = std::getenv("QUILK_TEST_PROGRAM");
    if (which == nullptr || *which == '\0')
        return QUILK_PROGRAM;
    return std::string(which) == "portable" ? QUILK_PORTABLE_PROGRAM : which;
}

// The text depends on the C library of the program tested, which may differ from the one the tests
// run on.
std::string io_error_text()
{
    const char *libc = std::getenv("QUILK_TEST_PROGRAM_LIBC");
    if (libc != nullptr && std::string(libc) == "musl")
        return "I/O error";
    return std::strerror(EIO);
}

// Opens like any file, but reading from offset 0 means address 0 of the process, which is not
// mapped, so the read fails with EIO.
const std::string READ_ERROR_FILE = "/proc/self/mem";

std::string read_error_line()
{
    return READ_ERROR_FILE + ": " + io_error_text() + "\n";
}

bool program_is_dynamic(const std::string &path)
{
    // The ELF header and program headers, in the file's own byte order and
    // class; PT_INTERP is type 3.
    const std::string elf = read_file(path);
    if (elf.size() < 64 || elf.compare(0, 4, "\x7f" "ELF") != 0)
        return false;
    const bool wide = elf[4] == 2;
    const bool little = elf[5] == 1;
    // A field of the given bytes at offset at; 0 past the end of the file.
    auto field = [&](uint64_t at, size_t bytes) {
        uint64_t value = 0;
        // Compared by subtraction, because at + bytes could wrap around for an offset taken from a
        // damaged header.
        if (at > elf.size() || elf.size() - at < bytes)
            return value;
        const size_t start = static_cast<size_t>(at);
        for (size_t i = 0; i < bytes; i++) {
            // Takes the most significant byte first in either order: the bytes 38 00 give 0x38 in
            // a little-endian file and 0x3800 in a big-endian one.
            size_t byte = little ? start + bytes - 1 - i : start + i;
            value = value << 8 | static_cast<unsigned char>(elf[byte]);
        }
        return value;
    };
    // The program header table's offset, entry size and entry count, which sit at different places
    // in the 64-bit and 32-bit headers. An entry's type is its first four bytes in both.
    const uint64_t table = wide ? field(32, 8) : field(28, 4);
    const uint64_t entry = wide ? field(54, 2) : field(42, 2);
    const uint64_t count = wide ? field(56, 2) : field(44, 2);
    for (uint64_t i = 0; i < count; i++)
        if (field(table + i * entry, 4) == 3)
            return true;
    return false;
}

std::vector<std::string> test_wrapper()
{
    std::vector<std::string> words;
    const char *text = std::getenv("QUILK_TEST_WRAPPER");
    // Unset means the default wrapper, but set to an empty string means none. Words are split at
    // blanks, with no quoting.
    std::istringstream in(text ? text : QUILK_DEFAULT_WRAPPER);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

TestProgram::TestProgram(const std::string &build)
{
    program = dir.file("quilk");
    std::filesystem::copy_file(build, program);
    chmod(program.c_str(), 0755);
}

RunResult TestProgram::run(const std::vector<std::string> &args, const RunOptions &options) const
{
    std::vector<std::string> argv = test_wrapper();
    argv.push_back(program);
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv, dir.path, options);
}

// Cuts length into sizes taken in turn, the last one trimmed to fit: length 10 with {3, 0} gives
// 3, 0, 3, 0, 3, 0, 1. The list must hold a size above zero, or the loop would not end; a length
// of 0 gives no pieces.
std::vector<size_t> cycled_pieces(size_t length, const std::vector<size_t> &sizes)
{
    std::vector<size_t> pieces;
    for (size_t k = 0, at = 0; at < length; k++) {
        size_t piece = std::min(sizes[k % sizes.size()], length - at);
        pieces.push_back(piece);
        at += piece;
    }
    return pieces;
}

std::vector<size_t> random_pieces(size_t length, std::mt19937_64 &rng)
{
    static const size_t sizes[] = {0, 1, 2, 3, 55, 56, 63, 64, 65, 119, 120, 128, 1023, 1024, 1025, 6399, 6400, 6401};
    std::vector<size_t> pieces;
    // Style 0 is a single call, style 1 draws from the list alone, and the other two mix the list
    // with sizes up to 2999. The draws depend only on the generator's state, so the same seed
    // repeats the same split.
    int style = static_cast<int>(rng() % 4);
    size_t left = length;
    while (left > 0) {
        size_t piece;
        if (style == 0)
            piece = length;  // one call
        else if (style == 1 || rng() % 2)
            piece = sizes[static_cast<size_t>(rng() % std::size(sizes))];
        else
            piece = static_cast<size_t>(rng() % 3000);
        piece = std::min(piece, left);
        pieces.push_back(piece);
        left -= piece;
    }
    if (pieces.empty() || rng() % 2)
        pieces.push_back(0);  // an empty call at the end, too
    return pieces;
}

std::string digest_in_pieces(Engine engine, const std::string &message, const std::vector<size_t> &sizes)
{
    PassState state;
    // Only this engine's bit is passed, as it is the only one fed and finished here. An empty
    // message is finished without any feed.
    pass_start(&state, feed_bit(engine));
    size_t at = 0;
    for (size_t piece : cycled_pieces(message.size(), sizes)) {
        engine_feed(&state, engine, reinterpret_cast<const unsigned char *>(message.data() + at), piece);
        at += piece;
    }
    unsigned char digest[MAX_DIGEST_BYTES];
    // engine_finish fills digest and returns its length; being an argument, it has run before
    // bytes_hex reads the array.
    return bytes_hex(digest, engine_finish(&state, engine, digest));
}

std::vector<std::string> many_files(const TestProgram &p, int count)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; i++) {
        const std::string name = "a-file-whose-name-takes-up-some-room-" + std::to_string(i);
        // Size and seed both follow the index, so the contents differ in length: file 0 is empty
        // and file 3 has 111 bytes.
        write_file(p.dir.file(name), pattern_bytes(size_t(i) * 37, uint32_t(i)));
        names.push_back(name);
    }
    return names;
}

// The whole program, run as a script would run it: standard output and
// standard error compared byte for byte, and the exit status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>
#include <sstream>
#include <string>
#include <vector>

#include "passes/pass_io.h"
#include "tests/support/support.h"

namespace {

const std::string ABC_GROUP =
    "\n(SHA)          abc.txt:   A9993E36 4706816A BA3E2571 7850C26C 9CD0D89D \n"
    "(MD5)          abc.txt:   900150983cd24fb0d6963f7d28e17f72\n"
    "(MD4)          abc.txt:   a448017aaf21d8525fc10ae87aa6729d\n"
    "(CRC)          abc.txt:   352441c2";
const std::string SELF_TEST = "A9993E36 4706816A BA3E2571 7850C26C 9CD0D89D \nPassed!\n";
const std::string USAGE = "Usage:  quilk [-v] [-t] [-s [string]] [filename(s)...]\n";

struct Case {
    const char *what;
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
};

const std::vector<Case> &cases()
{
    static const std::vector<Case> table = {
        {"no words", {}, USAGE, "", 1},
        {"a file holding abc", {"abc.txt"}, ABC_GROUP, "", 0},
        {"two files: no empty line between the groups", {"abc.txt", "abc.txt"}, ABC_GROUP + ABC_GROUP, "", 0},
        {"an empty file", {"empty"},
         "\n(SHA)            empty:   DA39A3EE 5E6B4B0D 3255BFEF 95601890 AFD80709 \n"
         "(MD5)            empty:   d41d8cd98f00b204e9800998ecf8427e\n"
         "(MD4)            empty:   31d6cfe0d16ae931b73c59d7e0c089c0\n"
         "(CRC)            empty:   0",
         "", 0},
        {"line-end and end-of-file bytes are hashed as they stand", {"crlf.bin"},
         "\n(SHA)         crlf.bin:   2C613973 9A1BEEF5 8D9671E1 622C0E8B 96BA9125 \n"
         "(MD5)         crlf.bin:   658b5d7ffc63ba3b327351d7c29d6c7b\n"
         "(MD4)         crlf.bin:   2e0486f4892aeb7e4ce5d960bb0aae40\n"
         "(CRC)         crlf.bin:   f0145bb1",
         "", 0},
        {"a CRC-32 with a leading zero nibble", {"c"},
         "\n(SHA)                c:   84A51684 1BA77A5B 4648DE2C D0DFCB30 EA46DBB4 \n"
         "(MD5)                c:   4a8a08f09d37b73795649038408b5f33\n"
         "(MD4)                c:   9a8b795af56c9a4e3d2fc23794edc209\n"
         "(CRC)                c:   6b9df6f",
         "", 0},
        {"a name longer than the field is printed whole", {"a-name-longer-than-15.txt"},
         "\n(SHA)  a-name-longer-than-15.txt:   A9993E36 4706816A BA3E2571 7850C26C 9CD0D89D \n"
         "(MD5)  a-name-longer-than-15.txt:   900150983cd24fb0d6963f7d28e17f72\n"
         "(MD4)  a-name-longer-than-15.txt:   a448017aaf21d8525fc10ae87aa6729d\n"
         "(CRC)  a-name-longer-than-15.txt:   352441c2",
         "", 0},
        {"-s abc", {"-s", "abc"}, "\n(SHA)             abc:A9993E36 4706816A BA3E2571 7850C26C 9CD0D89D \n", "", 0},
        {"-s is known by its first two bytes", {"-sfoo", "abc"},
         "\n(SHA)             abc:A9993E36 4706816A BA3E2571 7850C26C 9CD0D89D \n", "", 0},
        {"-string too", {"-string", "abc"},
         "\n(SHA)             abc:A9993E36 4706816A BA3E2571 7850C26C 9CD0D89D \n", "", 0},
        {"-s with an empty word", {"-s", ""},
         "\n(SHA)                :DA39A3EE 5E6B4B0D 3255BFEF 95601890 AFD80709 \n", "", 0},
        {"-s as the last word digests the empty string", {"-s"},
         "\n(SHA)                :DA39A3EE 5E6B4B0D 3255BFEF 95601890 AFD80709 \n", "", 0},
        {"the word after -s is never an option", {"-s", "-v"},
         "\n(SHA)              -v:75262C83 9FE7BDCE 825DEE59 8401D72D C8394722 \n", "", 0},
        {"-s -s x: the string -s, then the file x", {"-s", "-s", "x"},
         "\n(SHA)              -s:840C8C1B 085E301C 44DE24E0 7C1100E2 497B9568 \nCan't open \"x\"\n", "", 1},
        {"a long string is printed whole", {"-s", "the quick brown fox"},
         "\n(SHA) the quick brown fox:CED71FA7 235231BE D383FACF DC41C4DD CC22ECF1 \n", "", 0},
        {"near-options are file names", {"-S", "-T", "-V", "-tx", "-x", "-"},
         "Can't open \"-S\"\nCan't open \"-T\"\nCan't open \"-V\"\nCan't open \"-tx\"\nCan't open \"-x\"\n"
         "Can't open \"-\"\n",
         "", 1},
        {"-v", {"-v"}, SELF_TEST, "", 0},
        {"-v twice", {"-v", "-v"}, SELF_TEST + SELF_TEST, "", 0},
        {"-v after a file continues its CRC-32 line", {"abc.txt", "-v"}, ABC_GROUP + SELF_TEST, "", 0},
        {"a missing file does not stop the walk", {"missing", "abc.txt"}, "Can't open \"missing\"\n" + ABC_GROUP,
         "", 1},
        {"a directory cannot be opened", {"subdir", "abc.txt"}, "Can't open \"subdir\"\n" + ABC_GROUP, "", 1},
        {"a read error: reported, no line, later words still handled", {READ_ERROR_FILE, "abc.txt"}, ABC_GROUP,
         read_error_line(), 1},
    };
    return table;
}

// The files the table's cases name, beside the program.
void write_cli_files(const TestProgram &p)
{
    write_file(p.dir.file("abc.txt"), "abc");
    write_file(p.dir.file("a-name-longer-than-15.txt"), "abc");
    write_file(p.dir.file("empty"), "");
    write_file(p.dir.file("crlf.bin"), "\r\n\x1a");
    write_file(p.dir.file("c"), "c");
    std::filesystem::create_directory(p.dir.file("subdir"));
}

TEST(Cli, OutputByteForByte)
{
    TestProgram fixture;
    write_cli_files(fixture);
    for (const Case &c : cases()) {
        RunResult r = fixture.run(c.args);
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_EQ(r.status, c.status) << c.what;
    }
}

TEST(Cli, ReadOnlyFileIsDigestedByAnUnprivilegedUser)
{
    // Root may open anything for writing, so run as nobody where we are root.
    TestProgram fixture;
    write_cli_files(fixture);
    std::string name = fixture.dir.file("abc.txt");
    chmod(name.c_str(), 0444);
    std::vector<std::string> argv;
    if (geteuid() == 0)
        argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    for (const std::string &word : test_wrapper())
        argv.push_back(word);
    argv.push_back(fixture.program);
    argv.push_back("abc.txt");
    RunResult r = run_program(argv, fixture.dir.path);
    EXPECT_EQ(r.out, ABC_GROUP);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// Digits, a point and exactly three decimals, as "%.3f" prints them.
bool is_fixed3(const std::string &text)
{
    size_t point = text.find('.');
    if (point == 0 || point == std::string::npos || text.size() != point + 4)
        return false;
    for (size_t i = 0; i < text.size(); i++)
        if (i != point && (text[i] < '0' || text[i] > '9'))
            return false;
    return true;
}

TEST(Cli, TimeTrialLayout)
{
    TestProgram fixture;
    write_cli_files(fixture);
    const auto start = std::chrono::steady_clock::now();
    RunResult r = fixture.run({"abc.txt", "-t"});
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The announcement continues the CRC-32 line; the figures vary.
    const std::string head = ABC_GROUP +
                             "Performing 10,000,000 byte time trial...finished.\n"
                             "Seconds to process test input: ";
    const std::string middle = "\nCharacters processed per second: ";
    ASSERT_EQ(r.out.substr(0, head.size()), head);
    size_t at = r.out.find(middle, head.size());
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string seconds = r.out.substr(head.size(), at - head.size());
    EXPECT_TRUE(is_fixed3(seconds)) << r.out;
    // Seconds of the clock, at most the wall time around the whole run but
    // for the clock's whole milliseconds: two readings, each cut to its
    // millisecond, can be a millisecond more apart than the time between
    // them (a trial of 9.97 ms can print 0.010, or 0.011).
    EXPECT_LE(std::stod(seconds), wall + 0.001) << r.out;
    std::string rate = r.out.substr(at + middle.size());
    ASSERT_FALSE(rate.empty());
    EXPECT_EQ(rate.back(), '\n');
    rate.pop_back();
    if (rate.rfind("over ", 0) == 0)
        rate.erase(0, 5);
    EXPECT_TRUE(is_fixed3(rate)) << r.out;
    EXPECT_EQ(r.status, 0);
}

// The program's own command line behind the test wrapper, for a run this
// test starts itself.
std::vector<std::string> wrapped(const TestProgram &p, const std::vector<std::string> &args)
{
    std::vector<std::string> argv = test_wrapper();
    argv.push_back(p.program);
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// The words as execv takes them, null-terminated; they point into argv.
std::vector<char *> exec_words(const std::vector<std::string> &argv)
{
    std::vector<char *> words;
    for (const std::string &word : argv)
        words.push_back(const_cast<char *>(word.c_str()));
    words.push_back(nullptr);
    return words;
}

// Starts the program (behind the test wrapper) in its directory, with
// standard output on out, and standard error too where merge_stderr says
// so (2>&1); gives its process id.
pid_t start_with_output(const TestProgram &p, const std::vector<std::string> &args, int out,
                        bool merge_stderr = false)
{
    const std::vector<std::string> argv = wrapped(p, args);
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char *> words = exec_words(argv);
        if (dup2(out, 1) == 1 && (!merge_stderr || dup2(out, 2) == 2) && chdir(p.dir.path.c_str()) == 0)
            execv(words[0], words.data());
        _exit(127);
    }
    return pid;
}

// Waits for the process: its exit status, or 128 + the signal that ended it.
int exit_status(pid_t pid)
{
    int status = -1;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Reads from fd until the bytes read hold text or timeout_ms pass; gives
// what was read.
std::string read_until(int fd, const std::string &text, int timeout_ms, std::string got = "")
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (got.find(text) == std::string::npos) {
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
                           .count());
        struct pollfd ready = {fd, POLLIN, 0};
        if (left <= 0 || poll(&ready, 1, left) != 1)
            break;
        char buffer[4096];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        got.append(buffer, size_t(n));
    }
    return got;
}

// Runs quilk on a pseudo-terminal (its standard input, output and error, in
// a session of its own) with a FIFO named fifo that nobody writes yet:
// whether the terminal showed before_writer before the FIFO got its writer,
// and all it showed, line ends as LF.
struct TerminalRun {
    bool shown_before_writer;
    std::string lines;
    int status;
};
// Where release is given, it stands for the FIFO's writer: what lets the
// run go on.
TerminalRun run_on_a_terminal(const TestProgram &p, const std::vector<std::string> &args,
                              const std::string &before_writer, const std::string &last,
                              const std::vector<std::string> &env = {},
                              const std::function<void()> &release = nullptr)
{
    const std::vector<std::string> argv = wrapped(p, args);
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        return {false, "no pseudo-terminal", -1};
    const std::string terminal = ptsname(master);
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char *> words = exec_words(argv);
        setsid();
        for (const std::string &entry : env)
            putenv(const_cast<char *>(entry.c_str()));
        int slave = open(terminal.c_str(), O_RDWR);
        if (slave >= 0 && dup2(slave, 0) == 0 && dup2(slave, 1) == 1 && dup2(slave, 2) == 2 &&
            chdir(p.dir.path.c_str()) == 0)
            execv(words[0], words.data());
        _exit(127);
    }
    // The terminal turns each line end into CR LF.
    std::string shown = read_until(master, before_writer, 10000);
    const bool shown_before_writer = shown.find(before_writer) != std::string::npos;
    int writer = release ? -1 : open(p.dir.file("fifo").c_str(), O_WRONLY);
    if (release)
        release();
    if (writer >= 0) {
        if (write(writer, "abc", 3) != 3)
            shown += "[the FIFO's write failed]";
        close(writer);
    }
    shown = read_until(master, last, 30000, shown);
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    std::string lines;
    for (char c : shown)
        if (c != '\r')
            lines += c;
    return {shown_before_writer, lines, WIFEXITED(status) ? WEXITSTATUS(status) : 128};
}

TEST(Cli, OnATerminalEachFileAndTheSelfTestAreShownWhenDone)
{
    // After abc.txt, or after -v, quilk waits for a writer of the FIFO: by
    // then the terminal must show abc.txt's CRC-32 line, which has no line
    // end, or the verdict.
    TestProgram p;
    write_cli_files(p);
    ASSERT_EQ(mkfifo(p.dir.file("fifo").c_str(), 0600), 0);
    std::string fifo_group = ABC_GROUP;
    for (size_t at; (at = fifo_group.find("abc.txt")) != std::string::npos;)
        fifo_group.replace(at, 7, "   fifo");
    TerminalRun run = run_on_a_terminal(p, {"abc.txt", "fifo"}, "(CRC)          abc.txt:   352441c2",
                                        "(CRC)             fifo:   352441c2");
    EXPECT_TRUE(run.shown_before_writer) << run.lines;
    EXPECT_EQ(run.lines, ABC_GROUP + fifo_group);
    EXPECT_EQ(run.status, 0);

    run = run_on_a_terminal(p, {"-v", "fifo"}, "Passed!", "(CRC)             fifo:   352441c2");
    EXPECT_TRUE(run.shown_before_writer) << run.lines;
    EXPECT_EQ(run.lines, "A9993E36 4706816A BA3E2571 7850C26C 9CD0D89D \nPassed!\n" + fifo_group);
    EXPECT_EQ(run.status, 0);
}

TEST(Cli, OnATerminalTheShaLineIsShownBeforeTheMd5PassEnds)
{
    if (QUILK_INTERPOSER[0] == '\0' || !program_is_dynamic(program_under_test()))
        GTEST_SKIP() << "needs the fault interposer (Linux) and a dynamically linked program";
    TestProgram p;
    write_cli_files(p);
    // quilk waits after the MD5 pass's close, before that pass prints its
    // line, until the test lets it go on: by then the terminal must show
    // the SHA-1 line (its line end as the terminal shows it, CR LF, left
    // out).
    const std::string pause = p.dir.file("pause");
    const std::string sha_line = ABC_GROUP.substr(0, ABC_GROUP.find("(MD5)"));
    TerminalRun run = run_on_a_terminal(
        p, {"abc.txt"}, sha_line.substr(1, sha_line.size() - 2), "(CRC)          abc.txt:   352441c2",
        {std::string("LD_PRELOAD=") + QUILK_INTERPOSER, "ASAN_OPTIONS=verify_asan_link_order=0",
         "QUILK_FAULT_FILE=abc.txt", "QUILK_FAULT_PAUSE_AFTER=2",
         "QUILK_FAULT_PAUSE_AT=" + pause},
        [&] { write_file(pause + ".resume", ""); });
    EXPECT_TRUE(run.shown_before_writer) << run.lines;
    EXPECT_EQ(run.lines, ABC_GROUP);
    EXPECT_EQ(run.status, 0);
}

// The lines of an strace log that record a write to standard output: write,
// or writev where the C library flushes so (musl).
std::vector<std::string> output_write_lines(const std::string &log)
{
    std::vector<std::string> writes;
    std::istringstream lines(read_file(log));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("write(1, ", 0) == 0 || line.rfind("writev(1, ", 0) == 0)
            writes.push_back(line);
    return writes;
}

// The writes a run makes to standard output, as strace records them.
std::vector<std::string> output_writes(const TestProgram &p, const std::vector<std::string> &args,
                                       const RunOptions &options = {})
{
    const std::string log = p.dir.file("writes.log");
    // write, or writev where the C library flushes so (musl).
    std::vector<std::string> argv = {"/usr/bin/strace", "-qq", "-e", "trace=write,writev", "-e", "signal=none",
                                     "-s", "64", "-o", log};
    const std::vector<std::string> program = wrapped(p, args);
    argv.insert(argv.end(), program.begin(), program.end());
    run_program(argv, p.dir.path, options);
    return output_write_lines(log);
}

TEST(Cli, IntoAPipeOutputIsWrittenInWholeBuffersAndTheTimeTrialAnnouncedFirst)
{
    if (access("/usr/bin/strace", X_OK) != 0 || !test_wrapper().empty())
        GTEST_SKIP() << "needs strace, and the program run without a wrapper";
    TestProgram p;
    write_cli_files(p);
    // Three files' groups fit one buffer: one write, at the end.
    EXPECT_EQ(output_writes(p, {"abc.txt", "abc.txt", "abc.txt"}).size(), 1u);
    // The announcement alone, before the clock runs.
    const std::vector<std::string> writes = output_writes(p, {"-t"});
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_NE(writes[0].find("\"Performing 10,000,000 byte time trial...\""), std::string::npos) << writes[0];
    EXPECT_EQ(writes[0].find("finished"), std::string::npos) << writes[0];
    EXPECT_EQ(writes[0].substr(writes[0].size() - 6), ") = 40") << writes[0];
}

// The byte count each strace line of a write gives back.
std::vector<size_t> written_sizes(const std::vector<std::string> &writes)
{
    std::vector<size_t> sizes;
    for (const std::string &line : writes)
        sizes.push_back(std::stoul(line.substr(line.rfind("= ") + 2)));
    return sizes;
}

// What a run writes to standard output when that is a pipe: the whole
// output, and the size of each write, as strace records them.
struct PipedWrites {
    std::string out;
    std::vector<size_t> sizes;
};
PipedWrites piped_writes(const TestProgram &p, const std::vector<std::string> &args)
{
    const std::string log = p.dir.file("piped.log");
    std::string command = "/usr/bin/strace -qq -e trace=write,writev -e signal=none -s 0 -o " + log;
    for (const std::string &word : wrapped(p, args))
        command += " '" + word + "'";
    command += " | cat";
    RunResult r = run_program({"/bin/sh", "-c", command}, p.dir.path);
    return {r.out, written_sizes(output_write_lines(log))};
}

TEST(Cli, IntoAPipeEachGroupGoesInOneWriteOfAtMost4KiB)
{
    if (access("/usr/bin/strace", X_OK) != 0 || !test_wrapper().empty())
        GTEST_SKIP() << "needs strace, and the program run without a wrapper";
    TestProgram p;
    write_cli_files(p);
    std::vector<std::string> args = many_files(p, 100);
    // A string, the self-test and a missing file among the groups.
    args.insert(args.begin() + 30, {"-s", "abc", "-v", "missing"});
    const PipedWrites writes = piped_writes(p, args);
    ASSERT_FALSE(writes.sizes.empty());
    size_t at = 0;
    for (size_t size : writes.sizes) {
        EXPECT_LE(size, 4096u);
        at += size;
        // Each write ends where the next word's output begins, or at the end.
        const std::string next = writes.out.substr(at, 7);
        EXPECT_TRUE(at == writes.out.size() || next == "\n(SHA) " || next == "A9993E3" || next == "Can't o")
            << "a write ends before " << next;
    }
    EXPECT_EQ(at, writes.out.size());
    // Packed: about as many writes as 4 KiB pieces of the output.
    EXPECT_LE(writes.sizes.size(), writes.out.size() / 4096 * 11 / 10 + 2);

    // A group larger than 4 KiB goes in one write of its own.
    std::string long_name = "abc.txt";
    for (int i = 0; i < 10; i++) {
        long_name = std::string(200, char('a' + i)) + "/" + long_name;
        std::filesystem::create_directories(p.dir.file(long_name.substr(0, long_name.rfind('/'))));
    }
    write_file(p.dir.file(long_name), "abc");
    const PipedWrites large = piped_writes(p, {"abc.txt", long_name, "abc.txt"});
    ASSERT_EQ(large.sizes.size(), 3u);
    EXPECT_EQ(large.sizes[0], ABC_GROUP.size());
    EXPECT_GT(large.sizes[1], 4096u);
}

TEST(Cli, AUnitTheBufferCanHoldIsNeverSplitAndOneLargerGoesInPieces)
{
    if (access("/usr/bin/strace", X_OK) != 0 || !test_wrapper().empty())
        GTEST_SKIP() << "needs strace, and the program run without a wrapper";
    TestProgram p;
    // 17 small -s lines held (under 4 KiB), then a line of 130,054 bytes:
    // the two do not fit the 128 KiB buffer together, so the small ones go
    // first and the large one whole.
    std::vector<std::string> args;
    for (int i = 0; i < 17; i++)
        args.insert(args.end(), {"-s", "abc"});
    args.insert(args.end(), {"-s", std::string(130000, 'x')});
    std::vector<size_t> sizes = written_sizes(output_writes(p, args));
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[0], 17 * (7 + 15 + 1 + 45 + 1u));
    EXPECT_EQ(sizes[1], 130054u);

    // Only a unit larger than the buffer is split: in writes of the
    // buffer's size, the last with the rest. The longest word the system
    // passes (128 KiB with its NUL) makes a -s line of 131,125 bytes.
    sizes = written_sizes(output_writes(p, {"-s", std::string(131071, 'x')}));
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[0], 131072u);
    EXPECT_EQ(sizes[1], 131071 + 54 - 131072u);
}

TEST(Cli, IntoARegularFileUnitsArePackedIntoWritesOfAtMost8KiB)
{
    if (access("/usr/bin/strace", X_OK) != 0 || !test_wrapper().empty())
        GTEST_SKIP() << "needs strace, and the program run without a wrapper";
    TestProgram p;
    RunOptions into_file;
    into_file.stdout_path = p.dir.file("sums");
    const std::vector<size_t> sizes = written_sizes(output_writes(p, many_files(p, 300), into_file));
    const size_t total = read_file(into_file.stdout_path).size();
    ASSERT_GT(total, 4 * 8192u);
    size_t at = 0;
    for (size_t size : sizes) {
        EXPECT_LE(size, 8192u);
        at += size;
    }
    EXPECT_EQ(at, total);
    // Packed: about as many writes as 8 KiB pieces of the output.
    EXPECT_LE(sizes.size(), total / 8192 * 11 / 10 + 2);
}

TEST(Cli, AUnitOfExactly4KiBIntoAPipeIsWrittenWhenItEnds)
{
    TestProgram p;
    ASSERT_EQ(mkfifo(p.dir.file("fifo").c_str(), 0600), 0);
    // "\n(SHA) ", the label, ":", the five words and the line end: 4096.
    const std::string label(4096 - 54, 'x');
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const pid_t pid = start_with_output(p, {"-s", label, "fifo"}, ends[1]);
    close(ends[1]);
    // quilk now waits for the FIFO's writer: the -s line must be out.
    std::string got = read_until(ends[0], label + ":", 10000);
    EXPECT_EQ(got.size(), 4096u);
    int writer = open(p.dir.file("fifo").c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, "abc", 3), 3);
    close(writer);
    got = read_until(ends[0], "352441c2", 30000, got);
    close(ends[0]);
    EXPECT_EQ(exit_status(pid), 0);
    EXPECT_EQ(got.size(), 4096 + ABC_GROUP.size());
}

TEST(Cli, IntoANonBlockingPipeReadSlowlyEveryGroupArrivesWholeAndInOrder)
{
    TestProgram p;
    // Small groups, and -s lines over 4 KiB.
    const std::vector<std::string> small = many_files(p, 1500);
    std::vector<std::string> large;
    for (int i = 0; i < 100; i++)
        large.insert(large.end(), {"-s", std::string(5000, char('a' + i % 26))});
    for (const std::vector<std::string> &args : {small, large}) {
        const std::string expected = p.run(args).out;
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        // As an event loop sets it on the pipe it hands its child.
        ASSERT_EQ(fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK), 0);
        const pid_t pid = start_with_output(p, args, ends[1]);
        close(ends[1]);
        // The pipe fills while the reader sleeps, then empties slowly.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::string got;
        char buffer[1024];
        for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) {
            got.append(buffer, size_t(n));
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        close(ends[0]);
        EXPECT_EQ(exit_status(pid), 0) << args.size();
        EXPECT_TRUE(got == expected) << got.size() << " bytes of " << expected.size();
    }
}

// Reads the pipe to its end, a piece at a time with a pause after each, as
// a slow reader does; first waits first_ms with the pipe unread.
std::string read_slowly(int fd, int first_ms, size_t piece, int pause_us)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(first_ms));
    std::string got;
    std::vector<char> buffer(piece);
    for (ssize_t n; (n = read(fd, buffer.data(), piece)) > 0;) {
        got.append(buffer.data(), size_t(n));
        std::this_thread::sleep_for(std::chrono::microseconds(pause_us));
    }
    return got;
}

// A name shown quoted (a line end and a bidirectional control), linked to
// the file that fails to read, in the program's directory, for reports that
// name it: the name, and its report as quilk writes it.
const std::string QUOTED_NAME = "a\nb\xe2\x80\xae" "c";
std::string link_quoted_name_to_read_error(const TestProgram &p)
{
    if (symlink(READ_ERROR_FILE.c_str(), p.dir.file(QUOTED_NAME).c_str()) != 0)
        return "";
    return "$'a\\nb\\xe2\\x80\\xaec': " + io_error_text() + "\n";
}

TEST(Cli, IntoANonBlockingPipeWithStandardErrorEveryReportArrivesWholeAmongTheGroups)
{
    TestProgram p;
    // A report every 15 files, one of them for a name shown quoted, among
    // enough groups to fill the pipe many times over.
    ASSERT_NE(link_quoted_name_to_read_error(p), "");
    const std::string &odd = QUOTED_NAME;
    std::vector<std::string> args;
    const std::vector<std::string> files = many_files(p, 600);
    for (size_t i = 0; i < files.size(); i++) {
        args.push_back(files[i]);
        if (i % 15 == 0)
            args.push_back(i % 30 == 0 ? READ_ERROR_FILE : odd);
    }
    const std::vector<std::string> reports_alone(20, READ_ERROR_FILE);
    RunOptions both;
    both.merge_stderr = true;
    for (const std::vector<std::string> &words : {args, reports_alone}) {
        const std::string expected = p.run(words, both).out;
        ASSERT_NE(expected.find(read_error_line()), std::string::npos);
        // Read slowly from the start, and full before the run starts (its
        // first write then meets EAGAIN) and read only after a while.
        for (bool full : {false, true}) {
            int ends[2];
            ASSERT_EQ(pipe(ends), 0);
            // As an event loop sets the pipe it hands its child for both
            // streams.
            ASSERT_EQ(fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK), 0);
            std::string filler;
            for (char z = 'z'; full && write(ends[1], &z, 1) == 1;)
                filler += z;
            const pid_t pid = start_with_output(p, words, ends[1], true);
            close(ends[1]);
            const std::string got = read_slowly(ends[0], full ? 300 : 0, 1024, 50);
            close(ends[0]);
            EXPECT_EQ(exit_status(pid), 1);
            EXPECT_TRUE(got == filler + expected)
                << got.size() << " bytes of " << filler.size() + expected.size() << (full ? ", into a full pipe" : "");
        }
    }
}

TEST(Cli, AWriteIntoAFullNonBlockingPipeWaitsWithoutUsingTheProcessor)
{
    if (!test_wrapper().empty())
        GTEST_SKIP() << "counts the processor time of the program alone";
    TestProgram p;
    const std::vector<std::string> args = many_files(p, 600);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK), 0);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = start_with_output(p, args, ends[1]);
    close(ends[1]);
    // The pipe stays full for a second: a write that tried again at once
    // instead of waiting in poll would spend all of it on the processor.
    const std::string got = read_slowly(ends[0], 1000, 65536, 0);
    close(ends[0]);
    int status = -1;
    struct rusage usage = {};
    ASSERT_EQ(wait4(pid, &status, 0, &usage), pid);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double used = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_GT(got.size(), 65536u * 2);
    EXPECT_LT(used, wall / 3) << used << " s of the processor in " << wall << " s";
}

// The output as its groups: each piece from one line end before "(SHA)" to
// the next, sorted.
std::vector<std::string> groups_of(const std::string &out)
{
    std::vector<std::string> groups;
    for (size_t at = 0; at < out.size();) {
        size_t next = out.find("\n(SHA)  ", at + 1);
        if (next == std::string::npos)
            next = out.size();
        groups.push_back(out.substr(at, next - at));
        at = next;
    }
    std::sort(groups.begin(), groups.end());
    return groups;
}

TEST(Cli, RunsInParallelIntoOnePipeOrFileKeepEachGroupWhole)
{
    TestProgram p;
    const std::vector<std::string> names = many_files(p, 300);
    const std::string alone = p.run(names).out;
    std::vector<std::string> expected;
    constexpr int runs = 8;
    for (int i = 0; i < runs; i++)
        for (const std::string &group : groups_of(alone))
            expected.push_back(group);
    std::sort(expected.begin(), expected.end());

    const std::vector<std::string> argv = wrapped(p, names);
    std::vector<char *> words = exec_words(argv);
    // Eight at once into one pipe, as find | xargs -P8 quilk | sort runs it,
    // then into one file, as > sums.
    for (bool into_file : {false, true}) {
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        const std::string sums = p.dir.file("sums");
        int out = into_file ? open(sums.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644) : ends[1];
        ASSERT_GE(out, 0);
        std::vector<pid_t> children;
        for (int i = 0; i < runs; i++) {
            pid_t pid = fork();
            if (pid == 0) {
                if (dup2(out, 1) == 1 && chdir(p.dir.path.c_str()) == 0)
                    execv(words[0], words.data());
                _exit(127);
            }
            children.push_back(pid);
        }
        close(ends[1]);
        if (into_file)
            close(out);
        std::string got;
        char buffer[65536];
        for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;)
            got.append(buffer, size_t(n));
        close(ends[0]);
        for (pid_t pid : children) {
            int status = -1;
            waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        if (into_file)
            got = read_file(sums);
        EXPECT_TRUE(groups_of(got) == expected) << (into_file ? "into one file" : "into one pipe");
    }
}

// Runs the program once for each list of words, all at once, each with
// standard output and standard error on one pipe, which is read slowly:
// what the pipe gave, and whether every run ended with the status given.
std::string run_at_once_into_one_pipe(const TestProgram &p, const std::vector<std::vector<std::string>> &runs,
                                      int status, size_t piece, int pause_us)
{
    int ends[2];
    if (pipe(ends) != 0)
        return "no pipe";
    std::vector<pid_t> children;
    for (const std::vector<std::string> &args : runs)
        children.push_back(start_with_output(p, args, ends[1], true));
    close(ends[1]);
    std::string got = read_slowly(ends[0], 0, piece, pause_us);
    close(ends[0]);
    for (pid_t pid : children)
        EXPECT_EQ(exit_status(pid), status);
    return got;
}

TEST(Cli, RunsInParallelWithStandardErrorInTheSamePipeTearNoReport)
{
    TestProgram p;
    // Fifteen runs at once, each with 150 reports, half of them for a name
    // shown quoted, which is written in many pieces where a report is not
    // formed whole.
    const std::string escaped = link_quoted_name_to_read_error(p);
    ASSERT_NE(escaped, "");
    std::vector<std::string> args;
    for (int i = 0; i < 150; i++)
        args.push_back(i % 2 == 0 ? READ_ERROR_FILE : QUOTED_NAME);
    const std::string got = run_at_once_into_one_pipe(p, std::vector<std::vector<std::string>>(15, args), 1, 65536, 0);
    const std::string plain = read_error_line();
    size_t whole = 0, torn = 0;
    for (size_t at = 0; at < got.size();) {
        size_t end = got.find('\n', at);
        end = end == std::string::npos ? got.size() : end + 1;
        const std::string line = got.substr(at, end - at);
        (line == plain || line == escaped ? whole : torn)++;
        at = end;
    }
    EXPECT_EQ(whole, 15 * 150u);
    EXPECT_EQ(torn, 0u);
}

TEST(Cli, GroupsLargerThanAPipesAtomicWriteKeepWholeInParallelRunsIntoOnePipe)
{
    TestProgram p;
    // Paths of some 1,000 bytes, as deep trees have: a group then takes more
    // than the 4,096 bytes that a pipe keeps whole in one write.
    std::string dir;
    for (int i = 0; i < 5; i++)
        dir += std::string(200, char('a' + i)) + "/";
    std::filesystem::create_directories(p.dir.file(dir));
    std::vector<std::vector<std::string>> runs(8);
    for (unsigned i = 0; i < 64; i++) {
        const std::string name = dir + "f" + std::to_string(i);
        write_file(p.dir.file(name), pattern_bytes(100 + i, i));
        runs[i % 8].push_back(name);
    }
    std::vector<std::string> expected;
    for (const std::vector<std::string> &args : runs) {
        const std::string alone = p.run(args).out;
        for (const std::string &group : groups_of(alone)) {
            ASSERT_GT(group.size(), 4096u);
            expected.push_back(group);
        }
    }
    std::sort(expected.begin(), expected.end());
    // Read slowly: a write into a pipe with less room than it needs goes in
    // part, and another run's may come before the rest.
    for (int round = 0; round < 3; round++) {
        const std::string got = run_at_once_into_one_pipe(p, runs, 0, 512, 100);
        const std::vector<std::string> groups = groups_of(got);
        size_t differing = 0;
        for (size_t i = 0; i < std::max(groups.size(), expected.size()); i++)
            differing += i >= groups.size() || i >= expected.size() || groups[i] != expected[i];
        EXPECT_EQ(differing, 0u) << "round " << round << ": " << groups.size() << " groups";
    }
}

// The system calls a run makes, as strace counts them.
size_t system_calls(const TestProgram &p, const std::vector<std::string> &args)
{
    const std::string log = p.dir.file("calls.log");
    std::vector<std::string> argv = {"/usr/bin/strace", "-qq", "-f", "-e", "signal=none", "-o", log};
    const std::vector<std::string> program = wrapped(p, args);
    argv.insert(argv.end(), program.begin(), program.end());
    run_program(argv, p.dir.path);
    std::istringstream lines(read_file(log));
    size_t count = 0;
    for (std::string line; std::getline(lines, line);)
        count++;
    return count;
}

TEST(Cli, AFileOf4KiBTakesFourteenSystemCalls)
{
    if (access("/usr/bin/strace", X_OK) != 0 || !test_wrapper().empty())
        GTEST_SKIP() << "needs strace, and the program run without a wrapper";
    // The sanitizers' runtime makes calls of its own as the program runs.
    if (QUILK_SANITIZED)
        GTEST_SKIP() << "counts the calls of the plain build";
    TestProgram p;
    for (const char *name : {"a", "b", "c"})
        write_file(p.dir.file(name), pattern_bytes(4096, 7));
    // What a file adds: the first pass opens, describes, reads (and gets
    // the size, short of what it asked: the end), describes and closes;
    // each later one opens, reads (a byte more than the size, and gets the
    // size) and closes. A file of 4 KiB is held, and draws no key; the
    // check's key is drawn once a run, at the first file too large to be
    // held: one call more (getrandom).
    write_file(p.dir.file("large"), pattern_bytes(PASS_HELD_SIZE + 1, 7));
    const size_t one = system_calls(p, {"a"}), three = system_calls(p, {"a", "b", "c"});
    EXPECT_EQ(three - one, 2 * 14u);
    EXPECT_EQ(system_calls(p, {"large"}) - one, 1u);
    EXPECT_EQ(system_calls(p, {"large", "a", "large"}) - system_calls(p, {"large"}), 2 * 14u);
}

} // namespace

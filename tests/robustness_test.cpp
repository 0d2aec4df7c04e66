// The program under faults and hostile input: reads that fail mid-file, files
// that vanish between passes, output that cannot be written, names of every
// kind, very many arguments and the longest possible -s string.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/oracle.h"
#include "tests/support.h"

namespace {

struct Program {
    ScratchDir dir;
    std::string program;
    Program()
    {
        program = dir.file("quilk");
        std::filesystem::copy_file(QUILK_PROGRAM, program);
        chmod(program.c_str(), 0755);
    }
    RunResult run(const std::vector<std::string> &args, RunOptions options = {}) const
    {
        std::vector<std::string> argv = test_wrapper();
        argv.push_back(program);
        argv.insert(argv.end(), args.begin(), args.end());
        return run_program(argv, dir.path, options);
    }
    // Runs with the fault interposer in front of the C library.
    RunResult run_faulty(const std::vector<std::string> &args, std::vector<std::string> env) const
    {
        RunOptions options;
        options.env = std::move(env);
        options.env.push_back(std::string("LD_PRELOAD=") + QUILK_INTERPOSER);
        // A sanitizer runtime would insist on being loaded first.
        options.env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
        return run(args, options);
    }
};

const char *const PASS_NAMES[] = {"", "SHA-1", "MD5", "MD4", "CRC-32"};

TEST(Faults, ReadErrorInEachPass)
{
    Program p;
    const std::string bytes = pattern_bytes(50000, 11);
    write_file(p.dir.file("f.bin"), bytes);
    const Digests d = oracle_digests(bytes);
    const std::string error = "f.bin: Input/output error\n";

    // The failing pass reports and prints no line of its own; the others do.
    const std::string expected[] = {
        "",
        "",
        sha_line("f.bin", d) + md4_line("f.bin", d) + crc_line("f.bin", d),
        sha_line("f.bin", d) + md5_line("f.bin", d) + crc_line("f.bin", d),
        sha_line("f.bin", d) + md5_line("f.bin", d) + md4_line("f.bin", d),
    };
    for (int pass = 1; pass <= 4; pass++)
        for (long after : {0L, 1L, 1024L, 6400L, 20000L, 49999L}) {
            RunResult r = p.run_faulty({"f.bin"}, {"QUILK_FAULT_FILE=f.bin", "QUILK_FAULT_OPEN=" + std::to_string(pass),
                                                  "QUILK_FAULT_READ_AFTER=" + std::to_string(after)});
            std::string where = std::string(PASS_NAMES[pass]) + " pass, after " + std::to_string(after) + " bytes";
            EXPECT_EQ(r.out, expected[pass]) << where;
            EXPECT_EQ(r.err, error) << where;
            EXPECT_EQ(r.status, 1) << where;
        }
}

TEST(Faults, ReadErrorDoesNotStopTheWalk)
{
    Program p;
    write_file(p.dir.file("bad"), "some bytes");
    write_file(p.dir.file("good"), "abc");
    RunResult r = p.run_faulty({"bad", "good"},
                               {"QUILK_FAULT_FILE=bad", "QUILK_FAULT_OPEN=1", "QUILK_FAULT_READ_AFTER=3"});
    EXPECT_EQ(r.out, file_group("good", oracle_digests("abc")));
    EXPECT_EQ(r.err, "bad: Input/output error\n");
    EXPECT_EQ(r.status, 1);
}

TEST(Faults, FileVanishesBetweenPasses)
{
    Program p;
    const std::string bytes = "vanishing bytes";
    const Digests d = oracle_digests(bytes);
    const std::string gone = "f can't be opened\n";
    const std::string report = "f: No such file or directory\n";
    struct Case {
        int after_pass;
        std::string out;
    };
    const Case cases[] = {
        {1, sha_line("f", d) + gone + gone},
        {2, sha_line("f", d) + md5_line("f", d) + gone},
        {3, sha_line("f", d) + md5_line("f", d) + md4_line("f", d)},
    };
    for (const Case &c : cases) {
        write_file(p.dir.file("f"), bytes);
        RunResult r = p.run_faulty({"f"}, {"QUILK_FAULT_FILE=f", "QUILK_FAULT_REMOVE_AFTER=" + std::to_string(c.after_pass)});
        EXPECT_EQ(r.out, c.out) << "removed after the " << PASS_NAMES[c.after_pass] << " pass";
        EXPECT_EQ(r.err, report) << "removed after the " << PASS_NAMES[c.after_pass] << " pass";
        EXPECT_EQ(r.status, 1);
    }
}

TEST(Output, WriteErrorsAreNotSuccess)
{
    Program p;
    write_file(p.dir.file("abc.txt"), "abc");
    RunOptions full;
    full.stdout_path = "/dev/full";
    RunOptions closed;
    closed.close_stdout = true;
    struct Case {
        const char *what;
        std::vector<std::string> args;
        RunOptions options;
        std::string err;
    };
    const Case cases[] = {
        {"a file to a full device", {"abc.txt"}, full, "quilk: write error: No space left on device\n"},
        {"the usage to a full device", {}, full, "quilk: write error: No space left on device\n"},
        {"-v to a full device", {"-v"}, full, "quilk: write error: No space left on device\n"},
        {"a file to a closed descriptor", {"abc.txt"}, closed, "quilk: write error: Bad file descriptor\n"},
        {"-s to a closed descriptor", {"-s", "abc"}, closed, "quilk: write error: Bad file descriptor\n"},
    };
    for (const Case &c : cases) {
        RunResult r = p.run(c.args, c.options);
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_EQ(r.status, 1) << c.what;
    }
}

TEST(Inputs, RunLeavesBytesAndModificationTimeAlone)
{
    Program p;
    const std::vector<std::string> names = {"a", "b", "c"};
    const std::vector<std::string> contents = {"", "abc", pattern_bytes(70000, 3)};
    std::vector<struct stat> before(names.size());
    for (size_t i = 0; i < names.size(); i++) {
        write_file(p.dir.file(names[i]), contents[i]);
        // An old time, so that any write would show.
        std::string path = p.dir.file(names[i]);
        struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
        utimensat(AT_FDCWD, path.c_str(), times, 0);
        stat(path.c_str(), &before[i]);
    }
    RunOptions closed;  // with descriptor 1 closed, an input may be opened as it
    closed.close_stdout = true;
    p.run({"a", "b", "c"});
    p.run({"a", "b", "c"}, closed);
    for (size_t i = 0; i < names.size(); i++) {
        struct stat after;
        stat(p.dir.file(names[i]).c_str(), &after);
        EXPECT_EQ(read_file(p.dir.file(names[i])), contents[i]) << names[i];
        EXPECT_EQ(after.st_mtim.tv_sec, before[i].st_mtim.tv_sec) << names[i];
        EXPECT_EQ(after.st_mtim.tv_nsec, before[i].st_mtim.tv_nsec) << names[i];
        EXPECT_EQ(after.st_size, before[i].st_size) << names[i];
    }
}

TEST(Names, PrintAsTheyStandUnlessTheyHoldAControlByte)
{
    Program p;
    struct Case {
        std::string name;
        std::string shown;  // empty: shown as it stands
    };
    const Case cases[] = {
        {"with blank", ""},
        {"\xff\xfe-not-utf8-\xe9", ""},
        {"%s%n%x", ""},  // a name is never a format
        {"back\\slash 'quoted'", ""},
        {std::string(NAME_MAX, 'n'), ""},
        {"new\nline", "$'new\\nline'"},
        {"tab\tand\rreturn", "$'tab\\tand\\rreturn'"},
        {"ctl\x01\x1b[31mred\x7f", "$'ctl\\x01\\x1b[31mred\\x7f'"},
        {"it's\n\\", "$'it\\'s\\n\\\\'"},
        // Starts like an escaped name, so it is escaped too: the rule stays reversible.
        {"$'x'", "$'$\\'x\\''"},
        // Would forge a CRC-32 line for a file that was never read.
        {"x\n(CRC)             evil:   deadbeef\n(SHA)  y", "$'x\\n(CRC)             evil:   deadbeef\\n(SHA)  y'"},
    };
    const Digests d = oracle_digests("abc");
    for (const Case &c : cases) {
        const std::string shown = c.shown.empty() ? c.name : c.shown;
        write_file(p.dir.file(c.name), "abc");
        RunResult r = p.run({c.name});
        EXPECT_EQ(r.out, file_group(shown, d)) << shown;
        EXPECT_EQ(r.status, 0) << shown;

        r = p.run({"-s", c.name});
        EXPECT_EQ(r.out, string_line(shown, oracle_digests(c.name))) << shown;

        std::filesystem::remove(p.dir.file(c.name));
        r = p.run({c.name});
        EXPECT_EQ(r.out, "Can't open \"" + shown + "\"\n") << shown;
        EXPECT_EQ(r.status, 1) << shown;

        // The shell turns the escaped form back into the name.
        if (!c.shown.empty()) {
            RunResult back = run_program({"/bin/bash", "-c", "printf %s " + c.shown}, p.dir.path);
            EXPECT_EQ(back.out, c.name) << shown;
        }
    }
}

TEST(Names, ReportsOnStandardErrorAreEscapedToo)
{
    Program p;
    const std::string name = "bad\nname";
    write_file(p.dir.file(name), "some bytes");
    RunResult r = p.run_faulty({name}, {"QUILK_FAULT_FILE=" + name, "QUILK_FAULT_OPEN=1", "QUILK_FAULT_READ_AFTER=3"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "$'bad\\nname': Input/output error\n");
    EXPECT_EQ(r.status, 1);
}

TEST(Names, PathNearTheSystemLimit)
{
    Program p;
    // Directories of 200 bytes, then a file name, to a relative path one
    // byte short of PATH_MAX. The absolute path is longer than that, so the
    // fixture is made one directory at a time.
    std::string relative;
    int dir = open(p.dir.path.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir, 0);
    while (relative.size() + 201 + 20 < PATH_MAX) {
        std::string part(200, 'd');
        ASSERT_EQ(mkdirat(dir, part.c_str(), 0755), 0);
        int next = openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY);
        close(dir);
        dir = next;
        ASSERT_GE(dir, 0);
        relative += part + "/";
    }
    std::string leaf(PATH_MAX - 1 - relative.size(), 'f');
    int file = openat(dir, leaf.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(file, 0);
    ASSERT_EQ(write(file, "abc", 3), 3);
    close(file);
    close(dir);
    relative += leaf;
    ASSERT_EQ(relative.size(), static_cast<size_t>(PATH_MAX - 1));

    RunResult r = p.run({relative});
    EXPECT_EQ(r.out, file_group(relative, oracle_digests("abc")));
    EXPECT_EQ(r.status, 0);
}

TEST(Arguments, TenThousandInOneRunKeepMemoryFlat)
{
    Program p;
    write_file(p.dir.file("abc.txt"), "abc");
    const std::string group = file_group("abc.txt", oracle_digests("abc"));

    RunResult few = p.run(std::vector<std::string>(10, "abc.txt"));
    RunResult many = p.run(std::vector<std::string>(10000, "abc.txt"));
    std::string expected;
    for (int i = 0; i < 10000; i++)
        expected += group;
    EXPECT_EQ(many.out, expected);
    EXPECT_EQ(many.status, 0);
    // The argument vector itself is about 80 KiB; nothing else may grow. The
    // sanitizers' runtime and a wrapper such as valgrind keep memory of their own.
    if (!QUILK_SANITIZED && test_wrapper().empty()) {
        EXPECT_LT(many.peak_rss_kb - few.peak_rss_kb, 1024)
            << few.peak_rss_kb << " KiB for 10, " << many.peak_rss_kb << " KiB for 10,000";
    }
}

TEST(Arguments, LongestPossibleString)
{
    Program p;
    // The kernel's limit on one argument is 32 pages, terminator included.
    const std::string text(32 * 4096 - 1, 's');
    RunResult r = p.run({"-s", text});
    EXPECT_EQ(r.out, string_line(text, oracle_digests(text)));
    EXPECT_EQ(r.status, 0);
}

} // namespace

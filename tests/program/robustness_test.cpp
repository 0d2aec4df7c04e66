// The program under faults and hostile input: reads that fail mid-file, files
// that vanish between passes, output that cannot be written, names of every
// kind, very many arguments and the longest possible -s string.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#if defined(__linux__)
#include <linux/aio_abi.h>
#include <linux/loop.h>
#include <linux/userfaultfd.h>
#include <sys/syscall.h>
#endif
#include <csignal>
#include <functional>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <chrono>
#include <cstring>
#include <cerrno>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "passes/pass_io.h"
#include "tests/support/oracle.h"
#include "tests/support/support.h"

namespace {

// Runs p with the fault interposer in front of the C library.
RunResult run_faulty(const TestProgram &p, const std::vector<std::string> &args, std::vector<std::string> env)
{
    RunOptions options;
    options.env = std::move(env);
    options.env.push_back(std::string("LD_PRELOAD=") + QUILK_INTERPOSER);
    // A sanitizer runtime would insist on being loaded first.
    options.env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    // A hang is a failure, not a stuck suite.
    options.timeout_s = 120;
    return p.run(args, options);
}

// A statically linked quilk loads no preloaded library, so no fault can be
// injected into it; nor can one where the interposer is not built.
#define SKIP_WITHOUT_INTERPOSER()                                                       \
    do {                                                                                \
        if (QUILK_INTERPOSER[0] == '\0')                                                \
            GTEST_SKIP() << "the fault interposer is built for Linux alone";            \
        if (!program_is_dynamic(program_under_test())) \
            GTEST_SKIP() << "a statically linked program loads no preloaded library"; \
    } while (0)

const char *const PASS_NAMES[] = {"", "SHA-1", "MD5", "MD4", "CRC-32"};

TEST(Faults, ReadErrorInEachPass)
{
    SKIP_WITHOUT_INTERPOSER();
    TestProgram p;
    const std::string bytes = pattern_bytes(50000, 11);
    write_file(p.dir.file("f.bin"), bytes);
    const Digests d = oracle_digests(bytes);
    const std::string error = "f.bin: " + io_error_text() + "\n";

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
            RunResult r = run_faulty(p, {"f.bin"}, {"QUILK_FAULT_FILE=f.bin", "QUILK_FAULT_OPEN=" + std::to_string(pass),
                                                  "QUILK_FAULT_READ_AFTER=" + std::to_string(after)});
            std::string where = std::string(PASS_NAMES[pass]) + " pass, after " + std::to_string(after) + " bytes";
            EXPECT_EQ(r.out, expected[pass]) << where;
            EXPECT_EQ(r.err, error) << where;
            EXPECT_EQ(r.status, 1) << where;
        }
}

TEST(Faults, ReadErrorDoesNotStopTheWalk)
{
    SKIP_WITHOUT_INTERPOSER();
    TestProgram p;
    write_file(p.dir.file("bad"), "some bytes");
    write_file(p.dir.file("good"), "abc");
    RunResult r = run_faulty(p, {"bad", "good"},
                               {"QUILK_FAULT_FILE=bad", "QUILK_FAULT_OPEN=1", "QUILK_FAULT_READ_AFTER=3"});
    EXPECT_EQ(r.out, file_group("good", oracle_digests("abc")));
    EXPECT_EQ(r.err, "bad: " + io_error_text() + "\n");
    EXPECT_EQ(r.status, 1);
    // Each error in its own words, not every one as an I/O error.
    r = run_faulty(p, {"bad"}, {"QUILK_FAULT_FILE=bad", "QUILK_FAULT_OPEN=1", "QUILK_FAULT_READ_AFTER=3",
                               "QUILK_FAULT_ERRNO=" + std::to_string(ENXIO)});
    EXPECT_EQ(r.err, "bad: " + std::string(std::strerror(ENXIO)) + "\n");
    EXPECT_EQ(r.status, 1);
}

TEST(Faults, InterruptedReadsAndLeasesAreWaitedOutNotReported)
{
    SKIP_WITHOUT_INTERPOSER();
    TestProgram p;
    const std::string bytes = pattern_bytes(70000, 9);
    write_file(p.dir.file("f"), bytes);
    const std::string group = file_group("f", oracle_digests(bytes));
    struct Case {
        std::string what;
        std::vector<std::string> env;
    };
    // Another process's lease (Samba, the NFS server) refuses the later
    // passes' opens that may not wait while it is being broken: they try
    // again until it is.
    std::vector<Case> cases = {{"a lease being broken", {"QUILK_FAULT_LEASE=3"}}};
    // A signal that interrupts the first read of a pass: the read is asked again.
    for (int pass = 1; pass <= 4; pass++)
        cases.push_back({std::string(PASS_NAMES[pass]) + " pass interrupted",
                         {"QUILK_FAULT_EINTR_OPEN=" + std::to_string(pass)}});
    for (Case &c : cases) {
        c.env.push_back("QUILK_FAULT_FILE=f");
        RunResult r = run_faulty(p, {"f"}, c.env);
        EXPECT_EQ(r.out, group) << c.what;
        EXPECT_EQ(r.err, "") << c.what;
        EXPECT_EQ(r.status, 0) << c.what;
    }
}

// Waits until quilk has paused between passes at pause (QUILK_FAULT_PAUSE_AT)
// and gives its process id, or 0 after a minute.
pid_t wait_for_pause(const std::string &pause)
{
    const std::string paused = pause + ".paused";
    for (int i = 0; i < 60000 && access(paused.c_str(), F_OK) != 0; i++)
        usleep(1000);
    const std::string pid = access(paused.c_str(), F_OK) == 0 ? read_file(paused) : "";
    return pid.empty() ? 0 : pid_t(std::stol(pid));
}

TEST(Faults, ALaterPassWaitsForALeaseAsABlockingOpenWouldAndNoLonger)
{
    SKIP_WITHOUT_INTERPOSER();
    TestProgram p;
    const std::string bytes = pattern_bytes(5000, 3);
    const std::string group = file_group("f", oracle_digests(bytes));
    const std::string held = "f: another process held the file (a lease) and did not let it go in time\n";
    const std::string removed = sha_line("f", oracle_digests(bytes)) + "f can't be opened\nf can't be opened\n";
    struct Case {
        std::string what;
        std::vector<std::string> env;
        std::string out, err;
        int status;
        double least_s, most_s;  // how long the run takes
    };
    // The later pass's refused open is made again as one that waits, on the
    // file it found under the name: the holder's letting go after 1.5 s (150
    // refusals of 10 ms) is waited for, or the kernel's breaking the lease.
    const std::string no_proc = "QUILK_FAULT_NO_PROC_FD=1";
    const Case cases[] = {
        {"a blocking open", {"QUILK_FAULT_LEASE=150", "QUILK_FAULT_LEASE_BREAK=1\n"}, group, "", 0, 1.4, 60},
        {"a blocking open, the lease broken by the kernel after 1 s",
         {"QUILK_FAULT_LEASE=100000", "QUILK_FAULT_LEASE_BROKEN_MS=1000", "QUILK_FAULT_LEASE_BREAK=1\n"}, group, "", 0,
         0.9, 60},
        // Removed while the lease is broken: the open fails at once with the
        // file's error, whatever time the kernel gives the holder.
        {"removed during the break", {"QUILK_FAULT_LEASE=1", "QUILK_FAULT_LEASE_REMOVE=1", "QUILK_FAULT_LEASE_BREAK=45\n"},
         removed, "f: No such file or directory\n", 1, 0, 10},
        // Where no /proc lets the file be opened again so, the open is tried
        // again every 10 ms. The kernel never breaks a lease at 0, nor where
        // its time cannot be read: the holder's letting go is waited for,
        // however far the clock runs meanwhile (here a second at each look).
        {"tried again, break time 0", {no_proc, "QUILK_FAULT_LEASE=150", "QUILK_FAULT_LEASE_BREAK=0\n"}, group, "", 0,
         1.4, 60},
        {"tried again, break time unreadable",
         {no_proc, "QUILK_FAULT_LEASE=150", "QUILK_FAULT_LEASE_BREAK=missing", "QUILK_FAULT_CLOCK_STEP_MS=1000"}, group,
         "", 0, 1.4, 60},
        // A break time of 1 s: waited for, and a second more.
        {"tried again within the break time and its margin",
         {no_proc, "QUILK_FAULT_LEASE=150", "QUILK_FAULT_LEASE_BREAK=1\n"}, group, "", 0, 1.4, 60},
        // Held for good: each later pass gives up after 2 s, and says why.
        {"tried again, held past the break time", {no_proc, "QUILK_FAULT_LEASE=100000", "QUILK_FAULT_LEASE_BREAK=1\n"},
         removed, held + held + held, 1, 5.8, 60},
        {"tried again, removed during the break",
         {no_proc, "QUILK_FAULT_LEASE=5", "QUILK_FAULT_LEASE_REMOVE=1", "QUILK_FAULT_LEASE_BREAK=45\n"}, removed,
         "f: No such file or directory\n", 1, 0, 10},
    };
    for (const Case &c : cases) {
        write_file(p.dir.file("f"), bytes);
        std::vector<std::string> env = c.env;
        env.push_back("QUILK_FAULT_FILE=f");
        const auto start = std::chrono::steady_clock::now();
        RunResult r = run_faulty(p, {"f"}, env);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_GE(seconds, c.least_s) << c.what;
        EXPECT_LE(seconds, c.most_s) << c.what;
    }
}

#if defined(F_SETLEASE)
// A lease holder's start: once quilk has paused between passes (at pause),
// opens path and takes a write lease on it, then lets quilk go on. The
// descriptor that holds the lease, or -1 with why in no_lease.
int take_write_lease_at_pause(const std::string &path, const std::string &pause, std::string *no_lease)
{
    wait_for_pause(pause);
    int fd = open(path.c_str(), O_RDWR);
    if (fd < 0 || fcntl(fd, F_SETLEASE, F_WRLCK) != 0) {
        *no_lease = std::strerror(errno);
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
    write_file(pause + ".resume", "");
    return fd;
}
#endif

TEST(Faults, ALeaseHolderThatPutsAFifoUnderTheNameCannotHangALaterPass)
{
    SKIP_WITHOUT_INTERPOSER();
    // The second pass's open, which may not wait, is refused while a lease
    // on the file is broken; told so, the holder puts a FIFO that nobody
    // writes under the name. Put there before the pass looks again, the
    // FIFO is opened without waiting, and the file reported changed; put
    // there while the pass waits on the file it found, it is the next
    // pass's to find.
    TestProgram p;
    const std::string path = p.dir.file("f");
    const std::string bytes = pattern_bytes(10000, 4);
    write_file(path, bytes);
    // The FIFO put there just after the refusal, then by a real holder of a
    // write lease, taken between the first two passes.
    RunResult r = run_faulty(p, {path}, {"QUILK_FAULT_FILE=" + path, "QUILK_FAULT_LEASE=1", "QUILK_FAULT_LEASE_FIFO=1"});
    EXPECT_EQ(r.out, sha_line(path, oracle_digests(bytes)));
    EXPECT_EQ(r.err, path + ": file changed while being read\n");
    EXPECT_EQ(r.status, 1);
#if defined(F_SETLEASE)
    unlink(path.c_str());
    write_file(path, bytes);

    const std::string pause = p.dir.file("pause");
    // The kernel tells a holder of the break by SIGIO (leases are Linux's).
    auto old_handler = signal(SIGIO, SIG_IGN);
    std::string no_lease;
    std::thread holder([&] {
        const int fd = take_write_lease_at_pause(path, pause, &no_lease);
        if (fd < 0)
            return;
        for (int i = 0; i < 20000 && fcntl(fd, F_GETLEASE) == F_WRLCK; i++)
            usleep(1000);
        const std::string fifo = path + ".fifo";
        if (mkfifo(fifo.c_str(), 0600) != 0 || rename(fifo.c_str(), path.c_str()) != 0)
            no_lease = "no FIFO renamed over the file";
        fcntl(fd, F_SETLEASE, F_UNLCK);
        close(fd);
    });
    RunOptions options;
    options.env = {std::string("LD_PRELOAD=") + QUILK_INTERPOSER, "ASAN_OPTIONS=verify_asan_link_order=0",
                   "QUILK_FAULT_FILE=" + path, "QUILK_FAULT_PAUSE_AFTER=1", "QUILK_FAULT_PAUSE_AT=" + pause};
    options.timeout_s = 30;
    r = p.run({path}, options);
    holder.join();
    signal(SIGIO, old_handler);
    if (!no_lease.empty())
        GTEST_SKIP() << "no write lease on this file system: " << no_lease;
    // The holder renames the FIFO over the name as it lets go: the MD5 pass
    // found the FIFO there when it looked again (a slow run: valgrind) and
    // opened it without waiting, or found the regular file, waited for the
    // holder on it and read it whole, and then the MD4 pass opens the FIFO.
    const Digests digests = oracle_digests(bytes);
    const std::string fifo_first = sha_line(path, digests);
    const std::string file_first = fifo_first + "(MD5)  " + path + ":   " + digests.md5 + "\n";
    EXPECT_TRUE(r.out == fifo_first || r.out == file_first) << r.out;
    EXPECT_EQ(r.err, path + ": file changed while being read\n");
    EXPECT_EQ(r.status, 1);
#endif
}

TEST(Faults, ALeaseHolderThatTakesTheLeaseAgainAtOnceDoesNotShutOutTheLaterPasses)
{
    SKIP_WITHOUT_INTERPOSER();
#if defined(F_SETLEASE)
    // As a server re-granting an oplock or a delegation: the holder lets go
    // within a millisecond of each break and takes the lease again as soon
    // as the file is closed. Each later pass must get the file as a blocking
    // open would, whatever break time the kernel reports.
    TestProgram p;
    const std::string path = p.dir.file("f");
    const std::string bytes = pattern_bytes(20000, 6);
    const std::string pause = p.dir.file("pause");
    auto old_handler = signal(SIGIO, SIG_IGN);
    for (const char *break_time : {"1\n", "45\n", "0\n"}) {
        unlink(path.c_str());
        unlink((pause + ".paused").c_str());
        unlink((pause + ".resume").c_str());
        write_file(path, bytes);
        std::atomic<bool> done{false};
        std::atomic<int> let_go{0};
        std::string no_lease;
        std::thread holder([&] {
            const int fd = take_write_lease_at_pause(path, pause, &no_lease);
            if (fd < 0)
                return;
            bool holding = true;
            while (!done) {
                if (holding && fcntl(fd, F_GETLEASE) != F_WRLCK) {
                    fcntl(fd, F_SETLEASE, F_UNLCK);
                    holding = false;
                    let_go++;
                }
                if (!holding)
                    holding = fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
                usleep(100);
            }
            fcntl(fd, F_SETLEASE, F_UNLCK);
            close(fd);
        });
        RunOptions options;
        options.env = {std::string("LD_PRELOAD=") + QUILK_INTERPOSER, "ASAN_OPTIONS=verify_asan_link_order=0",
                       "QUILK_FAULT_FILE=" + path, "QUILK_FAULT_PAUSE_AFTER=1", "QUILK_FAULT_PAUSE_AT=" + pause,
                       "QUILK_FAULT_CLOSE_DELAY_MS=20", std::string("QUILK_FAULT_LEASE_BREAK=") + break_time};
        options.timeout_s = 30;
        const auto start = std::chrono::steady_clock::now();
        RunResult r = p.run({path}, options);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        done = true;
        holder.join();
        if (!no_lease.empty()) {
            signal(SIGIO, old_handler);
            GTEST_SKIP() << "no write lease on this file system: " << no_lease;
        }
        EXPECT_EQ(r.out, file_group(path, oracle_digests(bytes))) << "break time " << break_time;
        EXPECT_EQ(r.err, "") << "break time " << break_time;
        EXPECT_EQ(r.status, 0) << "break time " << break_time;
        // Each of the three later passes met the lease and waited it out
        // (the holder may take it back once more between a pass's refused
        // open and the one that waits).
        EXPECT_GE(let_go, 3) << "break time " << break_time;
        EXPECT_LT(seconds, 20) << "break time " << break_time;
    }
    signal(SIGIO, old_handler);
#else
    GTEST_SKIP() << "leases are Linux's";
#endif
}

TEST(Faults, ATerminalUnderTheNameNeverBecomesTheRunsControllingTerminal)
{
    SKIP_WITHOUT_INTERPOSER();
    // quilk in a session of its own with no terminal, as a service runs,
    // opening a pseudo-terminal: opened without O_NOCTTY, it would become
    // quilk's controlling terminal, and a ^C typed on it would stop the run.
    // The test looks at quilk's terminal while it waits after a close.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        GTEST_SKIP() << "no pseudo-terminal here";
    const std::string terminal = ptsname(master);
    TestProgram p;
    const std::string path = p.dir.file("f");
    const std::string pause = p.dir.file("pause");
    auto run = [&](const std::string &name, std::vector<std::string> env, const char *what) {
        std::string tty_nr;
        std::thread looker([&] {
            pid_t pid = wait_for_pause(pause);
            // The seventh field of /proc/PID/stat, after the name in parentheses.
            const std::string stat = pid != 0 ? read_file("/proc/" + std::to_string(pid) + "/stat") : "";
            std::istringstream fields(stat.substr(stat.rfind(')') + 2));
            std::string state, ppid, pgrp, session;
            fields >> state >> ppid >> pgrp >> session >> tty_nr;
            write_file(pause + ".resume", "");
        });
        std::vector<std::string> argv = {"/usr/bin/setsid"};
        for (const std::string &word : test_wrapper())
            argv.push_back(word);
        argv.push_back(p.program);
        argv.push_back(name);
        RunOptions options;
        options.env = {std::string("LD_PRELOAD=") + QUILK_INTERPOSER, "ASAN_OPTIONS=verify_asan_link_order=0",
                       "QUILK_FAULT_PAUSE_AT=" + pause};
        options.env.insert(options.env.end(), env.begin(), env.end());
        options.timeout_s = 30;
        RunResult r = run_program(argv, p.dir.path, options);
        looker.join();
        unlink((pause + ".paused").c_str());
        unlink((pause + ".resume").c_str());
        EXPECT_EQ(tty_nr, "0") << what << ": quilk took " << terminal << " as its controlling terminal";
        return r;
    };

    // After the first pass the name becomes a link to the terminal, which
    // the second pass opens.
    write_file(path, "abc");
    RunResult r = run(path, {"QUILK_FAULT_FILE=" + path, "QUILK_FAULT_SYMLINK_AFTER=1",
                             "QUILK_FAULT_SYMLINK_TO=" + terminal, "QUILK_FAULT_PAUSE_AFTER=2"},
                      "a later pass");
    EXPECT_EQ(r.out, sha_line(path, oracle_digests("abc")));
    EXPECT_EQ(r.err, path + ": file changed while being read\n");
    EXPECT_EQ(r.status, 1);

    // The terminal named itself: the first pass opens it and reads a line
    // and the end (^D) that the test typed, once into all four digests.
    ASSERT_EQ(write(master, "abc\n\x04", 5), 5);
    r = run(terminal, {"QUILK_FAULT_FILE=" + terminal, "QUILK_FAULT_PAUSE_AFTER=1"}, "the first pass");
    EXPECT_EQ(r.out, file_group(terminal, oracle_digests("abc\n")));
    EXPECT_EQ(r.status, 0);
    close(master);
}

TEST(Faults, LaterPassesReadTheSizeOnceAndWhatReplacedTheFileNever)
{
    SKIP_WITHOUT_INTERPOSER();
    TestProgram p;
    const std::string bytes = pattern_bytes(3000, 4);
    write_file(p.dir.file("f"), bytes);
    const std::string log = p.dir.file("reads");
    // Each line: the open, the bytes asked for, the bytes given. The first
    // pass reads a buffer's worth, once: its answer, short at the size, is
    // the end. Each later one asks for one byte beyond the size, once, and
    // its short answer is the end.
    RunResult r = run_faulty(p, {"f"}, {"QUILK_FAULT_FILE=f", "QUILK_FAULT_READ_LOG=" + log});
    EXPECT_EQ(r.out, file_group("f", oracle_digests(bytes)));
    const std::string asked = std::to_string(PASS_READ_SIZE);
    EXPECT_EQ(read_file(log), "1 " + asked + " 3000\n2 3001 3000\n3 3001 3000\n4 3001 3000\n");

    // Swapped for a link to a device after the SHA-1 pass: the MD5 pass reads
    // no more than a byte beyond the file's size from it, and the byte too
    // many tells it from the file.
    unlink(log.c_str());
    r = run_faulty(p, {"f"}, {"QUILK_FAULT_FILE=f", "QUILK_FAULT_READ_LOG=" + log, "QUILK_FAULT_SYMLINK_AFTER=1",
                             "QUILK_FAULT_SYMLINK_TO=/dev/zero"});
    EXPECT_EQ(r.out, sha_line("f", oracle_digests(bytes)));
    EXPECT_EQ(r.err, "f: file changed while being read\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_file(log), "1 " + asked + " 3000\n2 3001 3001\n");
}

TEST(Faults, FileVanishesBetweenPasses)
{
    SKIP_WITHOUT_INTERPOSER();
    TestProgram p;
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
        RunResult r = run_faulty(p, {"f"}, {"QUILK_FAULT_FILE=f", "QUILK_FAULT_REMOVE_AFTER=" + std::to_string(c.after_pass)});
        EXPECT_EQ(r.out, c.out) << "removed after the " << PASS_NAMES[c.after_pass] << " pass";
        EXPECT_EQ(r.err, report) << "removed after the " << PASS_NAMES[c.after_pass] << " pass";
        EXPECT_EQ(r.status, 1);
    }
}

TEST(Output, WriteErrorsAreNotSuccess)
{
    TestProgram p;
    write_file(p.dir.file("abc.txt"), "abc");
    RunOptions full;
    full.stdout_path = "/dev/full";
    RunOptions closed;
    closed.close_stdout = true;
    const std::string sixteen(16, 'a');
    write_file(p.dir.file(sixteen), "abc");
    // Enough groups to fill a write into a device (4 KiB) and start
    // another, so that a write fails before the read error: the walk ends
    // there, and the read error's file is never read.
    const size_t group = file_group(sixteen, oracle_digests("abc")).size();
    std::vector<std::string> full_write_then_read_error(4096 / group + 1, sixteen);
    full_write_then_read_error.push_back(READ_ERROR_FILE);
    struct Case {
        const char *what;
        std::vector<std::string> args;
        RunOptions options;
        std::string err;
    };
    const Case cases[] = {
        {"a file to a full device", {"abc.txt"}, full, "quilk: write error: No space left on device\n"},
        {"before a read error", full_write_then_read_error, full, "quilk: write error: No space left on device\n"},
        {"the usage to a full device", {}, full, "quilk: write error: No space left on device\n"},
        // The first report writes out what standard output holds, which
        // fails: the walk ends after that word, and the write's reason is
        // the one given, not the read's.
        {"before two read errors", {"abc.txt", READ_ERROR_FILE, READ_ERROR_FILE}, full,
         read_error_line() + "quilk: write error: No space left on device\n"},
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

TEST(Faults, AnAppendToAFileOfWholeReadsIsSeenByTheNextPass)
{
    SKIP_WITHOUT_INTERPOSER();
    TestProgram p;
    // A later pass reads the size in full reads (PASS_READ_SIZE) and comes
    // to it without a short read: the byte past the size, which it then
    // asks for, tells an append.
    for (size_t size : {PASS_READ_SIZE, 2 * PASS_READ_SIZE}) {
        const std::string bytes = pattern_bytes(size, uint32_t(size));
        const Digests d = oracle_digests(bytes);
        for (int pass : {2, 4}) {
            write_file(p.dir.file("f"), bytes);
            RunResult r = run_faulty(p, {"f"}, {"QUILK_FAULT_FILE=f", "QUILK_FAULT_APPEND_OPEN=" + std::to_string(pass),
                                                "QUILK_FAULT_KEEP_TIMES=1"});
            const std::string what = std::to_string(size) + " bytes, before pass " + std::to_string(pass);
            EXPECT_EQ(r.out, pass == 2 ? sha_line("f", d) : sha_line("f", d) + md5_line("f", d) + md4_line("f", d))
                << what;
            EXPECT_EQ(r.err, "f: file changed while being read\n") << what;
            EXPECT_EQ(r.status, 1) << what;
        }
    }
}

TEST(Faults, FileThatChangesIsReportedAndGetsNoFurtherLines)
{
    SKIP_WITHOUT_INTERPOSER();
    TestProgram p;
    // More than one read (PASS_READ_SIZE), so that a change during a pass
    // lands between reads: one that comes after a pass's last read changes
    // nothing that pass read.
    const std::string bytes = pattern_bytes(300000, 5);
    const Digests d = oracle_digests(bytes);
    const std::string sha = sha_line("f", d);
    const std::string md5 = md5_line("f", d);
    const std::string md4 = md4_line("f", d);
    struct Case {
        const char *what;
        std::vector<std::string> env;
        std::string out;  // the lines of the passes before the change
    };
    const Case cases[] = {
        {"appended during the SHA-1 pass", {"QUILK_FAULT_APPEND_OPEN=1", "QUILK_FAULT_APPEND_AFTER=6400"}, ""},
        {"appended before the MD5 pass", {"QUILK_FAULT_APPEND_OPEN=2"}, sha},
        {"appended during the MD5 pass", {"QUILK_FAULT_APPEND_OPEN=2", "QUILK_FAULT_APPEND_AFTER=1024"}, sha},
        {"appended before the MD4 pass", {"QUILK_FAULT_APPEND_OPEN=3"}, sha + md5},
        {"appended during the CRC-32 pass", {"QUILK_FAULT_APPEND_OPEN=4", "QUILK_FAULT_APPEND_AFTER=1"},
         sha + md5 + md4},
        {"rewritten in place after the MD5 pass", {"QUILK_FAULT_REWRITE_AFTER=2"}, sha + md5},
        // Changes that put the times back (cp -p, tar -x, rsync -t): only the
        // change time, the size or the inode shows them.
        {"rewritten in place after the SHA-1 pass, times put back",
         {"QUILK_FAULT_REWRITE_AFTER=1", "QUILK_FAULT_KEEP_TIMES=1"}, sha},
        {"rewritten in place during the SHA-1 pass, times put back",
         {"QUILK_FAULT_APPEND_OPEN=1", "QUILK_FAULT_APPEND_AFTER=1", "QUILK_FAULT_DURING=rewrite",
          "QUILK_FAULT_KEEP_TIMES=1"},
         ""},
        {"grown during the MD4 pass, times put back",
         {"QUILK_FAULT_APPEND_OPEN=3", "QUILK_FAULT_APPEND_AFTER=1", "QUILK_FAULT_KEEP_TIMES=1"}, sha + md5},
        {"a later pass given fewer bytes than the size, the file untouched",
         {"QUILK_FAULT_OPEN=2", "QUILK_FAULT_READ_AFTER=100", "QUILK_FAULT_ERRNO=0"}, sha},
        // The next pass must not wait for a writer that never comes.
        {"replaced by a FIFO that nobody writes after the SHA-1 pass", {"QUILK_FAULT_FIFO_AFTER=1"}, sha},
        {"replaced by a FIFO that nobody writes after the MD4 pass", {"QUILK_FAULT_FIFO_AFTER=3"},
         sha + md5 + md4},
    };
    for (const Case &c : cases) {
        unlink(p.dir.file("f").c_str());  // what the last case left may be a FIFO
        write_file(p.dir.file("f"), bytes);
        // An old time, so that a rewrite shows whatever the clock's grain.
        struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
        utimensat(AT_FDCWD, p.dir.file("f").c_str(), times, 0);
        write_file(p.dir.file("later"), "abc");
        std::vector<std::string> env = c.env;
        env.push_back("QUILK_FAULT_FILE=f");
        RunResult r = run_faulty(p, {"f", "later"}, env);
        // The walk goes on with the next word.
        EXPECT_EQ(r.out, c.out + file_group("later", oracle_digests("abc"))) << c.what;
        EXPECT_EQ(r.err, "f: file changed while being read\n") << c.what;
        EXPECT_EQ(r.status, 1) << c.what;
    }

    // A copy of the same bytes renamed over the name between passes gives
    // the lines the file would have: every line describes the same bytes,
    // which is all that a later pass holds its bytes to.
    for (const char *after : {"1", "2", "3"}) {
        unlink(p.dir.file("f").c_str());
        write_file(p.dir.file("f"), bytes);
        RunResult r = run_faulty(p, {"f"}, {"QUILK_FAULT_FILE=f", std::string("QUILK_FAULT_REPLACE_AFTER=") + after,
                                            "QUILK_FAULT_KEEP_TIMES=1"});
        EXPECT_EQ(r.out, file_group("f", d)) << "a copy after pass " << after;
        EXPECT_EQ(r.err, "") << "a copy after pass " << after;
        EXPECT_EQ(r.status, 0) << "a copy after pass " << after;
    }
}

#if defined(__linux__)
// ioctl by its system call: the C libraries declare its request as unsigned
// long (glibc) or int (musl), and userfaultfd's requests do not fit an int.
long uffd_ioctl(int fd, unsigned long request, void *argument)
{
    return syscall(SYS_ioctl, fd, request, argument);
}

// Whether this process may mount file systems and run mkfs: root, with the
// tools at hand.
bool may_mount()
{
    return geteuid() == 0 && access("/sbin/mkfs.ext4", X_OK) == 0 && access("/bin/mount", X_OK) == 0;
}

// An ext4 file system of 128-byte inodes, whose times are whole seconds,
// loop-mounted for the life of the record, in a mount namespace of this
// test process's own: however the process ends (a failed assertion, a
// timeout's kill), the namespace goes with it, and with it the mount and
// its loop device (mount -o loop sets it to clear itself). The destructor
// unmounts as well, at once.
struct WholeSecondFileSystem {
    std::string image, mount_point;
    bool mounted = false;
    std::string why_not;  // when not mounted
    explicit WholeSecondFileSystem(const ScratchDir &dir) : image(dir.file("ext4.img")), mount_point(dir.file("mnt"))
    {
        // Nothing mounted here reaches the rest of the system.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            why_not = std::string("no mount namespace of its own: ") + std::strerror(errno);
            return;
        }
        mkdir(mount_point.c_str(), 0755);
        RunResult made = run_program({"/bin/sh", "-c", "truncate -s 8M " + image + " && /sbin/mkfs.ext4 -q -F -I 128 " +
                                      image + " && /bin/mount -o loop " + image + " " + mount_point},
                                     dir.path);
        mounted = made.status == 0;
        if (mounted)
            chmod(mount_point.c_str(), 0777);
        else
            why_not = "no loop-mounted ext4 here: " + made.err;
    }
    ~WholeSecondFileSystem()
    {
        if (mounted && umount2(mount_point.c_str(), 0) != 0)
            umount2(mount_point.c_str(), MNT_DETACH);
    }
};

// Runs quilk over path, held after its after-th close (the end of that
// pass) while change runs.
RunResult run_changed_between_passes(const TestProgram &p, const std::string &path, int after,
                                     const std::function<void()> &change, std::vector<std::string> env = {},
                                     std::vector<std::string> args = {})
{
    const std::string pause = p.dir.file("pause");
    unlink((pause + ".paused").c_str());
    unlink((pause + ".resume").c_str());
    std::thread actor([&] {
        wait_for_pause(pause);
        change();
        write_file(pause + ".resume", "");
    });
    for (const std::string &e : {"QUILK_FAULT_FILE=" + path, "QUILK_FAULT_PAUSE_AFTER=" + std::to_string(after),
                                 "QUILK_FAULT_PAUSE_AT=" + pause})
        env.push_back(e);
    args.insert(args.begin(), path);
    RunResult r = run_faulty(p, args, env);
    actor.join();
    return r;
}

// What a run prints for a file that changed after its after-th pass: the
// lines of the passes before.
std::string lines_before_change(const std::string &name, const Digests &d, int after)
{
    const std::string lines[] = {"", sha_line(name, d), md5_line(name, d), md4_line(name, d)};
    std::string out;
    for (int i = 1; i <= after; i++)
        out += lines[i];
    return out;
}

bool same_times(const struct stat &a, const struct stat &b)
{
    return a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

TEST(Faults, ShortReadsInEveryPassAreNoChange)
{
    SKIP_WITHOUT_INTERPOSER();
    // Reads that come back in pieces (NFS, FUSE), in every pass, of a file
    // that stands still: all four lines of its bytes. The largest file
    // held, whose kept bytes the reads cut anywhere, and one checked.
    TestProgram p;
    for (size_t size : {PASS_HELD_SIZE, size_t(1000000)}) {
        const std::string bytes = pattern_bytes(size, 12);
        write_file(p.dir.file("f"), bytes);
        for (const char *piece : {"1000", "4097", "65535"}) {
            RunResult r = run_faulty(p, {"f"}, {"QUILK_FAULT_FILE=f", std::string("QUILK_FAULT_SHORT_READS=") + piece});
            EXPECT_EQ(r.out, file_group("f", oracle_digests(bytes))) << size << " bytes in reads of " << piece;
            EXPECT_EQ(r.err, "") << size << " bytes in reads of " << piece;
            EXPECT_EQ(r.status, 0) << size << " bytes in reads of " << piece;
        }
    }
}

TEST(Faults, ADirectoryRenamedOverTheFileBetweenPassesIsOneChange)
{
    SKIP_WITHOUT_INTERPOSER();
    // What replaced the file cannot be read at all: the file changed, said
    // once, and no further pass runs.
    TestProgram p;
    const std::string path = p.dir.file("f");
    const std::string bytes = pattern_bytes(20000, 13);
    for (int after = 1; after <= 3; after++) {
        std::filesystem::remove_all(path);
        write_file(path, bytes);
        RunResult r = run_changed_between_passes(p, path, after, [&] {
            const std::string directory = path + ".dir";
            mkdir(directory.c_str(), 0755);
            unlink(path.c_str());
            rename(directory.c_str(), path.c_str());
        });
        EXPECT_EQ(r.out, lines_before_change(path, oracle_digests(bytes), after)) << "after pass " << after;
        EXPECT_EQ(r.err, path + ": file changed while being read\n") << "after pass " << after;
        EXPECT_EQ(r.status, 1) << "after pass " << after;
    }
}

// Two little-endian words swapped in place: a change that a key of zeros
// would not see (a pair's product is the same either way round).
void swap_first_two_words(unsigned char *map)
{
    unsigned char word[4];
    std::memcpy(word, map, 4);
    std::memcpy(map, map + 4, 4);
    std::memcpy(map + 4, word, 4);
}

TEST(Changes, AStoreThroughASharedMapBetweenAnyTwoPassesIsReported)
{
    SKIP_WITHOUT_INTERPOSER();
    // On tmpfs a store through a shared map moves no time, and tells no
    // watcher: only the bytes show it. Between each two passes, so that
    // every later pass must check what it read; and a swap of two words,
    // which a key of zeros would not see (a pair's product is the same
    // either way round). Files held whole by the first pass (4 KiB, and the
    // largest held), and one checked.
    const std::string shm = "/dev/shm/" + scratch_name("map");
    if (mkdir(shm.c_str(), 0700) != 0)
        GTEST_SKIP() << "no /dev/shm here: " << std::strerror(errno);
    TestProgram p;
    const std::string path = shm + "/f";
    struct Change {
        const char *what;
        void (*apply)(unsigned char *map, size_t size);
    };
    const Change changes[] = {
        {"a byte flipped", [](unsigned char *map, size_t size) { map[size / 2] ^= 1; }},
        {"the first two words swapped", [](unsigned char *map, size_t) { swap_first_two_words(map); }},
    };
    bool time_moved = false;
    for (size_t size : {size_t(4096), PASS_HELD_SIZE, size_t(300000)}) {
        for (const Change &c : changes)
            for (int after = 1; after <= 3; after++) {
                const std::string bytes = pattern_bytes(size, 6);
                write_file(path, bytes);
                int fd = open(path.c_str(), O_RDWR);
                ASSERT_GE(fd, 0);
                auto *map = static_cast<unsigned char *>(mmap(nullptr, bytes.size(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
                ASSERT_NE(map, MAP_FAILED);
                // The pages dirtied first, through the map: a store to a page
                // already dirty takes no fault, and moves nothing.
                for (size_t at : {size_t(0), size / 2}) {
                    volatile unsigned char *byte = map + at;
                    *byte = *byte;
                }
                struct stat before, later;
                fstat(fd, &before);
                RunResult r = run_changed_between_passes(p, path, after, [&] { c.apply(map, size); });
                fstat(fd, &later);
                time_moved = time_moved || !same_times(before, later);
                munmap(map, bytes.size());
                close(fd);
                const std::string what = std::to_string(size) + " bytes, " + c.what + " after pass " + std::to_string(after);
                EXPECT_EQ(r.out, lines_before_change(path, oracle_digests(bytes), after)) << what;
                EXPECT_EQ(r.err, path + ": file changed while being read\n") << what;
                EXPECT_EQ(r.status, 1) << what;
            }
    }
    unlink(path.c_str());
    rmdir(shm.c_str());
    if (time_moved)
        GTEST_SKIP() << "a store through the map moved the file's times here: the descriptions could have seen it";
}

TEST(Changes, TwoRunsUnderAFrozenClockWithoutAddressRandomisationDrawTwoKeys)
{
    SKIP_WITHOUT_INTERPOSER();
    if (access("/usr/bin/setarch", X_OK) != 0 || !test_wrapper().empty())
        GTEST_SKIP() << "needs setarch, and the program run without a wrapper";
    // The clock and the addresses alone would give the same key twice: the
    // system's secrets make the two differ. With every secret refused they
    // are the same, which shows what the test would see of a key without
    // them.
    TestProgram p(QUILK_KEY_DRAW_PROGRAM);
    const std::vector<std::string> frozen = {std::string("LD_PRELOAD=") + QUILK_INTERPOSER,
                                             "ASAN_OPTIONS=verify_asan_link_order=0", "QUILK_FAULT_CLOCK_FROZEN=1"};
    std::vector<std::string> no_secret = frozen;
    no_secret.insert(no_secret.end(), {"QUILK_FAULT_GETRANDOM_ERRNO=" + std::to_string(ENOSYS),
                                       "QUILK_FAULT_URANDOM=missing", "QUILK_FAULT_NO_AT_RANDOM=1"});
    auto key = [&](const std::vector<std::string> &env) {
        RunOptions options;
        options.env = env;
        return run_program({"/usr/bin/setarch", "-R", p.program}, p.dir.path, options).out;
    };
    const std::string first = key(frozen), second = key(frozen);
    ASSERT_EQ(first.size(), 8 * 8 + 1 + 16 + 1u) << first;
    EXPECT_NE(first, second);
    EXPECT_EQ(key(no_secret), key(no_secret));
}

TEST(Changes, TheKeyIsSecretWhicheverSourceTheSystemRefuses)
{
    SKIP_WITHOUT_INTERPOSER();
    // Under a clock that never moves, each source of secrets refused in
    // turn: two words swapped through a shared map after the first pass,
    // which a key of zeros would not see, must be reported every time; and
    // quilk says so, once, where the system gives no secret at all. A file
    // small enough to be held needs no key: nothing is said of one.
    const std::string shm = "/dev/shm/" + scratch_name("key");
    if (mkdir(shm.c_str(), 0700) != 0)
        GTEST_SKIP() << "no /dev/shm here: " << std::strerror(errno);
    TestProgram p;
    const std::string path = shm + "/f";
    write_file(p.dir.file("other"), "abc");
    const std::string refused = "QUILK_FAULT_GETRANDOM_ERRNO=" + std::to_string(ENOSYS);
    const std::string warning = "quilk: no random source: a change between two passes may go unseen\n";
    struct Case {
        const char *what;
        std::vector<std::string> env;
        bool warned;
    };
    const Case cases[] = {
        {"every source at hand", {}, false},
        // getrandom's 32 bytes are enough alone: /dev/urandom is not asked.
        {"getrandom alone: no AT_RANDOM, /dev/urandom missing", {"QUILK_FAULT_URANDOM=missing", "QUILK_FAULT_NO_AT_RANDOM=1"},
         false},
        {"getrandom refused, no AT_RANDOM: /dev/urandom", {refused, "QUILK_FAULT_NO_AT_RANDOM=1"}, false},
        {"getrandom refused, /dev/urandom missing: AT_RANDOM", {refused, "QUILK_FAULT_URANDOM=missing"}, false},
        {"getrandom refused, /dev/urandom all zeros: AT_RANDOM", {refused, "QUILK_FAULT_URANDOM=zeros"}, false},
        {"no source but a /dev/urandom of zeros", {refused, "QUILK_FAULT_URANDOM=zeros", "QUILK_FAULT_NO_AT_RANDOM=1"},
         true},
        // Ten bytes are no 32: a part-read source is none.
        {"no source but a /dev/urandom that ends after 10 bytes",
         {refused, "QUILK_FAULT_URANDOM=short", "QUILK_FAULT_NO_AT_RANDOM=1"}, true},
        {"no source at all", {refused, "QUILK_FAULT_URANDOM=missing", "QUILK_FAULT_NO_AT_RANDOM=1"}, true},
    };
    for (size_t size : {size_t(100000), size_t(4096)}) {
        for (const Case &c : cases) {
            const std::string bytes = pattern_bytes(size, 8);
            const bool checked = size > PASS_HELD_SIZE;
            const std::string what = std::to_string(size) + " bytes, " + c.what;
            write_file(path, bytes);
            int fd = open(path.c_str(), O_RDWR);
            ASSERT_GE(fd, 0);
            auto *map = static_cast<unsigned char *>(mmap(nullptr, bytes.size(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
            ASSERT_NE(map, MAP_FAILED);
            volatile unsigned char *first = map;
            *first = *first;
            std::vector<std::string> env = c.env;
            env.push_back("QUILK_FAULT_CLOCK_FROZEN=1");
            RunResult r = run_changed_between_passes(
                p, path, 1,
                [&] { swap_first_two_words(map); },
                env, {p.dir.file("other"), p.dir.file("other")});
            munmap(map, bytes.size());
            close(fd);
            // The key is drawn once, at the first file checked, and said
            // missing once; the held files after it draw none.
            const Digests abc = oracle_digests("abc");
            EXPECT_EQ(r.out, lines_before_change(path, oracle_digests(bytes), 1) + file_group(p.dir.file("other"), abc) +
                                 file_group(p.dir.file("other"), abc))
                << what;
            EXPECT_EQ(r.err, (c.warned && checked ? warning : "") + path + ": file changed while being read\n") << what;
            EXPECT_EQ(r.status, 1) << what;
        }
    }
    unlink(path.c_str());
    rmdir(shm.c_str());
}

bool pwrite_file(const std::string &path, const std::string &bytes, off_t at)
{
    int fd = open(path.c_str(), O_WRONLY);
    bool done = fd >= 0 && pwrite(fd, bytes.data(), bytes.size(), at) == ssize_t(bytes.size());
    if (fd >= 0)
        close(fd);
    return done;
}

// One buffered write through Linux AIO (io_submit), with the system calls
// themselves: no libaio.
bool aio_write(const std::string &path, const std::string &bytes, off_t at)
{
    int fd = open(path.c_str(), O_WRONLY);
    aio_context_t context = 0;
    if (fd < 0 || syscall(SYS_io_setup, 1, &context) != 0)
        return false;
    struct iocb request = {};
    request.aio_fildes = static_cast<uint32_t>(fd);
    request.aio_lio_opcode = IOCB_CMD_PWRITE;
    request.aio_buf = reinterpret_cast<uintptr_t>(bytes.data());
    request.aio_nbytes = bytes.size();
    request.aio_offset = at;
    struct iocb *requests[1] = {&request};
    struct io_event event = {};
    bool done = syscall(SYS_io_submit, context, 1, requests) == 1 &&
                syscall(SYS_io_getevents, context, 1, 1, &event, nullptr) == 1 && event.res == long(bytes.size());
    syscall(SYS_io_destroy, context);
    close(fd);
    return done;
}

// A write into a loop device over the file, pushed through to the file.
bool loop_device_write(const std::string &path, const std::string &bytes, off_t at)
{
    RunResult set_up = run_program({"/sbin/losetup", "--find", "--show", path}, "/");
    if (set_up.status != 0)
        return false;
    const std::string device = set_up.out.substr(0, set_up.out.find('\n'));
    int fd = open(device.c_str(), O_WRONLY);
    // Cleared by the kernel once the last descriptor on it closes, so that
    // no way out of this test leaves it attached, nor its file system busy.
    struct loop_info64 info = {};
    if (fd >= 0 && ioctl(fd, LOOP_GET_STATUS64, &info) == 0) {
        info.lo_flags |= LO_FLAGS_AUTOCLEAR;
        ioctl(fd, LOOP_SET_STATUS64, &info);
    }
    bool done = fd >= 0 && pwrite(fd, bytes.data(), bytes.size(), at) == ssize_t(bytes.size()) && fsync(fd) == 0;
    if (fd >= 0)
        close(fd);
    run_program({"/sbin/losetup", "--detach", device}, "/");
    return done;
}

TEST(Changes, ChangesWithinTheSecondOfTheLastChangeAreReportedWhereTimesAreWholeSeconds)
{
    SKIP_WITHOUT_INTERPOSER();
    if (!may_mount())
        GTEST_SKIP() << "mounting a file system needs root, mkfs.ext4 and mount";
    TestProgram p;
    WholeSecondFileSystem fs(p.dir);
    if (!fs.mounted)
        GTEST_SKIP() << fs.why_not;
    const std::string path = fs.mount_point + "/f";
    const std::string bytes = pattern_bytes(200000, 9);
    const std::string changed = "CHANGED!";
    struct Route {
        const char *what;
        std::function<bool()> change;
        bool block_sigio;  // as a parent may leave it: the mask survives exec
    };
    const Route routes[] = {
        {"a write", [&] { return pwrite_file(path, changed, 4096); }, false},
        {"a write, SIGIO blocked by the parent", [&] { return pwrite_file(path, changed, 4096); }, true},
        {"an AIO write", [&] { return aio_write(path, changed, 4096); }, false},
        {"a write through a loop device", [&] { return loop_device_write(path, changed, 4096); }, false},
    };
    std::string untried;
    for (const Route &route : routes) {
        bool tried = false;
        // The change after the SHA-1 pass must fall in the second of the
        // file's last change, or its change time would show it: try again
        // when the clock passed a second between them.
        for (int attempt = 0; attempt < 5 && !tried; attempt++) {
            struct timespec now;
            do
                clock_gettime(CLOCK_REALTIME, &now);
            while (now.tv_nsec > 100000000);
            write_file(path, bytes);
            struct stat before;
            ASSERT_EQ(stat(path.c_str(), &before), 0);
            sigset_t sigio, saved;
            sigemptyset(&sigio);
            sigaddset(&sigio, SIGIO);
            if (route.block_sigio)
                pthread_sigmask(SIG_BLOCK, &sigio, &saved);
            bool done = false;
            RunResult r = run_changed_between_passes(p, path, 1, [&] { done = route.change(); });
            if (route.block_sigio)
                pthread_sigmask(SIG_SETMASK, &saved, nullptr);
            ASSERT_TRUE(done) << route.what << ": the change could not be made";
            struct stat after;
            ASSERT_EQ(stat(path.c_str(), &after), 0);
            if (after.st_ctim.tv_sec != before.st_ctim.tv_sec)
                continue;
            ASSERT_EQ(after.st_ctim.tv_nsec, 0) << "this file system keeps more than whole seconds";
            tried = true;
            EXPECT_EQ(r.out, sha_line(path, oracle_digests(bytes))) << route.what;
            EXPECT_EQ(r.err, path + ": file changed while being read\n") << route.what;
            EXPECT_EQ(r.status, 1) << route.what;
        }
        if (!tried)
            untried += std::string(untried.empty() ? "" : ", ") + route.what;
    }
    // A slow run (under valgrind) cannot stay within one second.
    if (!untried.empty())
        GTEST_SKIP() << "the clock passed a second during every run of: " << untried;
}

TEST(Changes, AWriteUnderWayAcrossTheFirstOpenIsReportedWhenItEnds)
{
    SKIP_WITHOUT_INTERPOSER();
    // A write of 1 MiB held half-way: its second half's pages are missing,
    // and userfaultfd holds the kernel's copy of them until the test
    // supplies them. Its times moved as it began, before quilk opens the
    // file, so no description quilk takes differs.
    constexpr size_t size = size_t(1) << 20, half = size / 2;
    int uffd = static_cast<int>(syscall(SYS_userfaultfd, O_CLOEXEC));
    if (uffd < 0)
        GTEST_SKIP() << "no userfaultfd here: " << std::strerror(errno);
    struct uffdio_api api = {};
    api.api = UFFD_API;
    if (uffd_ioctl(uffd, UFFDIO_API, &api) != 0) {
        close(uffd);
        GTEST_SKIP() << "userfaultfd refuses its API: " << std::strerror(errno);
    }
    void *mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto *data = static_cast<unsigned char *>(mapped);
    const std::string old_bytes = pattern_bytes(size, 1), new_bytes = pattern_bytes(size, 2);
    std::memcpy(data, new_bytes.data(), half);
    struct uffdio_register range = {};
    range.range.start = reinterpret_cast<uintptr_t>(data + half);
    range.range.len = half;
    range.mode = UFFDIO_REGISTER_MODE_MISSING;
    if (uffd_ioctl(uffd, UFFDIO_REGISTER, &range) != 0) {
        munmap(mapped, size);
        close(uffd);
        GTEST_SKIP() << "userfaultfd cannot hold this range: " << std::strerror(errno);
    }

    TestProgram p;
    const std::string path = p.dir.file("f");
    write_file(path, old_bytes);
    std::thread writer([&] {
        int fd = open(path.c_str(), O_WRONLY);
        EXPECT_EQ(pwrite(fd, data, size, 0), ssize_t(size));
        close(fd);
    });
    // The write is held once its copy reaches the missing pages.
    struct pollfd ready = {uffd, POLLIN, 0};
    bool held = poll(&ready, 1, 10000) == 1;
    struct uffd_msg message = {};
    held = held && read(uffd, &message, sizeof message) == ssize_t(sizeof message) &&
           message.event == UFFD_EVENT_PAGEFAULT;
    // Between quilk's SHA-1 and MD5 passes, the rest of the bytes, and the
    // write ends.
    const std::string pause = p.dir.file("pause");
    std::thread releaser([&] {
        wait_for_pause(pause);
        struct uffdio_copy copy = {};
        copy.dst = reinterpret_cast<uintptr_t>(data + half);
        copy.src = reinterpret_cast<uintptr_t>(new_bytes.data() + half);
        copy.len = half;
        uffd_ioctl(uffd, UFFDIO_COPY, &copy);
        writer.join();
        write_file(pause + ".resume", "");
    });
    RunResult r;
    if (held)
        r = run_faulty(p, {"f"}, {"QUILK_FAULT_FILE=f", "QUILK_FAULT_PAUSE_AFTER=1", "QUILK_FAULT_PAUSE_AT=" + pause});
    else
        write_file(pause + ".paused", "");
    releaser.join();
    munmap(mapped, size);
    close(uffd);
    ASSERT_TRUE(held) << "the write was never held";
    ASSERT_EQ(read_file(path), new_bytes);
    // The SHA-1 pass read half of each; what comes after it is refused.
    EXPECT_EQ(r.out, sha_line("f", oracle_digests(new_bytes.substr(0, half) + old_bytes.substr(half))));
    EXPECT_EQ(r.err, "f: file changed while being read\n");
    EXPECT_EQ(r.status, 1);
}
#endif

TEST(Streams, PipeIsReadOnceIntoAllFourDigests)
{
    TestProgram p;
    struct Case {
        const char *what;
        std::string bytes;
        int fd;
        std::string name;
    };
    const Case cases[] = {
        {"abc on standard input", "abc", 0, "/dev/stdin"},
        {"an empty pipe", "", 0, "/dev/stdin"},
        {"more than every buffer on the way", pattern_bytes(300001, 7), 0, "/dev/stdin"},
        {"an inherited pipe named by its descriptor", pattern_bytes(70000, 8), 3, "/dev/fd/3"},
    };
    for (const Case &c : cases) {
        RunOptions options;
        options.feed_input = true;
        options.input = c.bytes;
        options.input_fd = c.fd;
        options.timeout_s = 60;
        RunResult r = p.run({c.name}, options);
        EXPECT_EQ(r.out, file_group(c.name, oracle_digests(c.bytes))) << c.what;
        EXPECT_EQ(r.err, "") << c.what;
        EXPECT_EQ(r.status, 0) << c.what;
    }
}

TEST(Streams, FifoWhoseWriterWritesOnceAndLeaves)
{
    TestProgram p;
    const std::string fifo = p.dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        int fd = open(fifo.c_str(), O_WRONLY);  // waits for the reader
        _exit(fd >= 0 && write(fd, "abc", 3) == 3 ? 0 : 1);
    }
    RunOptions options;
    options.timeout_s = 60;  // a second open of the FIFO would wait for ever
    RunResult r = p.run({"fifo"}, options);
    int writer_status = 0;
    waitpid(writer, &writer_status, 0);
    EXPECT_EQ(r.out, file_group("fifo", oracle_digests("abc")));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(writer_status, 0);
}

TEST(Streams, FileOfSizeZeroFilledAsItIsReadIsReported)
{
    SKIP_WITHOUT_INTERPOSER();
    TestProgram p;
    // Empty when opened and described, filled as the first read begins
    // (find -exec over a directory where logs are written): not the file it
    // was, so no lines, and the walk goes on.
    write_file(p.dir.file("log"), "");
    write_file(p.dir.file("later"), "abc");
    RunResult r = run_faulty(p, {"log", "later"}, {"QUILK_FAULT_FILE=log", "QUILK_FAULT_APPEND_OPEN=1",
                                                  "QUILK_FAULT_APPEND_AFTER=-1"});
    EXPECT_EQ(r.out, file_group("later", oracle_digests("abc")));
    EXPECT_EQ(r.err, "log: file changed while being read\n");
    EXPECT_EQ(r.status, 1);
}

TEST(Streams, FileOfSizeZeroIsReadOnce)
{
    SKIP_WITHOUT_INTERPOSER();
    TestProgram p;
    // Bytes arrive after the first read: the lines still all describe it.
    write_file(p.dir.file("empty"), "");
    RunResult r = run_faulty(p, {"empty"}, {"QUILK_FAULT_FILE=empty", "QUILK_FAULT_REPLACE_AFTER=1",
                                           "QUILK_FAULT_APPEND_OPEN=2"});
    EXPECT_EQ(r.out, file_group("empty", oracle_digests("")));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST(Streams, FileWhoseSizeIsNotItsLengthIsReadOnce)
{
    // /sys reports 4096 bytes for a line of text.
    const std::string path = "/sys/kernel/mm/transparent_hugepage/enabled";
    struct stat st;
    const std::string bytes = read_file(path);
    if (stat(path.c_str(), &st) != 0 || bytes.empty() || static_cast<size_t>(st.st_size) == bytes.size())
        GTEST_SKIP() << path << " is missing or reports its true length";
    TestProgram p;
    RunResult r = p.run({path});
    EXPECT_EQ(r.out, file_group(path, oracle_digests(bytes)));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST(Streams, FileWhoseSizeIsShortOfWhatItsReadsGiveIsReadOnce)
{
    SKIP_WITHOUT_INTERPOSER();
    // The other way round from /sys: a description 100 bytes short of the
    // bytes, a file that stands still. All four lines of all the bytes.
    TestProgram p;
    const std::string bytes = pattern_bytes(300000, 8);
    write_file(p.dir.file("f"), bytes);
    RunResult r = run_faulty(p, {"f"}, {"QUILK_FAULT_FILE=f", "QUILK_FAULT_SIZE_SHORT_BY=100"});
    EXPECT_EQ(r.out, file_group("f", oracle_digests(bytes)));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // Read again from the start, so described again at the end: bytes
    // appended during that read are a change, reported, and give no line.
    r = run_faulty(p, {"f"}, {"QUILK_FAULT_FILE=f", "QUILK_FAULT_SIZE_SHORT_BY=100", "QUILK_FAULT_APPEND_OPEN=1",
                              "QUILK_FAULT_APPEND_AFTER=" + std::to_string(bytes.size() + 1)});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "f: file changed while being read\n");
    EXPECT_EQ(r.status, 1);
}

TEST(Output, TheTimeTrialReadsItsClockInMillisecondsAroundTheRunAlone)
{
    SKIP_WITHOUT_INTERPOSER();
    // A clock that moves 1,234 ms at each read: the run between two reads
    // took 1.234 seconds. A read in another unit, or the choice of SHA-1's
    // version (which reads the clock for each turn) inside the timed span,
    // shows in the seconds.
    TestProgram p;
    RunResult r = run_faulty(p, {"-t"}, {"QUILK_FAULT_CLOCK_STEP_MS=1234"});
    EXPECT_EQ(r.out, "Performing 10,000,000 byte time trial...finished.\nSeconds to process test input: 1.234\n"
                     "Characters processed per second: 8103727.715\n");
    EXPECT_EQ(r.status, 0);
}

TEST(Output, StandardErrorComesAfterWhatStandardOutputHeld)
{
    TestProgram p;
    write_file(p.dir.file("abc.txt"), "abc");
    RunOptions merged;
    merged.merge_stderr = true;
    RunResult r = p.run({"abc.txt", READ_ERROR_FILE, "abc.txt"}, merged);
    const std::string group = file_group("abc.txt", oracle_digests("abc"));
    EXPECT_EQ(r.out, group + read_error_line() + group);
    EXPECT_EQ(r.status, 1);
}

TEST(Output, InterruptedAndShortWritesLoseNothing)
{
    SKIP_WITHOUT_INTERPOSER();
    TestProgram p;
    const std::vector<std::string> names = many_files(p, 150);
    const std::string expected = p.run(names).out;
    ASSERT_GT(expected.size(), 3 * 8192u);
    for (const char *fault : {"QUILK_FAULT_WRITE_EINTR=1", "QUILK_FAULT_SHORT_WRITES=1000"}) {
        RunResult r = run_faulty(p, names, {fault});
        EXPECT_TRUE(r.out == expected) << fault << ": " << r.out.size() << " bytes of " << expected.size();
        EXPECT_EQ(r.err, "") << fault;
        EXPECT_EQ(r.status, 0) << fault;
    }
}

TEST(Output, TheFirstFailedWriteEndsTheRunAndIsWhatItReports)
{
    SKIP_WITHOUT_INTERPOSER();
    TestProgram p;
    const std::vector<std::string> names = many_files(p, 150);
    const std::string expected = p.run(names).out;
    // The second write fails and the others would not: nothing after it
    // is written, and the status says so.
    RunResult r = run_faulty(p, names, {"QUILK_FAULT_WRITE_FAIL=2"});
    EXPECT_LE(r.out.size(), 8192u);
    EXPECT_EQ(r.out, expected.substr(0, r.out.size()));
    EXPECT_EQ(r.err, "quilk: write error: " + io_error_text() + "\n");
    EXPECT_EQ(r.status, 1);
}

TEST(Output, SelfTestShowsTheFirstWrongVersionsWordsAndPutsBackTheVersionInUse)
{
    TestProgram p(QUILK_BROKEN_SHA_PROGRAM);
    const std::string right = "A9993E36 4706816A BA3E2571 7850C26C 9CD0D89D ";
    struct Case {
        const char *broken;  // QUILK_BROKEN: which versions are wrong (broken_sha.cpp)
        std::string shown;
    };
    const Case cases[] = {
        {"", "A9993E36 4706816A BA3E2571 7850C26C 9CD0D89C "},       // the second, in its compression
        {"fused", "A9993E36 4706816A BA3E2571 7850C26C 9CD0D89C "},  // the second, only fused
        {"first", "A9993E37 4706816A BA3E2571 7850C26C 9CD0D89D "},  // the portable one, first
        {"two", "A9993E36 4706816A BA3E2571 7850C26C 9CD0D89C "},    // the first of two wrong ones
        {"both", "A9993E36 4706816A BA3E2571 7850C26C 9CD0D89C "},   // its compression's, before its fused call's
    };
    for (const Case &c : cases) {
        RunOptions options;
        options.env = {std::string("QUILK_BROKEN=") + c.broken};
        RunResult r = p.run({"-v"}, options);
        EXPECT_EQ(r.out, c.shown + "\nFailed!\n") << c.broken;
        EXPECT_EQ(r.status, 1) << c.broken;
    }
    // The portable version is in use before -v, and after it: the string's
    // digest is right, though -v ran a wrong version last.
    RunResult r = p.run({"-v", "-s", "abc"});
    EXPECT_EQ(r.out, "A9993E36 4706816A BA3E2571 7850C26C 9CD0D89C \nFailed!\n\n(SHA)             abc:" + right + "\n");
    // A version in use that is not the portable one is the one put back:
    // here one that no race offered, wrong, so that the string shows it.
    RunOptions in_use;
    in_use.env = {"QUILK_BROKEN=in-use"};
    r = p.run({"-v", "-s", "abc"}, in_use);
    EXPECT_EQ(r.out, right + "\nPassed!\n\n(SHA)             abc:A9993E36 4706816A BA3E2571 7850C26C 9CD0D89C \n");
}

TEST(Limits, RunsWithinA64KiBStack)
{
    if (QUILK_SANITIZED || !test_wrapper().empty())
        GTEST_SKIP() << "the sanitizers and wrappers need stacks of their own";
    TestProgram p;
    const std::string big = pattern_bytes(200000, 9);
    write_file(p.dir.file("big"), big);
    RunOptions options;
    options.stack_limit_kb = 64;
    options.feed_input = true;
    options.input = big;
    RunResult r = p.run({"big", "/dev/stdin", "-s", "abc", "-v"}, options);
    const Digests d = oracle_digests(big);
    EXPECT_EQ(r.out, file_group("big", d) + file_group("/dev/stdin", d) + string_line("abc", oracle_digests("abc")) +
                         "A9993E36 4706816A BA3E2571 7850C26C 9CD0D89D \nPassed!\n");
    EXPECT_EQ(r.status, 0);
}

TEST(Inputs, RunLeavesBytesAndModificationTimeAlone)
{
    TestProgram p;
    const std::vector<std::string> names = {"a", "b", "c"};
    const std::vector<std::string> contents = {"", "abc", pattern_bytes(70000, 3)};
    std::vector<std::filesystem::file_time_type> before(names.size());
    for (size_t i = 0; i < names.size(); i++) {
        write_file(p.dir.file(names[i]), contents[i]);
        // An old time, so that any write would show.
        std::string path = p.dir.file(names[i]);
        struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
        utimensat(AT_FDCWD, path.c_str(), times, 0);
        before[i] = std::filesystem::last_write_time(path);
    }
    RunOptions closed;  // with descriptor 1 closed, an input may be opened as it
    closed.close_stdout = true;
    p.run({"a", "b", "c"});
    p.run({"a", "b", "c"}, closed);
    for (size_t i = 0; i < names.size(); i++) {
        EXPECT_EQ(read_file(p.dir.file(names[i])), contents[i]) << names[i];
        EXPECT_EQ(std::filesystem::last_write_time(p.dir.file(names[i])), before[i]) << names[i];
    }
}

TEST(Names, PrintAsTheyStandUnlessTheyHoldAControlByte)
{
    TestProgram p;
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
        // The edges of C0: 0x1F is a control, the blank is not.
        {"unit\x1fsep", "$'unit\\x1fsep'"},
        // C1 controls: a byte that is no part of UTF-8 (0x9B is CSI to an
        // 8-bit terminal) and the code point U+009B; U+00A0, just past C1,
        // and other UTF-8 stand as they are.
        {"csi\x9b" "31mred", "$'csi\\x9b31mred'"},
        {"u+009b\xc2\x9b" "31m", "$'u+009b\\xc2\\x9b31m'"},
        {"u+0080\xc2\x80", "$'u+0080\\xc2\\x80'"},
        {"nbsp\xc2\xa0" "caf\xc3\xa9 \xe6\x97\xa5\xf0\x9f\x98\x80", ""},
        // The first two-byte lead above C1's 0xC2: U+00C4 stands.
        {"\xc3\x84rger", ""},
        // Bidirectional formatting characters, which can show the line in
        // another order than its bytes: each escaped byte by byte; the
        // characters beside each range stand.
        {"x\xe2\x80\xae" "cod.exe", "$'x\\xe2\\x80\\xaecod.exe'"},           // U+202E RLO
        {"lre\xe2\x80\xaa", "$'lre\\xe2\\x80\\xaa'"},                       // U+202A
        {"rli\xe2\x81\xa7" "pdi\xe2\x81\xa9", "$'rli\\xe2\\x81\\xa7pdi\\xe2\\x81\\xa9'"},  // U+2067, U+2069
        {"lri\xe2\x81\xa6", "$'lri\\xe2\\x81\\xa6'"},                       // U+2066
        {"lrm\xe2\x80\x8e" "rlm\xe2\x80\x8f", "$'lrm\\xe2\\x80\\x8erlm\\xe2\\x80\\x8f'"},  // U+200E, U+200F
        {"alm\xd8\x9c", "$'alm\\xd8\\x9c'"},                                    // U+061C
        {"zwj\xe2\x80\x8d" "nnbsp\xe2\x80\xaf" "wj\xe2\x81\xa0" "fsi?\xe2\x81\xaa" "ar\xd8\x9b", ""},
        // The line and paragraph separators end a line for a reader that
        // follows Unicode; U+2027 and U+2010 beside them stand, as do a
        // space or a zero-width character inside a name.
        {"ls\xe2\x80\xa8" "ps\xe2\x80\xa9", "$'ls\\xe2\\x80\\xa8ps\\xe2\\x80\\xa9'"},
        {"hyphen\xe2\x80\x90" "dot\xe2\x80\xa7" "zwsp\xe2\x80\x8b" "em\xe2\x80\x83" "space", ""},
        // A leading Unicode space would vanish into the alignment as a blank
        // would: the name quoted, the space left as it stands. U+200B (no
        // space, zero width) and U+2010 just past the spaces are no reason.
        {"\xc2\xa0" "nbsp", "$'\xc2\xa0" "nbsp'"},
        {"\xe1\x9a\x80" "ogham", "$'\xe1\x9a\x80" "ogham'"},
        {"\xe2\x80\x80" "enquad", "$'\xe2\x80\x80" "enquad'"},
        {"\xe2\x80\x8a" "hair", "$'\xe2\x80\x8a" "hair'"},
        {"\xe2\x80\xaf" "nnbsp", "$'\xe2\x80\xaf" "nnbsp'"},
        {"\xe2\x81\x9f" "mmsp", "$'\xe2\x81\x9f" "mmsp'"},
        {"\xe3\x80\x80" "ideographic", "$'\xe3\x80\x80" "ideographic'"},
        {"\xe2\x80\x90" "hyphen", ""},
        // What shows as nothing before a blank, or as a blank itself, is as
        // good as a leading blank: a default-ignorable code point (U+200B,
        // U+2060, U+FEFF, U+180E, U+00AD, a variation selector, a tag), a
        // combining mark (U+0301; U+036F and U+0489 end ranges of them,
        // U+0370 does not), a letter that shows blank (U+115F, U+1160,
        // U+3164, U+FFA0, U+2800). Each quoted, left as it stands within.
        {"\xe2\x80\x8b zwsp", "$'\xe2\x80\x8b zwsp'"},
        {"\xe2\x81\xa0 wj", "$'\xe2\x81\xa0 wj'"},
        {"\xef\xbb\xbf bom", "$'\xef\xbb\xbf bom'"},
        {"\xe1\xa0\x8e mvs", "$'\xe1\xa0\x8e mvs'"},
        {"\xc2\xad shy", "$'\xc2\xad shy'"},
        {"\xef\xb8\x8f vs16", "$'\xef\xb8\x8f vs16'"},
        {"\xf3\xa0\x80\x81 tag", "$'\xf3\xa0\x80\x81 tag'"},
        {"\xcc\x81 acute", "$'\xcc\x81 acute'"},
        {"\xcd\xaf mark", "$'\xcd\xaf mark'"},
        {"\xd2\x89 mark", "$'\xd2\x89 mark'"},
        {"\xcd\xb0heta", ""},
        {"\xe1\x85\x9f choseong", "$'\xe1\x85\x9f choseong'"},
        {"\xe1\x85\xa0 jungseong", "$'\xe1\x85\xa0 jungseong'"},
        {"\xe3\x85\xa4 filler", "$'\xe3\x85\xa4 filler'"},
        {"\xef\xbe\xa0 halfwidth", "$'\xef\xbe\xa0 halfwidth'"},
        {"\xe2\xa0\x80 braille", "$'\xe2\xa0\x80 braille'"},
        {"\xe2\xa0\x81" "braille-dot", ""},
        // Unicode 15's: combining marks new in it (U+10EFD, U+1E4EC), format
        // characters that are not default-ignorable (U+FFF9, U+13430), and
        // a byte 0xA0 outside UTF-8, a no-break space in Latin-1.
        {"\xf0\x90\xbb\xbd mark15", "$'\xf0\x90\xbb\xbd mark15'"},
        {"\xe1\xaa\xbf mark14", "$'\xe1\xaa\xbf mark14'"},  // U+1ABF, first of a range new in Unicode 14
        {"\xf0\x9e\x93\xac mark15", "$'\xf0\x9e\x93\xac mark15'"},
        {"\xef\xbf\xb9 annotation", "$'\xef\xbf\xb9 annotation'"},
        {"\xf0\x93\x90\xb0 hieroglyph-joiner", "$'\xf0\x93\x90\xb0 hieroglyph-joiner'"},
        {"\xa0latin1-nbsp", "$'\xa0latin1-nbsp'"},
        // The last two-byte lead: U+07C0 stands. No UTF-8, so their bytes
        // from 0x80 to 0x9F escaped: a three-byte overlong form, a code
        // point above U+10FFFF, a sequence cut short before the name ends.
        {"nko\xdf\x80", ""},
        {"overlong3\xe0\x80\x80", "$'overlong3\xe0\\x80\\x80'"},
        {"beyond\xf4\x90\x80\x80", "$'beyond\xf4\\x90\\x80\\x80'"},
        {"cut\xe2\x80" "x", "$'cut\xe2\\x80x'"},
        // The edges of those rules: the last C1 byte alone and as U+009F; an
        // overlong NUL and a surrogate are no UTF-8, so their bytes 0x80 are
        // C1 bytes, escaped, while the bytes before them, no controls, stand
        // as they are; a lead byte before ASCII holds no C1 byte; "$" alone
        // is no escape.
        {"end\x9f", "$'end\\x9f'"},
        {"u+009f\xc2\x9f", "$'u+009f\\xc2\\x9f'"},
        {"overlong\xc0\x80", "$'overlong\xc0\\x80'"},
        {"lead\xc2" "A", ""},
        {"surrogate\xed\xa0\x80", "$'surrogate\xed\xa0\\x80'"},
        {"$x", ""},
        // A leading blank would vanish into the alignment: " a" and "a"
        // would print alike.
        {" a", "$' a'"},
        {" $'\\x01'", "$' $\\'\\\\x01\\''"},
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
    SKIP_WITHOUT_INTERPOSER();
    TestProgram p;
    const std::string name = "bad\nname";
    write_file(p.dir.file(name), "some bytes");
    RunResult r = run_faulty(p, {name}, {"QUILK_FAULT_FILE=" + name, "QUILK_FAULT_OPEN=1", "QUILK_FAULT_READ_AFTER=3"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "$'bad\\nname': " + io_error_text() + "\n");
    EXPECT_EQ(r.status, 1);
}

TEST(Names, PathNearTheSystemLimit)
{
    TestProgram p;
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
    TestProgram p;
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
    // sanitizers' runtime and a wrapper such as valgrind keep memory of their
    // own. Measured for this build's programs only: another build run by
    // these tests (the static musl one) was seen to peak exactly 1 MiB
    // higher once, where time -v shows its own use grow by 350 KiB.
    const char *which = std::getenv("QUILK_TEST_PROGRAM");
    const bool this_build = which == nullptr || *which == '\0' || std::string(which) == "portable";
    if (!QUILK_SANITIZED && test_wrapper().empty() && this_build) {
        EXPECT_LT(many.peak_rss_kb - few.peak_rss_kb, 1024)
            << few.peak_rss_kb << " KiB for 10, " << many.peak_rss_kb << " KiB for 10,000";
    }
}

TEST(Arguments, LongestPossibleString)
{
    TestProgram p;
    // The kernel's limit on one argument is 32 pages, terminator included.
    const std::string text(32 * 4096 - 1, 's');
    RunResult r = p.run({"-s", text});
    EXPECT_EQ(r.out, string_line(text, oracle_digests(text)));
    EXPECT_EQ(r.status, 0);
}

} // namespace

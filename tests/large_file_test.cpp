// A file over 4 GiB: every 32-bit count (bytes, bits, blocks) wraps somewhere
// in it. Sparse, so it costs no disk; marked bytes near the start, the 4 GiB
// boundary and the end show that every part of it is read.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "tests/oracle.h"
#include "tests/support.h"

namespace {

TEST(LargeFile, OverFourGibMatchesTheOracles)
{
    ScratchDir dir;
    const std::string path = dir.file("big.bin");
    const off_t size = (off_t(1) << 32) + 65;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, size), 0);
    const off_t marks[] = {0, 7, 4096, (off_t(1) << 32) - 3, off_t(1) << 32, (off_t(1) << 32) + 1, size - 1};
    for (off_t at : marks)
        ASSERT_EQ(pwrite(fd, "Q", 1, at), 1);
    close(fd);

    std::vector<std::string> argv = test_wrapper();
    argv.push_back(QUILK_PROGRAM);
    argv.push_back("big.bin");
    RunResult r = run_program(argv, dir.path);
    EXPECT_EQ(r.out, file_group("big.bin", oracle_file(path)));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

} // namespace

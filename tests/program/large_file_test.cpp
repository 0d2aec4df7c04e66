// A file over 4 GiB: every 32-bit count (bytes, bits, blocks) wraps somewhere
// in it. Sparse, so it costs no disk; marked bytes near the start, the 4 GiB
// boundary and the end show that every part of it is read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/oracle.h"
#include "tests/support/support.h"

namespace {

TEST(LargeFile, OverFourGibMatchesTheOracles)
{
    ScratchDir dir;
    const std::string path = dir.file("big.bin");
    const uint64_t size = (uint64_t(1) << 32) + 65;
    std::vector<SparseMark> marks;
    for (uint64_t at : {uint64_t(0), uint64_t(7), uint64_t(4096), (uint64_t(1) << 32) - 3, uint64_t(1) << 32,
                        (uint64_t(1) << 32) + 1, size - 1})
        marks.push_back({at, "Q"});
    write_sparse_file(path, size, marks);

    std::vector<std::string> argv = test_wrapper();
    argv.push_back(QUILK_PROGRAM);
    argv.push_back("big.bin");
    RunResult r = run_program(argv, dir.path);
    EXPECT_EQ(r.out, file_group("big.bin", oracle_file(path)));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

} // namespace

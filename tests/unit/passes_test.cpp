// The file and string passes: open and read failures told apart, once; and
// under each set of versions, reads of every size giving the whole file's
// digest (PassDigests) and the CRC-32 in use agreeing with the byte-at-a-time
// reference (Crc32InUse).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "digest/crc32.h"
#include "passes/crc32_table.h"
#include "passes/passes.h"
#include "output/print.h"
#include "tests/support/engine_sets.h"
#include "tests/support/support.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// Around the SHA-1 pass's 6400-byte pieces, and 1 KiB, the MD passes' pieces
// before they took each read whole.
const size_t file_sizes[] = {0, 1, 63, 64, 1023, 1024, 1025, 6399, 6400, 6401, 3 * 6400 + 1024};

// Each TEST_P on this suite repeats for every set of versions, so its body must not depend on
// which version runs. The plain TEST cases among them run once.
ENGINE_SET_SUITE(PassDigests);

// Each size is checked against sha_of on the same bytes held in memory. The largest, 3 * 6400 +
// 1024 = 20224 bytes, takes several reads and ends on a part of one, so state lost between reads
// would show in the digest.
TEST_P(PassDigests, ShaFileDigestsTheWholeFileWhateverItsSize)
{
    ScratchDir dir;
    for (size_t size : file_sizes) {
        std::string bytes = pattern_bytes(size, static_cast<uint32_t>(size));
        write_file(dir.file("f"), bytes);
        ShaDigest digest;
        // ASSERT rather than EXPECT: digest has no initial value, and a pass that fails leaves it
        // unset, so the comparison below must not run then.
        ASSERT_EQ(sha_file(dir.file("f").c_str(), &digest), PASS_OK) << size;
        EXPECT_EQ(sha_hex(digest.word), sha_of(bytes)) << size << " bytes";
    }
}

TEST(PassAgain, EveryByteOfTheCheckIsCompared)
{
    // The first pass's check with any one of its bytes other than the
    // bytes' own: the later pass over the same file finds a change. The
    // file is too large to be held, so the check is what is compared.
    ScratchDir dir;
    const std::string bytes = pattern_bytes(PASS_HELD_SIZE + 10000, 12);
    write_file(dir.file("f"), bytes);
    ShaDigest digest;
    FirstPass first;
    ASSERT_EQ(sha_file(dir.file("f").c_str(), &digest, &first), PASS_OK);
    ASSERT_FALSE(first.has_every_digest);
    ASSERT_FALSE(first.expected.held);
    for (size_t i = 0; i < CHECK_BYTES; i++) {
        PassExpected expected = first.expected;
        expected.check[i] ^= 0x01;
        PassState state;
        pass_start(&state, FEED_MD5);
        EXPECT_EQ(pass_again(dir.file("f").c_str(), 1024, &state, &expected).status, PASS_CHANGED) << "byte " << i;
    }
    PassState state;
    pass_start(&state, FEED_MD5);
    EXPECT_EQ(pass_again(dir.file("f").c_str(), 1024, &state, &first.expected).status, PASS_OK);
}

TEST(PassAgain, EveryByteOfAHeldFileIsCompared)
{
    // A file small enough to be held: rewritten between the passes with one
    // byte changed, first, in the middle or last, or a byte longer or
    // shorter, it is another file; rewritten with its own bytes, whose
    // times moved, it is the same.
    ScratchDir dir;
    const std::string path = dir.file("f");
    for (size_t size : {size_t(1), size_t(4096), size_t(5000), PASS_HELD_SIZE}) {
        const std::string bytes = pattern_bytes(size, 13);
        write_file(path, bytes);
        ShaDigest digest;
        FirstPass first;
        ASSERT_EQ(sha_file(path.c_str(), &digest, &first), PASS_OK) << size;
        ASSERT_TRUE(first.expected.held) << size;
        auto again = [&](const std::string &now) {
            write_file(path, now);
            PassState state;
            pass_start(&state, FEED_MD5);
            return pass_again(path.c_str(), 1024, &state, &first.expected).status;
        };
        for (size_t at : {size_t(0), size / 2, size - 1}) {
            std::string changed = bytes;
            changed[at] ^= 0x20;
            EXPECT_EQ(again(changed), PASS_CHANGED) << size << " bytes, byte " << at;
        }
        EXPECT_EQ(again(bytes + "x"), PASS_CHANGED) << size << " bytes, one more";
        EXPECT_EQ(again(bytes.substr(0, size - 1)), PASS_CHANGED) << size << " bytes, one less";
        EXPECT_EQ(again(bytes), PASS_OK) << size << " bytes, the same again";
    }
}

// The second name is a directory. POSIX lets a directory be opened for reading and refuses only
// the read, so this checks that sha_file still answers PASS_CANT_OPEN and not PASS_READ_ERROR. It
// must also stay silent, unlike crc32_file, which prints its own line for a failed open.
TEST(ShaFile, OpenFailuresLeaveTheDigestAlone)
{
    ScratchDir dir;
    for (std::string name : {dir.file("missing"), dir.path}) {
        ShaDigest digest = {{1, 2, 3, 4, 5}};
        CaptureStderr();
        EXPECT_EQ(sha_file(name.c_str(), &digest), PASS_CANT_OPEN) << name;
        EXPECT_EQ(GetCapturedStderr(), "") << name;
        EXPECT_EQ(digest.word[0], 1u);
        EXPECT_EQ(digest.word[4], 5u);
    }
}

TEST(PassOpen, FileOverFourGibOpensWithItsSizeAndReadsPastTheEdge)
{
    // On a 32-bit system this needs the C library's 64-bit offsets; without
    // them the open fails. Sparse, so it costs no disk and no time to read.
    ScratchDir dir;
    const std::string path = dir.file("big.bin");
    // The size is 2^32 + 65 = 4294967361 bytes; cut to 32 bits it would read as 65, so a truncated
    // size can't pass for the right one.
    write_sparse_file(path, (uint64_t(1) << 32) + 65, {{uint64_t(1) << 32, "edge"}});

    FileIdentity identity;
    int fd = pass_open(path.c_str(), &identity);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    EXPECT_TRUE(identity.regular);
    EXPECT_EQ(identity.size, (uint64_t(1) << 32) + 65);
    // Two bytes before the 4 GiB edge, so that one read of six crosses it: two zeros from the
    // hole, then the four letters written at 2^32.
    ASSERT_EQ(lseek(fd, (off_t(1) << 32) - 2, SEEK_SET), (off_t(1) << 32) - 2);
    unsigned char bytes[7] = {};
    EXPECT_EQ(os_read(fd, bytes, 6), 6);
    // Both strings are built with an explicit length of 6, since the data starts with NULs and a
    // plain C string would end before its first byte.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(bytes), 6), std::string("\0\0edge", 6));
    os_close(fd);
}

TEST(PassOpen, EveryFieldOfTheIdentityTellsAnotherFileApart)
{
    // Each field alone must tell: a change can move one and keep the rest
    // (an append within the clock's grain; a rewrite with its times put
    // back; a copy renamed over the name).
    const FileIdentity base = {true, false, 1, 2, 3, 4000000001, 5000000001};
    // Seven copies of base, each then changed in one place; the names in fields follow the same
    // order and serve only the failure messages.
    FileIdentity cases[7];
    for (FileIdentity &c : cases)
        c = base;
    cases[0].regular = false;
    cases[1].device = 9;
    cases[2].inode = 9;
    cases[3].size = 4;
    cases[4].modified += 1;  // one nanosecond
    cases[5].changed += 1;
    // 5000000001 - 1000000000 = 4000000001: the part below a second stays at 1 ns, so a comparison
    // of nanoseconds alone would miss this change. It also moves the time backwards, which must
    // count as a difference too.
    cases[6].changed -= 1000000000;
    const char *fields[] = {"regular", "device", "inode", "size", "modified", "changed", "changed (seconds)"};
    EXPECT_TRUE(same_file(&base, &base));
    for (int i = 0; i < 7; i++) {
        // Asked in both orders, since the answer must not depend on which identity was taken
        // first.
        EXPECT_FALSE(same_file(&base, &cases[i])) << fields[i];
        EXPECT_FALSE(same_file(&cases[i], &base)) << fields[i];
    }
}

TEST(PassOpen, DescribesTheModificationTimeToTheNanosecond)
{
    ScratchDir dir;
    const std::string path = dir.file("f");
    write_file(path, "abc");
    // The first entry is the access time, the second the modification time. The odd 123456789 ns
    // would be lost by anything that keeps whole seconds, milliseconds or microseconds.
    struct timespec times[2] = {{1000000000, 123456789}, {1000000000, 123456789}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    FileIdentity identity;
    int fd = pass_open(path.c_str(), &identity);
    ASSERT_GE(fd, 0);
    os_close(fd);
    // The expected value is 1000000000123456789. The int64_t on the first factor makes the product
    // 64 bits wide; two plain ints would overflow.
    EXPECT_EQ(identity.modified, int64_t(1000000000) * 1000000000 + 123456789);
    EXPECT_EQ(identity.size, 3u);
    EXPECT_TRUE(identity.regular);
}

TEST(PassOpen, NoWaitDoesNotWaitForAFifosWriter)
{
    // A FIFO that nobody writes: the open returns at once and shows a stream.
    ScratchDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The true asks for an open that does not wait. A blocking open of a FIFO for reading sleeps
    // until a writer comes, and as none does here, the test would hang instead of failing.
    int fd = os_open_read(fifo.c_str(), true);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    FileIdentity identity;
    os_describe(fd, &identity);
    EXPECT_FALSE(identity.regular);
    os_close(fd);
}

// The file opens but can't be read, so the failure comes after the pass has begun. The digest must
// keep its old words, and the error line goes to stderr, where a failed open prints nothing.
TEST(ShaFile, ReadErrorIsReportedNotDigested)
{
    ShaDigest digest = {{1, 2, 3, 4, 5}};
    CaptureStderr();
    EXPECT_EQ(sha_file(READ_ERROR_FILE.c_str(), &digest), PASS_READ_ERROR);
    EXPECT_EQ(GetCapturedStderr(), read_error_line());
    EXPECT_EQ(digest.word[0], 1u);
}

TEST_P(PassDigests, ShaStringDigestsTheBytesBeforeTheNul)
{
    ShaDigest digest;
    sha_string("", &digest);
    EXPECT_EQ(sha_hex(digest.word), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    sha_string("abc", &digest);
    EXPECT_EQ(sha_hex(digest.word), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // The literal holds seven bytes, but sha_string gets no length and stops at the first NUL, so
    // the digest is that of "abc" again.
    sha_string("abc\0def", &digest);
    EXPECT_EQ(sha_hex(digest.word), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST_P(PassDigests, MdFilesPrintTheWholeFilesDigestWhateverItsSize)
{
    ScratchDir dir;
    std::string name = dir.file("f");
    for (size_t size : file_sizes) {
        std::string bytes = pattern_bytes(size, static_cast<uint32_t>(size));
        write_file(name, bytes);
        // Both passes print into one capture, so the comparison also fixes the spacing, the name
        // as it was given and the newline that ends each line.
        CaptureStdout();
        EXPECT_EQ(md5_file(name.c_str()), PASS_OK);
        EXPECT_EQ(md4_file(name.c_str()), PASS_OK);
        EXPECT_EQ(GetCapturedStdout(),
                  "(MD5)  " + name + ":   " + md5_of(bytes) + "\n(MD4)  " + name + ":   " + md4_of(bytes) + "\n")
            << size << " bytes";
    }
}

// The two failures go to different streams: a failed open is told on stdout, where the digest line
// would have stood, and a read error on stderr. As stdout must hold just the two open failures, a
// read error may not leave even the start of a digest line behind.
TEST(MdFiles, FailuresPrintNoDigestLine)
{
    CaptureStdout();
    CaptureStderr();
    EXPECT_EQ(md5_file("no-such-file"), PASS_CANT_OPEN);
    EXPECT_EQ(md4_file("no-such-file"), PASS_CANT_OPEN);
    EXPECT_EQ(md5_file(READ_ERROR_FILE.c_str()), PASS_READ_ERROR);
    EXPECT_EQ(md4_file(READ_ERROR_FILE.c_str()), PASS_READ_ERROR);
    EXPECT_EQ(GetCapturedStderr(), read_error_line() + read_error_line());
    EXPECT_EQ(GetCapturedStdout(), "no-such-file can't be opened\nno-such-file can't be opened\n");
}

// The bytes from 0x80 up also guard against sign extension: 0xff must print as ff, not ffffffff.
// No newline follows the digits; the caller adds what ends the line.
TEST(MdFiles, DigestBytesBelowSixteenKeepTheirLeadingZero)
{
    const MdDigest digest = {{0x00, 0x01, 0x02, 0x0a, 0x0f, 0x10, 0x7f, 0x80, 0xab, 0xcd, 0xef, 0xf0, 0xfe, 0xff,
                              0x05, 0x09}};
    CaptureStdout();
    print_md_digest(&digest);
    EXPECT_EQ(GetCapturedStdout(), "0001020a0f107f80abcdeff0feff0509");
}

TEST(Crc32, TableMatchesTheReflectedPolynomial)
{
    EXPECT_EQ(crc32_table[0], 0u);
    EXPECT_EQ(crc32_table[1], 0x77073096u);
    // Entry 128 is the polynomial itself: seven shifts bring 0x80 down to 1 without an exclusive
    // or, and the eighth shifts that 1 out and brings 0xEDB88320 in.
    EXPECT_EQ(crc32_table[128], 0xEDB88320u);
    EXPECT_EQ(crc32_table[255], 0x2D02EF8Du);
}

// Every length up to a few folds, at every alignment, from several registers.
void expect_agrees_with_bytewise(uint32_t (*update)(uint32_t, const unsigned char *, size_t))
{
    // The buffer's own alignment doesn't matter, as sixteen offsets in a row cover every remainder
    // modulo 16. Lengths go one by one up to 200, then by 37, an odd step that keeps changing the
    // tail left after whole blocks. ASSERT ends the helper at the first mismatch, so one fault
    // doesn't print thousands of lines.
    const std::string bytes = pattern_bytes(600, 99);
    auto data = reinterpret_cast<const unsigned char *>(bytes.data());
    for (uint32_t reg : {0xFFFFFFFFu, 0u, 0x12345678u})
        for (size_t align = 0; align < 16; align++)
            for (size_t length = 0; length + align <= bytes.size(); length += (length < 200 ? 1 : 37))
                ASSERT_EQ(update(reg, data + align, length), crc32_update_bytewise(reg, data + align, length))
                    << "length " << length << ", offset " << align << ", register " << reg;
}

TEST(Crc32, SlicingAgreesWithTheByteAtATimeReference)
{
    // crc32_compress_slicing updates the register through a pointer, so the lambda gives it the
    // shape the helper takes. Its last argument counts blocks, which for CRC-32 are single bytes.
    expect_agrees_with_bytewise([](uint32_t reg, const unsigned char *data, size_t length) {
        crc32_compress_slicing(&reg, data, length);
        return reg;
    });
}

ENGINE_SET_SUITE(Crc32InUse);

TEST_P(Crc32InUse, AgreesWithTheByteAtATimeReference)
{
    expect_agrees_with_bytewise(crc32_update);
}

TEST_P(PassDigests, Crc32FileValues)
{
    struct Case {
        std::string bytes;
        uint32_t crc;
        const char *why;
    };
    // The zero byte needs the count-and-character constructor: a string made from "\0" alone would
    // be empty and repeat the first case.
    const Case cases[] = {
        {"", 0, "empty: the register is only complemented"},
        {"123456789", 0xCBF43926, "the CRC-32 check value"},
        {"abc", 0x352441C2, "abc"},
        {std::string(1, '\0'), 0xD202EF8D, "a single zero byte"},
        {"c", 0x06B9DF6F, "a leading zero nibble"},
        {"\r\n\x1a", 0xF0145BB1, "line-end and end-of-file bytes as they stand"},
    };
    ScratchDir dir;
    for (const Case &c : cases) {
        write_file(dir.file("f"), c.bytes);
        // A start value that is none of the expected ones, so a pass that returned PASS_OK without
        // storing its result would be caught.
        uint32_t crc = 0x12345678;
        EXPECT_EQ(crc32_file(dir.file("f").c_str(), &crc), PASS_OK) << c.why;
        EXPECT_EQ(crc, c.crc) << c.why;
    }
}

// Here a failed open does print to stderr, with the system's reason after the name. The one
// capture spans both calls, so it also fixes the order of the two lines.
TEST(Crc32, FailuresAreReportedAndLeaveTheValueAlone)
{
    uint32_t crc = 0x12345678;
    CaptureStderr();
    EXPECT_EQ(crc32_file("no-such-file", &crc), PASS_CANT_OPEN);
    EXPECT_EQ(crc32_file(READ_ERROR_FILE.c_str(), &crc), PASS_READ_ERROR);
    EXPECT_EQ(GetCapturedStderr(), "no-such-file: No such file or directory\n" + read_error_line());
    EXPECT_EQ(crc, 0x12345678u);
}

} // namespace

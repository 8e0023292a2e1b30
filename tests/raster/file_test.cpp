// krnOpen, krnRead, krnWrite, krnSeek and krnClose on real files: buffered reads and writes
// mixed with seeks keep exact positions, failures give -1 or short counts, and the injected
// read and write failures cut counts per thread.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "raster_kernel.h"
#include "raster_test_control.h"

namespace {

constexpr int32_t kReadFlags = KRN_O_BINARY | KRN_O_RDONLY;
constexpr int32_t kReadPermission = KRN_S_IREAD;
constexpr int32_t kCreateFlags = KRN_O_RDWR | KRN_O_CREAT | KRN_O_TRUNC; // 0x302
constexpr int32_t kCreatePermission = KRN_S_IWRITE;

// Gives each test a file of its own, named after the test and the process id so that parallel runs
// do not collide. The helpers go through standard streams instead of the krn calls, so a mistake
// in the tested code cannot hide itself by being made the same way on both sides.
class FileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        krnTestResetFaults();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ =
            ::testing::TempDir() + "rasterfile_" + info->name() + "_" + std::to_string(::getpid());
    }
    void TearDown() override {
        krnTestResetFaults();
        // The result is ignored on purpose of the call's use here: tests that never create the
        // file have nothing to remove.
        std::remove(path_.c_str());
    }

    // Replaces any earlier content. The stream is flushed and closed when the function returns, so
    // a krnOpen after it sees all the bytes.
    void writeWithStdio(const std::vector<unsigned char>& bytes) {
        std::ofstream out(path_, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    // Call this after krnClose when the file was written through a handle: until then, bytes may
    // still sit in the handle's buffer.
    std::vector<unsigned char> readWithStdio() {
        std::ifstream in(path_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::string path_;
};

// The i / 251 term breaks the 256-byte period that i * 31 has alone, so data taken from the wrong
// block shows up. Index 0 gives 0, index 256 gives 1, and index 65536 gives 5, because 65536 / 251
// is 261 and 261 & 0xFF is 5.
std::vector<unsigned char> pattern(size_t size) {
    std::vector<unsigned char> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>((i * 31 + i / 251) & 0xFF);
    return bytes;
}

// The writes are 1000 single bytes, then 1000 pieces of 100, then the remaining 199000 bytes in
// one call. Whatever way they are split, the file must come out as one unbroken run.
TEST_F(FileTest, WritesInMixedSizesAndReadsBackByteByByte) {
    // Larger than several buffers, written as single bytes, small pieces and one large run.
    const std::vector<unsigned char> bytes = pattern(300000);
    int32_t file = krnOpen(path_.c_str(), kCreateFlags, kCreatePermission);
    ASSERT_GE(file, 0);
    size_t at = 0;
    for (; at < 1000; ++at)
        ASSERT_EQ(krnWrite(file, &bytes[at], 1), 1);
    for (; at < 101000; at += 100)
        ASSERT_EQ(krnWrite(file, &bytes[at], 100), 100);
    ASSERT_EQ(krnWrite(file, &bytes[at], static_cast<int32_t>(bytes.size() - at)),
              static_cast<int32_t>(bytes.size() - at));
    EXPECT_EQ(krnClose(file), 1);
    // Compared through a separate stream first, so a fault in writing is told apart from one in
    // the krnRead loop that follows.
    ASSERT_EQ(readWithStdio(), bytes);

    file = krnOpen(path_.c_str(), kReadFlags, kReadPermission);
    ASSERT_GE(file, 0);
    for (size_t i = 0; i < bytes.size(); ++i) {
        unsigned char byte = 0;
        ASSERT_EQ(krnRead(file, &byte, 1), 1) << "at " << i;
        ASSERT_EQ(byte, bytes[i]) << "at " << i;
    }
    unsigned char byte = 0;
    // The end of the file gives 0, not -1, so callers can tell it from a bad handle or argument.
    EXPECT_EQ(krnRead(file, &byte, 1), 0);
    EXPECT_EQ(krnClose(file), 1);
}

TEST_F(FileTest, SeeksBetweenReadsLandExactly) {
    const std::vector<unsigned char> bytes = pattern(200000);
    writeWithStdio(bytes);
    int32_t file = krnOpen(path_.c_str(), kReadFlags, kReadPermission);
    ASSERT_GE(file, 0);
    unsigned char byte = 0;
    // Fills the read buffer before the first seek, so that the step to 10 lands among bytes
    // already read ahead.
    ASSERT_EQ(krnRead(file, &byte, 1), 1);

    struct Step {
        int32_t offset;
        int32_t origin;
        int32_t position; // expected result of the seek
    };
    // Each step is followed by a read of one byte, so a relative step starts one past the previous
    // position. After 10 the file stands at 11, and 5 more gives 16. It then stands at 17, and 12
    // back gives 5. From 150001, going back 100000 gives 50001. A seek counted from the end of the
    // read-ahead bytes would miss these numbers.
    const Step steps[] = {
        {10, KRN_SEEK_SET, 10},         // inside the bytes read ahead
        {5, KRN_SEEK_CUR, 16},          // forward, after the one byte read at 10
        {-12, KRN_SEEK_CUR, 5},         // backwards
        {150000, KRN_SEEK_SET, 150000}, // far beyond the buffer
        {-100000, KRN_SEEK_CUR, 50001}, // far back
        {-1, KRN_SEEK_END, 199999},     // the last byte
        {65535, KRN_SEEK_SET, 65535},   // a buffer boundary
    };
    for (const Step& step : steps) {
        ASSERT_EQ(krnSeek(file, step.offset, step.origin), step.position)
            << step.offset << " from " << step.origin;
        ASSERT_EQ(krnRead(file, &byte, 1), 1);
        EXPECT_EQ(byte, bytes[static_cast<size_t>(step.position)]) << "at " << step.position;
    }
    // A read across the buffer boundary continues with the right bytes.
    unsigned char run[4];
    ASSERT_EQ(krnRead(file, run, 4), 4);
    EXPECT_EQ(std::vector<unsigned char>(run, run + 4),
              std::vector<unsigned char>(bytes.begin() + 65536, bytes.begin() + 65540));
    EXPECT_EQ(krnSeek(file, 0, KRN_SEEK_END), 200000);
    EXPECT_EQ(krnRead(file, &byte, 1), 0);
    EXPECT_EQ(krnClose(file), 1);
}

// Covers a target before the start, both absolute and relative (40 - 41 = -1), a target too large
// for the 32-bit result, and an unknown origin.
TEST_F(FileTest, RejectedSeeksLeaveThePosition) {
    writeWithStdio(pattern(100));
    int32_t file = krnOpen(path_.c_str(), kReadFlags, kReadPermission);
    ASSERT_GE(file, 0);
    ASSERT_EQ(krnSeek(file, 40, KRN_SEEK_SET), 40);
    EXPECT_EQ(krnSeek(file, -1, KRN_SEEK_SET), -1);
    EXPECT_EQ(krnSeek(file, -41, KRN_SEEK_CUR), -1);
    EXPECT_EQ(krnSeek(file, INT32_MAX, KRN_SEEK_END), -1);
    EXPECT_EQ(krnSeek(file, 0, 3), -1);
    // A relative seek by 0 changes nothing and reports the position, which must still be the 40
    // set before the refused calls.
    EXPECT_EQ(krnSeek(file, 0, KRN_SEEK_CUR), 40);
    krnClose(file);
}

// The vector expected follows each write made through the handle, so it serves both for the checks
// along the way and for the whole file at the end.
TEST_F(FileTest, ReadsAndWritesInterleaveOnOneHandle) {
    writeWithStdio(pattern(100000));
    std::vector<unsigned char> expected = pattern(100000);
    // Opened without the create and truncate flags, so the 100000 bytes survive. The permission
    // can be 0 because no file is created.
    int32_t file = krnOpen(path_.c_str(), KRN_O_RDWR | KRN_O_BINARY, 0);
    ASSERT_GE(file, 0);
    unsigned char got[3];
    // A write after a read lands right after the bytes read, not after the bytes read ahead.
    ASSERT_EQ(krnRead(file, got, 3), 3);
    // The position is 3 here, so the two bytes replace indexes 3 and 4, and the next read must
    // return index 5.
    ASSERT_EQ(krnWrite(file, "AB", 2), 2);
    expected[3] = 'A';
    expected[4] = 'B';
    // A read after a write sees what follows the write, then what was written.
    ASSERT_EQ(krnRead(file, got, 1), 1);
    EXPECT_EQ(got[0], expected[5]);
    ASSERT_EQ(krnSeek(file, 2, KRN_SEEK_SET), 2);
    ASSERT_EQ(krnRead(file, got, 3), 3);
    EXPECT_EQ(std::vector<unsigned char>(got, got + 3),
              std::vector<unsigned char>(expected.begin() + 2, expected.begin() + 5));
    // Writing far away, then reading back across the written bytes.
    ASSERT_EQ(krnSeek(file, 70000, KRN_SEEK_SET), 70000);
    ASSERT_EQ(krnWrite(file, "xyz", 3), 3);
    expected[70000] = 'x';
    expected[70001] = 'y';
    expected[70002] = 'z';
    // The write ended at 70003, so four back is 69999. The five bytes read next cover one old
    // byte, the three written and one old byte after them. A write that was misplaced or still
    // unseen by reads would show.
    ASSERT_EQ(krnSeek(file, -4, KRN_SEEK_CUR), 69999);
    unsigned char around[5];
    ASSERT_EQ(krnRead(file, around, 5), 5);
    EXPECT_EQ(std::vector<unsigned char>(around, around + 5),
              std::vector<unsigned char>(expected.begin() + 69999, expected.begin() + 70004));
    // Writing past the end extends the file.
    ASSERT_EQ(krnSeek(file, 0, KRN_SEEK_END), 100000);
    ASSERT_EQ(krnWrite(file, "!", 1), 1);
    expected.push_back('!');
    EXPECT_EQ(krnSeek(file, 0, KRN_SEEK_END), 100001);
    EXPECT_EQ(krnClose(file), 1);
    EXPECT_EQ(readWithStdio(), expected);
}

// Without truncation the three bytes would overwrite the start and leave the other 4997 old ones
// behind.
TEST_F(FileTest, CreateTruncatesAnExistingFile) {
    writeWithStdio(pattern(5000));
    int32_t file = krnOpen(path_.c_str(), kCreateFlags, kCreatePermission);
    ASSERT_GE(file, 0);
    ASSERT_EQ(krnWrite(file, "abc", 3), 3);
    EXPECT_EQ(krnClose(file), 1);
    EXPECT_EQ(readWithStdio(), (std::vector<unsigned char>{'a', 'b', 'c'}));
}

TEST_F(FileTest, FailedOpensGiveMinusOne) {
    struct Case {
        std::string name;
        int32_t flags;
        const char* what;
    };
    // A plain POSIX open accepts a directory for reading, so that case cannot be left to the
    // system call alone. The last two entries use a path whose folder exists, so there the flags
    // are the reason for the refusal.
    const Case cases[] = {
        {path_ + "_missing", kReadFlags, "a missing file"},
        {::testing::TempDir(), kReadFlags, "a directory"},
        {path_ + "_nofolder/file", kCreateFlags, "creating in a missing folder"},
        {path_, kCreateFlags | 0x10000, "unknown flags"},
        {path_, KRN_O_WRONLY | KRN_O_RDWR | KRN_O_CREAT, "two access modes"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(krnOpen(c.name.c_str(), c.flags, kCreatePermission), -1) << c.what;
    EXPECT_EQ(krnOpen(nullptr, kReadFlags, kReadPermission), -1);
}

TEST_F(FileTest, BadHandlesGiveMinusOne) {
    int32_t closed = krnOpen(path_.c_str(), kCreateFlags, kCreatePermission);
    ASSERT_GE(closed, 0);
    ASSERT_EQ(krnClose(closed), 1);
    unsigned char byte = 0;
    // Includes 0, 1 and 2: these numbers name the process's standard streams as descriptors, and
    // the krn calls must refuse them, krnClose above all. The closed handle stays invalid because
    // nothing is opened after it that could take its number. The rest are negative or far out of
    // range.
    for (int32_t handle : {-1, 0, 1, 2, closed, 1 << 20, INT32_MIN}) {
        EXPECT_EQ(krnRead(handle, &byte, 1), -1) << handle;
        EXPECT_EQ(krnWrite(handle, &byte, 1), -1) << handle;
        EXPECT_EQ(krnSeek(handle, 0, KRN_SEEK_SET), -1) << handle;
        EXPECT_EQ(krnClose(handle), -1) << handle;
    }
}

// Two handles are open on one file at the same time, and each keeps its own access mode. The wrong
// direction, a negative count and a null buffer give -1, while a read of zero bytes is valid and
// gives 0.
TEST_F(FileTest, AccessModeAndArgumentsAreChecked) {
    writeWithStdio(pattern(10));
    int32_t reading = krnOpen(path_.c_str(), kReadFlags, kReadPermission);
    int32_t writing = krnOpen(path_.c_str(), KRN_O_WRONLY, 0);
    ASSERT_GE(reading, 0);
    ASSERT_GE(writing, 0);
    EXPECT_NE(reading, writing);
    unsigned char byte = 0;
    EXPECT_EQ(krnWrite(reading, &byte, 1), -1);
    EXPECT_EQ(krnRead(writing, &byte, 1), -1);
    EXPECT_EQ(krnRead(reading, &byte, -1), -1);
    EXPECT_EQ(krnRead(reading, nullptr, 1), -1);
    EXPECT_EQ(krnRead(reading, &byte, 0), 0);
    EXPECT_EQ(krnWrite(writing, &byte, -1), -1);
    EXPECT_EQ(krnWrite(writing, nullptr, 1), -1);
    EXPECT_EQ(krnClose(reading), 1);
    EXPECT_EQ(krnClose(writing), 1);
}

// The allowance is 10 bytes across calls: the first read takes 4, the second asks for 8 and gets
// the remaining 6, and later ones get 0. The failure looks like a short read, not like -1.
TEST_F(FileTest, InjectedReadFailureCutsCountsThenDeliversNothing) {
    writeWithStdio(pattern(1000));
    int32_t file = krnOpen(path_.c_str(), kReadFlags, kReadPermission);
    ASSERT_GE(file, 0);
    unsigned char buffer[16];
    krnTestFailReadsAfter(10);
    EXPECT_EQ(krnRead(file, buffer, 4), 4);
    EXPECT_EQ(krnRead(file, buffer, 8), 6);
    // The second read started at index 4, so its sixth byte is index 9, the last one the allowance
    // covers.
    EXPECT_EQ(buffer[5], pattern(1000)[9]);
    EXPECT_EQ(krnRead(file, buffer, 1), 0);
    // Another thread's reads are not cut.
    int32_t otherRead = -2;
    std::thread other([&] {
        int32_t second = krnOpen(path_.c_str(), kReadFlags, kReadPermission);
        otherRead = krnRead(second, buffer, 16);
        krnClose(second);
    });
    // The thread writes into the shared buffer, so it must finish before this thread uses that
    // buffer again.
    other.join();
    EXPECT_EQ(otherRead, 16);
    krnTestFailReadsAfter(-1);
    // A negative allowance lifts the cut. Reading resumes at index 10, which shows that the
    // undelivered bytes were not skipped.
    EXPECT_EQ(krnRead(file, buffer, 2), 2);
    EXPECT_EQ(buffer[0], pattern(1000)[10]);
    EXPECT_EQ(krnClose(file), 1);
}

// With 5 bytes allowed, "abc" goes in whole, "defg" is cut to "de", and "h" is refused with 0.
TEST_F(FileTest, InjectedWriteFailureCutsCountsThenWritesNothing) {
    int32_t file = krnOpen(path_.c_str(), kCreateFlags, kCreatePermission);
    ASSERT_GE(file, 0);
    krnTestFailWritesAfter(5);
    EXPECT_EQ(krnWrite(file, "abc", 3), 3);
    EXPECT_EQ(krnWrite(file, "defg", 4), 2);
    EXPECT_EQ(krnWrite(file, "h", 1), 0);
    krnTestResetFaults();
    // The refused bytes must not move the position: "ij" follows "e" directly, and the file holds
    // "abcdeij" with no gap.
    EXPECT_EQ(krnWrite(file, "ij", 2), 2);
    EXPECT_EQ(krnClose(file), 1);
    EXPECT_EQ(readWithStdio(), (std::vector<unsigned char>{'a', 'b', 'c', 'd', 'e', 'i', 'j'}));
}

TEST_F(FileTest, FullDeviceGivesShortWritesAndAFailedClose) {
    // A device of the test's own with the numbers of the full device (character device 1, 7),
    // never the system's node.
    if (::mknod(path_.c_str(), S_IFCHR | 0600, makedev(1, 7)) != 0)
        GTEST_SKIP() << "a private full device needs mknod (root): " << std::strerror(errno);
    const char* full = path_.c_str();
    // Buffered bytes fail only when they are written out: krnClose reports it.
    int32_t file = krnOpen(full, KRN_O_WRONLY, 0);
    ASSERT_GE(file, 0);
    // Reports all 3 bytes as written because they are still only in the buffer. A caller that
    // ignores the result of krnClose would miss the loss.
    EXPECT_EQ(krnWrite(file, "abc", 3), 3);
    EXPECT_LT(krnClose(file), 0);
    // More than a buffer's worth fails in krnWrite itself.
    const std::vector<unsigned char> bytes = pattern(200000);
    file = krnOpen(full, KRN_O_WRONLY, 0);
    ASSERT_GE(file, 0);
    // Only a short count is required, not an exact one, since how many bytes are accepted before
    // the device refuses depends on the buffering.
    EXPECT_LT(krnWrite(file, bytes.data(), static_cast<int32_t>(bytes.size())),
              static_cast<int32_t>(bytes.size()));
    // Once the device has refused data, even a single further byte is not accepted, and closing
    // still reports the failure.
    EXPECT_EQ(krnWrite(file, "x", 1), 0);
    EXPECT_LT(krnClose(file), 0);
    struct stat status {};
    // lstat does not follow links, so a node replaced by a link would be noticed too. The check
    // shows that opening, writing and closing left the device node in place.
    ASSERT_EQ(::lstat(full, &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode)) << "the device is still a device";
}

} // namespace

// krnAlloc and krnFree: refused sizes, the account of live blocks by tag, and the injected
// allocation failures of raster_test_control.h.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "allocation_sweep.h"
#include "raster_kernel.h"
#include "raster_test_control.h"

namespace {

// Drives krnAlloc and krnFree and checks them against the kernel's test counters: live blocks,
// live bytes, a text report and a count of allocations. Each test works under tags of its own
// beginning with "memtest/", so counts taken by prefix see just its blocks. Tests that inject
// failures arm a countdown that later krnAlloc calls on the same thread use up. The fixture resets
// that state before and after each test, so a countdown left armed cannot fail an allocation in
// the next one.
class MemoryTest : public ::testing::Test {
  protected:
    void SetUp() override { krnTestResetFaults(); }
    void TearDown() override { krnTestResetFaults(); }
};

// The first call has no buffer and just returns the length; the second writes the text into a
// buffer one byte longer, for the terminator. Blocks under the prefix must not change between the
// two calls, or the lengths differ.
std::string report(const char* prefix) {
    int32_t length = krnTestLiveReport(prefix, nullptr, 0);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    EXPECT_EQ(krnTestLiveReport(prefix, text.data(), length + 1), length);
    text.resize(static_cast<size_t>(length));
    return text;
}

TEST_F(MemoryTest, RefusesEmptyAndOverflowingSizes) {
    struct Case {
        uint32_t count;
        uint32_t size;
        const char* what;
    };
    // Multiplied in 32 bits, these would look harmless: 0x10000 * 0x10000 becomes 0, UINT32_MAX *
    // 2 becomes 0xFFFFFFFE, and UINT32_MAX squared becomes 1, which would hand out a one-byte
    // block.
    const Case cases[] = {
        {0, 16, "a count of zero"},
        {16, 0, "a size of zero"},
        {0x10000, 0x10000, "a product of exactly 2^32"},
        {UINT32_MAX, 2, "a product that wraps 32 bits"},
        {UINT32_MAX, UINT32_MAX, "the largest product"},
    };
    for (const Case& c : cases) {
        int64_t allocations = krnTestAllocationCount();
        EXPECT_EQ(krnAlloc(c.count, c.size, __LINE__, "memtest/refused"), nullptr) << c.what;
        EXPECT_EQ(krnTestAllocationCount(), allocations) << c.what << " counts as allocation";
    }
    EXPECT_EQ(krnTestLiveBlocks("memtest/refused"), 0);
}

TEST_F(MemoryTest, BlockIsUsableAndNotZeroed) {
    // Count times size gives 3 * 7 = 21 bytes, the length that the fill and the loop below cover.
    auto* block = static_cast<unsigned char*>(krnAlloc(3, 7, __LINE__, "memtest/usable"));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(max_align_t), 0u);
    // Fresh blocks carry a fill pattern, so code relying on zeroed memory fails visibly.
    EXPECT_NE(block[0], 0);
    // Just the low byte of the value is stored, so 0x1234 fills with 0x34.
    krnFill(block, 0x1234, 21);
    for (int i = 0; i < 21; ++i)
        ASSERT_EQ(block[i], 0x34);
    const char text[] = "abcdefghij";
    krnCopy(block, text, sizeof text);
    // Bytes 0 to 7, "abcdefgh", move to 2 to 9. A plain forward byte copy would read bytes it had
    // already overwritten and give "ababababab", so krnCopy has to act like memmove.
    krnCopy(block + 2, block, 8); // overlapping
    EXPECT_EQ(std::memcmp(block, "ababcdefgh", 10), 0);
    krnFree(block, __LINE__, "memtest/usable");
    // Freeing null must be accepted; the sweep test below relies on it when an allocation has
    // failed.
    krnFree(nullptr, __LINE__, "memtest/usable");
}

TEST_F(MemoryTest, AccountsLiveBlocksByTagAndPrefix) {
    // Fixed numbers stand in for __LINE__ here because the report prints them and is compared as
    // text.
    void* a1 = krnAlloc(1, 10, 11, "memtest/acct/alpha");
    void* a2 = krnAlloc(4, 5, 12, "memtest/acct/alpha");
    void* b = krnAlloc(5, 1, 13, "memtest/acct/beta");
    ASSERT_TRUE(a1 && a2 && b);
    struct Case {
        const char* prefix;
        int64_t blocks;
        int64_t bytes;
    };
    // Alpha holds 1 * 10 + 4 * 5 = 30 bytes and beta 5 * 1 = 5, so the shared prefix gives 35.
    for (const Case& c : {Case{"memtest/acct/", 3, 35}, Case{"memtest/acct/alpha", 2, 30},
                          Case{"memtest/acct/beta", 1, 5}, Case{"memtest/acct/gamma", 0, 0}}) {
        EXPECT_EQ(krnTestLiveBlocks(c.prefix), c.blocks) << c.prefix;
        EXPECT_EQ(krnTestLiveBytes(c.prefix), c.bytes) << c.prefix;
    }
    // Without a narrowing prefix the totals may include blocks held elsewhere in the process, so
    // these are lower bounds.
    EXPECT_GE(krnTestLiveBlocks(nullptr), 3);
    EXPECT_GE(krnTestLiveBytes(""), 35);
    EXPECT_EQ(report("memtest/acct/"),
              "memtest/acct/alpha:11 10\nmemtest/acct/alpha:12 20\nmemtest/acct/beta:13 5\n");

    krnFree(a2, __LINE__, "memtest/acct/alpha");
    EXPECT_EQ(krnTestLiveBlocks("memtest/acct/"), 2);
    EXPECT_EQ(krnTestLiveBytes("memtest/acct/"), 15);
    EXPECT_EQ(report("memtest/acct/"), "memtest/acct/alpha:11 10\nmemtest/acct/beta:13 5\n");
    krnFree(a1, __LINE__, "memtest/acct/alpha");
    krnFree(b, __LINE__, "memtest/acct/beta");
    EXPECT_EQ(krnTestLiveBlocks("memtest/acct/"), 0);
    EXPECT_EQ(krnTestLiveBytes("memtest/acct/"), 0);
    EXPECT_EQ(report("memtest/acct/"), "");
}

TEST_F(MemoryTest, ReportIsCutToTheBufferAndTerminated) {
    void* block = krnAlloc(1, 8, 7, "memtest/cut");
    ASSERT_NE(block, nullptr);
    const std::string full = "memtest/cut:7 8\n";
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    // Offered 6 bytes, the report writes five characters and a terminator, and buffer[6] must keep
    // its 'x'. The result is still the full length, 16, so a caller can tell that the text was
    // cut.
    EXPECT_EQ(krnTestLiveReport("memtest/cut", buffer, 6), static_cast<int32_t>(full.size()));
    EXPECT_STREQ(buffer, "memte");
    EXPECT_EQ(buffer[6], 'x');
    krnFree(block, __LINE__, "memtest/cut");
}

TEST_F(MemoryTest, KeepsItsOwnCopyOfTheTag) {
    char tag[] = "memtest/copied";
    void* block = krnAlloc(1, 4, 1, tag);
    ASSERT_NE(block, nullptr);
    // The terminator is spared, so tag stays a valid string of the same length and can serve as a
    // second tag below.
    std::memset(tag, 'z', sizeof tag - 1); // the caller's string changes (or is unloaded)
    EXPECT_EQ(krnTestLiveBlocks("memtest/copied"), 1);
    EXPECT_EQ(report("memtest/copied"), "memtest/copied:1 4\n");
    // A different tag at the same address is a different tag.
    void* other = krnAlloc(1, 4, 2, tag);
    EXPECT_EQ(krnTestLiveBlocks("memtest/copied"), 1);
    EXPECT_EQ(krnTestLiveBlocks(tag), 1);
    krnFree(block, __LINE__, "memtest/copied");
    krnFree(other, __LINE__, tag);
    EXPECT_EQ(krnTestLiveBlocks("memtest/copied"), 0);
    EXPECT_EQ(krnTestLiveBlocks(tag), 0);
}

TEST_F(MemoryTest, FailsOnlyTheNthAllocationFromNow) {
    int64_t start = krnTestAllocationCount();
    // The countdown starts here: 3 lets two allocations through, fails the third and is then
    // spent, so the fourth succeeds.
    krnTestFailAllocation(3);
    EXPECT_EQ(krnTestAllocationFailureHit(), 0);
    void* first = krnAlloc(1, 8, __LINE__, "memtest/nth");
    void* second = krnAlloc(1, 8, __LINE__, "memtest/nth");
    EXPECT_EQ(krnTestAllocationFailureHit(), 0);
    void* third = krnAlloc(1, 8, __LINE__, "memtest/nth");
    void* fourth = krnAlloc(1, 8, __LINE__, "memtest/nth");
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(third, nullptr);
    EXPECT_NE(fourth, nullptr);
    EXPECT_EQ(krnTestAllocationFailureHit(), 1);
    // An injected failure counts as an allocation, unlike a refused size: four calls are counted
    // but three blocks are live.
    EXPECT_EQ(krnTestAllocationCount() - start, 4);
    EXPECT_EQ(krnTestLiveBlocks("memtest/nth"), 3);
    for (void* block : {first, second, fourth})
        krnFree(block, __LINE__, "memtest/nth");

    // The hit flag is still 1 from the part above, so the final check also shows that setting a
    // countdown clears it.
    krnTestFailAllocation(1);
    krnTestFailAllocation(0); // turned off before it happens
    void* block = krnAlloc(1, 8, __LINE__, "memtest/nth");
    EXPECT_NE(block, nullptr);
    EXPECT_EQ(krnTestAllocationFailureHit(), 0);
    krnFree(block, __LINE__, "memtest/nth");
}

TEST_F(MemoryTest, SweepOverAllocationsReachesBitmapStorage) {
    // The steps of a small job: one krnAlloc, one bitmap, one krnAlloc.
    auto job = []() -> bool {
        void* head = krnAlloc(1, 16, __LINE__, "memtest/sweep");
        BitmapHandle bitmap{};
        int32_t created = krnCreateBitmap(&bitmap, 168, 1, 4, 4, 24, 0, 0, 1, 0, 0);
        void* tail = krnAlloc(1, 16, __LINE__, "memtest/sweep");
        // No step returns early, so a run with a failure still attempts the later steps and
        // reaches the frees.
        bool ok = head != nullptr && created == 1 && tail != nullptr;
        krnFree(head, __LINE__, "memtest/sweep");
        krnFree(tail, __LINE__, "memtest/sweep");
        krnFreeBitmap(&bitmap);
        return ok;
    };
    // A run without failures measures the job: two krnAlloc calls plus one allocation inside
    // krnCreateBitmap make 3. The sweep must then report 3 failing runs before one completes.
    int64_t start = krnTestAllocationCount();
    ASSERT_TRUE(job());
    int64_t steps = krnTestAllocationCount() - start;
    ASSERT_EQ(steps, 3);
    const drwtest::SweepResult result = drwtest::sweepAllocations(
        drwtest::Allocator::kRaster, [&] { return job() ? 1 : -1; },
        [](int64_t n, int32_t status) { EXPECT_EQ(status, -1) << "allocation " << n; });
    EXPECT_TRUE(result.ended);
    EXPECT_EQ(result.failures, steps) << "every allocation of the job can fail";
    EXPECT_EQ(krnTestLiveBlocks("memtest/sweep"), 0);
}

TEST_F(MemoryTest, FaultInjectionIsPerThread) {
    krnTestFailAllocation(1);
    bool otherAllocated = false;
    int64_t otherCount = -1;
    std::thread other([&] {
        void* block = krnAlloc(1, 8, __LINE__, "memtest/thread");
        otherAllocated = block != nullptr;
        // The count is per thread too: this new thread has made one allocation, whatever the main
        // thread did before.
        otherCount = krnTestAllocationCount();
        EXPECT_EQ(krnTestAllocationFailureHit(), 0);
        krnFree(block, __LINE__, "memtest/thread");
        // Arming a failure here leaves the main thread's countdown alone.
        krnTestFailAllocation(5);
    });
    // The join must come before the reads below, since otherAllocated and otherCount are plain
    // variables.
    other.join();
    EXPECT_TRUE(otherAllocated);
    EXPECT_EQ(otherCount, 1);
    // The main thread's countdown of 1 is still pending, so its first allocation fails and the
    // next succeeds.
    EXPECT_EQ(krnAlloc(1, 8, __LINE__, "memtest/thread"), nullptr);
    EXPECT_EQ(krnTestAllocationFailureHit(), 1);
    void* block = krnAlloc(1, 8, __LINE__, "memtest/thread");
    EXPECT_NE(block, nullptr);
    krnFree(block, __LINE__, "memtest/thread");
}

TEST_F(MemoryTest, AccountStaysExactUnderConcurrentUse) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            const char* tag = t % 2 == 0 ? "memtest/busy/even" : "memtest/busy/odd";
            std::vector<void*> held;
            for (int i = 0; i < kRounds; ++i) {
                held.push_back(krnAlloc(1, 1 + i % 64, __LINE__, tag));
                // Every third round frees the newest and the oldest block, so frees don't follow
                // allocation order. Three go in and two come out, so front() always exists. After
                // 20000 rounds, 20000 - 2 * 6666 = 6668 blocks per thread are left for the last
                // loop.
                if (i % 3 == 2) {
                    krnFree(held.back(), __LINE__, tag);
                    held.pop_back();
                    krnFree(held.front(), __LINE__, tag);
                    held.erase(held.begin());
                }
            }
            for (void* block : held)
                krnFree(block, __LINE__, tag);
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Four threads share each tag, so a single lost update to its count or bytes would leave a
    // total other than zero.
    EXPECT_EQ(krnTestLiveBlocks("memtest/busy/"), 0);
    EXPECT_EQ(krnTestLiveBytes("memtest/busy/"), 0);
}

using MemoryDeathTest = MemoryTest;

TEST_F(MemoryDeathTest, FreeingABlockItDoesNotOwnAborts) {
    // The threadsafe style starts the test program anew for each death check and runs this test up
    // to that statement, which avoids forking a process that may have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto* block = static_cast<char*>(krnAlloc(1, 256, __LINE__, "memtest/death"));
    ASSERT_NE(block, nullptr);
    // Both pointers lie inside a live block, so owning the memory is not enough: krnFree must be
    // given the block's start.
    EXPECT_DEATH(krnFree(block + 64, __LINE__, "memtest/death"), "does not own");
    EXPECT_DEATH(krnFree(block + 1, __LINE__, "memtest/death"), "does not own");
    // The second alternative is AddressSanitizer's message, which may come first when the freed
    // block is touched.
    EXPECT_DEATH(
        {
            void* twice = krnAlloc(1, 32, __LINE__, "memtest/death");
            krnFree(twice, __LINE__, "memtest/death");
            krnFree(twice, __LINE__, "memtest/death");
        },
        "does not own|heap-use-after-free");
    // The aborting frees ran in child processes, so the block is still live here.
    krnFree(block, __LINE__, "memtest/death");
}

} // namespace

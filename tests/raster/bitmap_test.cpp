// Bitmaps: geometry, empty and refused sizes, storage in the account, and row access.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "raster_kernel.h"
#include "raster_limits.h"
#include "raster_test_control.h"

namespace {

// The live-block and live-byte queries in these tests pass this tag, so they count bitmap storage
// alone. krnTestAllocationCount takes no tag.
constexpr const char* kStorageTag = "raster/bitmap";

// Wraps each test in a leak check: SetUp notes how many blocks are live under the tag and TearDown
// expects the same number again. A test must therefore free each bitmap that got storage, or it
// fails after its own checks have passed.
class BitmapTest : public ::testing::Test {
  protected:
    void SetUp() override {
        krnTestResetFaults();
        // A baseline rather than zero, so blocks that were already live before the test do not
        // count as its leak.
        liveAtStart_ = krnTestLiveBlocks(kStorageTag);
    }
    void TearDown() override {
        // A failed ASSERT leaves the test body early, so a fault may still be armed here. Clearing
        // it keeps it out of the next test.
        krnTestResetFaults();
        EXPECT_EQ(krnTestLiveBlocks(kStorageTag), liveAtStart_);
    }
    int64_t liveAtStart_ = 0;
};

// Makes a top-down bitmap with storage 1 and with palette, colour order, data and data size all 0,
// the combination krnCreateBitmap accepts. The status is passed on unchanged, so tests can expect
// 1, -1 or one of the KRN_ERR codes.
int32_t create(BitmapHandle& bitmap, int32_t width, int32_t height, int32_t bits) {
    return krnCreateBitmap(&bitmap, KRN_BITMAP_HANDLE_SIZE, 1, width, height, bits, 0, 0,
                           KRN_ROWS_TOP_DOWN, 0, 0);
}

// Fixes the size and offsets as plain numbers, so inserting, resizing or reordering a field fails
// here first. Other tests pass the literal 168 as the record size and depend on the same number.
TEST_F(BitmapTest, RecordHasTheHostLayout) {
    EXPECT_EQ(sizeof(BitmapHandle), 168u);
    EXPECT_EQ(offsetof(BitmapHandle, height), 16u);
    EXPECT_EQ(offsetof(BitmapHandle, bytesPerRow), 24u);
    EXPECT_EQ(offsetof(BitmapHandle, rowOrder), 52u);
    EXPECT_EQ(offsetof(BitmapHandle, xResolution), 72u);
    EXPECT_EQ(offsetof(BitmapHandle, yResolution), 76u);
}

// A row takes width times bits, rounded up to whole 32-bit units. At 24 bits, width 10 needs 30
// bytes and gets 32, while width 4 needs exactly 12 and gets no padding. At 1 bit, width 33 spills
// one bit into a second unit and gets 8.
TEST_F(BitmapTest, RowsArePaddedToFourBytes) {
    struct Case {
        int32_t bits;
        int32_t width;
        int32_t height;
        int32_t bytesPerRow;
    };
    const Case cases[] = {
        {24, 1, 1, 4}, {24, 10, 3, 32}, {24, 4, 2, 12}, {1, 1, 1, 4},  {1, 33, 2, 8},
        {8, 5, 1, 8},  {8, 8, 2, 8},    {32, 3, 2, 12}, {16, 3, 1, 8}, {4, 9, 1, 8},
    };
    for (const Case& c : cases) {
        BitmapHandle bitmap;
        // Garbage instead of zeros: a field that krnInitBitmap forgot to set would otherwise pass
        // the checks for 0 and nullptr below by accident.
        std::memset(&bitmap, 0xCC, sizeof bitmap);
        ASSERT_EQ(krnInitBitmap(&bitmap, 168, c.width, c.height, c.bits), 1)
            << c.bits << " bits, width " << c.width;
        EXPECT_EQ(bitmap.size, 168u);
        EXPECT_EQ(bitmap.width, c.width);
        EXPECT_EQ(bitmap.height, c.height);
        EXPECT_EQ(bitmap.bitsPerPixel, c.bits);
        EXPECT_EQ(bitmap.bytesPerRow, c.bytesPerRow) << c.bits << " bits, width " << c.width;
        // The total includes the row padding: 10 x 3 at 24 bits gives 32 * 3 = 96, not 90.
        EXPECT_EQ(bitmap.sizeInBytes, static_cast<uint32_t>(c.bytesPerRow * c.height));
        EXPECT_EQ(bitmap.storage, 0u);
        EXPECT_EQ(bitmap.pixels, nullptr);
        EXPECT_EQ(bitmap.rowOrder, KRN_ROWS_BOTTOM_UP);
        EXPECT_EQ(bitmap.accessCount, 0);
    }
}

TEST_F(BitmapTest, StorageIsZeroedAndAccounted) {
    BitmapHandle bitmap{};
    ASSERT_EQ(krnInitBitmap(&bitmap, 168, 10, 3, 24), 1);
    bitmap.rowOrder = KRN_ROWS_TOP_DOWN; // set by the caller between init and alloc
    int64_t bytes = krnTestLiveBytes(kStorageTag);
    // Allocation may set storage and pixels but must keep the row order, since the caller chooses
    // it between the two calls.
    ASSERT_EQ(krnAllocBitmap(&bitmap, 1), 1);
    EXPECT_EQ(bitmap.storage, 1u);
    EXPECT_EQ(bitmap.rowOrder, KRN_ROWS_TOP_DOWN);
    ASSERT_NE(bitmap.pixels, nullptr);
    EXPECT_EQ(krnTestLiveBlocks(kStorageTag), liveAtStart_ + 1);
    // Width 10 at 24 bits is 30 bytes, padded to 32, times 3 rows. The account holds exactly the
    // pixel bytes, with no extra for bookkeeping.
    EXPECT_EQ(krnTestLiveBytes(kStorageTag), bytes + 96);
    // Runs over sizeInBytes, so the padding at the end of each row must be zero as well.
    for (uint32_t i = 0; i < bitmap.sizeInBytes; ++i)
        ASSERT_EQ(bitmap.pixels[i], 0) << i;
    EXPECT_EQ(krnFreeBitmap(&bitmap), 1);
    EXPECT_EQ(bitmap.storage, 0u);
    EXPECT_EQ(bitmap.pixels, nullptr);
    EXPECT_EQ(krnTestLiveBytes(kStorageTag), bytes);
}

TEST_F(BitmapTest, CreateStoresTheRowOrderAndChecksItsArguments) {
    BitmapHandle bitmap{};
    ASSERT_EQ(create(bitmap, 2, 2, 24), 1);
    EXPECT_EQ(bitmap.rowOrder, KRN_ROWS_TOP_DOWN);
    EXPECT_EQ(bitmap.storage, 1u);
    krnFreeBitmap(&bitmap);

    struct Case {
        int32_t storage, palette, colorOrder, rowOrder, data, dataSize, bits;
        const char* what;
    };
    // Each entry differs in one field from the accepted set {1, 0, 0, 1, 0, 0, 24}, so a result
    // other than -1 points to the check for that argument.
    const Case cases[] = {
        {0, 0, 0, 1, 0, 0, 24, "storage other than 1"},
        {1, 5, 0, 1, 0, 0, 24, "a palette"},
        {1, 0, 1, 1, 0, 0, 24, "a colour order"},
        {1, 0, 0, 2, 0, 0, 24, "row order 2"},
        {1, 0, 0, 1, 1, 0, 24, "data"},
        {1, 0, 0, 1, 0, 9, 24, "a data size"},
        {1, 0, 0, 1, 0, 0, 7, "7 bits per pixel"},
        {1, 0, 0, 1, 0, 0, 0, "0 bits per pixel"},
    };
    for (const Case& c : cases) {
        BitmapHandle refused{};
        EXPECT_EQ(krnCreateBitmap(&refused, 168, c.storage, 2, 2, c.bits, c.palette, c.colorOrder,
                                  c.rowOrder, c.data, c.dataSize),
                  -1)
            << c.what;
        EXPECT_EQ(refused.pixels, nullptr) << c.what;
    }
    EXPECT_EQ(krnCreateBitmap(nullptr, 168, 1, 2, 2, 24, 0, 0, 1, 0, 0), -1);
    // The record size must match: 100 is refused where 168 is accepted. The bitmap was freed
    // above, so no storage depends on this record any more.
    EXPECT_EQ(krnInitBitmap(&bitmap, 100, 2, 2, 24), -1);
}

// A width or height of zero or less is a valid empty bitmap, not an error. The dimensions are kept
// as given, negative ones included, while row size and total become 0.
TEST_F(BitmapTest, EmptyBitmapsHaveNoPixels) {
    struct Case {
        int32_t width;
        int32_t height;
    };
    for (const Case& c : {Case{5, 0}, Case{5, -3}, Case{0, 4}, Case{-2, 4}, Case{0, 0}}) {
        int64_t allocations = krnTestAllocationCount();
        BitmapHandle bitmap{};
        ASSERT_EQ(create(bitmap, c.width, c.height, 24), 1) << c.width << " x " << c.height;
        EXPECT_EQ(krnTestAllocationCount(), allocations);
        EXPECT_EQ(bitmap.width, c.width);
        EXPECT_EQ(bitmap.height, c.height);
        EXPECT_EQ(bitmap.bytesPerRow, 0);
        EXPECT_EQ(bitmap.sizeInBytes, 0u);
        // Storage is 1 although pixels is null. This tells an empty bitmap from a freed one, which
        // has storage 0: filling the first succeeds, filling the second gives -1.
        EXPECT_EQ(bitmap.storage, 1u);
        EXPECT_EQ(bitmap.pixels, nullptr);
        EXPECT_EQ(krnFillBitmap(&bitmap, 0), 1);
        unsigned char row[4] = {};
        // Even a count of 0 is refused, because an empty bitmap has no row 0.
        EXPECT_EQ(krnGetRow(&bitmap, row, 0, 0), -1);
        EXPECT_EQ(krnPutRow(&bitmap, row, 0, 0), -1);
        EXPECT_EQ(krnFreeBitmap(&bitmap), 1);
    }
}

TEST_F(BitmapTest, AbsurdSizesAreRefusedAsTooLargeWithoutAllocating) {
    struct Case {
        int32_t width;
        int32_t height;
        int32_t bits;
    };
    // The 20000 x 20000 case needs 60000 bytes a row, 1,200,000,000 in all. That still fits in a
    // signed 32-bit integer, so the refusal cannot rest on overflow alone. All four cases also
    // exceed the default picture limit of 2^28 pixels, so KRN_ERR_TOO_LARGE is the status reported
    // when both limits are broken.
    const Case cases[] = {
        {INT32_MAX, 1, 32}, // the row alone overflows 32 bits
        {INT32_MAX, INT32_MAX, 24},
        {20000, 20000, 24},    // 1.2 GB
        {1 << 16, 1 << 15, 8}, // 2 GiB
    };
    for (const Case& c : cases) {
        int64_t allocations = krnTestAllocationCount();
        BitmapHandle bitmap{};
        EXPECT_EQ(create(bitmap, c.width, c.height, c.bits), KRN_ERR_TOO_LARGE)
            << c.width << " x " << c.height;
        EXPECT_EQ(krnTestAllocationCount(), allocations);
        EXPECT_EQ(bitmap.pixels, nullptr);
        // A refused size leaves a record that cannot be given storage afterwards, unlike one whose
        // allocation failed. Freeing it still succeeds.
        EXPECT_EQ(krnAllocBitmap(&bitmap, 1), -1);
        EXPECT_EQ(krnFreeBitmap(&bitmap), 1);
    }
}

// Pictures are bitmaps made by krnCreateBitmap: the thread's picture limit refuses larger ones
// before anything is allocated; krnInitBitmap (an image to paint into) is not subject to it.
TEST_F(BitmapTest, PicturesOverTheThreadsLimitAreRefusedBeforeAllocating) {
    EXPECT_EQ(krnPictureLimit(), KRN_DEFAULT_PICTURE_PIXELS);
    EXPECT_EQ(krnCheckPicture(16384, 16384), 1);                         // 2^28 exactly
    EXPECT_EQ(krnCheckPicture(16384, 16385), KRN_ERR_PICTURE_TOO_LARGE); // one row more
    // Setting a limit returns the previous one, here the default.
    EXPECT_EQ(krnSetPictureLimit(100), KRN_DEFAULT_PICTURE_PIXELS);
    struct Case {
        int32_t width;
        int32_t height;
        int32_t status;
    };
    // The limit counts pixels and is inclusive: 10 x 10 is exactly 100 and passes, 11 x 10 is 110
    // and fails. Empty shapes pass whatever their other side is, as they hold no pixels.
    const Case cases[] = {{10, 10, 1},
                          {101, 1, KRN_ERR_PICTURE_TOO_LARGE},
                          {11, 10, KRN_ERR_PICTURE_TOO_LARGE},
                          {0, 500, 1},
                          {-5, 500, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(krnCheckPicture(c.width, c.height), c.status);
        const int64_t allocations = krnTestAllocationCount();
        BitmapHandle bitmap{};
        EXPECT_EQ(create(bitmap, c.width, c.height, 24), c.status);
        if (c.status != 1) {
            EXPECT_EQ(krnTestAllocationCount(), allocations);
            EXPECT_EQ(krnAllocBitmap(&bitmap, 1), -1) << "the refused record is not usable";
        }
        EXPECT_EQ(krnFreeBitmap(&bitmap), 1);
    }
    BitmapHandle image{};
    // 400 pixels against a limit of 100, and still accepted. Nothing needs freeing, because
    // krnInitBitmap only fills in the record.
    EXPECT_EQ(krnInitBitmap(&image, KRN_BITMAP_HANDLE_SIZE, 20, 20, 24), 1);
    // Another thread keeps the default.
    uint64_t other = 0;
    std::thread([&] { other = krnPictureLimit(); }).join();
    EXPECT_EQ(other, KRN_DEFAULT_PICTURE_PIXELS);
    // Zero restores the default and returns the 100 set above. The limit belongs to the thread, so
    // leaving it at 100 would affect later tests on this thread. The checks before this line are
    // EXPECTs, which carry on after a failure, so the reset is reached.
    EXPECT_EQ(krnSetPictureLimit(0), 100u);
    EXPECT_EQ(krnPictureLimit(), KRN_DEFAULT_PICTURE_PIXELS);
}

TEST_F(BitmapTest, FailedStorageLeavesTheRecordWithoutPixels) {
    BitmapHandle bitmap{};
    krnTestFailAllocation(1);
    EXPECT_EQ(create(bitmap, 8, 8, 24), -1);
    // Shows that the -1 came from the injected failure and not from an argument check. The fault
    // fires once: the later krnAllocBitmap succeeds without a reset.
    EXPECT_EQ(krnTestAllocationFailureHit(), 1);
    EXPECT_EQ(bitmap.storage, 0u);
    EXPECT_EQ(bitmap.pixels, nullptr);
    EXPECT_EQ(krnFreeBitmap(&bitmap), 1);
    // The record is still initialised: storage can be given to it now.
    EXPECT_EQ(krnAllocBitmap(&bitmap, 1), 1);
    EXPECT_EQ(krnFreeBitmap(&bitmap), 1);
}

// Freeing sets storage to 0 and pixels to null, so a second call meets a record with nothing to
// release and still returns 1. Only the null record pointer is an error here.
TEST_F(BitmapTest, FreeIsHarmlessTwiceAndOnAZeroRecord) {
    BitmapHandle bitmap{};
    ASSERT_EQ(create(bitmap, 3, 3, 24), 1);
    EXPECT_EQ(krnFreeBitmap(&bitmap), 1);
    EXPECT_EQ(krnFreeBitmap(&bitmap), 1);
    BitmapHandle zero{};
    EXPECT_EQ(krnFreeBitmap(&zero), 1);
    EXPECT_EQ(krnFreeBitmap(nullptr), -1);
}

TEST_F(BitmapTest, RowsGoInAndOutByStorageIndex) {
    BitmapHandle bitmap{};
    ASSERT_EQ(create(bitmap, 3, 2, 24), 1); // 9 bytes of pixels in rows of 12
    ASSERT_EQ(bitmap.bytesPerRow, 12);
    const unsigned char row1[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(krnPutRow(&bitmap, row1, 1, 9), 9);
    // Row 1 starts one full padded row into the pixels, at byte 12 and not at byte 9.
    EXPECT_EQ(std::memcmp(bitmap.pixels + 12, row1, 9), 0);

    ASSERT_EQ(krnAccessBitmap(&bitmap), 1);
    unsigned char out[12];
    // Marks the buffer so that the zeros expected below can only come from the copy.
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(krnGetRow(&bitmap, out, 1, 12), 12);
    EXPECT_EQ(std::memcmp(out, row1, 9), 0);
    EXPECT_EQ(out[9], 0); // the padding of zeroed storage
    EXPECT_EQ(krnGetRow(&bitmap, out, 0, 12), 12);
    EXPECT_EQ(out[0], 0); // row 0 untouched
    EXPECT_EQ(krnReleaseBitmap(&bitmap), 1);
    // Access and release must pair up: one access allows one release, and the second finds nothing
    // to release.
    EXPECT_EQ(krnReleaseBitmap(&bitmap), -1);

    struct Case {
        int32_t row;
        uint32_t count;
        const char* what;
    };
    // A count may reach the padded row size of 12 but not pass it, even where 13 bytes from row 0
    // would still lie inside the 24 bytes of storage. UINT32_MAX guards against a check that adds
    // the count to an offset and wraps. The refusal must come before any copying, since out itself
    // holds just 12 bytes.
    for (const Case& c : {Case{2, 9, "a row past the last"}, Case{-1, 9, "a negative row"},
                          Case{0, 13, "more than a row"}, Case{0, UINT32_MAX, "a huge count"}}) {
        EXPECT_EQ(krnPutRow(&bitmap, out, c.row, c.count), -1) << c.what;
        EXPECT_EQ(krnGetRow(&bitmap, out, c.row, c.count), -1) << c.what;
    }
    EXPECT_EQ(krnPutRow(&bitmap, nullptr, 0, 9), -1);
    EXPECT_EQ(krnGetRow(&bitmap, nullptr, 0, 9), -1);

    // Only the low byte of the value is used: 0x17F fills with 0x7F. Reading back 12 bytes shows
    // that the padding is filled too.
    ASSERT_EQ(krnFillBitmap(&bitmap, 0x17F), 1);
    EXPECT_EQ(krnGetRow(&bitmap, out, 1, 12), 12);
    for (unsigned char byte : out)
        EXPECT_EQ(byte, 0x7F);
    krnFreeBitmap(&bitmap);
    EXPECT_EQ(krnGetRow(&bitmap, out, 0, 1), -1);
    EXPECT_EQ(krnFillBitmap(&bitmap, 0), -1);
}

} // namespace

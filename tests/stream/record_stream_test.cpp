// The record stream in both directions: framing, run-length coding, truncation, write
// failures and the reader's buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "drw_builder.h"
#include "file/record_stream.h"
#include "filter_host.h"
#include "raster_test_control.h"

namespace drwtest {
namespace {

// Bytes from hexadecimal text, e.g. "01 FF 02".
Bytes hex(const std::string& text) {
    // Reads items in base 16 separated by white space, so "01 FF 02" gives three bytes and an
    // empty text gives none. An item above FF would lose its upper bits in the cast, and one that
    // does not start with a hexadecimal digit makes stoul throw.
    Bytes out;
    std::istringstream in(text);
    std::string item;
    while (in >> item)
        out.push_back(static_cast<uint8_t>(std::stoul(item, nullptr, 16)));
    return out;
}

Bytes rep(size_t count, uint8_t value) {
    return Bytes(count, value);
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// `count` bytes that never repeat their neighbour and are never 0xFF.
Bytes distinct(size_t count) {
    Bytes out;
    // Alternating 0x10 and 0x11 leaves the writer no run to code, so each byte stays a literal and
    // the coded size equals `count`. Tests can therefore put `distinct(n)` unchanged into the
    // expected disk bytes.
    for (size_t i = 0; i < count; ++i)
        out.push_back(static_cast<uint8_t>(i % 2 == 0 ? 0x10 : 0x11));
    return out;
}

std::string describe(const Bytes& bytes, size_t limit = 24) {
    std::ostringstream out;
    for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
        // Room for two hexadecimal digits and the terminator, with one byte to spare.
        char item[4];
        std::snprintf(item, sizeof item, "%02X", bytes[i]);
        out << (i ? " " : "") << item;
    }
    if (bytes.size() > limit) out << " ... (" << bytes.size() << " bytes)";
    return out.str();
}

// A file name of the temporary folder not used before in this process.
std::string freshName(const char* stem) {
    // One counter serves every stem, so "write-1.bin" may be followed by "read-2.bin". The number
    // alone keeps two names apart, which lets a test write many files without one truncating
    // another that is still in use.
    static int counter = 0;
    return std::string(stem) + "-" + std::to_string(++counter) + ".bin";
}

// Writes one record with writeRecord and returns the file's bytes.
Bytes writeOne(uint8_t type, const Bytes& data, int32_t* status = nullptr) {
    const std::string path = tempPath(freshName("write"));
    drw::RecordWriter stream{};
    stream.fileHandle = krnOpen(path.c_str(), KRN_O_BINARY | KRN_O_RDWR | KRN_O_CREAT | KRN_O_TRUNC,
                                KRN_S_IWRITE | KRN_S_IREAD);
    EXPECT_GE(stream.fileHandle, 0);
    // For an empty record `data.data()` may be null; writeRecord must accept that when the length
    // is 0.
    const int32_t result =
        drw::writeRecord(stream, data.data(), static_cast<int32_t>(data.size()), type);
    // A caller that passes `status` expects a failure or checks the result itself. For the others,
    // a result other than 1 fails the test here.
    if (status != nullptr)
        *status = result;
    else
        EXPECT_EQ(result, 1);
    // The handle is closed before the file is read back through a separate stream. This also
    // happens after a failed write, so the caller gets whatever reached the file.
    krnClose(stream.fileHandle);
    return readFile(path);
}

// A reader on a file holding `bytes`, released at the end of its scope.
class FileReader {
  public:
    // Uses EXPECT because gtest's fatal assertions cannot be used in a constructor. A failed open
    // is reported, and the object is still completed with a negative handle.
    explicit FileReader(const Bytes& bytes) {
        const std::string path = writeTemp(freshName("read"), bytes);
        file_ = krnOpen(path.c_str(), KRN_O_BINARY, KRN_S_IREAD);
        EXPECT_GE(file_, 0);
        EXPECT_EQ(drw::initRecordReader(reader, file_), 1);
    }
    // The reader is released before the file is closed: releasing it moves the file position back
    // over what was read ahead, which needs an open handle.
    ~FileReader() {
        drw::freeRecordReader(reader);
        krnClose(file_);
    }
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    int32_t read() { return drw::readRecord(reader); }
    // Copies the current record out of the reader's buffer, which later reads use again. An empty
    // record has a null `data` and gives an empty result.
    Bytes data() const {
        if (reader.data == nullptr) return {};
        return Bytes(reader.data, reader.data + reader.recordLength);
    }

    // Public so that tests can check the record's type, its length and which buffer `data` points
    // to.
    drw::RecordReader reader{};

  private:
    int32_t file_ = -1;
};

// Length 0, type 254, no data. Placed after a record under test, it shows where reading stopped:
// if the reader took a byte too many or too few, the next read would not find type 254 with length
// 0.
const Bytes kEndRecord = hex("00 FE");

class RecordStream : public ::testing::Test {
  protected:
    // Injected faults stay set until they are reset, so they are cleared on both sides of each
    // test. A test that ends early through an ASSERT cannot pass its fault on to the next one.
    void SetUp() override { krnTestResetFaults(); }
    void TearDown() override {
        krnTestResetFaults();
        EXPECT_EQ(krnTestLiveBlocks("Common/file"), 0) << liveReport("Common/file");
    }
};

// One record: its plain data and exactly what it is on disk.
struct CodingCase {
    const char* what;
    uint8_t type;
    Bytes data;
    Bytes disk;
};

// Each disk image is the length, the type and the coded data. The length counts plain bytes: "03
// 42 41 FF 01 FF 42" has length 3 although five coded bytes follow the type. A run is FF, count,
// value. The writer uses it for two or more equal bytes and for any 0xFF, since a bare FF would be
// read as the start of a run.
std::vector<CodingCase> codingCases() {
    const uint8_t tt = 0x42;
    // 300 is 0x012C. Lengths from 255 up do not fit the one-byte form, so FF comes first, then the
    // length with its low byte first (2C 01), then the type 42.
    const Bytes head300 = hex("FF 2C 01 42");
    return {
        // The format's worked examples.
        {"header record", 255, hex("02"), hex("01 FF 02")},
        {"stamp record", 3, hex("02 00 02 0D"), hex("04 03 02 00 02 0D")},
        {"version record", 33, hex("04 00"), hex("02 21 04 00")},
        {"end record", 254, {}, hex("00 FE")},
        {"four zero bytes are one run", tt, hex("00 00 00 00"), hex("04 42 FF 04 00")},
        {"a lone 0xFF is a run of one", tt, hex("41 FF 42"), hex("03 42 41 FF 01 FF 42")},
        {"a pair is a run", tt, hex("07 07"), hex("02 42 FF 02 07")},
        {"a run between literals", tt, hex("10 20 20 20 30"), hex("05 42 10 FF 03 20 30")},
        {"300 equal bytes are runs of 255 and 45", tt, rep(300, 0x20),
         cat({head300, hex("FF FF 20 FF 2D 20")})},
        // Edges of the length field and of the coding.
        {"length 254 keeps the one-byte length", tt, distinct(254),
         cat({hex("FE 42"), distinct(254)})},
        {"length 255 is escaped", tt, distinct(255), cat({hex("FF FF 00 42"), distinct(255)})},
        {"length 256", tt, distinct(256), cat({hex("FF 00 01 42"), distinct(256)})},
        {"only 0xFF bytes", tt, rep(3, 0xFF), hex("03 42 FF 03 FF")},
        {"256 0xFF bytes: a run of 255 and a run of 1", tt, rep(256, 0xFF),
         hex("FF 00 01 42 FF FF FF FF 01 FF")},
        {"a final literal after a different byte", tt, hex("01 02"), hex("02 42 01 02")},
        {"a final 0xFF after a different byte", tt, hex("01 FF"), hex("02 42 01 FF 01 FF")},
        {"one byte left over after 510 is a literal", tt, rep(511, 0x20),
         hex("FF FF 01 42 FF FF 20 FF FF 20 20")},
        {"a run across position 255 is one item", tt, cat({distinct(250), rep(20, 0x33)}),
         cat({hex("FF 0E 01 42"), distinct(250), hex("FF 14 33")})},
        {"runs of 255 carry on across 255 and 510", tt, cat({hex("01"), rep(600, 0x33)}),
         cat({hex("FF 59 02 42 01 FF FF 33 FF FF 33 FF 5A 33")})},
    };
}

TEST_F(RecordStream, CodesAndDecodesEachCaseExactly) {
    for (const CodingCase& c : codingCases()) {
        SCOPED_TRACE(c.what);
        // The second writeOne runs only when the comparison fails, because gtest evaluates the
        // streamed message only then.
        EXPECT_EQ(writeOne(c.type, c.data), c.disk) << describe(writeOne(c.type, c.data));

        // Read back, followed by an end record that must start right after the record.
        FileReader file(cat({c.disk, kEndRecord}));
        ASSERT_EQ(file.read(), 1);
        EXPECT_EQ(file.reader.recordType, c.type);
        EXPECT_EQ(file.reader.recordLength, static_cast<int32_t>(c.data.size()));
        EXPECT_EQ(file.data(), c.data) << describe(file.data());
        // The plain length selects the buffer, not the form of the length field. A record of 255
        // bytes has an escaped length yet still fits the small buffer; 256 is the first length
        // that goes to the large one.
        if (c.data.empty())
            EXPECT_EQ(file.reader.data, nullptr);
        else if (c.data.size() <= 255)
            EXPECT_EQ(file.reader.data, file.reader.smallBuffer);
        else
            EXPECT_EQ(file.reader.data, file.reader.largeBuffer);

        ASSERT_EQ(file.read(), 1);
        EXPECT_EQ(file.reader.recordType, 254);
        EXPECT_EQ(file.reader.recordLength, 0);
        EXPECT_EQ(file.read(), -7) << "the file ends after the end record";
    }
}

// 65535 is the largest length the two-byte field can hold, hence the header FF FF FF 09: escape,
// length, type.
TEST_F(RecordStream, LongestRecordRoundTrips) {
    // 65535 bytes of runs of every length from 1 up, 0xFF runs among them.
    Bytes data;
    // Runs 1 to 361 make 65341 bytes, and run 362 is cut after 194 to reach 65535. Neighbouring
    // runs differ in value, so none merge. Those longer than 255 must be split: run 300 becomes
    // items of 255 and 45.
    for (int run = 1; data.size() < 65535; ++run)
        for (int k = 0; k < run && data.size() < 65535; ++k)
            data.push_back(static_cast<uint8_t>(run % 7 == 0 ? 0xFF : run));
    const Bytes disk = writeOne(9, data);
    ASSERT_GE(disk.size(), 4u);
    EXPECT_EQ(Bytes(disk.begin(), disk.begin() + 4), hex("FF FF FF 09"));

    // The same record twice shows that the large buffer can be filled again and that the second
    // record starts exactly where the first one ended.
    FileReader file(cat({disk, disk, kEndRecord}));
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(file.read(), 1);
        EXPECT_EQ(file.reader.recordLength, 65535);
        EXPECT_EQ(file.reader.data, file.reader.largeBuffer);
        EXPECT_TRUE(file.data() == data);
    }
    ASSERT_EQ(file.read(), 1);
    EXPECT_EQ(file.reader.recordType, 254);
}

// Coded data that the writer never produces but a file may hold.
TEST_F(RecordStream, ReaderAcceptsEveryWellFormedItem) {
    struct Case {
        const char* what;
        Bytes disk;
        Bytes data;
    };
    // The length in the header decides how much data comes out, while every item is still consumed
    // whole. In "03 42 41 FF 05 42" the literal 41 leaves room for two bytes, so the run of five
    // yields 42 42, and the next read must begin after the item. The two overlong cases at 255 and
    // 300 bytes would write past the record's end if the run were not cut: 1 + 255 against 255,
    // and 255 + 255 against 300.
    const Case cases[] = {
        {"a run of count 0 contributes nothing", hex("03 42 FF 00 41 42 43 44"), hex("42 43 44")},
        {"a literal pair", hex("02 42 07 07"), hex("07 07")},
        {"a run of one ordinary byte", hex("01 42 FF 01 41"), hex("41")},
        {"an escaped length below 255", hex("FF 03 00 42 41 42 43"), hex("41 42 43")},
        {"a run longer than the rest of the record is cut at the length", hex("03 42 41 FF 05 42"),
         hex("41 42 42")},
        {"an overlong run at the end of the small buffer", hex("FF FF 00 42 41 FF FF 42"),
         cat({hex("41"), rep(254, 0x42)})},
        {"an overlong run in the large buffer", hex("FF 2C 01 42 FF FF 20 FF FF 21"),
         cat({rep(255, 0x20), rep(45, 0x21)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileReader file(cat({c.disk, kEndRecord}));
        ASSERT_EQ(file.read(), 1);
        EXPECT_EQ(file.reader.recordLength, static_cast<int32_t>(c.data.size()));
        EXPECT_EQ(file.data(), c.data) << describe(file.data());
        ASSERT_EQ(file.read(), 1) << "the next record starts after the last item";
        EXPECT_EQ(file.reader.recordType, 254);
    }
}

TEST_F(RecordStream, FileEndingInsideARecordIsCutShort) {
    const Bytes records[] = {
        hex("05 42 10 FF 03 20 30"),          // one-byte length
        hex("FF 2C 01 42 FF FF 20 FF 2D 20"), // escaped length, runs
        hex("03 42 41 FF 01 FF 42"),          // a run item inside
    };
    for (const Bytes& record : records) {
        // Tries every proper prefix, from the empty file to one byte short. The full size is left
        // out because that is a complete record. The cuts fall inside the length, before the type,
        // between items and inside a run, and all must give the same status.
        for (size_t cut = 0; cut < record.size(); ++cut) {
            SCOPED_TRACE(describe(record) + " cut at " + std::to_string(cut));
            FileReader file(Bytes(record.begin(), record.begin() + static_cast<long>(cut)));
            EXPECT_EQ(file.read(), -7);
        }
    }
}

TEST_F(RecordStream, ReadFromAFileThatFailedToOpenIsCutShort) {
    drw::RecordReader reader{};
    // Setting up the reader does not test the handle, so a failed open shows only at the first
    // read. FileReader is not used here because it expects its file to open.
    ASSERT_EQ(drw::initRecordReader(reader, -1), 1);
    EXPECT_EQ(drw::readRecord(reader), -7);
    drw::freeRecordReader(reader);
}

TEST_F(RecordStream, ShortReadsInsideARecordAreCutShort) {
    const Bytes record = hex("FF 2C 01 42 FF FF 20 FF 2D 20");
    // Here the file is complete and the kernel's reads stop early instead. The limit stays below
    // the record's size, since with all 10 bytes available the read would succeed.
    for (int64_t after = 0; after < static_cast<int64_t>(record.size()); ++after) {
        SCOPED_TRACE("reads fail after " + std::to_string(after) + " bytes");
        FileReader file(record);
        // Set after the reader exists and turned off before it is released, so only the record
        // read meets the fault.
        krnTestFailReadsAfter(after);
        EXPECT_EQ(file.read(), -7);
        krnTestFailReadsAfter(-1);
    }
}

TEST_F(RecordStream, FailedWriteIsReported) {
    // 2000 alternating bytes code to 2000 literals: several blocks of the writer's output.
    const Bytes data = distinct(2000);
    // 2000 needs the escaped length, so the header takes 4 bytes and the file 2004. The limits
    // fall before the first byte, inside the header, just after it, within the data and one byte
    // before the end.
    const int64_t total = 4 + 2000;
    for (int64_t after : {int64_t{0}, int64_t{1}, int64_t{3}, int64_t{4}, int64_t{511},
                          int64_t{512}, int64_t{1500}, total - 1}) {
        SCOPED_TRACE("writes fail after " + std::to_string(after) + " bytes");
        krnTestFailWritesAfter(after);
        // 0 is neither the failure nor the success status, so a result that was never stored
        // cannot pass.
        int32_t status = 0;
        writeOne(9, data, &status);
        krnTestFailWritesAfter(-1);
        EXPECT_EQ(status, -7);
    }
    krnTestFailWritesAfter(total);
    int32_t status = 0;
    EXPECT_EQ(writeOne(9, data, &status).size(), static_cast<size_t>(total));
    EXPECT_EQ(status, 1) << "a write limit at the record's last byte is not a failure";
}

TEST_F(RecordStream, UnframableLengthIsRefusedAndNothingWritten) {
    const std::string path = tempPath(freshName("refused"));
    drw::RecordWriter stream{};
    stream.fileHandle = krnOpen(path.c_str(), KRN_O_BINARY | KRN_O_RDWR | KRN_O_CREAT | KRN_O_TRUNC,
                                KRN_S_IWRITE | KRN_S_IREAD);
    ASSERT_GE(stream.fileHandle, 0);
    // One more byte than the length field can express. All four calls share one stream, so the
    // final file shows that the three refused ones left not even a header behind.
    const Bytes data(65536, 0x20);
    EXPECT_EQ(drw::writeRecord(stream, data.data(), 65536, 9), -9);
    EXPECT_EQ(drw::writeRecord(stream, data.data(), -1, 9), -9);
    EXPECT_EQ(drw::writeRecord(stream, nullptr, 4, 9), -9);
    EXPECT_EQ(drw::writeRecord(stream, nullptr, 0, 254), 1) << "an empty record needs no data";
    krnClose(stream.fileHandle);
    EXPECT_EQ(readFile(path), kEndRecord);
}

TEST_F(RecordStream, InitFailureLeavesNothingAllocated) {
    // The reader owns two blocks, so failing the first and then the second covers each allocation.
    // When the second fails, the first must be given back.
    for (int64_t n : {1, 2}) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
        drw::RecordReader reader;
        // Filled with a non-zero pattern so that the null pointers and the handle of -1 checked
        // below must have been stored by initRecordReader and cannot be left over from a cleared
        // struct.
        std::memset(&reader, 0x5A, sizeof reader);
        krnTestFailAllocation(n);
        EXPECT_EQ(drw::initRecordReader(reader, 3), -1);
        // Confirms that the n-th allocation was really reached; otherwise the checks would prove
        // nothing about a failed allocation.
        EXPECT_TRUE(krnTestAllocationFailureHit());
        krnTestFailAllocation(0);
        EXPECT_EQ(reader.fileHandle, -1);
        EXPECT_EQ(reader.smallBuffer, nullptr);
        EXPECT_EQ(reader.largeBuffer, nullptr);
        EXPECT_EQ(reader.data, nullptr);
        EXPECT_EQ(krnTestLiveBlocks("Common/file"), 0);
    }
}

TEST_F(RecordStream, BuffersAreAllocatedOnceAndReleased) {
    const Bytes records =
        cat({hex("01 FF 02"), hex("FF 2C 01 42 FF FF 20 FF 2D 20"), hex("03 42 41 FF 01 FF 42")});
    {
        FileReader file(cat({records, records, records, kEndRecord}));
        EXPECT_GE(file.reader.fileHandle, 0);
        EXPECT_EQ(krnTestLiveBlocks("Common/file"), 2);
        EXPECT_EQ(krnTestLiveBytes("Common/file"), 255 + drw::kReadAheadSize + 65535);
        const int64_t before = krnTestAllocationCount();
        // Three groups of three records and the end record make ten reads. They switch between the
        // small and the large buffer, so allocating on a switch would show in the count.
        for (int i = 0; i < 10; ++i)
            ASSERT_EQ(file.read(), 1);
        EXPECT_EQ(krnTestAllocationCount(), before) << "reading records allocates nothing";

        // FileReader's destructor releases the same reader again at the end of the block, so
        // freeRecordReader has to accept one that is already released. The file itself is still
        // closed through the handle FileReader keeps.
        drw::freeRecordReader(file.reader);
        EXPECT_EQ(krnTestLiveBlocks("Common/file"), 0);
        EXPECT_EQ(file.reader.fileHandle, -1);
        EXPECT_EQ(file.reader.smallBuffer, nullptr);
        EXPECT_EQ(file.reader.largeBuffer, nullptr);
        EXPECT_EQ(file.reader.data, nullptr);
        EXPECT_EQ(file.reader.recordLength, 0);
        EXPECT_EQ(file.reader.recordType, 0);
    }
    // Releasing a reader whose buffers were never allocated touches nothing.
    drw::RecordReader stream{};
    stream.fileHandle = 5;
    drw::freeRecordReader(stream);
    EXPECT_EQ(stream.fileHandle, -1);
}

// The reader takes the file in blocks, but what it read ahead goes back when it is released:
// the file is left just after the last record read, whatever follows it.
TEST_F(RecordStream, ReleasingTheReaderLeavesTheFileAfterTheLastRecordRead) {
    const std::vector<Bytes> records = {hex("01 FF 02"), hex("FF 2C 01 42 FF FF 20 FF 2D 20"),
                                        hex("03 42 41 FF 01 FF 42")};
    Bytes bytes = cat({records[0], records[1], records[2], kEndRecord});
    // More than one read-ahead block after the records, so that the block is full.
    bytes.insert(bytes.end(), drw::kReadAheadSize + 100, 0x5A);
    const std::string path = writeTemp(freshName("position"), bytes);
    // The records take 3, 10 and 7 bytes, so the positions expected after 0 to 3 reads are 0, 3,
    // 13 and 20. With no record read, releasing must leave the file at its start.
    for (size_t read = 0; read <= records.size(); ++read) {
        // Opened anew in each pass to start from position 0. FileReader does not fit, as the
        // position must be asked for after the release and before the close.
        const int32_t file = krnOpen(path.c_str(), KRN_O_BINARY, KRN_S_IREAD);
        ASSERT_GE(file, 0);
        drw::RecordReader reader{};
        ASSERT_EQ(drw::initRecordReader(reader, file), 1);
        int32_t expected = 0;
        for (size_t i = 0; i < read; ++i) {
            ASSERT_EQ(drw::readRecord(reader), 1);
            expected += static_cast<int32_t>(records[i].size());
        }
        drw::freeRecordReader(reader);
        // Seeking by 0 from the current position moves nothing and returns where the file stands.
        EXPECT_EQ(krnSeek(file, 0, KRN_SEEK_CUR), expected) << read << " records read";
        krnClose(file);
    }
}

} // namespace
} // namespace drwtest

// libdrw's output when the destination cannot be written: each failure is DRW_ERR_IO (or an
// argument error) with the reason in drw_output_error, and nothing is left in the folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "drw/drw.h"

namespace {

namespace fs = std::filesystem;

class OutputErrors : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string name = (fs::temp_directory_path() / "drw-output-XXXXXX").string();
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        folder_ = name;
        std::ofstream(folder_ / "plain") << "kept";
        fs::create_directory(folder_ / "sub");
    }
    void TearDown() override { fs::remove_all(folder_); }

    // The names in the folder, so that a test sees anything left behind.
    std::string listing() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(folder_))
            names.push_back(fs::relative(entry.path(), folder_).string());
        std::sort(names.begin(), names.end());
        std::string all;
        for (const std::string& name : names)
            all += name + " ";
        return all;
    }

    fs::path folder_;
};

TEST_F(OutputErrors, ADestinationThatCannotBeOpenedIsRefusedWithTheReason) {
    const struct {
        const char* name; // inside the folder; "" for no name at all
        drw_status status;
        const char* words;
    } cases[] = {
        {"", DRW_ERR_ARGUMENT, "no output file name given"},
        {"missing/out.png", DRW_ERR_IO, "No such file or directory"},
        {"plain/out.png", DRW_ERR_IO, "Not a directory"},
        {"sub", DRW_ERR_IO, "is a directory"},
        {"sub/", DRW_ERR_IO, "is a directory"},
    };
    const std::string before = listing();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = *c.name ? (folder_ / c.name).string() : "";
        drw_output* output = drw_output_new();
        ASSERT_NE(output, nullptr);
        EXPECT_EQ(drw_output_open(output, path.c_str(), 0), c.status);
        EXPECT_NE(std::string(drw_output_error(output)).find(c.words), std::string::npos)
            << drw_output_error(output);
        // Nothing was opened: a write is refused and the commit fails.
        EXPECT_NE(drw_output_write(output, "x", 1), 0);
        EXPECT_NE(drw_output_commit(output), DRW_OK);
        drw_output_free(output);
        EXPECT_EQ(listing(), before);
    }
    std::ifstream kept(folder_ / "plain");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
}

TEST_F(OutputErrors, AnOutputIsOpenedOnceAndCommittedOnlyWhenOpen) {
    drw_output* output = drw_output_new();
    EXPECT_EQ(drw_output_commit(output), DRW_ERR_IO);
    EXPECT_STREQ(drw_output_error(output), "nothing to write");
    const std::string path = (folder_ / "out.txt").string();
    ASSERT_EQ(drw_output_open(output, path.c_str(), DRW_OUTPUT_NO_SYNC), DRW_OK);
    EXPECT_EQ(drw_output_open(output, path.c_str(), 0), DRW_ERR_IO);
    EXPECT_STREQ(drw_output_error(output), "the output is open already");
    // The failed second open spoiled the output: nothing is put in place.
    EXPECT_EQ(drw_output_commit(output), DRW_ERR_IO);
    drw_output_free(output);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(listing(), "plain sub ");

    EXPECT_EQ(drw_output_open(nullptr, path.c_str(), 0), DRW_ERR_ARGUMENT);
    EXPECT_EQ(drw_output_commit(nullptr), DRW_ERR_ARGUMENT);
    EXPECT_NE(drw_output_write(nullptr, "x", 1), 0);
    EXPECT_STREQ(drw_output_error(nullptr), "no output");
}

TEST_F(OutputErrors, ADescriptorThatIsClosedOrReadOnlyFailsWithTheReason) {
    drw_output* output = drw_output_new();
    const int closed = ::open((folder_ / "plain").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(closed, 0);
    ::close(closed);
    EXPECT_EQ(drw_output_open_descriptor(output, closed), DRW_ERR_IO);
    EXPECT_STREQ(drw_output_error(output), "the output is closed");
    drw_output_free(output);

    // Open for reading only: the bytes cannot go out (at the write, or at the commit when
    // they were buffered), and the failure carries the system's reason.
    output = drw_output_new();
    const int readOnly = ::open((folder_ / "plain").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(readOnly, 0);
    ASSERT_EQ(drw_output_open_descriptor(output, readOnly), DRW_OK);
    const bool refused = drw_output_write(output, "more", 4) != 0;
    EXPECT_EQ(drw_output_commit(output), DRW_ERR_IO);
    EXPECT_NE(std::string(drw_output_error(output)).find("Bad file descriptor"), std::string::npos)
        << drw_output_error(output);
    if (refused) {
        EXPECT_NE(drw_output_write(output, "more", 4), 0) << "a write after a failure is refused";
    }
    drw_output_free(output);
    EXPECT_NE(::fcntl(readOnly, F_GETFD), -1) << "the caller's descriptor is the caller's";
    ::close(readOnly);
    std::ifstream kept(folder_ / "plain");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
}

TEST_F(OutputErrors, AFolderThatIsNotThereCannotBeSynced) {
    EXPECT_EQ(drw_sync_folder((folder_ / "missing").c_str()), DRW_ERR_IO);
    EXPECT_EQ(drw_sync_folder(nullptr), DRW_ERR_ARGUMENT);
    EXPECT_EQ(drw_sync_folder(folder_.c_str()), DRW_OK);
}

} // namespace

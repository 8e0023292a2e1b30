// Support for the save tests (descriptions come from vector_builder.h): a fixture that collects
// them into layers and saves the drawing, and a reader that takes a saved file apart into its
// records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "drw_builder.h"
#include "filter_host.h"
#include "vector_builder.h"
#include "vector_kernel.h"

namespace savetest {

using drwtest::Bytes;
using namespace vecdesc;

// A copy of a value, so that fields of the packed file records can be compared without
// binding a reference to them.
template <typename T> T val(T value) {
    return value;
}

// One decoded record of a saved file.
struct SavedRecord {
    uint8_t type;
    Bytes data;
};
// Takes a file apart; fails the test (and returns what it read) when the framing is broken.
std::vector<SavedRecord> parseRecords(const Bytes& file);
drw::ObjectRecord asObject(const SavedRecord& record);
std::vector<drw::FilePoint> asPoints(const SavedRecord& record);

// The records of a saved file from the first object record on, without the end record.
std::vector<SavedRecord> objectRecords(const Bytes& file);

// The expected start of every saved file: header, stamp, version and drawing word records.
drwtest::DrwBuilder savedFile(uint32_t drawingWord = 0);

class SaveTest : public drwtest::FilterTest {
  public:
    // The drawing's content (bitmap copies among it) goes before the leak check.
    void TearDown() override {
        vecEmpty(vector.get());
        drwtest::FilterTest::TearDown();
    }

    // Adds a layer with the given attributes and makes it the target of add().
    LayerHandle addLayer(uint32_t primary = 0, uint32_t secondary = 0);
    // Adds a description to the current layer (a layer is made when there is none).
    template <typename Description> ObjectHandle add(Description& description) {
        return addObject(&description.header);
    }
    ObjectHandle addObject(VecObjectHeader* description);

    // Saves the drawing to a fresh file; `status` receives fltSave's result, the file's bytes
    // are returned (empty when there is no file).
    Bytes save(int32_t& status, const std::string& name = "saved.drw");
    // Saves and expects success.
    Bytes saveOk(const std::string& name = "saved.drw");

    drwtest::TestVector vector;
    LayerHandle layer{};
    bool hasLayer = false;
};

} // namespace savetest

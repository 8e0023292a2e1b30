// Support for the save tests: descriptions of every writable kind built through the vector
// kernel's public records, a fixture that collects them into layers and saves the drawing,
// and a reader that takes a saved file apart into its records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "drw_builder.h"
#include "filter_host.h"
#include "vector_kernel.h"

namespace savetest {

using drwtest::Bytes;

VecPoint point(double x, double y);
VecPen pen(uint32_t style = VEC_PEN_SOLID, int32_t width = 1, uint32_t color = 0);
VecBrush brush(uint32_t style = VEC_BRUSH_SOLID, uint32_t color = 0, uint32_t hatch = 0);

// Descriptions with their size and kind set; arrays stay owned by the caller.
VecPointObject vertexOf(VecPoint position, VecPen p = pen());
VecLine lineOf(VecPoint a, VecPoint b, VecPen p = pen());
VecRectangle rectangleOf(VecPoint a, VecPoint b, VecPen p = pen(), VecBrush b2 = brush());
VecPolyline polylineOf(std::vector<VecPoint>& points, VecPen p = pen());
VecPolygon polygonOf(std::vector<VecPoint>& points, VecPen p = pen(), VecBrush b = brush());
VecPolyDraw polyDrawOf(std::vector<VecPoint>& points, std::vector<uint8_t>& types, VecPen p = pen(),
                       VecBrush b = brush());
VecCurve curveOf(std::vector<VecPoint>& points, VecPen p = pen());
VecCurveEx curveExOf(uint32_t kind, std::vector<VecPoint>& points, int32_t closed,
                     VecPen p = pen());
VecEllipse ellipseOf(VecPoint centre, double rx, double ry, VecPen p = pen(), VecBrush b = brush());
VecCircle circleOf(VecPoint centre, double radius, VecPen p = pen(), VecBrush b = brush());
VecArc arcOf(VecPoint centre, double radius, double start, double sweep, VecPen p = pen());
VecFilledArc filledArcOf(uint32_t kind, VecPoint centre, double radius, double start, double sweep,
                         VecPen p = pen(), VecBrush b = brush());
// The text must outlive the call that adds the description.
VecText textOf(const std::u16string& text, VecPoint anchor, double height, uint32_t alignment = 0,
               VecPen p = pen());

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

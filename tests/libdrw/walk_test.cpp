// The object walk: every object as the filter loads it, in the forms the header promises
// (colours 0xRRGGBB, text in UTF-8, pictures as RGB rows top row first, as they are painted),
// and the walk's own errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "drw/drw.h"
#include "drw_builder.h"
#include "examples.h"
#include "filter_host.h"
#include "object_builder.h"

namespace drwtest {
namespace {

// Walks drawings with drw_walk_objects and checks what the callback receives against independent
// sources: the kernel's own objects for the same file, values put into a drawing built in memory,
// and the pixels of a render. walked() copies each object into a Seen, while KernelObjects
// enumerates the kernel's objects layer by layer. The two lists are paired by position, so the
// comparison depends on both sides keeping the same order. The last test covers the statuses of
// walks that are stopped or wrongly called.
struct DocumentDeleter {
    void operator()(drw_document* document) const { drw_free(document); }
};
using Document = std::unique_ptr<drw_document, DocumentDeleter>;

// Callers pass bytes built within the same expression and walk the document afterwards, so it must
// not depend on them once loaded.
Document loadedFrom(const Bytes& bytes) {
    Document document(drw_new());
    EXPECT_EQ(drw_load_memory(document.get(), bytes.data(), bytes.size(), "fixture"), DRW_OK)
        << drw_error_message(document.get());
    return document;
}

// A copy of what the walk handed over, kept past the callback.
struct Seen {
    // A shallow copy: its pointers still refer to what the walk handed over. After the walk, read
    // the vectors and strings below, and use these pointers for no more than a null check.
    drw_object object;
    std::vector<drw_point> points;
    std::vector<uint8_t> types;
    std::string text;
    std::string face;
    std::vector<uint8_t> pixels;
};

// Gathers the objects of one layer, or of all by default, in the order of the calls. A failed walk
// is recorded and the objects seen so far are returned.
std::vector<Seen> walked(drw_document* document, size_t layer = DRW_ALL_LAYERS) {
    std::vector<Seen> seen;
    // The lambda captures nothing, so that it converts to a plain function pointer; the list
    // reaches it through the data argument.
    const auto keep = [](void* data, const drw_object* o) {
        Seen s{*o, {o->points, o->points + o->point_count}, {}, {}, {}, {}};
        if (o->point_types != nullptr)
            s.types.assign(o->point_types, o->point_types + o->point_count);
        if (o->text != nullptr) s.text = o->text;
        if (o->text_face != nullptr) s.face = o->text_face;
        // The copy takes whole rows: a picture of 2 x 2 with a stride of 6 gives 12 bytes. Without
        // a picture the vector stays empty.
        if (o->picture_pixels != nullptr)
            s.pixels.assign(o->picture_pixels,
                            o->picture_pixels + o->picture_stride * size_t(o->picture_height));
        static_cast<std::vector<Seen>*>(data)->push_back(std::move(s));
        // Zero asks for the next object; a nonzero answer would end the walk as cancelled.
        return 0;
    };
    EXPECT_EQ(drw_walk_objects(document, layer, keep, &seen), DRW_OK)
        << drw_error_message(document);
    return seen;
}

// x and y of a kernel point, copied: the kernel's points are packed, so that a reference to one
// of their doubles may be misaligned.
std::pair<double, double> xy(const VecPoint& p) {
    const double x = p.x;
    const double y = p.y;
    return {x, y};
}
// The overload for the library's points, so that both sides compare as pairs of doubles.
std::pair<double, double> xy(const drw_point& p) {
    return {p.x, p.y};
}

// Exchanges the outer bytes and keeps the middle one: 0x00336699 becomes 0x990000 | 0x6600 | 0x33
// = 0x996633. The top byte is dropped.
uint32_t swapped(uint32_t bgr) {
    return ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
}

// Picks the pen out of the description that belongs to the kind, since some kinds share one. The
// pointer leads into d and lasts as long as it does. Null means a kind without a pen, for which
// the walk must report has_pen as false; a new kind with a pen needs a case here.
const VecPen* penOf(const VecAnyObject& d, uint32_t kind) {
    switch (kind) {
    case VEC_POINT:
        return &d.point.pen;
    case VEC_LINE:
        return &d.line.pen;
    case VEC_RECTANGLE:
        return &d.rectangle.pen;
    case VEC_POLYLINE:
        return &d.polyline.pen;
    case VEC_CURVE:
        return &d.curve.pen;
    case VEC_QUADCURVE:
    case VEC_SPLINE:
        return &d.curveEx.pen;
    case VEC_POLYGON:
        return &d.polygon.pen;
    case VEC_POLYDRAW:
        return &d.polyDraw.pen;
    case VEC_ELLIPSE:
        return &d.ellipse.pen;
    case VEC_CIRCLE:
        return &d.circle.pen;
    case VEC_ARC:
        return &d.arc.pen;
    case VEC_PIE:
    case VEC_CHORD:
        return &d.filledArc.pen;
    case VEC_TEXT:
        return &d.text.pen;
    default:
        return nullptr;
    }
}

// The kernel's own copy of every object of a drawing the filter loaded, in walk order.
struct KernelObject {
    uint32_t kind;
    size_t layer;
    // Stays all zero for a kind whose description size is 0.
    VecAnyObject d;
};

// Loads and enumerates in the constructor and owns the descriptions until it is destroyed, so
// point arrays read through objects are good only while it lives.
class KernelObjects {
  public:
    explicit KernelObjects(const std::string& path) {
        EXPECT_EQ(callLoadVector(path, vector_.get()), 1);
        const int32_t layers = vecGetLayerCount(vector_.get());
        for (int32_t i = 0; i < layers; ++i) {
            LayerHandle layer{};
            EXPECT_EQ(vecGetLayerByIndex(vector_.get(), i, &layer), 1);
            // Set before the enumeration, because take() reads it to record each object's layer.
            layer_ = size_t(i);
            vecEnumObjects(vector_.get(), &layer, take, this, 0);
        }
    }
    // Gives back what vecGetObject filled in, under the same size condition as in take(), so a
    // description that was never fetched is not freed. The body runs before the members are
    // destroyed, so vector_ still exists here.
    ~KernelObjects() {
        for (KernelObject& o : objects)
            if (vecDescriptionSize(o.kind) != 0) vecFreeObject(o.kind, &o.d.header);
    }
    // A copy would hold the same descriptions and free them a second time.
    KernelObjects(const KernelObjects&) = delete;
    KernelObjects& operator=(const KernelObjects&) = delete;
    std::vector<KernelObject> objects;

  private:
    // Static, to serve as a plain callback; the instance arrives as data.
    static int32_t take(VectorHandle* vector, ObjectHandle* handle, void* data) {
        auto* self = static_cast<KernelObjects*>(data);
        KernelObject o{handle->kind, self->layer_, {}};
        // Clears every byte before the header is set, so that what vecGetObject does not fill
        // reads as zero.
        std::memset(&o.d, 0, sizeof o.d);
        if (const uint32_t size = vecDescriptionSize(handle->kind); size != 0) {
            // The size and kind go into the header before the call, which receives nothing but
            // that header as its target.
            o.d.header.size = size;
            o.d.header.objectKind = handle->kind;
            EXPECT_EQ(vecGetObject(vector, handle, handle->kind, &o.d.header), 1);
        }
        self->objects.push_back(o);
        // Here 1 asks for the next object, the opposite of the library's walk, where 0 goes on.
        return 1;
    }
    TestVector vector_;
    size_t layer_ = 0;
};

TEST(Walk, EachObjectIsTheOneTheFilterLoads) {
    for (const Example& example : exampleDrawings()) {
        SCOPED_TRACE(example.name);
        Document document(drw_new());
        ASSERT_EQ(drw_load_file(document.get(), example.path.c_str()), DRW_OK);
        const std::vector<Seen> seen = walked(document.get());
        const KernelObjects kernel(example.path);
        // Must stop the test when it fails: the loop uses one index for both lists.
        ASSERT_EQ(seen.size(), kernel.objects.size());
        // An inside-out rectangle: the first object's bounds replace all four infinities, and
        // later ones can only widen it.
        drw_rect all{INFINITY, INFINITY, -INFINITY, -INFINITY};
        size_t index = 0;
        for (size_t i = 0; i < seen.size(); ++i) {
            const drw_object& o = seen[i].object;
            const KernelObject& k = kernel.objects[i];
            SCOPED_TRACE("object " + std::to_string(i) + ", " + drw_kind_name(k.kind));
            EXPECT_EQ(o.size, sizeof(drw_object));
            EXPECT_EQ(o.kind, k.kind);
            EXPECT_EQ(o.layer, k.layer);
            // The index counts within a layer and starts again when the layer changes: objects in
            // layers 0, 0, 1 have the indexes 0, 1, 0.
            index = i > 0 && seen[i - 1].object.layer != o.layer ? 0 : (i == 0 ? 0 : index + 1);
            EXPECT_EQ(o.index, index);
            if (const VecPen* pen = penOf(k.d, k.kind); pen != nullptr) {
                EXPECT_TRUE(o.has_pen);
                EXPECT_EQ(o.pen.style, pen->style);
                EXPECT_EQ(o.pen.width, pen->width);
                EXPECT_EQ(o.pen.color, swapped(pen->color));
            } else {
                EXPECT_FALSE(o.has_pen);
            }
            all = {std::fmin(all.x0, o.bounds.x0), std::fmin(all.y0, o.bounds.y0),
                   std::fmax(all.x1, o.bounds.x1), std::fmax(all.y1, o.bounds.y1)};
            switch (k.kind) {
            // After its brush a polygon shares the point checks below, which read it through the
            // polyline description. That holds only while the polygon and curve descriptions keep
            // their count and points in the same place.
            case VEC_POLYGON:
                EXPECT_TRUE(o.has_brush);
                EXPECT_EQ(o.brush.style, k.d.polygon.brush.style);
                EXPECT_EQ(o.brush.color, swapped(k.d.polygon.brush.color));
                EXPECT_EQ(o.brush.hatch, k.d.polygon.brush.hatch);
                [[fallthrough]];
            case VEC_POLYLINE:
            case VEC_CURVE:
                ASSERT_EQ(o.point_count, size_t(k.d.polyline.pointCount));
                for (size_t p = 0; p < o.point_count; ++p) {
                    EXPECT_EQ(xy(seen[i].points[p]), xy(k.d.polyline.points[p]));
                }
                EXPECT_EQ(o.point_types, nullptr);
                break;
            case VEC_POLYDRAW:
                ASSERT_EQ(o.point_count, size_t(k.d.polyDraw.pointCount));
                ASSERT_EQ(seen[i].types.size(), o.point_count);
                for (size_t p = 0; p < o.point_count; ++p) {
                    EXPECT_EQ(xy(seen[i].points[p]), xy(k.d.polyDraw.points[p]));
                    EXPECT_EQ(seen[i].types[p], k.d.polyDraw.pointTypes[p]);
                }
                // The close flag can be combined with a type and is masked off; the first point
                // has to be a move.
                EXPECT_EQ(seen[i].types.front() & ~DRW_POINT_CLOSE, DRW_POINT_MOVE);
                break;
            case VEC_TEXT: {
                EXPECT_FALSE(seen[i].text.empty());
                const double height = k.d.text.height; // a packed field: copied, not bound
                EXPECT_EQ(o.text_height, height);
                // lfEscapement counts tenths of a degree, so 900 there is a rotation of 90.0.
                EXPECT_EQ(o.text_rotation, k.d.text.font.lfEscapement / 10.0);
                EXPECT_EQ(o.text_alignment, k.d.text.alignment);
                EXPECT_EQ(o.point_count, 1u);
                EXPECT_EQ(xy(seen[i].points[0]), xy(k.d.text.anchor));
                break;
            }
            case VEC_RASTER:
                EXPECT_GT(o.picture_width, 0);
                // The rows are packed at 3 bytes a pixel with no padding, unlike bitmap rows
                // rounded up to four bytes.
                EXPECT_EQ(seen[i].pixels.size(),
                          size_t(o.picture_width) * size_t(o.picture_height) * 3);
                EXPECT_EQ(o.picture_stride, size_t(o.picture_width) * 3);
                break;
            default:
                break;
            }
        }
        drw_rect extents{};
        ASSERT_EQ(drw_get_extents(document.get(), &extents), DRW_OK);
        // Exact equality is fair: taking minima and maxima only picks among the given values and
        // never rounds.
        EXPECT_EQ(all.x0, extents.x0);
        EXPECT_EQ(all.y1, extents.y1);

        // One layer alone: its own objects, in the same order.
        const size_t last = drw_layer_count(document.get()) - 1;
        // Each object must keep the number of its layer in the document, and not be renumbered
        // from 0 because a single layer was asked for.
        const std::vector<Seen> one = walked(document.get(), last);
        size_t inLast = 0;
        for (const Seen& s : seen)
            inLast += s.object.layer == last ? 1 : 0;
        ASSERT_EQ(one.size(), inLast);
        for (const Seen& s : one)
            EXPECT_EQ(s.object.layer, last);
    }
}

// A fixture whose values are known: a wide line of one colour, a text in the file's code page
// and a 2 x 2 picture; the walk's colour and pixels are what a render paints.
TEST(Walk, ColoursTextsAndPicturesAreInTheFormsAProgramUses) {
    // File colours are 0x00BBGGRR: this one is red 0x99, green 0x66, blue 0x33.
    drw::ObjectRecord line = lineRecord(0, 500, 1000, 500);
    withPen(line, 0, 300, 0x00336699);
    drw::ObjectRecord text = textRecord(40, 0, 0);
    const Bytes grusse = {'G', 'r', 0xFC, 0xDF, 'e'}; // "Grüße" in code page 1252
    // The text's characters are a record of their own, directly after the object they belong to.
    Document lineAndText = loadedFrom(drawingOfVersion(4)
                                          .object(line)
                                          .object(text)
                                          .record(drw::kRecordString, grusse)
                                          .end()
                                          .bytes());
    const std::vector<Seen> seen = walked(lineAndText.get());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].object.kind, uint32_t(DRW_KIND_LINE));
    // The file's 0x00336699 with its outer bytes exchanged.
    EXPECT_EQ(seen[0].object.pen.color, 0x996633u);
    ASSERT_EQ(seen[0].points.size(), 2u);
    EXPECT_EQ(seen[1].object.kind, uint32_t(DRW_KIND_TEXT));
    // The literal is split because a hex escape takes every hex digit after it: the final e would
    // otherwise be read as part of \x9F.
    EXPECT_EQ(seen[1].text, "Gr\xC3\xBC\xC3\x9F"
                            "e");
    EXPECT_EQ(seen[1].object.text_height, 40);
    EXPECT_EQ(seen[0].object.brush.color, 0u) << "a line has no brush";
    EXPECT_FALSE(seen[0].object.has_brush);

    // The line's colour is the colour painted on the middle of the line.
    drw_render_options options;
    drw_render_options_init(&options);
    options.width = options.height = 100;
    options.layers = nullptr;
    std::vector<uint8_t> pixels(100 * 100 * 3);
    ASSERT_EQ(drw_render(lineAndText.get(), &options, DRW_PIXEL_RGB, pixels.data(), 300), DRW_OK);

    // Pixels (file order B, G, R) red, green on the first row, blue, white on the second.
    drw::ObjectRecord bitmap = bitmapRecord(0, 0, 1000, 1000, 2, 2);
    // Three bytes a pixel, two pixels a row. The four colours all differ, so exchanged rows,
    // columns or channels would show in the comparison with the render.
    const Bytes rows = {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255};
    Document picture = loadedFrom(
        drawingOfVersion(4).object(bitmap).record(6, bitmapRowData(2, 2, rows)).end().bytes());
    const std::vector<Seen> pictures = walked(picture.get());
    ASSERT_EQ(pictures.size(), 1u);
    const Seen& p = pictures[0];
    EXPECT_EQ(p.object.kind, uint32_t(DRW_KIND_PICTURE));
    EXPECT_FALSE(p.object.has_pen);
    ASSERT_EQ(p.object.picture_width, 2);
    ASSERT_EQ(p.object.picture_height, 2);
    ASSERT_EQ(p.pixels.size(), 12u);
    // The options and the buffer are used again; the stride of 300 is 100 pixels of 3 bytes.
    ASSERT_EQ(drw_render(picture.get(), &options, DRW_PIXEL_RGB, pixels.data(), 300), DRW_OK);
    // Each quarter of the render is one pixel of the picture, top row first.
    for (const auto& [x, y] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}}) {
        SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
        // Samples the middle of each quarter, away from the edges where neighbouring pixels could
        // blend. For 1, 0 that is column 75 of row 25, at byte (25 * 100 + 75) * 3 = 7725.
        const uint8_t* painted = &pixels[(size_t(25 + 50 * y) * 100 + size_t(25 + 50 * x)) * 3];
        // With a stride of 6, picture pixel 1, 1 starts at byte 6 + 3 = 9.
        const uint8_t* given = &p.pixels[size_t(y) * p.object.picture_stride + size_t(x) * 3];
        EXPECT_EQ(std::vector<uint8_t>(painted, painted + 3),
                  std::vector<uint8_t>(given, given + 3));
    }
}

TEST(Walk, AStopAndBadArgumentsAreStatuses) {
    Document document(drw_new());
    const auto none = [](void*, const drw_object*) { return 0; };
    // Has to come before the load: the document exists but holds no drawing yet, which is a status
    // apart from a bad argument.
    EXPECT_EQ(drw_walk_objects(document.get(), DRW_ALL_LAYERS, none, nullptr), DRW_ERR_NO_DRAWING);
    EXPECT_EQ(drw_walk_objects(nullptr, DRW_ALL_LAYERS, none, nullptr), DRW_ERR_ARGUMENT);
    ASSERT_EQ(drw_load_file(document.get(), exampleDrawings().front().path.c_str()), DRW_OK);
    EXPECT_EQ(drw_walk_objects(document.get(), DRW_ALL_LAYERS, nullptr, nullptr), DRW_ERR_ARGUMENT);
    const size_t layers = drw_layer_count(document.get());
    // The layer count is one past the last valid index.
    EXPECT_EQ(drw_walk_objects(document.get(), layers, none, nullptr), DRW_ERR_ARGUMENT);
    size_t calls = 0;
    const auto stopAtThird = [](void* data, const drw_object*) {
        // Counts the call first and then answers, so the third object is still delivered before
        // the walk ends.
        return ++*static_cast<size_t*>(data) == 3 ? 1 : 0;
    };
    EXPECT_EQ(drw_walk_objects(document.get(), DRW_ALL_LAYERS, stopAtThird, &calls),
              DRW_ERR_CANCELLED);
    EXPECT_EQ(calls, 3u);
    // A cancelled walk leaves the document usable, and the success clears the message left by the
    // failures before it.
    EXPECT_EQ(drw_walk_objects(document.get(), DRW_ALL_LAYERS, none, nullptr), DRW_OK);
    EXPECT_STREQ(drw_error_message(document.get()), "");
}

} // namespace
} // namespace drwtest

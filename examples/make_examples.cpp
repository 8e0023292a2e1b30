// Writes the example drawings into the folder named on the command line:
//
//   floorplan.drw  version 4  an apartment: walls, doors, windows, furniture symbols, labels
//   logo.drw       version 5  a roastery's logo: badge, curves, lettering, a photograph
//   chart.drw      version 2  a sales report: hatched bar chart, pie chart, gauge, notes
//   dashboard.drw  version 1  an instrument panel drawn with the version 1 shapes only
//   schematic.drw  version 3  an electronic schematic with nested symbols and instances
//
// Together they use every object kind, symbols (nested) and instances, every hatch pattern
// and pen style, and every file version. Text is in Windows-1252.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "drw_builder.h"
#include "drw_format.h"

namespace {

using drw::FilePoint;
using drw::ObjectRecord;
using drwtest::Bytes;
using drwtest::DrwBuilder;

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "make_examples: %s\n", message.c_str());
    std::exit(1);
}

// A file coordinate: every value must fit the format's signed 16 bits.
int16_t coord(long value) {
    if (value < INT16_MIN || value > INT16_MAX)
        fail("coordinate " + std::to_string(value) + " does not fit 16 bits");
    return static_cast<int16_t>(value);
}

// Colours are written here as 0xRRGGBB and stored as 0x00BBGGRR.
uint32_t bgr(uint32_t rgb) {
    return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

struct Pen {
    uint8_t style; // 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot, 5 none
    int width;     // drawing units
    uint32_t rgb;
};

Pen pen(uint32_t rgb, int width = 1, uint8_t style = 0) {
    return Pen{style, width, rgb};
}

const Pen kNoPen{5, 1, 0};

struct Brush {
    uint8_t style; // top two bits the fill type, low six the hatch pattern
    uint32_t rgb;
};

const Brush kNoBrush{drw::kBrushByteNone, 0xFFFFFF};

Brush solid(uint32_t rgb) {
    return Brush{drw::kBrushByteSolid, rgb};
}

// Hatch patterns: 0 horizontal, 1 vertical, 2 forward diagonal, 3 backward diagonal,
// 4 cross, 5 diagonal cross.
Brush hatched(uint8_t pattern, uint32_t rgb) {
    return Brush{static_cast<uint8_t>(0xC0 | pattern), rgb};
}

void setBrush(drw::BrushSpec& out, const Brush& brush) {
    out.style = brush.style;
    out.color = bgr(brush.rgb);
}

// Where an object stands: its position (the coordinates of its payload are relative to it)
// and its rotation in tenths of a degree, turned about the position.
struct Place {
    int x = 0;
    int y = 0;
    int rotation = 0;
};

struct TextPiece {
    int x;
    int y;
    int height;
    std::string text;
};

// One object record and the records that follow it.
struct Item {
    ObjectRecord record;
    Bytes follow;
};

struct Layer {
    std::string name;
    uint16_t primary;
    uint16_t secondary;
    std::vector<Item> items;
};

// A drawing of one file version, built object by object. Symbols and instances are counted
// as the format counts them: a symbol's member count is its slots (an object, a nested
// symbol, or an instance header with all its members), an instance's the placed objects
// that follow it.
class Sheet {
  public:
    Sheet(int version, uint32_t drawingWord) : version_(version), drawingWord_(drawingWord) {}

    void layer(const std::string& name, uint16_t primary = 1, uint16_t secondary = 0) {
        if (!symbols_.empty() || instance_.open) fail("a layer starts inside a group");
        layers_.push_back(Layer{name, primary, secondary, {}});
    }

    void rectangle(int x1, int y1, int x2, int y2, const Pen& p, const Brush& b, Place at = {}) {
        ObjectRecord r = start(drw::kFileRectangle, p, at);
        setBrush(r.payload.frame.brush, b);
        frame(r.payload.frame, x1, y1, x2, y2);
        add(r, {}, true);
    }

    // kind 3 or 11: the ellipse in the frame around (cx, cy).
    void ellipse(uint8_t kind, int cx, int cy, int rx, int ry, const Pen& p, const Brush& b,
                 Place at = {}) {
        ObjectRecord r = start(kind, p, at);
        setBrush(r.payload.frame.brush, b);
        frame(r.payload.frame, cx - rx, cy - ry, cx + rx, cy + ry);
        add(r, {}, true);
    }

    void line(int x1, int y1, int x2, int y2, const Pen& p, Place at = {}) {
        ObjectRecord r = start(drw::kFileLine, p, at);
        r.payload.line.startX = coord(x1);
        r.payload.line.startY = coord(y1);
        r.payload.line.endX = coord(x2);
        r.payload.line.endY = coord(y2);
        add(r, {}, true);
    }

    void polyline(const std::vector<FilePoint>& points, const Pen& p, Place at = {}) {
        pointList(drw::kFilePolyline, points, p, kNoBrush, at);
    }

    void polygon(const std::vector<FilePoint>& points, const Pen& p, const Brush& b,
                 Place at = {}) {
        pointList(drw::kFilePolygon, points, p, b, at);
    }

    // A cubic Bezier chain: the start point, then (control, control, end) per segment.
    void curve(const std::vector<FilePoint>& points, const Pen& p, Place at = {}) {
        pointList(drw::kFileCurve, points, p, kNoBrush, at);
    }

    void filledCurve(const std::vector<FilePoint>& points, const Pen& p, const Brush& b,
                     Place at = {}) {
        pointList(drw::kFileFilledCurve, points, p, b, at);
    }

    // kind 0 or 14: the arc of the circle around (cx, cy) from `start` degrees (counter-
    // clockwise from the positive x axis) through `sweep` degrees.
    void arc(uint8_t kind, int cx, int cy, int radius, double start, double sweep, const Pen& p,
             Place at = {}) {
        ObjectRecord r = this->start(kind, p, at);
        arcGeometry(r.payload.arc, cx, cy, radius, start, sweep);
        add(r, {}, true);
    }

    // kind 9 (pie) or 13 (chord).
    void filledArc(uint8_t kind, int cx, int cy, int radius, double start, double sweep,
                   const Pen& p, const Brush& b, Place at = {}) {
        ObjectRecord r = this->start(kind, p, at);
        setBrush(r.payload.arc.brush, b);
        arcGeometry(r.payload.arc, cx, cy, radius, start, sweep);
        add(r, {}, true);
    }

    // Alignment byte: bits 0-1 horizontal (0 left, 2 right), bits 2-3 vertical (0 top,
    // 1 bottom, 2 base line).
    void text(int x, int y, int height, uint8_t alignment, const std::string& text, uint32_t rgb,
              int rotation = 0, Place at = {}) {
        at.rotation = rotation;
        ObjectRecord r = start(drw::kFileText, pen(rgb), at);
        r.payload.text.flag = 1;
        r.payload.text.charCount = static_cast<uint16_t>(text.size());
        r.payload.text.height = static_cast<uint16_t>(height);
        r.payload.text.anchorX = coord(x);
        r.payload.text.anchorY = coord(y);
        r.payload.text.alignment = alignment;
        add(r, drwtest::encodeRecord(drw::kRecordString, Bytes(text.begin(), text.end())), false);
    }

    // A text block at (x, y): each piece at its own offset, moved down by the heights of the
    // pieces before it. `styleRecords` puts a formatting sub-record ahead of each piece.
    void textBlock(int x, int y, const std::vector<TextPiece>& pieces, uint32_t rgb,
                   bool styleRecords = false) {
        ObjectRecord r = start(drw::kFileTextBlock, pen(rgb), {});
        r.payload.textBlock.blockX = coord(x);
        r.payload.textBlock.blockY = coord(y);
        Bytes header(12, 0);
        drwtest::putI16(header, static_cast<int16_t>(pieces.size()));
        Bytes follow = drwtest::encodeRecord(drw::kRecordTextBlockHeader, header);
        for (const TextPiece& piece : pieces) {
            Bytes data;
            if (styleRecords) {
                drwtest::putU8(data, 1);
                drwtest::putI16(data, 4);
                drwtest::putU32(data, 0x00010190);
            }
            drwtest::putU8(data, drw::kSubRecordTextPiece);
            drwtest::putI16(data, coord(14 + static_cast<long>(piece.text.size())));
            drwtest::putI16(data, coord(piece.x));
            drwtest::putI16(data, coord(piece.y));
            drwtest::putI16(data, 0);
            drwtest::putI16(data, coord(piece.height));
            drwtest::putU32(data, 0);
            drwtest::putI16(data, coord(static_cast<long>(piece.text.size())));
            data.insert(data.end(), piece.text.begin(), piece.text.end());
            const Bytes pieceRecord = drwtest::encodeRecord(kPieceRecordType, data);
            follow.insert(follow.end(), pieceRecord.begin(), pieceRecord.end());
        }
        add(r, follow, false);
    }

    // A 24-bit image of width x height pixels in the frame (x1, y1)-(x2, y2); `pixel` gives
    // the colour (0xRRGGBB) of column c of row r, row 0 being the top. The rows are stored
    // bottom row first, as a bottom-up bitmap holds them, in two row records.
    void bitmap(int x1, int y1, int x2, int y2, int width, int height,
                const std::function<uint32_t(int, int)>& pixel) {
        ObjectRecord r = start(drw::kFileBitmap, pen(0), {});
        r.payload.bitmap.x1 = coord(x1);
        r.payload.bitmap.y1 = coord(y1);
        r.payload.bitmap.x2 = coord(x2);
        r.payload.bitmap.y2 = coord(y2);
        r.payload.bitmap.bitsPerPixel = 24;
        r.payload.bitmap.rowStride = coord(3L * width);
        r.payload.bitmap.height = coord(height);
        r.payload.bitmap.width = coord(width);
        Bytes follow;
        const int firstRows = height / 2;
        for (const auto& [first, count] :
             {std::pair{0, firstRows}, std::pair{firstRows, height - firstRows}}) {
            Bytes data(4, 0);
            drwtest::putU16(data, static_cast<uint16_t>(width));
            drwtest::putU16(data, static_cast<uint16_t>(count));
            for (int row = first; row < first + count; ++row) {
                for (int c = 0; c < width; ++c) {
                    // The file holds each pixel red, green, blue.
                    const uint32_t rgb = pixel(c, height - 1 - row);
                    drwtest::putU8(data, static_cast<uint8_t>(rgb >> 16));
                    drwtest::putU8(data, static_cast<uint8_t>(rgb >> 8));
                    drwtest::putU8(data, static_cast<uint8_t>(rgb));
                }
            }
            const Bytes rows = drwtest::encodeRecord(kBitmapRowRecordType, data);
            follow.insert(follow.end(), rows.begin(), rows.end());
        }
        add(r, follow, false);
    }

    // A symbol at (x, y): the objects up to endSymbol() are its members, placed relative to
    // it (and to the symbols around it).
    void beginSymbol(int x, int y) {
        if (instance_.open) fail("a symbol inside an instance");
        ObjectRecord r = start(drw::kFileSymbolStart, pen(0), Place{x, y, 0});
        countSlot();
        current().items.push_back(Item{r, {}});
        symbols_.push_back(Group{current().items.size() - 1, 0, true});
    }

    void endSymbol() {
        if (symbols_.empty() || instance_.open) fail("endSymbol without its symbol");
        Group group = symbols_.back();
        symbols_.pop_back();
        current().items[group.item].record.payload.symbol.memberCount =
            static_cast<uint16_t>(group.count);
    }

    // An instance at (x, y): the placed objects up to endInstance() move by (x, y), and the
    // first polyline of more than four points after it closes into a polygon filled with
    // `fill`.
    void beginInstance(int x, int y, const Brush& fill, const Pen& p) {
        if (instance_.open) fail("nested instances");
        ObjectRecord r = start(drw::kFileInstance, p, Place{x, y, 0});
        setBrush(r.payload.instance.brush, fill);
        countSlot();
        current().items.push_back(Item{r, {}});
        instance_ = Group{current().items.size() - 1, 0, true};
    }

    void endInstance() {
        if (!instance_.open) fail("endInstance without its instance");
        current().items[instance_.item].record.payload.instance.memberCount =
            static_cast<uint16_t>(instance_.count);
        instance_.open = false;
    }

    Bytes finish() const {
        if (!symbols_.empty() || instance_.open) fail("a group is still open");
        DrwBuilder file;
        file.version(static_cast<int16_t>(version_)).drawingWord(drawingWord_);
        int16_t number = 1;
        for (const Layer& layer : layers_) {
            file.layer(number++, static_cast<uint16_t>(layer.items.size()));
            file.layerName(layer.name);
            file.primaryAttribute(layer.primary).secondaryAttribute(layer.secondary);
            for (const Item& item : layer.items) {
                file.object(item.record, recordLength());
                file.raw(item.follow);
            }
        }
        return file.end().bytes();
    }

  private:
    struct Group {
        size_t item;
        int count;
        bool open;
    };

    // Record types of the text block pieces and the bitmap rows: the loader reads them by
    // position, not by type.
    static constexpr uint8_t kPieceRecordType = 32;
    static constexpr uint8_t kBitmapRowRecordType = 34;

    Layer& current() {
        if (layers_.empty()) fail("an object before the first layer");
        return layers_.back();
    }

    // The bytes an object record of this version carries.
    size_t recordLength() const {
        if (version_ == 1) return drw::kObjectRecordV1Length;
        if (version_ == 4) return drw::kObjectRecordSaveLength;
        return drw::kObjectRecordLength;
    }

    ObjectRecord start(uint8_t kind, const Pen& p, const Place& at) {
        if (version_ == 1 && kind != drw::kFileArc && kind != drw::kFileFilledArc &&
            kind != drw::kFileRectangle && kind != drw::kFileFilledArc2 && kind != drw::kFileArc2)
            fail("object kind " + std::to_string(kind) + " does not exist in version 1");
        if (version_ == 3 && kind == drw::kFileTextBlock) fail("no text blocks in version 3");
        ObjectRecord r = drwtest::objectRecord(kind);
        r.penStyle = p.style;
        r.penColor = bgr(p.rgb);
        if (version_ >= 2) r.penWidth = coord(5L * p.width);
        r.rotation = coord(at.rotation);
        if (version_ == 1) {
            if (at.rotation != 0) fail("version 1 objects turn about (0, 0)");
            r.originX = coord(at.x);
            r.originY = coord(at.y);
        } else if (version_ <= 3 || at.rotation == 0) {
            // Versions 2 and 3 turn an object about its offset; an unturned object splits its
            // position between origin and offset, which the loader adds.
            const int dx = at.rotation != 0 ? at.x : at.x / 4;
            const int dy = at.rotation != 0 ? at.y : at.y / 4;
            r.originX = coord(at.x - dx);
            r.originY = coord(at.y - dy);
            r.offsetX = coord(dx);
            r.offsetY = coord(dy);
        } else {
            // Versions 4 and 5 turn it about origin plus offset.
            r.originX = coord(at.x);
            r.originY = coord(at.y);
        }
        return r;
    }

    static void frame(drw::FramePayload& f, int x1, int y1, int x2, int y2) {
        f.left = coord(x1);
        f.top = coord(y1);
        f.right = coord(x2);
        f.bottom = coord(y2);
    }

    // The arc family stores the circle's square frame and two points whose angles about the
    // centre give the start and the end. The loader takes the sweep as the difference of the
    // two angles, each in (-180, 180]: an end point exactly on the negative x axis is moved by
    // one unit to the side the arc comes from or goes to.
    static void arcGeometry(drw::ArcPayload& a, int cx, int cy, int radius, double start,
                            double sweep) {
        constexpr double kDegree = 3.14159265358979323846 / 180;
        auto xAt = [&](double degrees) {
            return coord(std::lround(cx + radius * std::cos(degrees * kDegree)));
        };
        auto yAt = [&](double degrees) {
            return coord(std::lround(cy - radius * std::sin(degrees * kDegree)));
        };
        auto angleOf = [&](int16_t x, int16_t y) {
            return std::atan2(static_cast<double>(cy - y), static_cast<double>(x - cx)) / kDegree;
        };
        a.startX = xAt(start);
        a.startY = yAt(start);
        a.endX = xAt(start + sweep);
        a.endY = yAt(start + sweep);
        // Rounding to whole units, and a nudge, may turn an end by up to this much.
        const double tolerance = 1.0 + std::atan(1.0 / radius) / kDegree;
        for (int attempt = 0; attempt < 4; ++attempt) {
            const double got = angleOf(a.endX, a.endY) - angleOf(a.startX, a.startY);
            if (std::fabs(got - sweep) < tolerance) break;
            if (attempt == 3)
                fail("an arc from " + std::to_string(start) + " through " + std::to_string(sweep) +
                     " degrees cannot be stored");
            // Nudge whichever end lies on the negative x axis off it.
            const bool startOnAxis = a.startY == cy && a.startX < cx;
            const bool endOnAxis = a.endY == cy && a.endX < cx;
            if (startOnAxis) a.startY = coord(cy + (sweep > 0 ? 1 : -1));
            if (endOnAxis) a.endY = coord(cy + (sweep > 0 ? -1 : 1));
            if (!startOnAxis && !endOnAxis) attempt = 2;
        }
        a.left = coord(cx - radius);
        a.top = coord(cy - radius);
        a.right = coord(cx + radius);
        a.bottom = coord(cy + radius);
    }

    void pointList(uint8_t kind, const std::vector<FilePoint>& points, const Pen& p, const Brush& b,
                   const Place& at) {
        if (points.size() < 2 || points.size() > drw::kMaxFilePoints)
            fail("a point list needs 2 to 16383 points");
        ObjectRecord r = start(kind, p, at);
        setBrush(r.payload.pointList.brush, b);
        r.payload.pointList.pointCount = static_cast<uint16_t>(points.size());
        add(r, drwtest::encodeRecord(drw::kRecordPoints, drwtest::pointData(points)), true);
    }

    void countSlot() {
        if (!symbols_.empty()) ++symbols_.back().count;
    }

    // `placed`: the loader scales and turns the object after adding it, and an instance
    // counts it as one of its members. Text and bitmaps are not placed.
    void add(const ObjectRecord& r, const Bytes& follow, bool placed) {
        if (instance_.open) {
            if (!placed) fail("text and bitmaps take no part in an instance");
            ++instance_.count;
        } else {
            countSlot();
        }
        current().items.push_back(Item{r, follow});
    }

    int version_;
    uint32_t drawingWord_;
    std::vector<Layer> layers_;
    std::vector<Group> symbols_;
    Group instance_{0, 0, false};
};

std::vector<FilePoint> pts(std::initializer_list<std::pair<int, int>> list) {
    std::vector<FilePoint> out;
    for (const auto& [x, y] : list)
        out.push_back(FilePoint{coord(x), coord(y)});
    return out;
}

// Bezier chain of an ellipse around (cx, cy) with radii rx, ry: 13 points, four segments.
std::vector<FilePoint> ellipseCurve(int cx, int cy, int rx, int ry) {
    const double k = 0.5523;
    const int kx = static_cast<int>(std::lround(rx * k));
    const int ky = static_cast<int>(std::lround(ry * k));
    return pts({{cx, cy - ry},
                {cx + kx, cy - ry},
                {cx + rx, cy - ky},
                {cx + rx, cy},
                {cx + rx, cy + ky},
                {cx + kx, cy + ry},
                {cx, cy + ry},
                {cx - kx, cy + ry},
                {cx - rx, cy + ky},
                {cx - rx, cy},
                {cx - rx, cy - ky},
                {cx - kx, cy - ry},
                {cx, cy - ry}});
}

// Where a point at (dx, dy) from a centre lands when the figure is turned by `tenths` of a
// degree counter-clockwise about it (file coordinates, y downwards).
FilePoint turned(int cx, int cy, int dx, int dy, int tenths) {
    const double a = tenths / 10.0 * 3.14159265358979323846 / 180;
    const double x = dx * std::cos(a) + dy * std::sin(a);
    const double y = -dx * std::sin(a) + dy * std::cos(a);
    return FilePoint{coord(cx + std::lround(x)), coord(cy + std::lround(y))};
}

// Alignment bytes.
constexpr uint8_t kTopLeft = 0x00;
constexpr uint8_t kTopRight = 0x02;
constexpr uint8_t kBottomLeft = 0x04;
constexpr uint8_t kBottomRight = 0x06;
constexpr uint8_t kBaselineLeft = 0x08;
constexpr uint8_t kBaselineRight = 0x0A;

// ---------------------------------------------------------------------------------------
// floorplan.drw: an apartment at 1:100, one unit a centimetre.

Bytes floorplan() {
    Sheet s(4, 0x00010064);
    const uint32_t wallColor = 0x2B2B2B;
    const Pen outerWall = pen(wallColor, 12);
    const Pen innerWall = pen(wallColor, 8);
    const Pen fine = pen(0x555555, 3);

    s.layer("Walls", 1, 0);
    // Bathroom tiles, under the walls.
    s.rectangle(1004, 1004, 1496, 1496, kNoPen, hatched(4, 0xD0D0D0));
    s.rectangle(100, 100, 2300, 1500, outerWall, kNoBrush);
    using Span = std::pair<int, int>;
    for (const auto& [x1, x2] : {Span{100, 500}, Span{660, 1500}, Span{1900, 2300}})
        s.line(x1, 800, x2, 800, innerWall);
    for (const auto& [x1, x2] :
         {Span{100, 700}, Span{860, 1250}, Span{1410, 1700}, Span{1860, 2300}})
        s.line(x1, 1000, x2, 1000, innerWall);
    s.line(1300, 100, 1300, 300, innerWall);
    s.line(1300, 600, 1300, 800, innerWall);
    s.line(1000, 1000, 1000, 1500, innerWall);
    s.line(1500, 1000, 1500, 1500, innerWall);
    // A chimney in the living room and a ventilation shaft in the kitchen.
    s.rectangle(112, 112, 220, 220, pen(wallColor, 4), hatched(5, 0x555555));
    s.rectangle(2160, 112, 2288, 240, pen(wallColor, 4), hatched(4, 0x555555));
    // The balcony.
    s.rectangle(100, 1500, 1000, 1680, pen(wallColor, 4), hatched(2, 0xB08850));
    s.line(100, 1680, 1000, 1680, pen(wallColor, 6));

    s.layer("Openings", 1, 2);
    const Pen frameColor = pen(0x3A6EA5, 2);
    const Brush glass = solid(0xCFE8F7);
    auto window = [&](int x1, int y1, int x2, int y2) {
        s.rectangle(x1, y1, x2, y2, frameColor, glass);
        if (x2 - x1 > y2 - y1)
            s.line(x1, (y1 + y2) / 2, x2, (y1 + y2) / 2, pen(0x3A6EA5, 1, 2));
        else
            s.line((x1 + x2) / 2, y1, (x1 + x2) / 2, y2, pen(0x3A6EA5, 1, 2));
    };
    window(300, 90, 700, 110);
    window(1600, 90, 2000, 110);
    window(300, 1490, 700, 1510);
    window(1100, 1490, 1400, 1510);
    window(1750, 1490, 2150, 1510);
    window(2290, 250, 2310, 550);
    const Pen leaf = pen(0x6B4F3A, 4);
    const Pen swing = pen(0x6B4F3A, 2);
    // Doors: the open leaf and the arc its edge sweeps.
    s.line(500, 800, 500, 640, leaf);
    s.arc(drw::kFileArc, 500, 800, 160, 0, 90, swing);
    s.line(700, 1000, 700, 1160, leaf);
    s.arc(drw::kFileArc2, 700, 1000, 160, 0, -90, swing);
    s.line(1410, 1000, 1410, 1160, leaf);
    s.arc(drw::kFileArc, 1410, 1000, 160, 180, 90, swing);
    s.line(1860, 1000, 1860, 1160, leaf);
    s.arc(drw::kFileArc2, 1860, 1000, 160, 180, 90, swing);
    s.line(2300, 830, 2160, 830, leaf);
    s.arc(drw::kFileArc, 2300, 830, 140, 180, 90, swing);

    s.layer("Furniture", 1, 0);
    // Living room: sofa, rug, coffee table.
    s.rectangle(130, 300, 330, 700, fine, solid(0x8FA9C4));
    s.rectangle(130, 300, 190, 700, fine, solid(0x6F8AA6));
    s.rectangle(130, 300, 330, 350, fine, solid(0x6F8AA6));
    s.rectangle(130, 650, 330, 700, fine, solid(0x6F8AA6));
    s.line(190, 433, 330, 433, fine);
    s.line(190, 566, 330, 566, fine);
    s.beginInstance(520, 500, solid(0xE9D8C0), pen(0xC9B79F, 2));
    s.polyline(pts({{-150, -130},
                    {150, -130},
                    {170, -110},
                    {170, 110},
                    {150, 130},
                    {-150, 130},
                    {-170, 110},
                    {-170, -110}}),
               pen(0xC9B79F, 2));
    s.endInstance();
    s.rectangle(440, 440, 600, 560, fine, solid(0xD9B98C));
    // Dining table with four chairs, each chair a symbol of its own.
    const Brush seat = solid(0xBFA27A);
    const Pen back = pen(0x7A5C3A, 10);
    s.beginSymbol(1000, 430);
    s.ellipse(drw::kFileEllipse, 0, 0, 170, 100, fine, solid(0xD9B98C));
    const struct {
        int x, y, bx1, by1, bx2, by2;
    } chairs[] = {{-230, 0, -40, -40, -40, 40},
                  {230, 0, 40, -40, 40, 40},
                  {0, -160, -40, -40, 40, -40},
                  {0, 160, -40, 40, 40, 40}};
    for (const auto& chair : chairs) {
        s.beginSymbol(chair.x, chair.y);
        s.rectangle(-40, -40, 40, 40, fine, seat);
        s.line(chair.bx1, chair.by1, chair.bx2, chair.by2, back);
        s.endSymbol();
    }
    s.endSymbol();
    // Kitchen: counter with sink and hob, island with stools, fridge.
    s.rectangle(1320, 120, 2150, 250, fine, solid(0xE6E6E6));
    s.ellipse(drw::kFileEllipse2, 1500, 185, 70, 45, fine, solid(0xFFFFFF));
    for (const auto& [x, y] : {Span{1800, 155}, Span{1880, 155}, Span{1800, 215}, Span{1880, 215}})
        s.ellipse(drw::kFileEllipse, x, y, 26, 26, pen(0x333333, 3), kNoBrush);
    s.rectangle(1600, 430, 2000, 600, fine, solid(0xE3CBA5));
    for (const int x : {1680, 1800, 1920})
        s.ellipse(drw::kFileEllipse2, x, 660, 30, 30, fine, solid(0x9E9E9E));
    s.rectangle(2170, 560, 2285, 690, fine, solid(0xF2F2F2));
    // Hall: door mat.
    s.rectangle(2030, 845, 2140, 955, fine, solid(0xB0A090));
    // Bedroom: double bed (an instance: its outline closes into a filled polygon), night
    // stands, wardrobe.
    s.beginInstance(450, 1250, solid(0xB7D3E8), fine);
    s.polyline(pts({{-190, -230}, {190, -230}, {190, 210}, {170, 230}, {-170, 230}, {-190, 210}}),
               fine);
    s.rectangle(-160, -210, -20, -130, fine, solid(0xFFFFFF));
    s.rectangle(20, -210, 160, -130, fine, solid(0xFFFFFF));
    s.line(-190, -90, 190, -90, fine);
    s.endInstance();
    s.rectangle(180, 1030, 240, 1090, fine, solid(0xD9B98C));
    s.rectangle(660, 1030, 720, 1090, fine, solid(0xD9B98C));
    s.rectangle(110, 1150, 190, 1480, fine, hatched(3, 0x9C8466));
    // Bathroom: tub, basin, toilet.
    s.rectangle(1020, 1020, 1180, 1480, fine, solid(0xFFFFFF));
    s.ellipse(drw::kFileEllipse, 1100, 1250, 60, 200, fine, solid(0xDDEEFF));
    s.ellipse(drw::kFileEllipse2, 1300, 1452, 60, 35, fine, solid(0xFFFFFF));
    s.rectangle(1440, 1250, 1485, 1370, fine, solid(0xFFFFFF));
    s.ellipse(drw::kFileEllipse2, 1390, 1310, 55, 40, fine, solid(0xFFFFFF));
    // Study: single bed, desk and chair.
    s.beginInstance(2050, 1250, solid(0xE8C7B7), fine);
    s.polyline(pts({{-110, -220}, {110, -220}, {110, 200}, {90, 220}, {-90, 220}, {-110, 200}}),
               fine);
    s.rectangle(-90, -200, 90, -130, fine, solid(0xFFFFFF));
    s.endInstance();
    s.rectangle(1540, 1380, 1800, 1480, fine, solid(0xD9B98C));
    s.ellipse(drw::kFileEllipse2, 1670, 1335, 35, 35, fine, solid(0x9E9E9E));

    s.layer("Annotations", 3, 1);
    const uint32_t ink = 0x333333;
    const uint32_t grey = 0x777777;
    s.text(360, 130, 50, kTopLeft, "Living room", ink);
    s.text(360, 190, 38, kTopLeft, "32.4 m\xB2", grey);
    s.text(1330, 270, 50, kTopLeft, "Kitchen", ink);
    s.text(1330, 330, 38, kTopLeft, "18.0 m\xB2", grey);
    s.text(2000, 980, 50, kBottomRight, "Hall", ink);
    s.text(980, 1480, 50, kBottomRight, "Bedroom", ink);
    s.text(980, 1420, 38, kBottomRight, "13.5 m\xB2", grey);
    s.text(1200, 1200, 44, kBaselineLeft, "Bath", ink);
    s.text(1520, 1030, 50, kTopLeft, "Study", ink);
    // Dimensions.
    const Pen dim = pen(0x7A7A7A, 2);
    s.line(100, 40, 2300, 40, dim);
    s.line(100, 20, 100, 60, dim);
    s.line(2300, 20, 2300, 60, dim);
    s.text(1120, 30, 40, kBottomLeft, "22.00 m", grey);
    s.line(40, 100, 40, 1500, dim);
    s.line(20, 100, 60, 100, dim);
    s.line(20, 1500, 60, 1500, dim);
    s.text(30, 880, 40, kBottomLeft, "14.00 m", grey, 900);
    // Scale bar, north arrow, title.
    for (int i = 0; i < 4; ++i)
        s.rectangle(100 + 150 * i, 1740, 250 + 150 * i, 1770, pen(ink, 2),
                    solid(i % 2 == 0 ? 0x333333 : 0xFFFFFF));
    s.text(100, 1780, 34, kTopLeft, "0", ink);
    s.text(700, 1780, 34, kTopRight, "6 m", ink);
    s.polygon(pts({{2400, 1600}, {2440, 1720}, {2400, 1690}, {2360, 1720}}), pen(ink, 2),
              solid(0x333333));
    s.text(2382, 1590, 44, kBottomLeft, "N", ink);
    s.text(2300, 1800, 44, kBottomRight, "Apartment 4B \xB7 floor plan 1:100", ink);
    s.rectangle(-100, -100, 2500, 1850, pen(0x3C8D3C, 4, 4), kNoBrush);
    return s.finish();
}

// ---------------------------------------------------------------------------------------
// logo.drw: a coffee roastery's logo sheet.

Bytes logo() {
    Sheet s(5, 0x00020001);
    const uint32_t green = 0x2F5D50;
    const uint32_t cream = 0xF7F1E3;
    const uint32_t gold = 0xC8A24A;
    const uint32_t brown = 0x6B4226;

    s.layer("Background", 1, 0);
    s.rectangle(0, 0, 1600, 1200, kNoPen, solid(cream));

    s.layer("Badge", 1, 0);
    s.ellipse(drw::kFileEllipse, 420, 450, 330, 330, pen(gold, 16), solid(green));
    s.ellipse(drw::kFileEllipse2, 420, 450, 290, 290, pen(cream, 4, 2), kNoBrush);
    s.ellipse(drw::kFileEllipse2, 560, 330, 45, 45, kNoPen, solid(0xF2B544));
    s.polygon(pts({{180, 560}, {330, 330}, {400, 430}, {480, 300}, {660, 560}}), kNoPen,
              solid(0x6E9C7F));
    s.polygon(pts({{480, 300}, {522, 362}, {500, 352}, {480, 375}, {460, 350}, {440, 360}}), kNoPen,
              solid(cream));
    // Two lines of waves: Bezier segments of 100 and 110 units.
    std::vector<FilePoint> wave;
    wave.push_back(FilePoint{160, 610});
    for (int x = 160; x < 660; x += 100) {
        for (const auto& p : pts({{x + 33, 585}, {x + 67, 635}, {x + 100, 610}}))
            wave.push_back(p);
    }
    s.curve(wave, pen(0x9CC9E0, 8));
    wave.clear();
    wave.push_back(FilePoint{200, 665});
    for (int x = 200; x < 640; x += 110) {
        for (const auto& p : pts({{x + 37, 642}, {x + 73, 688}, {x + 110, 665}}))
            wave.push_back(p);
    }
    s.curve(wave, pen(0x9CC9E0, 6));
    // The ribbon across the badge's foot, with the year on it.
    s.polygon(pts({{100, 690}, {740, 690}, {700, 730}, {740, 770}, {100, 770}, {140, 730}}),
              pen(0x8A6D2B, 4), solid(gold));
    s.text(420 - 150, 705, 52, kTopLeft, "SINCE 1987", green);

    s.layer("Wordmark", 2, 0);
    // Two coffee beans, each turned: a filled closed curve and its crease.
    for (const auto& [x, y, turn] : {std::tuple{900, 175, 300}, std::tuple{1010, 150, -200}}) {
        s.filledCurve(ellipseCurve(0, 0, 40, 58), pen(0x4A2C17, 3), solid(brown),
                      Place{x, y, turn});
        s.curve(pts({{0, -50}, {-20, -20}, {20, 20}, {0, 50}}), pen(cream, 5), Place{x, y, turn});
    }
    s.text(850, 250, 110, kTopLeft, "FERNWOOD", green);
    s.text(856, 500, 64, kBaselineLeft, "coffee roasters", brown);
    // A fern frond: leaflets along a curved stem, mirrored, each a filled curve.
    s.curve(pts({{1440, 600}, {1470, 540}, {1490, 480}, {1480, 380}}), pen(0x3F7F4F, 6));
    for (int i = 0; i < 4; ++i) {
        const int y = 560 - 50 * i;
        const int x = 1462 + 8 * i;
        const int size = 50 - 8 * i;
        s.filledCurve(pts({{0, 0},
                           {size / 2, -size / 2},
                           {size, -size / 3},
                           {size + size / 2, 0},
                           {size, size / 4},
                           {size / 2, size / 5},
                           {0, 0}}),
                      kNoPen, solid(0x3F7F4F), Place{x, y, 200});
        s.filledCurve(pts({{0, 0},
                           {-size / 2, -size / 2},
                           {-size, -size / 3},
                           {-size - size / 2, 0},
                           {-size, size / 4},
                           {-size / 2, size / 5},
                           {0, 0}}),
                      kNoPen, solid(0x3F7F4F), Place{x, y, -200});
    }
    s.textBlock(850, 600,
                {{0, 0, 44, "Fernwood Coffee Roasters"},
                 {0, 10, 36, "12 Harbour Lane, Portsmouth"},
                 {0, 20, 36, "www.fernwood.example \x97 est. 1987"}},
                0x4A4A4A);
    // A stamp turned by 12 degrees: its frame and its text turn about the stamp's centre.
    const int stampX = 1300;
    const int stampY = 960;
    s.rectangle(-230, -55, 230, 55, pen(0xB03A2E, 6, 1), kNoBrush, Place{stampX, stampY, 120});
    const FilePoint anchor = turned(stampX, stampY, -188, -25, 120);
    s.text(anchor.x, anchor.y, 50, kTopLeft, "HAND ROASTED", 0xB03A2E, 120);

    s.layer("Photo", 1, 0);
    s.rectangle(90, 870, 590, 1170, pen(0xA0A0A0, 2), solid(0xFFFFFF));
    // A 48 x 28 photograph of the roastery's hills at dusk.
    s.bitmap(100, 880, 580, 1160, 48, 28, [](int c, int r) -> uint32_t {
        const double hill1 = 16 + 4 * std::sin(c / 7.0);
        const double hill2 = 21 + 2.5 * std::sin(c / 4.0 + 1.3);
        const double dx = c - 34;
        const double dy = r - 10;
        if (r >= hill2) return 0x2F4A35;
        if (r >= hill1) return 0x4F7A4F;
        if (dx * dx + dy * dy <= 16) return 0xFFD36B;
        const int t = r * 255 / 16;
        const int red = 250 - t / 6;
        const int greenc = 170 - t / 4;
        const int blue = 110 + t / 3;
        return static_cast<uint32_t>((red << 16) | (greenc << 8) | blue);
    });
    s.text(610, 1160, 36, kBottomLeft, "Our hills at dusk", 0x4A4A4A);
    return s.finish();
}

// ---------------------------------------------------------------------------------------
// chart.drw: a one-page sales report.

Bytes chart() {
    Sheet s(2, 0x00000003);
    const uint32_t ink = 0x222222;
    const uint32_t grey = 0x666666;
    const uint32_t blue = 0x2E6DB4;
    const uint32_t orange = 0xE07B39;
    const uint32_t greenc = 0x3A9A5B;

    s.layer("Frame", 1, 0);
    s.rectangle(20, 20, 1980, 1450, pen(0xCCCCCC, 2), kNoBrush);
    s.text(80, 60, 70, kTopLeft, "Quarterly sales 2023", ink);
    s.text(80, 150, 40, kTopLeft, "by product line, thousands of \x80", grey);

    s.layer("Bars", 1, 0);
    // Value v (thousands) stands at y = 1100 - 2v.
    for (int v = 100; v <= 400; v += 100)
        s.line(200, 1100 - 2 * v, 1100, 1100 - 2 * v, pen(0xBBBBBB, 1, 2));
    for (int v = 0; v <= 400; v += 100)
        s.text(180, 1100 - 2 * v + 13, 36, kBaselineRight, std::to_string(v), grey);
    const int series[3][4] = {{180, 220, 260, 310}, {120, 140, 135, 170}, {60, 90, 130, 160}};
    const int forecast[3] = {345, 195, 185};
    const Brush brushes[3] = {solid(blue), hatched(0, orange), hatched(1, greenc)};
    const uint32_t outlines[3] = {0x1F4E82, 0xA0522D, 0x276B3F};
    for (int q = 0; q < 4; ++q) {
        const int x0 = 230 + 225 * q;
        for (int j = 0; j < 3; ++j) {
            const int x = x0 + 55 * j;
            s.rectangle(x, 1100 - 2 * series[j][q], x + 50, 1100, pen(outlines[j], 2), brushes[j]);
            if (q == 3)
                s.rectangle(x, 1100 - 2 * forecast[j], x + 50, 1100 - 2 * series[j][q],
                            pen(outlines[j], 2, 1), hatched(2, 0x999999));
        }
        s.text(x0 + 55, 1120, 40, kTopLeft, "Q" + std::to_string(q + 1), ink);
    }
    s.line(200, 300, 200, 1100, pen(ink, 4));
    s.line(200, 1100, 1100, 1100, pen(ink, 4));
    const int target[4] = {200, 230, 250, 280};
    std::vector<FilePoint> line;
    for (int q = 0; q < 4; ++q)
        line.push_back(FilePoint{coord(312 + 225 * q), coord(1100 - 2 * target[q])});
    s.polyline(line, pen(0xC0392B, 4, 1));
    for (const FilePoint& p : line)
        s.ellipse(drw::kFileEllipse2, p.x, p.y, 12, 12, pen(0xC0392B, 2), solid(0xC0392B));
    s.text(90, 830, 40, kBottomLeft, "Revenue (k\x80)", grey, 900);
    // Legend.
    const char* names[3] = {"Product A", "Product B", "Product C"};
    for (int j = 0; j < 3; ++j) {
        const int x = 200 + 260 * j;
        s.rectangle(x, 1200, x + 50, 1230, pen(outlines[j], 2), brushes[j]);
        s.text(x + 65, 1196, 36, kTopLeft, names[j], ink);
    }
    s.line(980, 1215, 1040, 1215, pen(0xC0392B, 4, 1));
    s.text(1055, 1196, 36, kTopLeft, "Target", ink);

    s.layer("Share", 1, 0);
    s.text(1250, 300, 50, kTopLeft, "Market share", ink);
    // Slices clockwise from the left: 38, 27, 20 and 15 percent.
    const double shares[4] = {38, 27, 20, 15};
    const Brush slices[4] = {solid(blue), solid(orange), solid(greenc), hatched(3, 0x888888)};
    const char* labels[4] = {"38 %", "27 %", "20 %", "15 %"};
    double angle = 180;
    for (int i = 0; i < 4; ++i) {
        const double sweep = -3.6 * shares[i];
        s.filledArc(drw::kFileFilledArc, 1550, 650, 250, angle, sweep, pen(0xFFFFFF, 4), slices[i]);
        const double mid = (angle + sweep / 2) * 3.14159265358979323846 / 180;
        const int lx = static_cast<int>(std::lround(1550 + 165 * std::cos(mid))) - 40;
        const int ly = static_cast<int>(std::lround(650 - 165 * std::sin(mid))) + 15;
        s.text(lx, ly, 38, kBaselineLeft, labels[i], i == 3 ? ink : 0xFFFFFF);
        angle += sweep;
    }
    s.text(1830, 930, 32, kTopRight, "Competitors X, Y and others", grey);
    // Gauge: the year's target as a half ring.
    s.filledArc(drw::kFileFilledArc2, 1550, 1250, 200, 180, -180, kNoPen, solid(0xDDDDDD));
    s.filledArc(drw::kFileFilledArc, 1550, 1250, 200, 180, -140.4, kNoPen, solid(greenc));
    s.filledArc(drw::kFileFilledArc2, 1550, 1250, 120, 180, -180, kNoPen, solid(0xFFFFFF));
    s.text(1490, 1240, 60, kBaselineLeft, "78 %", ink);
    s.text(1750, 1265, 32, kTopRight, "of the annual target", grey);

    s.layer("Notes", 1, 0);
    s.textBlock(80, 1300,
                {{0, 0, 34, "Notes"},
                 {0, 6, 30, "Figures in thousands of euros, excluding VAT."},
                 {0, 12, 30, "Q4 is preliminary; the hatched tops show the forecast."}},
                grey, true);
    return s.finish();
}

// ---------------------------------------------------------------------------------------
// dashboard.drw: an instrument panel in the shapes version 1 has: rectangles, arcs and
// filled arcs.

Bytes dashboard() {
    Sheet s(1, 0);
    const uint32_t face = 0x111417;
    s.layer("Panel", 1, 0);
    s.rectangle(0, 0, 1600, 1200, kNoPen, solid(0x2B3036));
    s.rectangle(40, 180, 1560, 780, pen(0x4A525A), solid(0x1E2226));

    s.layer("Gauges", 1, 0);
    // A disc: an arc cannot pass the negative x axis, so a pie of 358 degrees stands in.
    auto disc = [&](int cx, int cy, int r, const Pen& p, const Brush& b) {
        s.filledArc(drw::kFileFilledArc, cx, cy, r, 179, -358, p, b);
    };
    for (const auto& [cx, needle] : {std::pair{420, 70.0}, std::pair{1180, 140.0}}) {
        const int cy = 680;
        s.filledArc(drw::kFileFilledArc2, cx, cy, 340, 180, -180, pen(0x6C757D), solid(face));
        s.filledArc(drw::kFileFilledArc, cx, cy, 300, 180, -60, kNoPen, solid(0x3FAE5A));
        s.filledArc(drw::kFileFilledArc, cx, cy, 300, 120, -60, kNoPen, solid(0xE8C547));
        s.filledArc(drw::kFileFilledArc, cx, cy, 300, 60, -60, kNoPen, solid(0xD9534F));
        s.filledArc(drw::kFileFilledArc2, cx, cy, 250, 180, -180, kNoPen, solid(face));
        s.arc(drw::kFileArc, cx, cy, 320, 180, -180, pen(0xE6E6E6));
        s.arc(drw::kFileArc2, cx, cy, 235, 175, -170, pen(0x9AA3AB, 1, 2));
        s.filledArc(drw::kFileFilledArc, cx, cy, 280, needle + 2, -4, kNoPen, solid(0xFF8C1A));
        disc(cx, cy, 30, kNoPen, solid(0x5A636B));
    }

    s.layer("Controls", 1, 0);
    const uint32_t lights[5] = {0x3FAE5A, 0xF0A030, 0xD9534F, 0x3A7BD5, 0x50565C};
    for (int i = 0; i < 5; ++i) {
        const int cx = 300 + 250 * i;
        disc(cx, 900, 40, kNoPen, solid(lights[i]));
        s.arc(i % 2 == 0 ? drw::kFileArc : drw::kFileArc2, cx, 900, 52, 179, -358, pen(0x9AA3AB));
    }
    s.rectangle(100, 1030, 700, 1150, pen(0x5A636B, 1, 1), hatched(0, 0x5A636B));
    s.rectangle(900, 1030, 1100, 1150, pen(0xCCCCCC, 1, 3), solid(0x3A4147));
    s.rectangle(1180, 1030, 1380, 1150, pen(0xCCCCCC, 1, 4), solid(0x3A4147));
    s.rectangle(1440, 1030, 1540, 1150, pen(0x777777, 1, 2), hatched(5, 0x777777));
    s.rectangle(40, 60, 1560, 140, pen(0x4A525A), hatched(1, 0x3A4147));
    return s.finish();
}

// ---------------------------------------------------------------------------------------
// schematic.drw: an RC low-pass filter driving an LED, on one sheet.

Bytes schematic() {
    Sheet s(3, 0x00000102);
    const uint32_t ink = 0x1A1A1A;
    const Pen wire = pen(ink, 4);
    const Pen thick = pen(ink, 8);
    const Pen box = pen(0x777777, 2, 1);

    s.layer("Frame", 1, 0);
    s.rectangle(40, 40, 1960, 1460, pen(0x444444, 4), kNoBrush);
    s.text(80, 70, 60, kTopLeft, "RC low-pass filter with LED indicator", ink);
    s.text(1920, 80, 36, kTopRight, "Sheet 1 of 1 \x97 rev. B", 0x555555);
    s.rectangle(1300, 1300, 1960, 1460, pen(0x444444, 2), kNoBrush);
    s.line(1300, 1380, 1960, 1380, pen(0x444444, 2));
    s.text(1320, 1320, 32, kTopLeft, "Drawn: A. Weber", ink);
    s.text(1320, 1400, 32, kTopLeft, "Date: 2024-03-18", ink);
    s.text(1940, 1400, 32, kTopRight, "Scale: none", ink);

    s.layer("Circuit", 1, 0);
    // A ground symbol: lead and three bars, an instance at the given point.
    auto ground = [&](int x, int y) {
        s.beginInstance(x, y, kNoBrush, wire);
        s.polyline(pts({{0, 0}, {0, 60}}), wire);
        s.line(-50, 60, 50, 60, wire);
        s.line(-32, 80, 32, 80, wire);
        s.line(-14, 100, 14, 100, wire);
        s.endInstance();
    };
    const auto zigzag = [](int x0) {
        return pts({{x0, 0},
                    {x0 + 17, -30},
                    {x0 + 50, 30},
                    {x0 + 83, -30},
                    {x0 + 117, 30},
                    {x0 + 150, -30},
                    {x0 + 183, 30},
                    {x0 + 200, 0}});
    };
    // The source.
    s.ellipse(drw::kFileEllipse2, 300, 700, 80, 80, wire, kNoBrush);
    s.line(285, 655, 315, 655, wire);
    s.line(300, 640, 300, 670, wire);
    s.line(285, 748, 315, 748, wire);
    s.text(400, 640, 40, kTopLeft, "V1", ink);
    s.text(400, 690, 36, kTopLeft, "9 V", ink);
    s.line(300, 620, 300, 400, wire);
    s.line(300, 400, 700, 400, wire);
    s.line(300, 780, 300, 1000, wire);
    s.line(300, 1000, 1500, 1000, wire);
    ground(300, 1000);

    // The filter stage: a symbol holding a resistor and a capacitor symbol, its wiring and
    // the capacitor's ground.
    s.beginSymbol(700, 400);
    s.rectangle(-50, -150, 720, 520, box, kNoBrush);
    s.text(-40, -140, 36, kTopLeft, "Filter stage", 0x777777);
    s.beginSymbol(0, 0);
    s.line(0, 0, 100, 0, wire);
    s.polyline(zigzag(100), wire);
    s.line(300, 0, 400, 0, wire);
    s.text(160, -90, 40, kTopLeft, "R1", ink);
    s.text(160, 45, 36, kTopLeft, "4k7", ink);
    s.endSymbol();
    s.beginSymbol(500, 0);
    s.line(0, 0, 0, 220, wire);
    s.line(-60, 220, 60, 220, thick);
    s.line(-60, 260, 60, 260, thick);
    s.line(0, 260, 0, 600, wire);
    s.text(80, 170, 40, kTopLeft, "C1", ink);
    s.text(80, 230, 36, kTopLeft, "100 nF", ink);
    s.endSymbol();
    s.line(400, 0, 600, 0, wire);
    s.ellipse(drw::kFileEllipse2, 500, 0, 14, 14, wire, solid(ink));
    s.ellipse(drw::kFileEllipse2, 500, 600, 14, 14, wire, solid(ink));
    ground(500, 600);
    s.endSymbol();

    // The indicator: a resistor drawn upright (turned by 90 degrees) and the LED.
    s.line(1300, 400, 1600, 400, wire);
    s.line(1600, 400, 1600, 450, wire);
    s.polyline(zigzag(-100), wire, Place{1600, 550, 900});
    s.line(1600, 650, 1600, 700, wire);
    s.text(1660, 510, 40, kTopLeft, "R2", ink);
    s.text(1660, 560, 36, kTopLeft, "1k", ink);
    s.polygon(pts({{1540, 700}, {1660, 700}, {1600, 800}}), wire, solid(0xE84C3D));
    s.line(1540, 800, 1660, 800, thick);
    s.line(1600, 800, 1600, 1000, wire);
    s.line(1500, 1000, 1600, 1000, wire);
    for (const int dy : {0, 50}) {
        s.line(1680, 760 + dy, 1750, 710 + dy, pen(ink, 3));
        s.polyline(pts({{1722, 712 + dy}, {1750, 710 + dy}, {1740, 736 + dy}}), pen(ink, 3));
    }
    s.text(1700, 820, 40, kTopLeft, "D1", ink);
    s.text(1700, 870, 36, kTopLeft, "red", ink);
    s.rectangle(1480, 470, 1860, 940, pen(0x777777, 2, 3), kNoBrush);
    s.text(1860, 950, 32, kTopRight, "Indicator", 0x777777);

    s.layer("Notes", 2, 0);
    s.text(80, 1300, 36, kTopLeft, "Notes", 0x555555);
    s.text(80, 1350, 32, kTopLeft,
           "Cut-off frequency fc = 1 / (2\xB7pi\xB7R1\xB7"
           "C1) = 339 Hz",
           ink);
    s.text(80, 1400, 32, kTopLeft, "LED current about 7 mA at 9 V", ink);
    return s.finish();
}

void write(const std::string& folder, const std::string& name, const Bytes& bytes) {
    const std::string path = folder + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) fail("cannot write " + path);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_examples FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    write(folder, "floorplan.drw", floorplan());
    write(folder, "logo.drw", logo());
    write(folder, "chart.drw", chart());
    write(folder, "dashboard.drw", dashboard());
    write(folder, "schematic.drw", schematic());
    return 0;
}

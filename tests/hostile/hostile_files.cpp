/*
 * Builds, in memory, small drawings that ask far more of a reader than their size suggests:
 * pictures that claim more pixels than they bring, long overlapping polylines, and layers crowded
 * with shapes over the whole view. Small helpers fill one object record or code one row record.
 * Each file function starts a fresh builder, announces a layer with its object count, appends
 * every object followed directly by its rows or points, and takes the finished bytes. Nothing
 * depends on chance or time, so each run gives the same files in the same order.
 */
#include "hostile_files.h"

#include <cstring>

namespace drwhostile {

namespace {

using drw::FilePoint;
using drw::ObjectRecord;
using drwtest::Bytes;
using drwtest::DrwBuilder;

constexpr uint8_t kRowRecordType = 34;     // the loader reads row records by position
// At three bytes a pixel the stride is 10922 x 3 = 32766, and one more pixel would pass the 32767
// an int16_t holds. With 24576 rows that makes 268419072 pixels, 16384 short of 2^28.
constexpr int16_t kWidePicture = 10922;    // the widest picture whose stride fits 16 bits
constexpr int16_t kTallPicture = 24576;    // 10922 x 24576 pixels: just under 2^28
constexpr int16_t kTallestPicture = 32767; // 10922 x 32767: over 2^28
constexpr uint8_t kBrushHatchedCross = 0xC0 | 4;
constexpr uint8_t kBrushSolid = 0x40;

DrwBuilder drawing() {
    DrwBuilder file;
    file.version(5);
    return file;
}

// Fills the header only; the rows are separate records that the caller appends or leaves out. x2
// and y2 are the corner the picture is stretched to and have nothing to do with its size in
// pixels. A width above kWidePicture would not survive the cast of the stride.
ObjectRecord picture(int16_t width, int16_t height, int16_t x2, int16_t y2) {
    ObjectRecord r = drwtest::objectRecord(drw::kFileBitmap);
    r.payload.bitmap.x1 = 0;
    r.payload.bitmap.y1 = 0;
    r.payload.bitmap.x2 = x2;
    r.payload.bitmap.y2 = y2;
    r.payload.bitmap.bitsPerPixel = 24;
    r.payload.bitmap.rowStride = static_cast<int16_t>(width * 3);
    r.payload.bitmap.height = height;
    r.payload.bitmap.width = width;
    return r;
}

// A row record of `rows` rows of `width` black pixels: zeros, run-length coded to almost
// nothing.
Bytes rowRecord(int width, int rows) {
    Bytes data(4, 0);
    drwtest::putU16(data, static_cast<uint16_t>(width));
    drwtest::putU16(data, static_cast<uint16_t>(rows));
    // Three zero bytes a pixel: one row of the widest picture is 32766 bytes before coding.
    data.resize(data.size() + static_cast<size_t>(width) * 3 * static_cast<size_t>(rows), 0);
    return drwtest::encodeRecord(kRowRecordType, data);
}

ObjectRecord shape(uint8_t kind, uint8_t penStyle, int16_t penWidth) {
    ObjectRecord r = drwtest::objectRecord(kind);
    r.penStyle = penStyle;
    // The record holds five times the width given here, so 400 is stored as 2000. Widths above
    // 6553 would not fit the field.
    r.penWidth = static_cast<int16_t>(penWidth * 5);
    return r;
}

// Writes only the count. The caller must append exactly that many points straight after the
// object.
ObjectRecord pointList(uint8_t penStyle, size_t points) {
    ObjectRecord r = shape(drw::kFilePolyline, penStyle, 1);
    r.payload.pointList.pointCount = static_cast<uint16_t>(points);
    return r;
}

std::vector<FilePoint> zigzag(int points) {
    std::vector<FilePoint> out;
    out.reserve(static_cast<size_t>(points));
    for (int i = 0; i < points; ++i) {
        // Back and forth along the diagonal of a square of 600 units, each pass a little to
        // the side: every segment overlaps thousands of others.
        const int16_t side = static_cast<int16_t>((i / 2) % 8);
        out.push_back(i % 2 == 0 ? FilePoint{static_cast<int16_t>(-300 + side), -300}
                                 : FilePoint{300, static_cast<int16_t>(300 - side)});
    }
    return out;
}

HostileFile pictureWithoutRows() {
    DrwBuilder file = drawing();
    file.layer(1, 1).object(picture(kWidePicture, kTallPicture, 1000, 1000), 68);
    return {"picture-header-without-rows.drw",
            "a picture of 10922 x 24576 pixels whose rows never come", file.end().bytes()};
}

HostileFile pictureWithFewRows() {
    DrwBuilder file = drawing();
    file.layer(1, 1).object(picture(kWidePicture, kTallPicture, 1000, 1000), 68);
    // As many rows as fit in about 99 KB, one row of zeros a record.
    for (int i = 0; i < 250; ++i)
        file.raw(rowRecord(kWidePicture, 1));
    return {"picture-with-few-rows.drw",
            "a picture of 10922 x 24576 pixels, 250 of whose rows come", file.end().bytes()};
}

HostileFile twelvePictureHeaders() {
    DrwBuilder file = drawing();
    file.layer(1, 12);
    // Each header after the first stands where the rows of the picture before it are due.
    for (int i = 0; i < 12; ++i)
        file.object(picture(kWidePicture, kTallPicture, 1000, 1000), 68);
    return {"twelve-picture-headers.drw",
            "twelve headers of 10922 x 24576 pixel pictures one after another", file.end().bytes()};
}

HostileFile pictureOverTheLimit() {
    DrwBuilder file = drawing();
    // 10922 x 32767 is 357 million pixels, over the default limit of 2^28.
    file.layer(1, 1).object(picture(kWidePicture, kTallestPicture, 1000, 1000), 68);
    // Well-formed rows follow the header, so it is the pixel count that gets the file refused and
    // not a missing first row.
    for (int i = 0; i < 4; ++i)
        file.raw(rowRecord(kWidePicture, 1));
    return {"picture-over-the-pixel-limit.drw",
            "a picture of more pixels than the limit, with its first rows", file.end().bytes()};
}

// Uses the largest point count a file allows; only the pen style differs between the files made
// here.
HostileFile zigzagFile(const char* name, uint8_t penStyle, const char* what) {
    return {name, what, zigzagDrawing(drw::kMaxFilePoints, penStyle)};
}

HostileFile stretchedPictures() {
    DrwBuilder file = drawing();
    const int count = 2376;
    file.layer(1, static_cast<uint16_t>(count));
    for (int i = 0; i < count; ++i) {
        file.object(picture(1, 1, 30000, 30000), 68);
        // The row is written by hand because rowRecord makes black pixels only. The casts keep the
        // low byte of each product, so picture 40 gets the bytes 40, 24 (280 - 256) and 8 (520 -
        // 512).
        Bytes data(4, 0);
        drwtest::putU16(data, 1);
        drwtest::putU16(data, 1);
        drwtest::putU8(data, static_cast<uint8_t>(i));
        drwtest::putU8(data, static_cast<uint8_t>(i * 7));
        drwtest::putU8(data, static_cast<uint8_t>(i * 13));
        file.raw(drwtest::encodeRecord(kRowRecordType, data));
    }
    return {"stretched-pictures.drw", "2376 one-pixel pictures each stretched over the view",
            file.end().bytes()};
}

HostileFile longPolylines() {
    DrwBuilder file = drawing();
    const int count = 124;
    file.layer(1, static_cast<uint16_t>(count));
    // Equal points code to almost nothing; the last one makes each polyline a line.
    std::vector<FilePoint> points(drw::kMaxFilePoints, FilePoint{0, 0});
    for (int i = 0; i < count; ++i) {
        // Only the last point changes, so one list serves every polyline, and each line leaves the
        // origin at a slope of its own.
        points.back() = FilePoint{100, static_cast<int16_t>(i + 1)};
        file.object(pointList(0, points.size()), 68).points(points);
    }
    return {"long-polylines.drw", "124 polylines of 16383 points", file.end().bytes()};
}

HostileFile heavyShapes() {
    DrwBuilder file = drawing();
    const int count = 3000;
    file.layer(1, static_cast<uint16_t>(count));
    for (int i = 0; i < count; ++i) {
        ObjectRecord r;
        // The kinds take turns, 1000 of each. Every branch replaces the whole record, so the
        // colour and frame that all three share must be set after the switch.
        switch (i % 3) {
        case 0: // a hatched rectangle over the whole view
            r = shape(drw::kFileRectangle, 0, 1);
            r.payload.frame.brush.style = kBrushHatchedCross;
            break;
        case 1: // a fat pen
            r = shape(drw::kFileRectangle, 0, 400);
            r.payload.frame.brush.style = 0;
            break;
        default: // a dotted ellipse
            r = shape(drw::kFileEllipse2, 2, 1);
            r.payload.frame.brush.style = kBrushSolid;
            break;
        }
        // The product wraps as an unsigned number and its low 24 bits become the colour; shape 1
        // gets 0x3779B1. As the multiplier is odd, no two of the 3000 shapes share a colour.
        r.penColor = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFFu;
        r.payload.frame.left = -4000;
        r.payload.frame.top = -4000;
        r.payload.frame.right = 4000;
        r.payload.frame.bottom = 4000;
        file.object(r, 68);
    }
    return {"full-view-shapes.drw",
            "3000 hatched rectangles, fat pens and dotted ellipses over the whole view",
            file.end().bytes()};
}

} // namespace

// The count goes into a 16-bit field while the list is written in full, so the two agree only for
// counts that fit it.
Bytes zigzagDrawing(int points, uint8_t penStyle) {
    DrwBuilder file = drawing();
    file.layer(1, 1).object(pointList(penStyle, static_cast<size_t>(points)), 68);
    file.points(zigzag(points));
    return file.end().bytes();
}

// The names must match the expectation table in the tests, which fails for a generated file it
// does not list and for one of 100000 bytes or more.
std::vector<HostileFile> hostileFiles() {
    std::vector<HostileFile> files;
    files.push_back(pictureWithoutRows());
    files.push_back(pictureWithFewRows());
    files.push_back(twelvePictureHeaders());
    files.push_back(pictureOverTheLimit());
    files.push_back(zigzagFile("dashed-zigzag.drw", 1,
                               "a dashed polyline of 16383 points back and forth on one line"));
    files.push_back(zigzagFile("dotted-zigzag.drw", 2,
                               "a dotted polyline of 16383 points back and forth on one line"));
    files.push_back(stretchedPictures());
    files.push_back(longPolylines());
    files.push_back(heavyShapes());
    return files;
}

} // namespace drwhostile

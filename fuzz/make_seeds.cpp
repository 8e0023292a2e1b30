// Writes the committed seed corpus: small drawings that each reach one path of the loader
// (every object kind of every file version, symbols, instances, the records that follow
// objects). Usage: make_fuzz_seeds FOLDER
#include <cstdio>
#include <fstream>
#include <string>

#include "drw_builder.h"

using namespace drwtest;

namespace {

// Builds small drawings in memory and writes each to its own file, replacing one of the same name.
// Each add function appends an object, made by shape() and then given its kind's payload, followed
// by the records that belong to it. main supplies the version and layer before them and the end
// record after them. The folder must already exist, as the stream creates files but not
// directories.
void write(const std::string& folder, const std::string& name, const Bytes& bytes) {
    std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Width 10 means 2 in the drawing, as files store five times the width; version 1 records end
// before this field.
drw::ObjectRecord shape(uint8_t kind) {
    drw::ObjectRecord r = objectRecord(kind);
    r.penStyle = 0x01;
    r.penColor = 0x00336699;
    r.penWidth = 10;
    r.originX = 100;
    r.originY = 80;
    r.frameLeft = 0;
    r.frameTop = 0;
    r.frameRight = 60;
    r.frameBottom = 40;
    return r;
}

void addShapes(DrwBuilder& b) {
    drw::ObjectRecord arc = shape(drw::kFileFilledArc);
    // The frame gives a circle of radius 20 about x 20, y 20. The start (60, 20) lies off it, but
    // only directions count: 0 degrees to 180, a half circle.
    arc.payload.arc = {{0xC3, 0x00FF0000}, 60, 20, 0, 20, 0, 0, 40, 40, {}};
    b.object(arc);
    drw::ObjectRecord rect = shape(drw::kFileRectangle);
    // Left 50 is greater than right 0, so this frame is reversed horizontally; the rotation of 450
    // is 45 degrees.
    rect.payload.frame = {{0x40, 0x0000FF00}, 50, 0, 0, 30, {}};
    rect.rotation = 450;
    b.object(rect);
    drw::ObjectRecord ellipse = shape(drw::kFileEllipse);
    ellipse.payload.frame = {{0xC5, 0x000000FF}, 0, 0, 40, 20, {}};
    b.object(ellipse);
    drw::ObjectRecord line = shape(drw::kFileLine);
    line.payload.line = {30, 30, 0, 0, {}};
    b.object(line);
}

// The point record must directly follow its object and hold as many points as pointCount says.
// Points zigzag: (0, 0), (10, 15), (20, 0). Above 3277 points, x no longer fits 16 bits.
void addPointList(DrwBuilder& b, uint8_t kind, uint16_t count) {
    drw::ObjectRecord r = shape(kind);
    r.payload.pointList.brush = {0x40, 0x00AA5500};
    r.payload.pointList.pointCount = count;
    b.object(r);
    std::vector<drw::FilePoint> points;
    for (uint16_t i = 0; i < count; ++i)
        points.push_back({static_cast<int16_t>(i * 10), static_cast<int16_t>((i % 2) * 15)});
    b.points(points);
}

void addText(DrwBuilder& b) {
    drw::ObjectRecord r = shape(drw::kFileText);
    r.payload.text.height = 12;
    r.payload.text.anchorX = 5;
    r.payload.text.anchorY = 5;
    // Horizontal code 2 in bits 0-1, vertical code 1 in bits 2-3.
    r.payload.text.alignment = 0x06;
    r.rotation = 300;
    b.object(r);
    const std::string text = "Hello";
    b.record(drw::kRecordString, Bytes(text.begin(), text.end()));
}

void addTextBlock(DrwBuilder& b) {
    drw::ObjectRecord r = shape(drw::kFileTextBlock);
    r.payload.textBlock.blockX = 10;
    r.payload.textBlock.blockY = 10;
    b.object(r);
    Bytes header(14, 0);
    // Low byte of the little-endian piece count; it must match the number of strings in the loop
    // below.
    header[12] = 2;
    b.record(drw::kRecordTextBlockHeader, header);
    for (const std::string text : {"first", "second"}) {
        Bytes piece;
        putU8(piece, drw::kSubRecordTextPiece);
        // Counts the 14-byte piece header and the text, but not the three bytes of kind and
        // length: 19 for "first".
        putI16(piece, static_cast<int16_t>(14 + text.size()));
        putI16(piece, 0);
        putI16(piece, 0);
        putI16(piece, 0);
        putI16(piece, 10);
        putU32(piece, 0);
        putI16(piece, static_cast<int16_t>(text.size()));
        piece.insert(piece.end(), text.begin(), text.end());
        b.record(40, piece);
    }
}

void addBitmap(DrwBuilder& b) {
    drw::ObjectRecord r = shape(drw::kFileBitmap);
    r.payload.bitmap.x1 = 0;
    r.payload.bitmap.y1 = 0;
    r.payload.bitmap.x2 = 20;
    r.payload.bitmap.y2 = 20;
    r.payload.bitmap.bitsPerPixel = 24;
    // Two pixels of three bytes, with no padding, which the twelve bytes of row data below match.
    r.payload.bitmap.rowStride = 6;
    r.payload.bitmap.height = 2;
    r.payload.bitmap.width = 2;
    b.object(r);
    Bytes rows(4, 0);
    putU16(rows, 2);
    putU16(rows, 2);
    for (const uint8_t v : {0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x80, 0x80, 0x80})
        rows.push_back(v);
    b.record(12, rows);
}

void addSymbol(DrwBuilder& b) {
    drw::ObjectRecord start = shape(drw::kFileSymbolStart);
    // Six object records follow this one, more than the count of 3, so the file goes on past the
    // symbol's members.
    start.payload.symbol.memberCount = 3;
    b.object(start);
    drw::ObjectRecord instance = shape(drw::kFileInstance);
    instance.payload.instance.brush = {0x40, 0x00FFFF00};
    instance.payload.instance.memberCount = 1;
    instance.frameDX = 20;
    b.object(instance);
    addPointList(b, drw::kFilePolygon, 5);
    addShapes(b);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    write(folder, "minimal.drw", minimalDrawing());
    write(folder, "layers.drw",
          DrwBuilder()
              .version(4)
              .drawingWord(0x01020304)
              .layer(1)
              .layerName("Walls")
              .primaryAttribute(3)
              .secondaryAttribute(7)
              .layer(2)
              .layerName("Doors")
              .end()
              .bytes());
    // The same objects go into every version, so the files differ by version alone.
    for (int16_t version = 1; version <= 5; ++version) {
        DrwBuilder b;
        b.version(version).layer(1);
        addShapes(b);
        addPointList(b, drw::kFilePolyline, 4);
        addPointList(b, drw::kFileCurve, 7);
        addPointList(b, drw::kFileFilledCurve, 7);
        addText(b);
        addTextBlock(b);
        addBitmap(b);
        addSymbol(b);
        b.end();
        write(folder, "version" + std::to_string(version) + ".drw", b.bytes());
    }
    return 0;
}

/*
 * Builds reproducible benchmark drawings, writes them to a temporary folder and keeps a
 * description of each until the process ends. drawing() looks in a cache keyed by mix and object
 * count and, on a miss, runs a Generator, which appends records to a DrwBuilder and notes the
 * expected placement calls in the same Drawing. Scattered values come straight from one seeded
 * Rng, and other choices from Decks shuffled by that same Rng. The order of the draws is therefore
 * part of the result, and moving one changes everything generated after it.
 */
#include "drawing_generator.h"

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <utility>

#include "drw_builder.h"
#include "drw_format.h"

namespace drwbench {

namespace {

using drwtest::Bytes;
using drwtest::DrwBuilder;

// Record type of the bitmap row records; the loader does not look at it.
constexpr uint8_t kRecordBitmapRows = drw::kRecordPoints;
// Upper bound for the data of one bitmap row record. bitmap() splits larger images so as to stay
// within it.
constexpr int kMaxRecordData = 65535;

// splitmix64: a small generator whose sequence is fixed, so every run builds the same files.
class Rng {
  public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        // The 64-bit unsigned arithmetic is meant to wrap around, which gives the same sequence on
        // every platform.
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A value in [lo, hi].
    int32_t range(int32_t lo, int32_t hi) {
        // Widened to 64 bits so that the difference cannot overflow. range(-1500, 1500) has 3001
        // possible values. lo must not exceed hi, since a span of zero would divide by zero below.
        const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo + 1);
        return static_cast<int32_t>(lo + static_cast<int64_t>(next() % span));
    }

  private:
    uint64_t state_;
};

// Choices that change what an object costs are dealt from shuffled decks rather than drawn at
// random: every run of a deck's length holds each card exactly once, so a drawing ten times as
// large holds ten times as much of everything, and the sizes can be compared object for object.
class Deck {
  public:
    // Keeps a reference, so the Rng has to outlive the deck. The cards must not be empty, because
    // deal() takes the size minus one and a remainder by the size.
    Deck(Rng& rng, std::vector<int32_t> cards) : rng_(rng), cards_(std::move(cards)) {}
    // A deck of `count` cards of which `yes` are 1 and the rest 0.
    static Deck share(Rng& rng, int32_t yes, int32_t count) {
        // Needs yes <= count, or the fill would run past the end. share(rng, 17, 20) answers yes
        // in exactly 17 of every 20 deals.
        std::vector<int32_t> cards(static_cast<size_t>(count), 0);
        std::fill(cards.begin(), cards.begin() + yes, 1);
        return Deck(rng, std::move(cards));
    }
    // A deck of every value from lo to hi.
    static Deck span(Rng& rng, int32_t lo, int32_t hi) {
        std::vector<int32_t> cards;
        for (int32_t v = lo; v <= hi; ++v)
            cards.push_back(v);
        return Deck(rng, std::move(cards));
    }
    int32_t deal() {
        // Every pass through the cards, the first included, starts with a Fisher-Yates shuffle. It
        // takes one number fewer than there are cards from the shared Rng, so dealing from one
        // deck shifts what all later draws return.
        if (next_ == 0) {
            for (size_t i = cards_.size() - 1; i > 0; --i)
                std::swap(cards_[i], cards_[static_cast<size_t>(rng_.next() % (i + 1))]);
        }
        const int32_t card = cards_[next_];
        next_ = (next_ + 1) % cards_.size();
        return card;
    }
    bool dealYes() { return deal() != 0; }

  private:
    Rng& rng_;
    std::vector<int32_t> cards_;
    size_t next_ = 0;
};

// Narrows without a check. The ranges used by the callers keep their values within 16 bits.
int16_t i16(int32_t value) {
    return static_cast<int16_t>(value);
}

// Builds one drawing: the file bytes and the placement calls its load makes, object by object.
class Generator {
  public:
    // Both the object count and the mix enter the seed, so the content of a drawing depends on
    // these two alone and not on which drawings were built before it.
    Generator(Mix mix, uint32_t objects, Drawing& out)
        : mix_(mix), target_(objects), out_(out),
          rng_(0xD5A1u ^ (uint64_t{objects} << 8) ^ static_cast<uint64_t>(mix)) {}

    // The decks refer to this object's rng_. The decks of a copy would go on drawing from the
    // original's generator.
    Generator(const Generator&) = delete;
    Generator& operator=(const Generator&) = delete;

    // Meant to run once per Generator, since the builder and the list of calls in the Drawing only
    // ever grow.
    Bytes build() {
        builder_.version(drw::kSaveVersion).drawingWord(0x00010002u);
        // Four layers are used only from four objects up, so that none of them is empty.
        const uint32_t layers = target_ >= 4 ? 4 : 1;
        uint32_t made = 0;
        for (uint32_t layer = 0; layer < layers; ++layer) {
            // The last layer takes what the division leaves over. Ten objects are split into 2, 2,
            // 2 and 4.
            const uint32_t share = layer + 1 == layers ? target_ - made : target_ / layers;
            builder_.layer(i16(static_cast<int32_t>(layer + 1)), static_cast<uint16_t>(share))
                .primaryAttribute(static_cast<uint16_t>(1 + layer))
                .secondaryAttribute(0)
                .layerName("Layer " + std::to_string(layer + 1));
            uint32_t inLayer = 0;
            // A slot adds at least one object and never more than the budget passed in, so the
            // loop ends exactly on the share and the unsigned subtraction cannot wrap.
            while (inLayer < share)
                inLayer += topLevelSlot(share - inLayer);
            made += inLayer;
        }
        builder_.end();
        // Counts shapes only. A symbol's start record is not an object of its own here.
        out_.objects = made;
        out_.layers = layers;
        return builder_.bytes();
    }

  private:
    // One slot at the top level of a layer; returns the vector objects it adds.
    uint32_t topLevelSlot(uint32_t budget) {
        switch (mix_) {
        case Mix::simple:
            if (half_.dealYes())
                line();
            else
                rectangle();
            return 1;
        case Mix::bitmaps:
            // The deck gives 17 bitmaps in 20 slots, and the other three are divided between lines
            // and rectangles.
            if (bitmapShare_.dealYes())
                bitmap();
            else if (half_.dealYes())
                line();
            else
                rectangle();
            return 1;
        case Mix::mixed:
        case Mix::text:
        case Mix::hatched:
            break;
        }
        // The card is dealt before the budget is tested, so the deck advances on every slot. With
        // one object left a symbol card is used up and a plain shape is made instead.
        if (symbolShare_.dealYes() && budget >= 2) return symbol(budget, 0);
        shape(shapePick_.deal());
        return 1;
    }

    // A shape of the mixed drawing chosen by `pick` (0 to 99).
    void shape(int32_t pick) {
        // Three of five shapes become text at once. The rest fall through to the table of the
        // mixed drawing, where 9 of 100 are text, so about 0.6 + 0.4 * 0.09 = 64 % are text in
        // total.
        if (mix_ == Mix::text && textShare_.dealYes()) return text();
        if (mix_ == Mix::hatched) {
            // The deck holds 0 to 99, so the remainder splits the shapes into four equal quarters.
            const int32_t filled = pick % 4;
            if (filled == 0) return rectangle();
            if (filled == 1) return ellipse();
            if (filled == 2) return pointList(drw::kFilePolygon, polygonPoints_.deal());
            return arc();
        }
        // The bounds are cumulative, and each kind's share is the gap to the bound before it.
        // Lines take 34 of 100 cards, rectangles 48 - 34 = 14, polylines 79 - 66 = 13, and text
        // the last nine, 91 to 99.
        if (pick < 34)
            line();
        else if (pick < 48)
            rectangle();
        else if (pick < 57)
            ellipse();
        else if (pick < 66)
            arc();
        else if (pick < 79)
            pointList(drw::kFilePolyline, polylinePoints_.deal());
        else if (pick < 84)
            pointList(drw::kFilePolygon, polygonPoints_.deal());
        else if (pick < 91)
            pointList(filledCurve_.dealYes() ? drw::kFileFilledCurve : drw::kFileCurve,
                      1 + 3 * curveSegments_.deal());
        else
            text();
    }

    // A symbol of 2 to 8 slots: shapes, and at the outer level sometimes a nested symbol.
    uint32_t symbol(uint32_t budget, int depth) {
        // Decide the slots first: the start record carries their number.
        int32_t slots[8];
        int32_t count = 0;
        uint32_t planned = 0;
        // Between 2 and 8. The array above has room for exactly the largest card, so a wider deck
        // needs a larger array.
        const int32_t wanted = symbolSlots_.deal();
        while (count < wanted && planned < budget) {
            int32_t nested = 0;
            // Only the outer level may nest, which limits symbols to two levels. A nested symbol
            // needs room for at least two objects.
            if (depth == 0 && nestedShare_.dealYes() && budget - planned >= 2)
                nested = std::min(nestedMembers_.deal(), static_cast<int32_t>(budget - planned));
            // Zero stands for a single shape, and any other value is the object budget of a nested
            // symbol.
            slots[count++] = nested;
            // The slots 0, 3, 0 plan 1 + 3 + 1 = 5 objects in three members.
            planned += nested > 0 ? static_cast<uint32_t>(nested) : 1;
        }
        drw::ObjectRecord record = start(drw::kFileSymbolStart, false);
        // The number of direct members, in which a nested symbol counts as one whatever it
        // contains.
        record.payload.symbol.memberCount = static_cast<uint16_t>(count);
        builder_.object(record);
        // Raised only after the start record is made, so the symbol's own origin still gets the
        // spread of the level around it. start() reads the counter for each member.
        ++openSymbols_;
        uint32_t added = 0;
        for (int32_t i = 0; i < count; ++i) {
            if (slots[i] > 0) {
                // A nested symbol may deal fewer slots than its budget and return less than
                // planned. The sum of what was really added is therefore returned, and the caller
                // makes up the difference.
                added += symbol(static_cast<uint32_t>(slots[i]), depth + 1);
            } else {
                shape(shapePick_.deal());
                ++added;
            }
        }
        --openSymbols_;
        return added;
    }

    // An object record with its header filled: pen, origin, and in the mixed drawing a frame,
    // sometimes a size delta and a rotation. `placed` objects go through the placement calls.
    drw::ObjectRecord start(uint8_t kind, bool placed, int32_t width = 0, int32_t height = 0) {
        drw::ObjectRecord record = drwtest::objectRecord(kind);
        const bool plain = mix_ == Mix::simple || mix_ == Mix::bitmaps;
        // In the mixes that are not plain, three objects in four keep style 0 and the others get 1
        // to 5. Plain mixes skip both draws, because the condition ends early.
        record.penStyle =
            static_cast<uint8_t>(plain || rng_.range(0, 3) != 0 ? 0 : rng_.range(1, 5));
        record.penColor = static_cast<uint32_t>(rng_.next() & 0xFFFFFF);
        record.penWidth = i16(5 * rng_.range(1, 8));
        // Members of a symbol sit near its origin: every absolute coordinate, offsets of the
        // open symbols included, stays within the file's 16-bit range (the save side refuses
        // anything beyond it).
        const int32_t spread = openSymbols_ == 0 ? 20000 : openSymbols_ == 1 ? 2000 : 1000;
        // The largest origin inside two open symbols is 20000 + 2000 + 1000 = 23000. The farthest
        // point offset, 3000, brings it to 26000, below the limit of 32767.
        record.originX = i16(rng_.range(0, spread));
        record.originY = i16(rng_.range(0, spread));
        // A vertical line has width 0 and text passes no size at all. Taking at least 1 gives
        // these a frame that is not empty.
        if (!plain && kind != drw::kFileSymbolStart) {
            record.frameLeft = 0;
            record.frameTop = 0;
            record.frameRight = i16(std::max(width, 1));
            record.frameBottom = i16(std::max(height, 1));
            // The change is a quarter of the size, so a width of 400 gets 100. Sizes below 4 round
            // to 0, and if both do, the object counts as not scaled although the card said yes.
            if (scaledShare_.dealYes()) {
                record.frameDX = i16(std::max(width, 1) / 4);
                record.frameDY = i16(std::max(height, 1) / 4);
            }
            if (rotatedShare_.dealYes()) record.rotation = i16(rng_.range(-1800, 1800));
        }
        // Leaves before an entry is added. Every other kind adds exactly one, an empty one for
        // text and bitmaps, so entry i of the calls belongs to object i of the drawing.
        if (kind == drw::kFileSymbolStart || kind == drw::kFileInstance) return record;
        PlacementCalls calls{};
        if (placed) {
            // The import scales (and moves back) only an object whose frame changes its size.
            const bool scaled = record.frameDX != 0 || record.frameDY != 0;
            // No calls without a change of size, one at the top level of a layer, and two inside
            // an open symbol.
            calls.scaleCalls = static_cast<uint8_t>(scaled ? 1 + (openSymbols_ > 0 ? 1 : 0) : 0);
            // Tests the stored rotation and not the whole degrees below. A rotation of 7 sets the
            // flag although 7 / 10 gives 0 degrees, and -1234 becomes -123.
            calls.rotate = record.rotation != 0;
            calls.degrees = i16(record.rotation / 10);
            // File version 4: the rotation centre is the origin with its offset (0 here).
            calls.pivotX = record.originX;
            calls.pivotY = record.originY;
        }
        out_.calls.push_back(calls);
        return record;
    }

    // Outside the hatched mix the 20 cards split into 10 solid, 6 empty and 4 hatched brushes. The
    // hatched mix uses hatches only and deals the six kinds evenly, but still takes a card from
    // the first deck.
    void brush(drw::BrushSpec& out) {
        const int32_t pick = brushPick_.deal();
        out.style = mix_ == Mix::hatched ? static_cast<uint8_t>(0xC0 | hatchPick_.deal())
                    : pick < 10          ? drw::kBrushByteSolid
                    : pick < 16          ? drw::kBrushByteNone
                                         : static_cast<uint8_t>(0xC0 | rng_.range(0, 5));
        out.color = static_cast<uint32_t>(rng_.next() & 0xFFFFFF);
    }

    void line() {
        const int32_t dx = rng_.range(-1500, 1500);
        const int32_t dy = rng_.range(-1500, 1500);
        // The end point keeps its sign, while the frame is given the absolute extents.
        drw::ObjectRecord record = start(drw::kFileLine, true, std::abs(dx), std::abs(dy));
        record.payload.line.startX = 0;
        record.payload.line.startY = 0;
        record.payload.line.endX = i16(dx);
        record.payload.line.endY = i16(dy);
        builder_.object(record);
    }

    void frameShape(uint8_t kind) {
        // The size is drawn before start() is called, because the frame in the record header is
        // derived from it.
        const int32_t w = rng_.range(10, 2000);
        const int32_t h = rng_.range(10, 2000);
        drw::ObjectRecord record = start(kind, true, w, h);
        brush(record.payload.frame.brush);
        record.payload.frame.left = 0;
        record.payload.frame.top = 0;
        record.payload.frame.right = i16(w);
        record.payload.frame.bottom = i16(h);
        builder_.object(record);
    }

    void rectangle() { frameShape(drw::kFileRectangle); }
    void ellipse() { frameShape(rng_.range(0, 1) == 0 ? drw::kFileEllipse : drw::kFileEllipse2); }

    void arc() {
        static constexpr uint8_t kKinds[] = {drw::kFileArc, drw::kFileFilledArc,
                                             drw::kFileFilledArc2, drw::kFileArc2};
        const uint8_t kind = kKinds[arcKind_.deal()];
        const int32_t side = rng_.range(20, 2000);
        drw::ObjectRecord record = start(kind, true, side, side);
        drw::ArcPayload& arc = record.payload.arc;
        // The outline kinds take no brush and so make no draws for one.
        if (kind == drw::kFileFilledArc || kind == drw::kFileFilledArc2) brush(arc.brush);
        const double r = side / 2.0;
        const double a = rng_.range(0, 359) * std::numbers::pi / 180.0;
        // The sweep is 20 to 300 degrees, so the arc is never empty and never closes into a full
        // circle.
        const double b = a + rng_.range(20, 300) * std::numbers::pi / 180.0;
        arc.left = 0;
        arc.top = 0;
        arc.right = i16(side);
        arc.bottom = i16(side);
        // Both ends lie on the circle around (r, r). Subtracting the sine puts 90 degrees at the
        // top edge: with side 200 that point is (100, 0).
        arc.startX = i16(static_cast<int32_t>(std::lround(r + r * std::cos(a))));
        arc.startY = i16(static_cast<int32_t>(std::lround(r - r * std::sin(a))));
        arc.endX = i16(static_cast<int32_t>(std::lround(r + r * std::cos(b))));
        arc.endY = i16(static_cast<int32_t>(std::lround(r - r * std::sin(b))));
        builder_.object(record);
    }

    // Kinds 1, 8, 23 and 24 with their point record: a random walk of `count` points.
    void pointList(uint8_t kind, int32_t count) {
        std::vector<drw::FilePoint> points(static_cast<size_t>(count));
        int32_t x = 0;
        int32_t y = 0;
        // Starting at 0 is correct because the walk begins at (0, 0), which is always one of the
        // points.
        int32_t minX = 0, maxX = 0, minY = 0, maxY = 0;
        for (drw::FilePoint& p : points) {
            p.x = i16(x);
            p.y = i16(y);
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
            // The clamp bounds the extent of the shape to 6000 and keeps the points within 16
            // bits. The step comes after the point is stored, so the last one is drawn but not
            // used.
            x = std::clamp(x + rng_.range(-300, 300), -3000, 3000);
            y = std::clamp(y + rng_.range(-300, 300), -3000, 3000);
        }
        // The header can be made only now, since its frame needs the extent of the finished walk.
        drw::ObjectRecord record = start(kind, true, maxX - minX, maxY - minY);
        if (kind == drw::kFilePolygon || kind == drw::kFileFilledCurve)
            brush(record.payload.pointList.brush);
        record.payload.pointList.pointCount = static_cast<uint16_t>(count);
        // The point record directly follows the object record that states its count.
        builder_.object(record).points(points);
    }

    void text() {
        static constexpr char kLetters[] =
            "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789.-";
        const int32_t length = textLength_.deal();
        std::string content;
        // sizeof includes the terminating zero, so the last letter has the index sizeof - 2.
        for (int32_t i = 0; i < length; ++i)
            content.push_back(kLetters[rng_.range(0, sizeof kLetters - 2)]);
        drw::ObjectRecord record = start(drw::kFileText, false);
        drw::TextPayload& text = record.payload.text;
        text.flag = 1;
        text.charCount = static_cast<uint16_t>(length);
        text.height = static_cast<uint16_t>(rng_.range(80, 400));
        text.anchorX = i16(rng_.range(0, 100));
        text.anchorY = i16(rng_.range(0, 100));
        // Two independent choices from 0 to 2, one in the lowest two bits and one in the two
        // above. 1 and 2 combine to 1 | 8 = 9.
        text.alignment = static_cast<uint8_t>(rng_.range(0, 2) | (rng_.range(0, 2) << 2));
        builder_.object(record).record(drw::kRecordString, Bytes(content.begin(), content.end()));
    }

    // A 24-bit bitmap, mostly small; one in 200 is 256 x 192 and needs several row records.
    void bitmap() {
        // True for the 100th, 300th and 500th bitmap and so on, so a drawing with only 100 bitmaps
        // already has a large one. The side deck is not dealt for these.
        const bool large = ++bitmaps_ % 200 == 100;
        const int32_t w = large ? 256 : bitmapSide_.deal();
        const int32_t h = large ? 192 : bitmapSide_.deal();
        const int32_t scale = rng_.range(2, 10);
        drw::ObjectRecord record = start(drw::kFileBitmap, false);
        drw::BitmapPayload& bitmap = record.payload.bitmap;
        bitmap.x1 = 0;
        bitmap.y1 = 0;
        bitmap.x2 = i16(w * scale);
        bitmap.y2 = i16(h * scale);
        bitmap.bitsPerPixel = 24;
        bitmap.rowStride = i16(3 * w);
        bitmap.height = i16(h);
        bitmap.width = i16(w);
        builder_.object(record);
        // Pixels: flat tiles (runs when coded) between gradients (literals).
        const uint8_t flat[3] = {static_cast<uint8_t>(rng_.next()),
                                 static_cast<uint8_t>(rng_.next()),
                                 static_cast<uint8_t>(rng_.next())};
        // Each record starts with 8 bytes ahead of the pixels. At 256 pixels a row takes 768 bytes
        // and 65527 / 768 gives 85 rows, so 192 rows are split into 85, 85 and 22. Small bitmaps
        // fit into one record.
        const int32_t rowsPerRecord = std::min(h, (kMaxRecordData - 8) / (3 * w));
        for (int32_t first = 0; first < h; first += rowsPerRecord) {
            const int32_t rows = std::min(rowsPerRecord, h - first);
            Bytes data;
            data.reserve(static_cast<size_t>(8 + 3 * w * rows));
            // The 8 bytes counted above: a 32-bit zero, then the width and the number of rows in
            // this record.
            drwtest::putU32(data, 0);
            drwtest::putU16(data, static_cast<uint16_t>(w));
            drwtest::putU16(data, static_cast<uint16_t>(rows));
            // Runs over rows of the whole image and not of the record, so the pattern continues
            // unbroken from one record to the next.
            for (int32_t y = first; y < first + rows; ++y) {
                for (int32_t x = 0; x < w; ++x) {
                    // Tiles are 8 x 8 pixels, and those on every third diagonal are flat.
                    if ((x / 8 + y / 8) % 3 == 0) {
                        data.insert(data.end(), flat, flat + 3);
                    } else {
                        data.push_back(static_cast<uint8_t>(x * 255 / w));
                        data.push_back(static_cast<uint8_t>(y * 255 / h));
                        data.push_back(static_cast<uint8_t>((x * 7 + y * 13) & 0xFF));
                    }
                }
            }
            builder_.record(kRecordBitmapRows, data);
        }
    }

    Mix mix_;
    uint32_t target_;
    Drawing& out_;
    Rng rng_;
    DrwBuilder builder_;
    // Number of symbols around the object being made, 0 to 2.
    int openSymbols_ = 0;
    uint32_t bitmaps_ = 0;
    // A deck is shuffled on its first deal and not when constructed, so the order of these members
    // does not affect the drawings.
    Deck half_ = Deck::share(rng_, 1, 2);
    Deck bitmapShare_ = Deck::share(rng_, 17, 20);
    Deck symbolShare_ = Deck::share(rng_, 3, 25);
    Deck nestedShare_ = Deck::share(rng_, 1, 5);
    // The object budget of a nested symbol, which may turn out smaller.
    Deck nestedMembers_ = Deck::span(rng_, 2, 4);
    Deck symbolSlots_ = Deck::span(rng_, 2, 8);
    Deck shapePick_ = Deck::span(rng_, 0, 99);
    Deck polylinePoints_ = Deck::span(rng_, 2, 50);
    Deck polygonPoints_ = Deck::span(rng_, 3, 50);
    // A curve of n segments has 1 + 3n points, so 4 to 49.
    Deck curveSegments_ = Deck::span(rng_, 1, 16);
    Deck filledCurve_ = Deck::share(rng_, 3, 10);
    Deck scaledShare_ = Deck::share(rng_, 2, 25);
    Deck rotatedShare_ = Deck::share(rng_, 1, 10);
    Deck brushPick_ = Deck::span(rng_, 0, 19);
    Deck hatchPick_ = Deck::span(rng_, 0, 5);
    Deck textShare_ = Deck::share(rng_, 3, 5);
    Deck arcKind_ = Deck::span(rng_, 0, 3);
    Deck textLength_ = Deck::span(rng_, 3, 30);
    Deck bitmapSide_ = Deck::span(rng_, 8, 48);
};

std::filesystem::path& scratchFolder() {
    static std::filesystem::path folder;
    static std::once_flag once;
    std::call_once(once, [] {
        // mkdtemp writes the final name over the X characters, so it needs this writable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "drwbench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("cannot create a temporary folder");
            std::abort();
        }
        folder = pattern;
        // Registered after the static path was constructed, so the handler runs before that path
        // is destroyed. An abort skips it and leaves the folder behind.
        std::atexit([] {
            // The overload with an error code reports a failure there instead of throwing during
            // exit.
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        });
    });
    return folder;
}

} // namespace

// The result goes into benchmark names and file names, so two mixes must not share one.
const char* mixName(Mix mix) {
    switch (mix) {
    case Mix::simple:
        return "simple";
    case Mix::mixed:
        return "mixed";
    case Mix::bitmaps:
        return "bitmaps";
    case Mix::text:
        return "text";
    case Mix::hatched:
        return "hatched";
    }
    return "?";
}

// Creates the folder on first use but not the file. The same name always gives the same path, so a
// later writer replaces the earlier file.
std::string scratchPath(const std::string& name) {
    return (scratchFolder() / name).string();
}

namespace {

// Entries are never removed and each Drawing has its own allocation, so references handed out by
// drawing() stay valid while other drawings are added.
std::map<std::pair<Mix, uint32_t>, std::unique_ptr<Drawing>>& drawings() {
    static std::map<std::pair<Mix, uint32_t>, std::unique_ptr<Drawing>> cache;
    return cache;
}

} // namespace

// Uses find() because indexing the map would insert an empty entry on a miss.
const Drawing* generatedDrawing(Mix mix, uint32_t objects) {
    auto found = drawings().find({mix, objects});
    return found == drawings().end() ? nullptr : found->second.get();
}

const Drawing& drawing(Mix mix, uint32_t objects) {
    // Indexing inserts an empty pointer on a miss, which the test below tells apart from a
    // finished drawing.
    std::unique_ptr<Drawing>& slot = drawings()[{mix, objects}];
    if (slot) return *slot;
    // Has to exist before the Generator runs, which fills in its counts and placement calls
    // through a reference.
    slot = std::make_unique<Drawing>();
    slot->mix = mix;
    const Bytes bytes = Generator(mix, objects, *slot).build();
    slot->path = scratchPath(std::string(mixName(mix)) + "-" + std::to_string(objects) + ".drw");
    std::ofstream out(slot->path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Tested after close(), so that a failure to flush the last buffered bytes is noticed as well
    // as a failed write.
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", slot->path.c_str());
        std::abort();
    }
    slot->fileBytes = bytes.size();
    return *slot;
}

} // namespace drwbench

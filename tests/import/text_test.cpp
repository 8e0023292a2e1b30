// Text objects and text blocks: anchor, height, alignment, font, string conversion, and the
// stacking and checks of text block pieces.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "import_support.h"

namespace drwtest {
namespace {

class TextTest : public FilterTest {};

// Sets DRW_ANSI_CODEPAGE for one scope and puts the old value back.
class CodePageScope {
  public:
    // The old value is copied into old_ before setenv runs, because setenv may invalidate the
    // pointer getenv returned.
    explicit CodePageScope(const char* value) {
        if (const char* old = std::getenv(kName)) old_ = old;
        setenv(kName, value, 1);
    }
    // A variable that did not exist before is removed again rather than set to an empty string,
    // since the two states differ for code that reads it.
    ~CodePageScope() {
        if (old_)
            setenv(kName, old_->c_str(), 1);
        else
            unsetenv(kName);
    }

  private:
    static constexpr const char* kName = "DRW_ANSI_CODEPAGE";
    // Holds no value when the variable was unset at construction, which is distinct from holding
    // an empty string.
    std::optional<std::string> old_;
};

// The string record must follow its object record directly. Its type is a parameter so that a test
// can show which record types are accepted in that place.
LoadedDrawing loadText(const drw::ObjectRecord& record, const Bytes& string,
                       uint8_t stringType = drw::kRecordString) {
    return loadDrawing(drawingOfVersion(4).object(record).record(stringType, string).end().bytes());
}

// Returns a reference into the drawing passed in, so the caller must keep that drawing alive in a
// variable while it uses the result. If the object count is not 1, a static empty object is
// returned, which keeps the reference valid and lets the caller's own checks fail normally. A
// wrong kind is reported, but the object is still returned.
const LoadedObject& only(const LoadedDrawing& drawing) {
    static const LoadedObject none;
    EXPECT_EQ(drawing.status, 1);
    EXPECT_EQ(drawing.objects.size(), 1u);
    if (drawing.objects.size() != 1) return none;
    EXPECT_EQ(drawing.objects[0].kind, uint32_t{VEC_TEXT});
    return drawing.objects[0];
}

// The same angle is expected in escapement and orientation. The height is a parameter because it
// differs by source: 0 for a text object, the piece's own height for a text block piece.
void expectArialFont(const LoadedObject& text, int32_t height, int32_t angle) {
    EXPECT_EQ(text.fontSize, 92u);
    EXPECT_EQ(text.font.lfHeight, height);
    EXPECT_EQ(text.font.lfWidth, 0);
    EXPECT_EQ(text.font.lfEscapement, angle);
    EXPECT_EQ(text.font.lfOrientation, angle);
    EXPECT_EQ(text.font.lfWeight, 0);
    EXPECT_EQ(text.font.lfItalic, 0);
    EXPECT_EQ(text.font.lfCharSet, 1);
    EXPECT_EQ(std::u16string(text.font.lfFaceName), u"Arial");
}

// The height 40000 is above the signed 16-bit maximum of 32767; read as signed it would arrive as
// -25536. The anchor is origin plus position with y negated: 100 + 10 = 110 and -(50 + 20) = -70.
TEST_F(TextTest, TextObjectAnchorHeightPenAndFont) {
    drw::ObjectRecord record = textRecord(40000, 10, 20);
    withOrigin(record, 100, 50);
    withPen(record, 0x01, 25, 0x0000FF);
    const LoadedDrawing drawing = loadText(record, stringData("Hello"));
    const LoadedObject& text = only(drawing);
    expectPoint(text.points[0], 110, -70);
    EXPECT_EQ(text.height, 40000.0) << "the height is unsigned";
    EXPECT_EQ(text.text, u"Hello");
    EXPECT_EQ(text.pen.style, 1u);
    // The stored pen width 25 loads as 5, a fifth of it; the text block test below has 15 loading
    // as 3.
    EXPECT_EQ(text.pen.width, 5);
    EXPECT_EQ(text.pen.color, 0x0000FFu);
    // The font's own height stays 0 for a text object; its size is carried in text.height alone.
    expectArialFont(text, 0, 0);
}

TEST_F(TextTest, AlignmentByte) {
    struct Case {
        uint8_t code;
        uint32_t flags;
    };
    // The low two bits select the horizontal flag and the next two the vertical flag, and the
    // results are combined. 0x06 is 0x02 with 0x04, so 1 and 8 make 9. 0xF2 loses its high four
    // bits and is left with 0x02, giving 1. When both bits of a pair are set, that pair adds no
    // flag, so 0x0F gives 0.
    const Case cases[] = {
        {0x00, 0}, {0x01, 0}, {0x02, 1}, {0x03, 0},            // horizontal codes
        {0x04, 8}, {0x08, 4}, {0x0C, 0},                       // vertical codes
        {0x06, 9}, {0x09, 4}, {0x05, 8}, {0x0F, 0}, {0xF2, 1}, // combined; high bits ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "alignment byte " << int(c.code));
        const LoadedDrawing drawing = loadText(textRecord(10, 0, 0, c.code), stringData("a"));
        EXPECT_EQ(only(drawing).alignment, c.flags);
    }
}

TEST_F(TextTest, StringRecord) {
    struct Case {
        const char* what;
        Bytes string;
        uint8_t type;
        std::u16string text;
    };
    // Whatever record follows the text object is taken as its string, so the type column varies
    // while the result depends on the bytes alone. The byte 0x80 tells Windows-1252 from Latin-1,
    // where it would not be the euro sign. The 300 characters are more than a one-byte length
    // could count.
    const Case cases[] = {
        {"an empty record gives an empty text", {}, drw::kRecordString, u""},
        {"a zero byte ends the text", {0x41, 0x42, 0x00, 0x43}, drw::kRecordString, u"AB"},
        {"a leading zero byte", {0x00, 0x43}, drw::kRecordString, u""},
        {"a record of type 4 is the string, not skipped", {0x58, 0x59}, 4, u"XY"},
        {"any type is the string", {0x5A}, 200, u"Z"},
        {"the system code page is Windows-1252", {0x80, 0xE9}, drw::kRecordString, u"\u20AC\u00E9"},
        {"a long text", Bytes(300, 'w'), drw::kRecordString, std::u16string(300, u'w')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LoadedDrawing drawing = loadText(textRecord(10, 0, 0), c.string, c.type);
        EXPECT_EQ(only(drawing).text, c.text);
    }
}

TEST_F(TextTest, TextInCodePage1251ArrivesAsCyrillic) {
    // The scope has to be built before the load, because the string is converted while the drawing
    // loads. It must also be a named variable: a temporary would restore the old code page at the
    // end of this line.
    CodePageScope scope("1251");
    const LoadedDrawing drawing =
        loadText(textRecord(10, 0, 0), {0xCF, 0xF0, 0xE8, 0xE2, 0xE5, 0xF2});
    EXPECT_EQ(only(drawing).text, u"\u041F\u0440\u0438\u0432\u0435\u0442");
}

TEST_F(TextTest, RotationGoesIntoTheFontNotTheAnchor) {
    // The angle, in tenths of a degree, must pass through unchanged: 3600 is not reduced to 0, and
    // -900 keeps its sign. The anchor sits away from the origin at (30, 0), so a turn applied to
    // the point as well would move it, for instance by 90 degrees onto the y axis.
    for (int16_t rotation : {450, -900, 9, 3600}) {
        SCOPED_TRACE(rotation);
        drw::ObjectRecord record = textRecord(10, 30, 0);
        record.rotation = rotation;
        const LoadedDrawing drawing = loadText(record, stringData("r"));
        const LoadedObject& text = only(drawing);
        expectArialFont(text, 0, rotation);
        expectPoint(text.points[0], 30, 0);
    }
}

TEST_F(TextTest, TextIsNotScaledByItsFrame) {
    drw::ObjectRecord record = textRecord(10, 30, 40);
    withFrame(record, 0, 0, 100, 100, 100, 100);
    const LoadedDrawing drawing = loadText(record, stringData("s"));
    const LoadedObject& text = only(drawing);
    expectPoint(text.points[0], 30, -40);
    EXPECT_EQ(text.height, 10.0);
}

// The builder stops after the object record, with neither a string nor an end record, so the load
// runs out of file while it still needs the string.
TEST_F(TextTest, FileEndingBeforeTheStringIsCutShort) {
    const LoadedDrawing drawing =
        loadDrawing(drawingOfVersion(4).object(textRecord(10, 0, 0)).bytes());
    EXPECT_EQ(drawing.status, -7);
}

// A text block: the object record, the header and one record per entry of `pieces`.
Bytes textBlock(const drw::ObjectRecord& record, const std::vector<Bytes>& pieces,
                int16_t count = -1) {
    // A negative count stands for "as many as there are entries", so this helper cannot write a
    // negative count into the header; the header test builds its bytes itself for that case.
    DrwBuilder b = drawingOfVersion(4);
    // The count in the header is one of records, not of text pieces: one record may hold several
    // pieces joined together, or none.
    b.object(record).record(
        drw::kRecordTextBlockHeader,
        textBlockHeaderData(count >= 0 ? count : static_cast<int16_t>(pieces.size())));
    for (const Bytes& piece : pieces)
        b.record(6, piece);
    return b.end().bytes();
}

struct PieceExpectation {
    double x, y, height;
    std::u16string text;
};

// The object count is asserted before the loop because the loop indexes both lists together. A
// failed ASSERT leaves this helper alone, so a caller looping over cases goes on to the next one.
// Unlike a text object, a piece is expected to carry its height in the font too, sign included.
void expectPieces(const LoadedDrawing& drawing, const std::vector<PieceExpectation>& pieces) {
    ASSERT_EQ(drawing.status, 1);
    ASSERT_EQ(drawing.objects.size(), pieces.size());
    for (size_t i = 0; i < pieces.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "piece " << i);
        const LoadedObject& o = drawing.objects[i];
        EXPECT_EQ(o.kind, uint32_t{VEC_TEXT});
        expectPoint(o.points[0], pieces[i].x, pieces[i].y);
        EXPECT_EQ(o.height, pieces[i].height);
        EXPECT_EQ(o.font.lfHeight, static_cast<int32_t>(pieces[i].height));
        EXPECT_EQ(o.text, pieces[i].text);
        EXPECT_EQ(o.alignment, 0u);
    }
}

TEST_F(TextTest, TextBlockPiecesStackByTheHeightsBefore) {
    struct Case {
        const char* what;
        int16_t originX, originY, blockX, blockY;
        std::vector<Bytes> pieces;
        std::vector<PieceExpectation> expected;
    };
    // A piece lies at the base point plus its own offset, lowered by the heights of the pieces
    // before it, whether they share a record or not. With origin (100, 50) and block (10, 20) the
    // base is (110, 70); the second piece (-3, 4) after a height of 8 gives 107 and -(70 + 8 + 4)
    // = -82, so the first piece's own offset does not carry over. Sums wrap at 16 bits: 32000 +
    // 1000 = 33000 becomes -32536, and 30000 + 3000 likewise becomes -32536, which the y negation
    // turns into 32536.
    const Case cases[] = {
        {"one piece a record",
         0,
         0,
         0,
         100,
         {textPiece(0, 0, 12, "one"), textPiece(0, 0, 14, "two")},
         {{0, -100, 12, u"one"}, {0, -112, 14, u"two"}}},
        {"two pieces in one record",
         0,
         0,
         0,
         0,
         {join({textPiece(5, 0, 10, "a"), textPiece(5, 0, 10, "b")})},
         {{5, 0, 10, u"a"}, {5, -10, 10, u"b"}}},
        {"piece offsets add to the base point, which adds the origin to the block position",
         100,
         50,
         10,
         20,
         {textPiece(1, 2, 8, "p"), textPiece(-3, 4, 8, "q")},
         {{111, -72, 8, u"p"}, {107, -82, 8, u"q"}}},
        {"x wraps at 16 bits",
         0,
         0,
         32000,
         0,
         {textPiece(1000, 0, 10, "w")},
         {{-32536, 0, 10, u"w"}}},
        {"the drop wraps at 16 bits",
         0,
         0,
         0,
         30000,
         {textPiece(0, 0, 3000, "a"), textPiece(0, 0, 3000, "b")},
         {{0, -30000, 3000, u"a"}, {0, 32536, 3000, u"b"}}},
        {"negative heights lift later pieces",
         0,
         0,
         0,
         0,
         {textPiece(0, 0, -10, "a"), textPiece(0, 0, 10, "b")},
         {{0, 0, -10, u"a"}, {0, 10, 10, u"b"}}},
        {"other sub-records are skipped",
         0,
         0,
         0,
         0,
         {join({subRecord(7, {1, 2, 3, 4}), subRecord(4 + 1, {}), textPiece(0, 0, 10, "t")})},
         {{0, 0, 10, u"t"}}},
        {"a zero byte ends a piece's string",
         0,
         0,
         0,
         0,
         {subRecord(4, textPieceBody(0, 0, 10, std::string("AB\0C", 4)))},
         {{0, 0, 10, u"AB"}}},
        {"a piece may carry bytes after its string",
         0,
         0,
         0,
         0,
         {subRecord(4, join({textPieceBody(0, 0, 10, "xy"), Bytes{9, 9, 9}}))},
         {{0, 0, 10, u"xy"}}},
        {"an empty piece record",
         0,
         0,
         0,
         0,
         {Bytes{}, textPiece(0, 0, 10, "z")},
         {{0, 0, 10, u"z"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drw::ObjectRecord record = textBlockRecord(c.blockX, c.blockY);
        withOrigin(record, c.originX, c.originY);
        expectPieces(loadDrawing(textBlock(record, c.pieces)), c.expected);
    }
}

// Pen and rotation are stored once, in the block's object record, and reach the piece from there,
// while the font height 9 comes from the piece itself.
TEST_F(TextTest, TextBlockPiecesTakeThePenAndTheRotation) {
    drw::ObjectRecord record = textBlockRecord(0, 0);
    withPen(record, 0x02, 15, 0x00FF00);
    record.rotation = -450;
    const LoadedDrawing drawing = loadDrawing(textBlock(record, {textPiece(0, 0, 9, "r")}));
    ASSERT_EQ(drawing.status, 1);
    ASSERT_EQ(drawing.objects.size(), 1u);
    const LoadedObject& piece = drawing.objects[0];
    EXPECT_EQ(piece.pen.style, 2u);
    EXPECT_EQ(piece.pen.width, 3);
    EXPECT_EQ(piece.pen.color, 0x00FF00u);
    expectArialFont(piece, 9, -450);
}

TEST_F(TextTest, TextBlockPiecesTakeNoGroupOffsetNorUseAMember) {
    // The symbol and the instance move neither the pieces nor count them: the line after
    // the block is the instance's only member and the symbol's second slot.
    const Bytes file = drawingOfVersion(4)
                           .object(symbolRecord(2, 1000))
                           .object(instanceRecord(1, 100))
                           .object(textBlockRecord(5, 0))
                           .record(drw::kRecordTextBlockHeader, textBlockHeaderData(1))
                           .record(6, textPiece(0, 0, 10, "p"))
                           .object(lineRecord(0, 0, 1, 0))
                           .object(lineRecord(0, 0, 1, 0))
                           .end()
                           .bytes();
    const LoadedDrawing drawing = loadDrawing(file);
    ASSERT_EQ(drawing.status, 1);
    ASSERT_EQ(kindsOf(drawing), (std::vector<uint32_t>{VEC_TEXT, VEC_LINE, VEC_LINE}));
    // The piece keeps its plain block position of 5, although it comes while the symbol and the
    // instance are both still open.
    EXPECT_EQ(drawing.objects[0].points[0].x, 5);
    // The first line gets 1000 from the symbol and 100 from the instance. Had the block been
    // counted as a member, the instance would already be full and this line would miss its 100.
    EXPECT_EQ(drawing.objects[1].points[0].x, 1100);
    // By now both groups are complete, so the second line stays at its stored 0.
    EXPECT_EQ(drawing.objects[2].points[0].x, 0);
}

TEST_F(TextTest, TextBlockHeader) {
    struct Case {
        const char* what;
        Bytes follow; // after the object record
        int32_t status;
        std::vector<uint32_t> kinds;
        int32_t layers;
    };
    const Bytes piece = encodeRecord(6, textPiece(0, 0, 10, "p"));
    const Bytes rectangle =
        encodeRecord(drw::kRecordObject, objectBytes(frameRecord(drw::kFileRectangle, 0, 0, 1, 1)));
    const Bytes layer = encodeRecord(drw::kRecordLayer, {2, 0, 0, 0});
    // The cases follow the record after the block's object. A single record of type 4 may precede
    // the header; whatever comes next has to be the header. A layer record in that place is used
    // up along with the dropped block, which is why the layer count stays at 1 instead of rising
    // to 2. For counts of 0 and -1, the rectangle behind the header must still load as an object,
    // showing that it was not taken for a piece.
    const Case cases[] = {
        {"one optional record before the header is skipped",
         join({encodeRecord(4, {}), encodeRecord(31, textBlockHeaderData(1)), piece}),
         1,
         {VEC_TEXT},
         1},
        {"a record that is not a header drops the block and is consumed", layer, 1, {}, 1},
        {"after an optional record, the next record must be the header",
         join({encodeRecord(4, {}), layer}),
         1,
         {},
         1},
        {"a piece count of 0 reads no piece record",
         join({encodeRecord(31, textBlockHeaderData(0)), rectangle}),
         1,
         {VEC_RECTANGLE},
         1},
        {"a negative piece count reads no piece record",
         join({encodeRecord(31, textBlockHeaderData(-1)), rectangle}),
         1,
         {VEC_RECTANGLE},
         1},
        {"a longer header is fine",
         join({encodeRecord(31, textBlockHeaderData(1, 40)), piece}),
         1,
         {VEC_TEXT},
         1},
        {"a header too short for the piece count",
         encodeRecord(31, textBlockHeaderData(1, 13)),
         -9,
         {},
         0},
        {"an empty header", encodeRecord(31, {}), -9, {}, 0},
        {"the file ends inside the block", encodeRecord(31, textBlockHeaderData(2)), -7, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DrwBuilder b = drawingOfVersion(4);
        b.object(textBlockRecord(0, 0)).raw(c.follow);
        // The case expecting -7 gets no end record, so that the file really stops while the block
        // is waiting for its pieces.
        if (c.status != -7) b.end();
        const LoadedDrawing drawing = loadDrawing(b.bytes());
        EXPECT_EQ(drawing.status, c.status);
        // A failed load is judged by its status alone; the kinds and layers in those rows are not
        // compared.
        if (c.status == 1) {
            EXPECT_EQ(kindsOf(drawing), c.kinds);
            EXPECT_EQ(drawing.layerCount, c.layers);
        }
    }
}

TEST_F(TextTest, DamagedPieceRecordsAreInvalid) {
    struct Case {
        const char* what;
        Bytes record;
    };
    // Writes a sub-record header by hand: the type byte 4, then a signed 16-bit length of -1, with
    // no body behind it.
    Bytes negativeLength = {4};
    putI16(negativeLength, -1);
    // Each record breaks one length rule, several of them by a single byte: a length of 10 with 9
    // bytes left, a 13-byte piece where the fixed part takes 14, a string length of 4 with 3
    // characters present. The stray byte follows a valid piece, and the load must still fail:
    // spare bytes are accepted inside a piece, after its string, but not between sub-records.
    const Case cases[] = {
        {"a sub-record length running past the record",
         join({Bytes{7}, Bytes{10, 0}, Bytes(9, 0)})},
        {"a negative sub-record length", negativeLength},
        {"a sub-record header cut short", Bytes{7, 0}},
        {"a single stray byte after a piece", join({textPiece(0, 0, 10, "a"), Bytes{0}})},
        {"a text piece shorter than its header", subRecord(4, Bytes(13, 0))},
        {"a string running past its piece", subRecord(4, textPieceBody(0, 0, 10, "abc", 4))},
        {"a negative string length", subRecord(4, textPieceBody(0, 0, 10, "", -2))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LoadedDrawing drawing = loadDrawing(textBlock(textBlockRecord(0, 0), {c.record}));
        EXPECT_EQ(drawing.status, -9);
    }
}

TEST_F(TextTest, TextBlockPieceWithMaximalString) {
    // The sub-record length is signed 16-bit: a piece holds at most 32767 - 14 bytes.
    const std::string text(32767 - 14, 'm');
    // With its type byte and two length bytes, the sub-record takes 32767 + 3 = 32770 bytes, so
    // the record around it is longer than a signed 16-bit length could express.
    const LoadedDrawing drawing =
        loadDrawing(textBlock(textBlockRecord(0, 0), {textPiece(0, 0, 10, text)}));
    ASSERT_EQ(drawing.status, 1);
    ASSERT_EQ(drawing.objects.size(), 1u);
    // The text must arrive whole, 32767 - 14 = 32753 characters, one for each stored byte.
    EXPECT_EQ(drawing.objects[0].text.size(), text.size());
}

} // namespace
} // namespace drwtest

// Texts as TEXT entities, one STYLE per face (see dxf_writer.h).
//
// The painter makes the text height its em size and puts the anchor at the left end, the right
// end or the centre of the advance, and on the top (the face's ascent above the base line), the
// base line or the bottom (the descent below it), turned counter-clockwise by the escapement.
// DXF's text height is the height of capitals, and its top and bottom are the face's as each
// reader measures it: so the height written is the em times the face's capital height, and the
// point written is on the base line (alignment "baseline"), moved there from the anchor by the
// face's ascent or descent, turned with the text. Left, centre and right are DXF's own.
//
// A face is found as the painter finds it (the shared geometry's measure of cairo's font
// selection for its metrics, fontconfig for the file the STYLE names); the STYLE also carries the
// family, bold and italic in the extended data CAD programs read for TrueType faces. Weights from
// 600 are bold.
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <cstring>

#include "dxf_parts.h"

namespace drw::dxf {

namespace {

// The file of the face, as fontconfig resolves its family, weight and slant.
void findFile(Face& face, const std::string& family) {
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) return;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, face.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, face.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* file = nullptr;
    if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        const char* name = reinterpret_cast<const char*>(file);
        const char* slash = std::strrchr(name, '/');
        face.file = slash != nullptr ? slash + 1 : name;
    }
    if (match != nullptr) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
}

// The text as a DXF string: controls as spaces, and "%%", which starts DXF's special
// characters, kept as percent signs.
std::string dxfString(const std::string& utf8, bool underline) {
    std::string out = underline ? "%%u" : "";
    for (size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            out.push_back(' ');
        } else if (c == '%' && i + 1 < utf8.size() && utf8[i + 1] == '%') {
            out += "%%%"; // one percent sign
        } else {
            out.push_back(c);
        }
    }
    return out;
}

} // namespace

Face& Writer::face(const geo::TextRun& run, bool named) {
    Face wanted;
    wanted.family = named ? run.face : "";
    wanted.bold = run.bold;
    wanted.italic = run.italic;
    std::string key = wanted.family;
    key.push_back('\0');
    key.push_back(static_cast<char>((wanted.bold ? 1 : 0) | (wanted.italic ? 2 : 0)));
    const auto found = faceIndex_.find(key);
    if (found != faceIndex_.end()) return faces_[found->second];
    // A new face: found only in the first pass, which lists them for the STYLE table.
    std::string name = wanted.family.empty() ? "Sans" : wanted.family;
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || std::strchr("<>/\\\":;?*|=`", c) != nullptr)
            c = '_';
    if (wanted.bold) name += " Bold";
    if (wanted.italic) name += " Italic";
    std::string style = name;
    for (int n = 2; style == "Standard" || styleNames_.count(style) != 0; ++n)
        style = name + " (" + std::to_string(n) + ")";
    styleNames_.insert(style);
    wanted.style = style;
    measure_.measure(run, false, wanted.metrics);
    findFile(wanted, run.face);
    faceIndex_.emplace(std::move(key), faces_.size());
    faces_.push_back(std::move(wanted));
    return faces_.back();
}

void Writer::styles() {
    for (const Face& f : faces_) {
        out_.text(0, "STYLE");
        out_.handle(5, f.handle);
        out_.handle(330, kStyleTable);
        out_.text(100, "AcDbSymbolTableRecord");
        out_.text(100, "AcDbTextStyleTableRecord");
        out_.text(2, f.style);
        out_.integer(70, 0);
        out_.real(40, 0);
        out_.real(41, 1);
        out_.real(50, 0);
        out_.integer(71, 0);
        out_.real(42, 2.5);
        out_.text(3, f.file.empty() ? "arial.ttf" : f.file);
        out_.text(4, "");
        out_.text(1001, "ACAD");
        out_.text(1000, f.family.empty() ? "Sans" : f.family);
        out_.integer(1071, (f.italic ? 0x1000000 : 0) | (f.bold ? 0x2000000 : 0));
    }
}

void Writer::text(const VecText& t) {
    geo::TextRun run;
    if (!geo::textRun(t, run)) {
        // An empty text, still a TEXT as every text is: its face and place as the description
        // gives them.
        static const char16_t kSpace[] = u" ";
        VecText spaced = t;
        spaced.text = const_cast<char16_t*>(kSpace);
        if (!geo::textRun(spaced, run)) return;
        run.text.clear();
    }
    const Face& f = face(run, t.font.lfFaceName[0] != 0);
    if (out_.counting() && run.strikeOut) ++losses_.struckOut;
    // The base line's point at the anchor's end of the run: DXF aligns the run from there with
    // the face it finds, so no advance of the painter's face is taken.
    geo::TextMetrics metrics = f.metrics;
    metrics.advance = 0;
    const geo::Point base = geo::placeText(run, metrics).origin;
    const double em = run.size * kMillimetres;
    const double x = base.x * kMillimetres;
    const double y = base.y * kMillimetres;
    const double degrees = run.angle;
    int horizontal = 0;
    if ((run.align & 3u) == VEC_ALIGN_CENTER) horizontal = 1;
    if ((run.align & 3u) == VEC_ALIGN_RIGHT) horizontal = 2;

    Paint paint;
    paint.rgb = (run.color & 0xFF) << 16 | (run.color & 0xFF00) | ((run.color >> 16) & 0xFF);
    entity("TEXT", paint);
    if (out_.counting()) return;
    out_.text(100, "AcDbText");
    out_.point(10, x, y);
    out_.real(40, em * f.metrics.capHeight);
    out_.text(1, dxfString(run.text, run.underline));
    if (degrees != 0) out_.real(50, degrees);
    out_.text(7, f.style);
    if (horizontal != 0) {
        out_.integer(72, horizontal);
        out_.point(11, x, y);
    }
    out_.text(100, "AcDbText");
    out_.integer(73, 0);
}

} // namespace drw::dxf

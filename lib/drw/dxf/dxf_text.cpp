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
// A face is found as the painter finds it (cairo's font selection for its metrics, fontconfig
// for the file the STYLE names); the STYLE also carries the family, bold and italic in the
// extended data CAD programs read for TrueType faces. Weights from 600 are bold.
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "dxf_parts.h"
#include "geometry.h"

namespace drw::dxf {

namespace {

constexpr size_t kMaxTextUnits = 1u << 20;
constexpr size_t kFaceNameUnits = 32;
constexpr double kReferenceSize = 1024.0;

void measure(Face& face) {
    const std::string family = face.family.empty() ? "sans-serif" : face.family;
    cairo_font_face_t* cairoFace = cairo_toy_font_face_create(
        family.c_str(), face.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
        face.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_matrix_t size;
    cairo_matrix_t identity;
    cairo_matrix_init_scale(&size, kReferenceSize, kReferenceSize);
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_scaled_font_t* font = cairo_scaled_font_create(cairoFace, &size, &identity, options);
    if (cairo_scaled_font_status(font) == CAIRO_STATUS_SUCCESS) {
        cairo_font_extents_t extents;
        cairo_scaled_font_extents(font, &extents);
        cairo_text_extents_t capital;
        cairo_scaled_font_text_extents(font, "H", &capital);
        if (std::isfinite(extents.ascent) && std::isfinite(extents.descent)) {
            face.ascent = extents.ascent / kReferenceSize;
            face.descent = extents.descent / kReferenceSize;
        }
        if (std::isfinite(capital.height) && capital.height > 0)
            face.capHeight = capital.height / kReferenceSize;
    }
    cairo_scaled_font_destroy(font);
    cairo_font_options_destroy(options);
    cairo_font_face_destroy(cairoFace);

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

Face& Writer::face(const VecText& text) {
    Face wanted;
    wanted.family = geo::utf8FromUtf16(text.font.lfFaceName, kFaceNameUnits);
    wanted.bold = text.font.lfWeight >= 600;
    wanted.italic = text.font.lfItalic != 0;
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
    measure(wanted);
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
    const Face& f = face(t);
    if (out_.counting() && t.font.lfStrikeOut != 0) ++losses_.struckOut;
    const double em = std::fabs(t.height) * kMillimetres;
    double drop = 0; // of the base line below the anchor, in the text's frame
    switch (t.alignment & (VEC_ALIGN_BASELINE | VEC_ALIGN_BOTTOM)) {
    case VEC_ALIGN_BASELINE:
        break;
    case VEC_ALIGN_BOTTOM:
        drop = -f.descent * em;
        break;
    default:
        drop = f.ascent * em; // top
        break;
    }
    const double degrees = std::fmod(static_cast<double>(t.font.lfEscapement), 3600.0) / 10.0;
    const double a = degrees * std::numbers::pi / 180;
    const double x = t.anchor.x * kMillimetres + drop * std::sin(a);
    const double y = t.anchor.y * kMillimetres - drop * std::cos(a);
    int horizontal = 0;
    if ((t.alignment & 3u) == VEC_ALIGN_CENTER) horizontal = 1;
    if ((t.alignment & 3u) == VEC_ALIGN_RIGHT) horizontal = 2;

    Paint paint;
    paint.rgb = (t.pen.color & 0xFF) << 16 | (t.pen.color & 0xFF00) | ((t.pen.color >> 16) & 0xFF);
    entity("TEXT", paint);
    if (out_.counting()) return;
    out_.text(100, "AcDbText");
    out_.point(10, x, y);
    out_.real(40, em * f.capHeight);
    const std::string utf8 = t.text != nullptr ? geo::utf8FromUtf16(t.text, kMaxTextUnits) : "";
    out_.text(1, dxfString(utf8, t.font.lfUnderline != 0));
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

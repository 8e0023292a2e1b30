// Text measured through cairo's font selection (geometry_fonts.h): each face, by family, weight
// and slant, is made once at a reference size without hinting, so that its metrics do not
// depend on the size or the surface a text is later drawn at. The underline and strike-out are
// the face's own (its PostScript and OS/2 tables, through FreeType).
#include "geometry_fonts.h"

#include "geometry_run_meter.h"

#include <cairo-ft.h>
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace geo {

namespace {

// Cairo 1.16 lets go of a scaled font in two steps: its reference count reaches zero outside
// the font map's lock, and only then does it check that no thread is using the font's glyph
// cache. In between, another thread can take the same font up again from the font map and
// start drawing with it, and the check aborts the process: the bands of one image, painting
// the same texts at the same sizes at once, hit it a few times in ten renders of a drawing of
// many texts. So no font our text machinery uses may come down to zero while any of it is at
// work: each is kept referenced here until the last TextFaces of the process is gone, when no
// thread of ours lays out or draws text. The fonts kept are bounded by the faces and the few
// sizes texts are drawn at (the painter rounds them).
struct FontKeeper {
    std::mutex mutex;
    int64_t users = 0; // TextFaces alive
    std::unordered_set<cairo_scaled_font_t*> fonts;
};

FontKeeper& fontKeeper() {
    static FontKeeper keeper;
    return keeper;
}

// What the measure keeps of a face beside the face itself.
struct Measured {
    TextFace* face = nullptr;
    std::unique_ptr<RunMeter> meter; // null when it could not be made
    double capHeight = 0;            // at the reference size; 0 when cairo gives none
    TextMetrics lines;               // the underline and strike-out fields only, for a size of 1
};

// The face's underline and strike-out for a size of 1, where it gives them; the defaults of
// TextMetrics stand for what it does not.
void decorationMetrics(cairo_scaled_font_t* font, TextMetrics& m) {
    if (cairo_scaled_font_get_type(font) != CAIRO_FONT_TYPE_FT) return;
    FT_Face face = cairo_ft_scaled_font_lock_face(font);
    if (face == nullptr) return;
    if (FT_IS_SCALABLE(face) && face->units_per_EM > 0) {
        const double em = face->units_per_EM;
        if (face->underline_thickness > 0) {
            // FreeType gives the centre of the line, up from the baseline.
            m.underlinePosition = -face->underline_position / em;
            m.underlineThickness = face->underline_thickness / em;
        }
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        if (os2 != nullptr && os2->version != 0xFFFFu && os2->yStrikeoutSize > 0) {
            // The table gives the top of the line.
            m.strikeOutThickness = os2->yStrikeoutSize / em;
            m.strikeOutPosition = os2->yStrikeoutPosition / em - m.strikeOutThickness / 2;
        }
    }
    cairo_ft_scaled_font_unlock_face(font);
}

} // namespace

KernedGlyphs::KernedGlyphs(cairo_scaled_font_t* font, const std::string& utf8, bool withClusters,
                           cairo_text_extents_t* unkerned) {
    if (unkerned != nullptr) *unkerned = cairo_text_extents_t{};
    if (cairo_scaled_font_text_to_glyphs(
            font, 0, 0, utf8.c_str(), static_cast<int>(utf8.size()), &glyphs, &count,
            withClusters ? &clusters : nullptr, withClusters ? &clusterCount : nullptr,
            withClusters ? &clusterFlags : nullptr) != CAIRO_STATUS_SUCCESS ||
        count <= 0) {
        count = 0;
        clusterCount = 0;
        return;
    }
    if (unkerned != nullptr) cairo_scaled_font_glyph_extents(font, glyphs, count, unkerned);
    if (count > 1 && cairo_scaled_font_get_type(font) == CAIRO_FONT_TYPE_FT) {
        cairo_matrix_t matrix;
        cairo_scaled_font_get_font_matrix(font, &matrix);
        FT_Face face = cairo_ft_scaled_font_lock_face(font);
        if (face != nullptr && FT_HAS_KERNING(face) && face->units_per_EM > 0) {
            // Font units to the glyphs' units along the baseline.
            const double unit = std::hypot(matrix.xx, matrix.yx) / face->units_per_EM;
            double shift = 0;
            for (int i = 1; i < count; ++i) {
                FT_Vector kerning{};
                if (FT_Get_Kerning(face, static_cast<FT_UInt>(glyphs[i - 1].index),
                                   static_cast<FT_UInt>(glyphs[i].index), FT_KERNING_UNSCALED,
                                   &kerning) == 0) {
                    shift += static_cast<double>(kerning.x) * unit;
                }
                glyphs[i].x += shift;
            }
        }
        if (face != nullptr) cairo_ft_scaled_font_unlock_face(font);
    }
    cairo_text_extents_t last;
    cairo_scaled_font_glyph_extents(font, &glyphs[count - 1], 1, &last);
    advance = glyphs[count - 1].x + last.x_advance;
}

KernedGlyphs::~KernedGlyphs() {
    cairo_glyph_free(glyphs);
    cairo_text_cluster_free(clusters);
}

void setTextFontOptions(cairo_font_options_t* options) {
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
}

void keepScaledFont(cairo_scaled_font_t* font) {
    if (font == nullptr || cairo_scaled_font_status(font) != CAIRO_STATUS_SUCCESS) return;
    FontKeeper& keeper = fontKeeper();
    const std::lock_guard<std::mutex> lock(keeper.mutex);
    try {
        if (keeper.fonts.insert(font).second) cairo_scaled_font_reference(font);
    } catch (const std::bad_alloc&) {
        // Not kept: the font is let go of as cairo would have without us.
    }
}

TextFaces::TextFaces() {
    FontKeeper& keeper = fontKeeper();
    const std::lock_guard<std::mutex> lock(keeper.mutex);
    ++keeper.users;
}

TextFaces::~TextFaces() {
    for (auto& [key, face] : faces_) {
        for (auto& [index, path] : face.glyphs) {
            if (path != nullptr) cairo_path_destroy(path);
        }
        if (face.font != nullptr) cairo_scaled_font_destroy(face.font);
        if (face.toy != nullptr) cairo_font_face_destroy(face.toy);
    }
    if (scratch_ != nullptr) cairo_destroy(scratch_);
    if (scratchSurface_ != nullptr) cairo_surface_destroy(scratchSurface_);
    // The last one lets go of the fonts kept, under the lock, so that no new TextFaces (and no
    // text of ours) starts while cairo destroys them.
    FontKeeper& keeper = fontKeeper();
    const std::lock_guard<std::mutex> lock(keeper.mutex);
    if (--keeper.users > 0) return;
    for (cairo_scaled_font_t* font : keeper.fonts)
        cairo_scaled_font_destroy(font);
    keeper.fonts.clear();
}

TextFace* TextFaces::find(const std::string& family, bool bold, bool italic) {
    std::string key = family;
    key.push_back('\0');
    key.push_back(static_cast<char>((bold ? 1 : 0) | (italic ? 2 : 0)));
    auto found = faces_.find(key);
    if (found != faces_.end()) return found->second.toy != nullptr ? &found->second : nullptr;

    TextFace& face = faces_[key]; // a failed face stays, without a toy face, so it is tried once
    cairo_font_face_t* toy = cairo_toy_font_face_create(
        family.c_str(), italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
        bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    if (cairo_font_face_status(toy) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(toy);
        return nullptr;
    }
    face.toy = toy;
    return &face;
}

bool TextFaces::referenceFont(TextFace& face) {
    if (face.font != nullptr) return true;
    cairo_matrix_t size;
    cairo_matrix_t identity;
    cairo_matrix_init_scale(&size, kReferenceTextSize, kReferenceTextSize);
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* options = cairo_font_options_create();
    setTextFontOptions(options);
    cairo_scaled_font_t* font = cairo_scaled_font_create(face.toy, &size, &identity, options);
    cairo_font_options_destroy(options);
    if (cairo_scaled_font_status(font) != CAIRO_STATUS_SUCCESS) {
        cairo_scaled_font_destroy(font);
        return false;
    }
    face.font = font;
    keepScaledFont(font);
    cairo_scaled_font_extents(font, &face.extents);
    return true;
}

const cairo_path_t* TextFaces::outline(TextFace& face, unsigned long index) {
    // The slot first, so that running out of memory cannot lose the path made below.
    const auto [slot, added] = face.glyphs.emplace(index, nullptr);
    if (!added) return slot->second;
    if (scratch_ == nullptr) {
        scratchSurface_ = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
        scratch_ = cairo_create(scratchSurface_);
    }
    cairo_t* scratch = scratch_;
    cairo_set_scaled_font(scratch, face.font);
    cairo_new_path(scratch);
    const cairo_glyph_t glyph{index, 0, 0};
    cairo_glyph_path(scratch, &glyph, 1);
    cairo_path_t* path = cairo_copy_path(scratch);
    cairo_new_path(scratch);
    if (path->status != CAIRO_STATUS_SUCCESS) {
        cairo_path_destroy(path);
        path = nullptr;
    }
    slot->second = path;
    return path;
}

TextLayout layOutText(uint32_t alignment, double advance, const cairo_text_extents_t& ink,
                      double ascent, double descent) {
    TextLayout l{};
    switch (alignment & 3u) {
    case VEC_ALIGN_RIGHT:
        l.x = -advance;
        break;
    case VEC_ALIGN_CENTER:
        l.x = -advance / 2;
        break;
    default:
        break;
    }
    switch (alignment & (VEC_ALIGN_BASELINE | VEC_ALIGN_BOTTOM)) {
    case VEC_ALIGN_BASELINE:
        l.y = 0;
        break;
    case VEC_ALIGN_BOTTOM:
        l.y = -descent;
        break;
    default:
        l.y = ascent; // top
        break;
    }
    l.left = l.x + std::fmin(0.0, ink.x_bearing);
    l.right = l.x + std::fmax(advance, ink.x_bearing + ink.width);
    l.top = l.y + std::fmin(-ascent, ink.y_bearing);
    l.bottom = l.y + std::fmax(descent, ink.y_bearing + ink.height);
    return l;
}

RunLayout::RunLayout(const TextFace& face, const std::string& utf8, uint32_t alignment,
                     bool clusters)
    : glyphs(face.font, utf8, clusters) {
    if (glyphs.count <= 0) return;
    cairo_text_extents_t ink;
    cairo_scaled_font_glyph_extents(face.font, glyphs.glyphs, glyphs.count, &ink);
    layout = layOutText(alignment, glyphs.advance, ink, face.extents.ascent, face.extents.descent);
}

struct CairoTextMeasure::Faces {
    TextFaces own;
    TextFaces& faces;
    std::unordered_map<const TextFace*, Measured> measured;

    explicit Faces(TextFaces* shared) : faces(shared != nullptr ? *shared : own) {}

    // The face of the last run looked up: texts in a row mostly share one, and the lookup
    // builds a key and takes the font machinery's locks.
    std::string lastFamily;
    bool lastBold = false;
    bool lastItalic = false;
    Measured* last = nullptr;

    // Null when cairo cannot make the face.
    Measured* find(const TextRun& run) {
        if (last != nullptr && run.bold == lastBold && run.italic == lastItalic &&
            run.face == lastFamily)
            return last;
        Measured* m = lookUp(run);
        if (m != nullptr) {
            lastFamily = run.face;
            lastBold = run.bold;
            lastItalic = run.italic;
        }
        last = m;
        return m;
    }

    Measured* lookUp(const TextRun& run) {
        TextFace* face = faces.find(run.face, run.bold, run.italic);
        if (face == nullptr || !TextFaces::referenceFont(*face)) return nullptr;
        const auto [slot, added] = measured.emplace(face, Measured{});
        Measured& m = slot->second;
        if (!added) return &m;
        m.face = face;
        cairo_text_extents_t capital;
        cairo_scaled_font_text_extents(face->font, "H", &capital);
        if (std::isfinite(capital.height) && capital.height > 0) m.capHeight = capital.height;
        decorationMetrics(face->font, m.lines);
        m.meter = std::make_unique<RunMeter>(face->font);
        return &m;
    }
};

CairoTextMeasure::CairoTextMeasure(TextFaces* faces) : faces_(std::make_unique<Faces>(faces)) {}
CairoTextMeasure::~CairoTextMeasure() = default;

namespace {

// The face's metrics of `m` for a size of 1, all but the advance; false when they are not
// finite.
bool faceMetrics(const Measured& m, TextMetrics& metrics) {
    const TextFace& face = *m.face;
    const double ascent = face.extents.ascent / kReferenceTextSize;
    const double descent = face.extents.descent / kReferenceTextSize;
    if (!std::isfinite(ascent) || !std::isfinite(descent)) return false;
    metrics.ascent = ascent;
    metrics.descent = descent;
    if (m.capHeight > 0) metrics.capHeight = m.capHeight / kReferenceTextSize;
    metrics.underlinePosition = m.lines.underlinePosition;
    metrics.underlineThickness = m.lines.underlineThickness;
    metrics.strikeOutPosition = m.lines.strikeOutPosition;
    metrics.strikeOutThickness = m.lines.strikeOutThickness;
    return true;
}

// The run's advance for a size of 1 from its advance in reference units; false when it is not
// finite.
bool runAdvance(double advance, TextMetrics& metrics) {
    metrics.advance = advance / kReferenceTextSize;
    return std::isfinite(metrics.advance);
}

// The glyphs' box for a size of 1 from cairo's extents of them; false when they have no ink
// or are not finite.
bool boxOfExtents(const cairo_text_extents_t& extents, Box& box) {
    if (!(extents.width > 0 && extents.height > 0) || !std::isfinite(extents.x_bearing) ||
        !std::isfinite(extents.y_bearing) || !std::isfinite(extents.width) ||
        !std::isfinite(extents.height))
        return false;
    // Cairo's y grows downwards.
    box = Box{};
    box.add(extents.x_bearing / kReferenceTextSize,
            -(extents.y_bearing + extents.height) / kReferenceTextSize);
    box.add((extents.x_bearing + extents.width) / kReferenceTextSize,
            -extents.y_bearing / kReferenceTextSize);
    return true;
}

// The run laid out with the face's reference font: its kerned advance and, with `unkerned`,
// the extents of its glyphs before kerning, from the face's meter where it can say, else from
// cairo; false when cairo failed.
bool layOut(Measured& m, const std::string& text, double& advance, cairo_text_extents_t* unkerned) {
    if (m.meter == nullptr || !m.meter->measure(text, advance, unkerned)) {
        const KernedGlyphs glyphs(m.face->font, text, false, unkerned);
        advance = glyphs.advance;
    }
    return cairo_scaled_font_status(m.face->font) == CAIRO_STATUS_SUCCESS;
}

} // namespace

bool CairoTextMeasure::measure(const TextRun& run, bool advance, TextMetrics& metrics) {
    Measured* m = faces_->find(run);
    if (m == nullptr || !faceMetrics(*m, metrics)) return false;
    if (!advance) return true;
    double width = 0;
    return layOut(*m, run.text, width, nullptr) && runAdvance(width, metrics);
}

bool CairoTextMeasure::glyphBox(const TextRun& run, Box& box) {
    Measured* m = faces_->find(run);
    if (m == nullptr) return false;
    // Cairo's extents of the text: its glyphs before kerning.
    cairo_text_extents_t extents;
    double advance = 0;
    if (!layOut(*m, run.text, advance, &extents)) return false;
    return boxOfExtents(extents, box);
}

bool CairoTextMeasure::measureInk(const TextRun& run, TextMetrics& metrics, Box& glyphs) {
    Measured* m = faces_->find(run);
    if (m == nullptr || !faceMetrics(*m, metrics)) return false;
    // One layout for both: the advance of the kerned glyphs, the box of the glyphs before
    // kerning (the glyph box is cairo's extents of the text).
    cairo_text_extents_t extents;
    double advance = 0;
    if (!layOut(*m, run.text, advance, &extents) || !runAdvance(advance, metrics)) return false;
    if (!boxOfExtents(extents, glyphs)) glyphs = Box{};
    return true;
}

} // namespace geo

// The page's fonts are Type 3 fonts: each glyph is a procedure that fills its outline as the
// painter takes it (cairo's path of the glyph at the reference size), so that the PDF shows
// the very outlines the PNG is painted from, for every face cairo's font selection finds,
// without reading or embedding font files of any format. Each glyph starts with d1, so that it
// takes the colour the text sets. A font holds up to 254 glyphs (codes 2 to 255); a face whose
// texts use more glyphs has several fonts, whose procedures share the glyphs' streams. A code
// stands for a glyph and the characters it shows, so that the ToUnicode map gives every text
// back, even where one glyph shows several different characters (a face's .notdef for each
// character it lacks).
//
// Code 1 of every font is a blank glyph half an em wide that no text shows. Text extractors
// cannot know the scale of a Type 3 font's glyphs and guess it from the first glyph with a
// width, taken for half an em; a font that starts with a wide capital would otherwise be
// taken for a larger size than it is, and the space between two words for too narrow a gap
// to be one.
#include "pdf_fonts.h"

#include <algorithm>
#include <cmath>

#include "pdf_numbers.h"

namespace drw::pdf {

namespace {

constexpr int kCodesPerFont = 255;
constexpr int kWidthDecimals = 3;   // reference units: 1/1024 of the em
constexpr int kOutlineDecimals = 2; // a fiftieth of a pixel for an em of 4000 pixels
constexpr double kBlankWidth = geo::kReferenceTextSize / 2;

// UTF-8 as UTF-16BE in hex, for the ToUnicode map; a byte that is not UTF-8 stands for
// U+FFFD.
void appendUtf16Hex(std::string& out, std::string_view utf8) {
    static const char kHex[] = "0123456789ABCDEF";
    auto unit = [&](uint32_t u) {
        for (int shift = 12; shift >= 0; shift -= 4)
            out.push_back(kHex[(u >> shift) & 0xF]);
    };
    for (size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<uint8_t>(utf8[i]);
        const int length = b < 0x80         ? 1
                           : (b >> 5) == 6  ? 2
                           : (b >> 4) == 14 ? 3
                           : (b >> 3) == 30 ? 4
                                            : 0;
        uint32_t c = length == 1 ? b : length == 2 ? b & 0x1F : length == 3 ? b & 0x0F : b & 0x07;
        bool valid = length > 0 && i + static_cast<size_t>(length) <= utf8.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<uint8_t>(utf8[i + static_cast<size_t>(k)]);
            valid = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        if (!valid || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            unit(0xFFFD);
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(c);
        }
        i += static_cast<size_t>(length);
    }
}

void appendHexByte(std::string& out, unsigned value) {
    static const char kHex[] = "0123456789ABCDEF";
    out.push_back('<');
    out.push_back(kHex[(value >> 4) & 0xF]);
    out.push_back(kHex[value & 0xF]);
    out.push_back('>');
}

std::string toUnicodeMap(const std::vector<std::string_view>& texts) {
    std::string map = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                      "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n";
    std::vector<size_t> codes; // those that show characters
    for (size_t i = 0; i < texts.size(); ++i)
        if (!texts[i].empty()) codes.push_back(i);
    // At most 100 entries a block.
    for (size_t first = 0; first < codes.size(); first += 100) {
        const size_t last = std::min(codes.size(), first + 100);
        map += std::to_string(last - first) + " beginbfchar\n";
        for (size_t k = first; k < last; ++k) {
            appendHexByte(map, static_cast<unsigned>(codes[k] + 1));
            map += " <";
            appendUtf16Hex(map, texts[codes[k]]);
            map += ">\n";
        }
        map += "endbfchar\n";
    }
    map += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return map;
}

// The glyph's outline in glyph space (y up) filled by the non-zero rule, after its d1.
std::string charProc(const cairo_path_t* outline, double width, const double (&box)[4]) {
    std::string proc;
    appendFixed(proc, width, kWidthDecimals);
    proc += " 0";
    for (double v : box) {
        proc.push_back(' ');
        appendFixed(proc, v, 0);
    }
    proc += " d1\n";
    if (outline == nullptr || outline->num_data == 0) return proc;
    auto point = [&](const cairo_path_data_t& p) {
        appendFixed(proc, p.point.x, kOutlineDecimals);
        proc.push_back(' ');
        appendFixed(proc, -p.point.y, kOutlineDecimals);
        proc.push_back(' ');
    };
    for (int j = 0; j < outline->num_data; j += outline->data[j].header.length) {
        const cairo_path_data_t* d = &outline->data[j];
        switch (d->header.type) {
        case CAIRO_PATH_MOVE_TO:
            point(d[1]);
            proc += "m\n";
            break;
        case CAIRO_PATH_LINE_TO:
            point(d[1]);
            proc += "l\n";
            break;
        case CAIRO_PATH_CURVE_TO:
            point(d[1]);
            point(d[2]);
            point(d[3]);
            proc += "c\n";
            break;
        case CAIRO_PATH_CLOSE_PATH:
            proc += "h\n";
            break;
        }
    }
    proc += "f\n";
    return proc;
}

} // namespace

// The name of the glyph of code i + 1: g and its index, and for a glyph given a second code
// (for other characters) the code too.
std::string PageFonts::glyphName(const Font& font, size_t i) {
    if (font.entries[i].blank) return "blank";
    const unsigned long glyph = font.entries[i].glyph;
    std::string name = "g" + std::to_string(glyph);
    for (size_t k = 0; k < i; ++k) {
        if (!font.entries[k].blank && font.entries[k].glyph == glyph)
            return name + "." + std::to_string(i + 1);
    }
    return name;
}

GlyphCode PageFonts::code(geo::TextFace& face, unsigned long glyph, std::string_view text) {
    FaceCodes& codes = faces_[&face];
    std::string key(reinterpret_cast<const char*>(&glyph), sizeof glyph);
    key.append(text);
    const auto found = codes.codes.find(key);
    if (found != codes.codes.end()) return found->second;
    if (codes.font < 0 || fonts_[static_cast<size_t>(codes.font)].entries.size() >= kCodesPerFont) {
        fonts_.push_back(Font{&face, {}});
        fonts_.back().entries.reserve(kCodesPerFont);
        fonts_.back().entries.push_back(Entry{0, {}, kBlankWidth, true});
        codes.font = static_cast<int32_t>(fonts_.size() - 1);
    }
    Font& font = fonts_[static_cast<size_t>(codes.font)];
    cairo_glyph_t g{glyph, 0, 0};
    cairo_text_extents_t extents;
    cairo_scaled_font_glyph_extents(face.font, &g, 1, &extents);
    // The width as /Widths writes it, so that the page's positions reckon with the same.
    double width = std::isfinite(extents.x_advance) ? extents.x_advance : 0;
    width = std::round(width * 1000) / 1000;
    font.entries.push_back(Entry{glyph, std::string(text), width});
    const GlyphCode result{codes.font, static_cast<uint8_t>(font.entries.size()), width};
    codes.codes.emplace(std::move(key), result);
    return result;
}

bool PageFonts::writeCharProcs(geo::TextFaces& faces, ObjectSink& sink, Font& font,
                               std::string& procs, double (&fontBox)[4]) {
    FaceCodes& codes = faces_[font.face];
    bool first = true;
    for (size_t i = 0; i < font.entries.size(); ++i) {
        const Entry& e = font.entries[i];
        if (e.blank) {
            if (blankProc_ == 0) {
                blankProc_ = sink.reserve();
                const double none[4] = {0, 0, 0, 0};
                if (!sink.stream(blankProc_, "", charProc(nullptr, e.width, none), true))
                    return false;
            }
            procs += "/blank " + std::to_string(blankProc_) + " 0 R\n";
            continue;
        }
        cairo_glyph_t g{e.glyph, 0, 0};
        cairo_text_extents_t ink;
        cairo_scaled_font_glyph_extents(font.face->font, &g, 1, &ink);
        // Whole units around the ink, with one to spare: the box must hold the whole glyph.
        double box[4] = {0, 0, 0, 0};
        if (ink.width > 0 && ink.height > 0 && std::isfinite(ink.width) &&
            std::isfinite(ink.height)) {
            box[0] = std::floor(ink.x_bearing) - 1;
            box[1] = std::floor(-(ink.y_bearing + ink.height)) - 1;
            box[2] = std::ceil(ink.x_bearing + ink.width) + 1;
            box[3] = std::ceil(-ink.y_bearing) + 1;
            if (first) {
                std::copy(box, box + 4, fontBox);
                first = false;
            } else {
                fontBox[0] = std::fmin(fontBox[0], box[0]);
                fontBox[1] = std::fmin(fontBox[1], box[1]);
                fontBox[2] = std::fmax(fontBox[2], box[2]);
                fontBox[3] = std::fmax(fontBox[3], box[3]);
            }
        }
        auto [slot, added] = codes.charProcs.emplace(e.glyph, 0);
        if (added) {
            slot->second = sink.reserve();
            const cairo_path_t* outline =
                box[2] > box[0] ? faces.outline(*font.face, e.glyph) : nullptr;
            if (!sink.stream(slot->second, "", charProc(outline, e.width, box), true)) return false;
        }
        procs += "/" + glyphName(font, i);
        procs += " " + std::to_string(slot->second) + " 0 R\n";
    }
    return true;
}

bool PageFonts::writeFont(geo::TextFaces& faces, ObjectSink& sink, Font& font, int32_t number) {
    std::string procs = "<<\n";
    double box[4] = {0, 0, 0, 0};
    if (!writeCharProcs(faces, sink, font, procs, box)) return false;
    procs += ">>";
    const int32_t procsNumber = sink.reserve();
    if (!sink.object(procsNumber, procs)) return false;

    std::vector<std::string_view> texts;
    texts.reserve(font.entries.size());
    for (const Entry& e : font.entries)
        texts.push_back(e.text);
    const int32_t unicodeNumber = sink.reserve();
    if (!sink.stream(unicodeNumber, "", toUnicodeMap(texts), true)) return false;

    std::string body = "<< /Type /Font /Subtype /Type3\n/FontMatrix [";
    appendFixed(body, 1 / geo::kReferenceTextSize, 12);
    body += " 0 0 ";
    appendFixed(body, 1 / geo::kReferenceTextSize, 12);
    body += " 0 0]\n/FontBBox [";
    for (int i = 0; i < 4; ++i) {
        if (i > 0) body.push_back(' ');
        appendFixed(body, box[i], 0);
    }
    body += "]\n/Resources << >>\n/CharProcs " + std::to_string(procsNumber) + " 0 R\n";
    body += "/Encoding << /Type /Encoding /Differences [1";
    for (size_t i = 0; i < font.entries.size(); ++i) {
        body += (i % 8 == 0) ? "\n/" : " /";
        body += glyphName(font, i);
    }
    body += "] >>\n/FirstChar 1 /LastChar " + std::to_string(font.entries.size()) + "\n/Widths [";
    for (size_t i = 0; i < font.entries.size(); ++i) {
        if (i > 0) body.push_back(i % 8 == 0 ? '\n' : ' ');
        appendFixed(body, font.entries[i].width, kWidthDecimals);
    }
    body += "]\n/ToUnicode " + std::to_string(unicodeNumber) + " 0 R >>";
    return sink.object(number, body);
}

bool PageFonts::write(geo::TextFaces& faces, ObjectSink& sink, std::string& resources) {
    resources.clear();
    for (size_t i = 0; i < fonts_.size(); ++i) {
        const int32_t number = sink.reserve();
        if (!writeFont(faces, sink, fonts_[i], number)) return false;
        if (!resources.empty()) resources.push_back(' ');
        resources += "/F" + std::to_string(i) + " " + std::to_string(number) + " 0 R";
    }
    return true;
}

} // namespace drw::pdf

/*
 * Builds a one-page PDF in memory. Font objects arrive through reserve(), object() and stream()
 * while finish() runs writeFonts(); finish() then fills the four fixed page objects and joins
 * everything with a cross-reference table. It works once per instance, since a second call would
 * write the catalog again and throw.
 */
#include "page_pdf.h"

#include <zlib.h>

#include <stdexcept>

namespace pdftext {

namespace {
// finish() repeats these numbers as literals in its references ("2 0 R", "/Root 1 0 R"), so change
// both together.
constexpr int32_t kCatalog = 1, kPages = 2, kPage = 3, kContent = 4;
}

PagePdf::PagePdf(int32_t width, int32_t height) : width_(width), height_(height) {
    // Taking the four slots now makes the first reserve() return 5.
    objects_.resize(kContent);
}

int32_t PagePdf::reserve() {
    objects_.emplace_back();
    return static_cast<int32_t>(objects_.size());
}

bool PagePdf::object(int32_t number, std::string_view body) {
    // An empty slot means not yet written; a written one holds at least its "obj" line.
    if (number < 1 || static_cast<size_t>(number) > objects_.size() ||
        !objects_[static_cast<size_t>(number) - 1].empty())
        throw std::logic_error("object " + std::to_string(number) +
                               " not reserved or written twice");
    std::string& o = objects_[static_cast<size_t>(number) - 1];
    o = std::to_string(number) + " 0 obj\n";
    o.append(body);
    o += "\nendobj\n";
    fontBytes_ += o.size();
    return true;
}

bool PagePdf::stream(int32_t number, std::string_view entries, std::string_view data,
                     bool deflate) {
    std::string bytes(data);
    if (deflate) {
        uLongf length = compressBound(static_cast<uLong>(data.size()));
        bytes.resize(length);
        if (compress(reinterpret_cast<Bytef*>(bytes.data()), &length,
                     reinterpret_cast<const Bytef*>(data.data()),
                     static_cast<uLong>(data.size())) != Z_OK)
            return false;
        // compress() sets length to the size really used, which /Length must match.
        bytes.resize(length);
    }
    std::string body = "<< ";
    body.append(entries);
    body += " /Length " + std::to_string(bytes.size());
    if (deflate) body += " /Filter /FlateDecode";
    body += " >>\nstream\n" + bytes + "\nendstream";
    return object(number, body);
}

std::string PagePdf::finish(const std::string& content, drw::pdf::PageText& text) {
    std::string resources;
    if (!text.writeFonts(*this, resources)) throw std::runtime_error("writeFonts failed");
    // object() counts every body, so the fonts' total is kept here and restored after the page
    // objects.
    const size_t fonts = fontBytes_;
    const std::string w = std::to_string(width_), h = std::to_string(height_);
    object(kCatalog, "<< /Type /Catalog /Pages 2 0 R >>");
    object(kPages, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object(kPage, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h +
                      "] /Contents 4 0 R /Resources << /Font << " + resources + " >> >> >>");
    // Moves the origin to the top left: on a page 100 high, y = -30 lands at 70.
    stream(kContent, "", "1 0 0 1 0 " + h + " cm\n" + content, false);
    fontBytes_ = fonts;
    std::string pdf = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    for (const std::string& o : objects_) {
        offsets.push_back(pdf.size());
        pdf += o;
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects_.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[21];
        // Each entry must be exactly 20 bytes: 10 + 1 + 5 + 1 + "n", space and newline; the
        // array's 21st holds the terminator.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects_.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace pdftext
